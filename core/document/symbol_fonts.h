// What the old symbol fonts (Symbol, Wingdings) draw for their codes, so that
// a list bullet a file gives in one of them shows as the same mark in any face.
#pragma once

#include <optional>
#include <string_view>

namespace kavrin_core::document {

// Whether a face draws its own pictures in place of letters: Symbol, Wingdings
// and their kin, where a code means a glyph rather than a character.
bool is_symbol_font(std::string_view family);

// The character a symbol font shows for a code, given either as its byte
// (0x20 to 0xFF) or as the private-use U+F020 to U+F0FF that Word writes for
// it; absent for a face this knows no table for and for codes without a
// clear Unicode mark.
std::optional<char32_t> symbol_font_glyph(std::string_view family, char32_t code);

}  // namespace kavrin_core::document
