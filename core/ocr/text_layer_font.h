// The font of the invisible text layer: one box glyph drawn for every character, the
// character map back to Unicode, and the hexadecimal form of shown text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin_core::ocr {

// A 332-byte TrueType program: glyph 0 empty, glyph 1 a box 500 units wide and one em high.
std::vector<std::uint8_t> text_layer_truetype();

// The ToUnicode CMap mapping every two-byte code to the same UTF-16 code unit.
std::string identity_to_unicode();

// Four upper-case hex digits per UTF-16 code unit of `text`, no separators.
std::string utf16_hex(std::string_view text);

}  // namespace kavrin_core::ocr
