// Text conversions at the engine boundary: UTF-16 there, UTF-8 here.
#pragma once

#include <string>
#include <string_view>

namespace kavrin_core::pdf {

// Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);
// Invalid UTF-8 bytes become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace kavrin_core::pdf
