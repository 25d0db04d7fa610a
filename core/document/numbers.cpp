/*
 * Converts between number texts and values without consulting the locale. Both parsers refuse the
 * whole text when any part of it does not fit, so callers get a complete value or nothing, and the
 * formatter falls back on "0".
 */
#include "core/document/numbers.h"

#include <charconv>
#include <cmath>

namespace kavrin_core::document {

std::optional<float> parse_decimal(std::string_view text) {
    std::string_view rest = text;
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    // Digits or a point must lead: from_chars would also take "inf" and "nan".
    if (rest.empty() || !((rest[0] >= '0' && rest[0] <= '9') || rest[0] == '.')) return std::nullopt;
    float value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    // The end check refuses trailing text such as "12pt", and the error code catches values out of
    // a float's range.
    if (ec != std::errc() || end != rest.data() + rest.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so the value cannot pass `max`: with 255, after 25 a 5 passes
        // (250 / 10 is 25) but a 6 does not (249 / 10 is 24).
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::string format_decimal(float value) {
    // Zero is caught here because to_chars would write negative zero as "-0".
    if (!std::isfinite(value) || value == 0.0f) return "0";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

}  // namespace kavrin_core::document
