/*
 * Lays out a grid of clickable cards with an icon, a title and a text. `card_grid` works out the
 * columns, then handles each row in two passes: `TaskCard::layout` wraps the texts to the column
 * width, and `show` draws the cards at the height of the tallest. A card must be laid out before
 * it is measured or shown, as its height depends on the wrapped texts. The selection belongs to
 * the caller, which gets back the index of a clicked card.
 */
#include "app/widgets/task_card.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <imgui.h>

#include "app/theme.h"
#include "app/widgets/layout.h"

namespace kavrin_desktop::widgets::task_card {

namespace {

constexpr float kGap = 12.0f;
constexpr float kMinHeight = 118.0f;
constexpr float kIcon = 52.0f;

}  // namespace

// A width of 900 with a minimum of 280 fits 3 columns, or 2 if `max_columns` is 2. The result is
// at least 1, also for a `max_columns` of 0.
int columns_for(float width, float min_width, int max_columns) {
    // Written as a negated comparison so that NaN, which fails every comparison, also ends here;
    // the test of `fit` works the same way.
    if (!(width >= 0.0f)) return 1;
    const float most = static_cast<float>(std::max(max_columns, 1));
    const float fit = std::floor(width / min_width);
    if (!(fit >= 1.0f)) return 1;
    // The limit is applied before the cast, because converting a float too large for an int is
    // undefined.
    return static_cast<int>(std::min(fit, most));
}

TaskCard TaskCard::layout(std::string_view glyph, std::string_view title, std::string_view text, float width) {
    // The 104 px are the 18 px margin, 52 px icon and 16 px gap that `show` puts before the text,
    // and 18 px after it; change them together. The lower bound keeps the wrap width positive on
    // very narrow cards.
    const float text_width = std::max(width - 104.0f, 1.0f);
    TaskCard card;
    card.glyph.assign(glyph);
    card.title = home_cards::clamped(title, theme::strong_font(16.0f), theme::text_strong(), text_width, 1 << 16);
    card.text = home_cards::clamped(text, theme::font(theme::Family::Proportional, theme::kBody), theme::text_weak(),
                                    text_width, 1 << 16);
    card.width = width;
    return card;
}

// Adds the 4 px between the texts and 18 px above and below. Texts of 20 and 34 give 94, raised to
// 118; 20 and 68 give 128.
float TaskCard::natural_height() const { return std::max(title.size.y + text.size.y + 4.0f + 36.0f, kMinHeight); }

Response TaskCard::show(float height, bool selected) const {
    Response r;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + height);
    // The id is the same for each card, so the caller must push one of its own, as `card_grid`
    // does. `min` is read before this call because the button moves the cursor.
    r.clicked = ImGui::InvisibleButton("##task_card", ImVec2(width, height));
    r.hovered = ImGui::IsItemHovered();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec4 accent = theme::accent();
    draw->AddRectFilled(min, max, ImGui::GetColorU32(theme::window_fill()), 12.0f);
    const float stroke = selected ? 2.0f : r.hovered ? 1.5f : 1.0f;
    const ImVec4 stroke_colour = selected || r.hovered ? accent : theme::outline();
    // A stroke is centred on its path, so the rectangle is drawn in by half the stroke and a
    // thicker border does not spill out of the card.
    draw->AddRect(ImVec2(min.x + stroke / 2, min.y + stroke / 2), ImVec2(max.x - stroke / 2, max.y - stroke / 2),
                  ImGui::GetColorU32(stroke_colour), 12.0f, 0, stroke);
    const ImVec2 icon_min(min.x + 18.0f, std::floor(min.y + (height - kIcon) / 2));
    const ImVec2 icon_max(icon_min.x + kIcon, icon_min.y + kIcon);
    draw->AddRectFilled(icon_min, icon_max, ImGui::GetColorU32(theme::fade(accent, 0.12f)), 10.0f);
    ImFont* glyph_font = theme::font(theme::Family::Proportional, 26.0f);
    const ImVec2 g = glyph_font->CalcTextSizeA(glyph_font->FontSize, FLT_MAX, 0.0f, glyph.c_str());
    draw->AddText(glyph_font, glyph_font->FontSize,
                  ImVec2(std::floor(icon_min.x + (kIcon - g.x) / 2), std::floor(icon_min.y + (kIcon - g.y) / 2)),
                  ImGui::ColorConvertFloat4ToU32(accent), glyph.c_str());
    const float left = icon_max.x + 16.0f;
    const float block = title.size.y + 4.0f + text.size.y;
    // Centres title and text as one block: at a height of 118, a block of 58 starts 30 px down.
    const float top = std::floor(min.y + (height - block) / 2);
    title.paint(draw, ImVec2(left, top));
    text.paint(draw, ImVec2(left, top + title.size.y + 4.0f));
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return r;
}

std::optional<std::size_t> card_grid(std::span<const CardSpec> cards, std::optional<std::size_t> selected,
                                     float min_width, int max_columns) {
    std::optional<std::size_t> clicked;
    const float available = ImGui::GetContentRegionAvail().x;
    const int columns = columns_for(available, min_width, max_columns);
    // The gaps are taken off first: 900 px in 3 columns gives (900 - 24) / 3 = 292 px each. A last
    // row that is not full keeps this width.
    const float w = (available - kGap * static_cast<float>(columns - 1)) / static_cast<float>(columns);
    for (std::size_t start = 0; start < cards.size(); start += static_cast<std::size_t>(columns)) {
        const std::size_t end = std::min(cards.size(), start + static_cast<std::size_t>(columns));
        std::vector<TaskCard> row;
        // The height starts from the minimum for each row, so a tall card stretches only its own
        // row.
        float height = kMinHeight;
        for (std::size_t i = start; i < end; ++i) {
            row.push_back(TaskCard::layout(cards[i].glyph, cards[i].title, cards[i].text, w));
            height = std::max(height, row.back().natural_height());
        }
        for (std::size_t i = start; i < end; ++i) {
            if (i > start) ImGui::SameLine(0.0f, kGap);
            ImGui::PushID(static_cast<int>(i));
            // An empty `selected` equals no index, so no card is marked then.
            if (row[i - start].show(height, selected == i).clicked) clicked = i;
            ImGui::PopID();
        }
        gap(kGap);
    }
    return clicked;
}

}  // namespace kavrin_desktop::widgets::task_card
