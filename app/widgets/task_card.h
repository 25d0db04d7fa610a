// Large selectable cards in a grid, one per task the user can pick (the AI
// writing screen's prompt templates).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/widgets/home_tiles.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::widgets::task_card {

struct CardSpec {
    std::string_view glyph;
    std::string_view title;
    std::string_view text;
};

// floor(width / min_width) within 1..max(max_columns, 1); NaN or negative gives 1.
int columns_for(float width, float min_width, int max_columns);

// A card laid out for drawing at `width`.
struct TaskCard {
    std::string glyph;
    home_cards::TextLayout title;
    home_cards::TextLayout text;
    float width = 0.0f;

    // Title in "strong" 16 px and text in 15 px, both wrapped at max(width - 104, 1).
    static TaskCard layout(std::string_view glyph, std::string_view title, std::string_view text, float width);
    // The card's height in a row: max(title + text + 4 + 36, 118).
    float natural_height() const;
    // Draws the card `height` tall; the caller reads its click from the response.
    Response show(float height, bool selected) const;
};

// Cards in rows of columns_for(available width, min_width, max_columns), each row as tall
// as its tallest card; the index of the card clicked in this frame.
std::optional<std::size_t> card_grid(std::span<const CardSpec> cards, std::optional<std::size_t> selected,
                                     float min_width, int max_columns);

}  // namespace kavrin_desktop::widgets::task_card
