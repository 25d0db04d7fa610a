// Right-to-left text for drawers that place characters one after another from
// left to right (the interface font): Arabic letters turned into their joined
// presentation forms, and each line put into display order by the
// bidirectional algorithm.
#pragma once

#include <unicode/ubidi.h>

#include <memory>
#include <string>
#include <string_view>

namespace kavrin_core::fonts {

// Whether a character belongs to a right-to-left script (Hebrew, Arabic, Syriac,
// Thaana, N'Ko and their presentation forms, and the right-to-left historic blocks).
bool is_right_to_left(char32_t c);

struct BidiDeleter {
    void operator()(UBiDi* b) const { ubidi_close(b); }
};
using BidiPtr = std::unique_ptr<UBiDi, BidiDeleter>;

// True when the text holds a character of a right-to-left script.
bool has_right_to_left(std::string_view utf8);

// One line (no line break inside) in display order, left to right, with Arabic
// letters joined; the paragraph's direction comes from its first strong
// character. Text without right-to-left characters comes back unchanged;
// invalid UTF-8 too.
std::string visual_line(std::string_view utf8);

}  // namespace kavrin_core::fonts
