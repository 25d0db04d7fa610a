// The order a line of a text page is read in. A PDF draws right-to-left script in
// visual order (and its spaces wherever it likes), so a line holding it is read by its
// characters' places on the line, turned into logical order.
#pragma once

#include <string>
#include <vector>

namespace kavrin_pdfengine {

// Whether `c` is a letter of a right-to-left script.
bool is_right_to_left(char32_t c);

// For a line of `chars` at positions `along` its direction (same length): the indices
// of its characters in reading order. A line without right-to-left letters keeps its
// order; one with them is put in visual order by position, then in logical order by the
// inverse bidirectional algorithm, its paragraph direction that of most of its letters.
std::vector<int> reading_order(const std::u32string& chars, const std::vector<float>& along);

}  // namespace kavrin_pdfengine
