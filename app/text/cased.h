// What one typed character is drawn as under a letter case: the capitals it
// maps to (ß gives SS, so a glyph may draw more than one) and whether they are
// small capitals, drawn at the reduced size.
#pragma once

#include <string>
#include <string_view>

#include "app/text/format.h"

namespace kavrin_desktop::text {

struct Drawn {
    std::u32string chars;
    bool small = false;
};

// The share of the format's size small capitals are drawn at.
float small_capitals_scale();
// `ch` itself for AsTyped, and for the characters no case touches (spaces, tabs, digits).
Drawn drawn_as(char32_t ch, LetterCase letter_case, std::string_view language = {});
// What a glyph of `format` draws: the format's drawn text if it has one, else `ch` under its letter case.
Drawn drawn_as(char32_t ch, const TextFormat& format);

}  // namespace kavrin_desktop::text
