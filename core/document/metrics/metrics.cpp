#include "core/document/metrics/metrics.h"

#include <algorithm>

#include <fmt/format.h>

namespace kavrin_core::document::metrics {

namespace {

// Bijective base 26: 1 a, 26 z, 27 aa.
std::string letters(std::size_t n) {
    std::string out;
    while (n > 0) {
        --n;
        out.insert(out.begin(), static_cast<char>('a' + n % 26));
        n /= 26;
    }
    return out;
}

std::string roman(std::size_t n) {
    static constexpr std::pair<std::size_t, const char*> values[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    std::string out;
    for (const auto& [value, text] : values) {
        while (n >= value) {
            out += text;
            n -= value;
        }
    }
    return out;
}

}  // namespace

float role_size(const Role& role) {
    if (role.is<Role::Title>()) return 26.0f;
    if (auto level = role.heading_level()) {
        if (*level <= 1) return 20.0f;
        if (*level == 2) return 16.0f;
        return 13.5f;
    }
    if (role.is<Role::Code>()) return 10.0f;
    return 11.0f;  // Normal and Quote
}

float run_size(const ParagraphFormat& format, const RunStyle& style) {
    return style.size ? *style.size : role_size(format.role);
}

float glyph_size(const ParagraphFormat& format, const RunStyle& style) {
    float size = run_size(format, style);
    return style.vertical == VerticalAlign::Baseline ? size : size * script_scale;
}

float baseline_shift(const ParagraphFormat& format, const RunStyle& style) {
    switch (style.vertical) {
        case VerticalAlign::Superscript: return -superscript_rise * run_size(format, style);
        case VerticalAlign::Subscript: return subscript_drop * run_size(format, style);
        case VerticalAlign::Baseline: break;
    }
    return 0.0f;
}

float left_indent(const ParagraphFormat& format) {
    // Never left of the text column: a list label always has its room.
    float indent = std::max(format.indent_left, 0.0f);
    if (format.list) indent += static_cast<float>(format.list->level + 1) * list_level_indent;
    if (format.role.is<Role::Quote>()) indent += quote_indent;
    return indent;
}

std::string list_marker(ListKind kind, std::uint8_t level, std::optional<std::size_t> number) {
    if (kind == ListKind::Numbered && number) {
        switch (level % 3) {
            case 0: return fmt::format("{}.", *number);
            case 1: return letters(*number) + ".";
            default: return roman(*number) + ".";
        }
    }
    switch (level % 3) {
        case 0: return "\u2022";
        case 1: return "\u25E6";
        default: return "\u25AA";
    }
}

}  // namespace kavrin_core::document::metrics
