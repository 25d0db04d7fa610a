// Standard Base64 (the "+" and "/" alphabet with "=" padding), strict on
// reading: pictures embedded in HTML and Markdown pages travel in it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin_core::base64 {

// `bytes` encoded, padded with "=" to a multiple of four characters.
std::string encode(std::span<const std::uint8_t> bytes);

// The length decode() would give for `text`, without decoding it; the text is
// not checked.
std::size_t decoded_size(std::string_view text);

// The bytes of canonically padded Base64 text; nullopt for a character outside
// the alphabet, a length that is not a multiple of four, padding anywhere but
// at the end or bits left over in the last character.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace kavrin_core::base64
