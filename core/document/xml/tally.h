// Counting elements by name without building a tree: how a reader learns what a part
// would cost before it spends memory on it.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace kavrin_core::document::xml {

// Start and Empty tags counted into two groups (say paragraphs and runs) by name: a
// namespace and local name written "{uri}local" (whatever prefix the document binds to
// the namespace), a qualified name as written, or a local name when it has no prefix ("p"
// counts "w:p" and "a:p"). The characters of text (character data, CDATA, one for each
// reference) are counted too. The walk stops as soon as a count passes its limit; markup
// that does not parse ends the walk there, for the parser to report. Counts add up over
// walks of several parts with the same tally.
struct Tally {
    std::vector<std::pair<std::string_view, int>> names;  // name, group 0 or 1
    std::size_t limits[2] = {0, 0};
    std::size_t counts[2] = {0, 0};
    std::size_t char_limit = static_cast<std::size_t>(-1);
    std::size_t chars = 0;
    int over = -1;  // the group that passed its limit, 2 for the characters
};
void tally(std::string_view input, Tally& tally);

}  // namespace kavrin_core::document::xml
