// Whole numbers in the attribute texts of the markup formats.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kavrin_core::document {

// A whole number: one optional leading "+", then decimal digits, at most `max`.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max);

}  // namespace kavrin_core::document
