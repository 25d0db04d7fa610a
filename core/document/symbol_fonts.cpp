#include "core/document/symbol_fonts.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/document/unicode.h"

namespace kavrin_core::document {

namespace {

using Entry = std::pair<char32_t, char32_t>;  // code, Unicode mark; sorted by code

// The marks list levels take from Symbol: its dots, arrows, suits and signs.
constexpr std::array kSymbol = {
    Entry{0x2A, U'\u2217'}, Entry{0x2B, U'+'},      Entry{0x2D, U'\u2212'}, Entry{0x3E, U'>'},
    Entry{0x6F, U'\u03BF'}, Entry{0xA7, U'\u2663'}, Entry{0xA8, U'\u2666'}, Entry{0xA9, U'\u2665'},
    Entry{0xAA, U'\u2660'}, Entry{0xAB, U'\u2194'}, Entry{0xAC, U'\u2190'}, Entry{0xAD, U'\u2191'},
    Entry{0xAE, U'\u2192'}, Entry{0xAF, U'\u2193'}, Entry{0xB0, U'\u00B0'}, Entry{0xB7, U'\u2022'},
    Entry{0xD7, U'\u22C5'}, Entry{0xDB, U'\u21D4'}, Entry{0xDC, U'\u21D0'}, Entry{0xDE, U'\u21D2'},
    Entry{0xE0, U'\u25CA'},
};

// The marks list levels take from Wingdings: dots, boxes, diamonds, arrows, ticks.
constexpr std::array kWingdings = {
    Entry{0x6C, U'\u25CF'}, Entry{0x6D, U'\u274D'}, Entry{0x6E, U'\u25A0'}, Entry{0x6F, U'\u25A1'},
    Entry{0x71, U'\u2751'}, Entry{0x72, U'\u2752'}, Entry{0x73, U'\u2B27'},
    Entry{0x74, U'\u29EB'}, Entry{0x75, U'\u25C6'}, Entry{0x76, U'\u2756'}, Entry{0x77, U'\u2B25'},
    Entry{0x9F, U'\u2022'}, Entry{0xA1, U'\u25CB'}, Entry{0xA2, U'\u2B55'}, Entry{0xA4, U'\u25C9'},
    Entry{0xA7, U'\u25AA'}, Entry{0xA8, U'\u25FB'}, Entry{0xD8, U'\u27A2'},
    Entry{0xE8, U'\u2794'}, Entry{0xF0, U'\u21E8'}, Entry{0xFB, U'\u2717'}, Entry{0xFC, U'\u2714'},
    Entry{0xFD, U'\u2612'}, Entry{0xFE, U'\u2611'},
};

template <std::size_t N>
std::optional<char32_t> find(const std::array<Entry, N>& table, char32_t code) {
    auto at = std::ranges::lower_bound(table, code, {}, &Entry::first);
    if (at == table.end() || at->first != code) return std::nullopt;
    return at->second;
}

}  // namespace

bool is_symbol_font(std::string_view family) {
    const std::string name = unicode::to_lower(family);
    // OpenSymbol is not one of them: its characters are where Unicode has them.
    return name == "symbol" || name.starts_with("wingdings") || name.starts_with("webdings") ||
           name == "zapf dingbats" || name == "marlett";
}

std::optional<char32_t> symbol_font_glyph(std::string_view family, char32_t code) {
    if (code >= 0xF020 && code <= 0xF0FF) code -= 0xF000;
    const std::string name = unicode::to_lower(family);
    if (name == "symbol") return find(kSymbol, code);
    if (name == "wingdings") return find(kWingdings, code);
    return std::nullopt;
}

}  // namespace kavrin_core::document
