// The home screen's blocks: quick-action tiles, list rows with small action
// buttons, glyph badges, text clamped to a number of rows, and relative ages.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/i18n.h"

namespace kavrin_desktop::widgets::home_cards {

struct Tile {
    std::string_view glyph;
    std::string_view title;
    std::string_view text;
    ImVec4 colour;
};

struct RowButton {
    std::string_view glyph;
    std::string_view tooltip;
    bool enabled = true;
};

struct ListRow {
    std::string_view glyph;
    std::string_view title;
    std::string_view subtitle;
    std::string_view meta;  // may be empty
    ImVec4 colour;
    bool enabled = true;  // off: not clickable, glyph and title weak
};

struct RowResponse {
    std::optional<std::size_t> action;  // the button clicked in this frame
    bool clicked = false;               // the row itself was clicked
};

// A relative age with its count.
struct Age {
    enum class Unit : std::uint8_t { Now, Minutes, Hours, Days, Months, Years };
    Unit unit = Unit::Now;
    std::uint64_t count = 0;

    // Under a minute: Now; then whole minutes, hours, days, 30-day months, 365-day years.
    static Age of_seconds(std::uint64_t seconds);
    // "home.age_now", or the unit's key with {n} set to the count.
    std::string text(const i18n::I18n& i18n) const;
    bool operator==(const Age&) const = default;
};

// floor(width / 200) within 1..4; a negative or NaN width gives 1.
int tile_columns(float width);
// Every colour channel moved `share` of the way to white, on 0..255.
ImVec4 whiter(ImVec4 colour, float share);
// With `lighten`: every colour channel moved 30 % of the way to white.
ImVec4 tint(ImVec4 colour, bool lighten);

// Text laid out in rows, ready to paint.
struct TextLayout {
    ImFont* font = nullptr;
    ImVec4 colour;
    std::vector<std::string> rows;
    ImVec2 size{0, 0};

    bool empty() const { return rows.empty(); }
    void paint(ImDrawList* draw, ImVec2 at) const;
};

// `text` wrapped at max(max_width, 1) in at most `max_rows` rows; what does not fit
// ends in "…" on the last row. One row may break inside a word, more break where
// the toolkit wraps.
TextLayout clamped(std::string_view text, ImFont* font, ImVec4 colour, float max_width, int max_rows);

// A size x size square with corner radius 10 in `fill`, the glyph centred at half the size.
void badge(std::string_view glyph, ImVec4 glyph_colour, ImVec4 fill, float size);

// One 50 px row across the available width with its buttons at the right end.
RowResponse list_row(const ListRow& row, std::span<const RowButton> buttons);

// Tiles in rows of tile_columns(available width); the index of the tile clicked in this frame.
std::optional<std::size_t> tile_grid(std::span<const Tile> tiles);

}  // namespace kavrin_desktop::widgets::home_cards
