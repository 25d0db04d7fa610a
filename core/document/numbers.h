// Number texts as the office formats write them: plain decimals and whole
// numbers, strictly, so hostile values ("nan", "1e40", "99999999999") never
// reach a size or a count unchecked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavrin_core::document {

// A finite decimal floating-point number: optional sign, digits, fraction,
// exponent; nothing else (no spaces, no units, no "inf"/"nan", no overflow).
std::optional<float> parse_decimal(std::string_view text);
// A whole number: one optional leading "+", then decimal digits, at most `max`.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max);

// The shortest decimal that reads back as the same float, never with an
// exponent and without a fraction when whole: 7 * 0.635f gives "4.4449997",
// 100 gives "100". Negative zero, infinities and NaN give "0".
std::string format_decimal(float value);

}  // namespace kavrin_core::document
