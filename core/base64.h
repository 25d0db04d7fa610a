// Base64 in its two alphabets: the standard one with padding (pictures embedded
// in documents) and the URL-safe one without (tokens handed to other programs).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin_core {

// Standard alphabet (A-Z a-z 0-9 + /), padded with "=" to a multiple of 4.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// Strict decoding of the standard alphabet: white space (space, tab, CR, LF,
// FF, VT) is removed first; what is left must be whole 4-character groups,
// "=" only as the padding of the last group, and no stray bits in the last
// character. Anything else gives nothing.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// URL-safe alphabet (A-Z a-z 0-9 - _), no padding.
std::string base64url(std::span<const std::uint8_t> bytes);

}  // namespace kavrin_core
