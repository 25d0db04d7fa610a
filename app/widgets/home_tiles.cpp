/*
 * Draws the home screen's list rows, tile grid and icon badges, with the text fitting, colour and
 * age helpers they need. Rows and tiles work alike: an invisible button reserves the area and
 * takes the click, then everything visible is painted over it through the draw list. Text goes
 * through clamped(), which breaks and shortens it into a TextLayout whose size is known before
 * painting, so that blocks can be centred vertically. Nothing is kept between frames; clicks are
 * returned as flags or indices into the caller's spans.
 */
#include "app/widgets/home_tiles.h"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "app/theme.h"
#include "app/widgets/layout.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::widgets::home_cards {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
constexpr float kRowHeight = 50.0f;
constexpr float kRowButton = 34.0f;
constexpr float kTileHeight = 78.0f;
constexpr float kGap = 12.0f;

float text_width(ImFont* font, std::string_view text) {
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

// Length of the next UTF-8 character at the start of `s`.
std::size_t char_len(std::string_view s) {
    // The lead byte gives the length. A stray continuation byte (0x80 to 0xBF) counts as one, so
    // callers always move forward, and the min keeps a character cut off at the end inside the
    // view. `s` must not be empty.
    const auto c = static_cast<unsigned char>(s.front());
    std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return std::min(n, s.size());
}

// The longest prefix of `text` that fits `width` together with "…", and the "…".
// Widths add up glyph by glyph, so the prefix is measured once as it grows.
std::string ellipsized(ImFont* font, std::string_view text, float width) {
    const float ellipsis = text_width(font, kEllipsis);
    std::string out;
    std::size_t end = 0;
    float prefix = 0.0f;
    while (end < text.size()) {
        const std::size_t next = end + char_len(text.substr(end));
        const float grown = prefix + text_width(font, text.substr(end, next - end));
        // Room for the ellipsis is reserved at every step. With characters 8 wide, an ellipsis of
        // 10 and a width of 40, three fit (24 + 10) and the fourth does not (32 + 10). If not even
        // one fits, the result is the ellipsis alone.
        if (grown + ellipsis > width) break;
        prefix = grown;
        end = next;
    }
    out.assign(text.substr(0, end));
    // Trailing blanks before the ellipsis say nothing.
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out.append(kEllipsis);
    return out;
}

// Drops leading blanks and then at most one newline, so a second newline in a row stays in the
// text.
std::string_view trim_start(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    if (!s.empty() && s.front() == '\n') s.remove_prefix(1);
    return s;
}

void glyph_centred(ImDrawList* draw, ImFont* font, ImVec2 min, ImVec2 max, ImVec4 colour, std::string_view glyph) {
    const ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, glyph.data(), glyph.data() + glyph.size());
    // Rounded down to whole pixels, since glyphs placed between pixels look blurred. In a box from
    // 10 to 42, a glyph 17 wide starts at 17, not 17.5.
    const ImVec2 at(std::floor((min.x + max.x - size.x) / 2), std::floor((min.y + max.y - size.y) / 2));
    draw->AddText(font, font->FontSize, at, ImGui::ColorConvertFloat4ToU32(colour), glyph.data(),
                  glyph.data() + glyph.size());
}

}  // namespace

// Picks the largest unit that fits and counts it in whole steps, rounding down: 7'199 seconds are
// 1 hour. A month is taken as 30 days and a year as 365, so 364 days still read as 12 months.
// Since each limit equals the next unit's length, the count is at least 1 except for Now.
Age Age::of_seconds(std::uint64_t s) {
    if (s < 60) return {Unit::Now, 0};
    if (s < 3'600) return {Unit::Minutes, s / 60};
    if (s < 86'400) return {Unit::Hours, s / 3'600};
    if (s < 2'592'000) return {Unit::Days, s / 86'400};
    if (s < 31'536'000) return {Unit::Months, s / 2'592'000};
    return {Unit::Years, s / 31'536'000};
}

std::string Age::text(const i18n::I18n& i18n) const {
    const std::string n = std::to_string(count);
    switch (unit) {
        case Unit::Now: return std::string(i18n.t("home.age_now"));
        case Unit::Minutes: return i18n.tf("home.age_minutes", {{"n", n}});
        case Unit::Hours: return i18n.tf("home.age_hours", {{"n", n}});
        case Unit::Days: return i18n.tf("home.age_days", {{"n", n}});
        case Unit::Months: return i18n.tf("home.age_months", {{"n", n}});
        case Unit::Years: return i18n.tf("home.age_years", {{"n", n}});
    }
    // Reached only if `unit` holds a value outside the enumeration.
    return {};
}

int tile_columns(float width) {
    // Written as a negation so that NaN is caught along with negative widths; converting NaN to
    // int further down would be undefined.
    if (!(width >= 0.0f)) return 1;
    // One column for each full 200 of width, between 1 and 4: 399 gives 1, 400 gives 2, and 800 or
    // more gives 4.
    return static_cast<int>(std::clamp(std::floor(width / 200.0f), 1.0f, 4.0f));
}

// Moves each channel by `share` of its distance to white, in whole byte steps, and leaves alpha
// alone. A channel of 0.2 is byte 51; with a share of 0.3 it becomes 51 + 204 * 0.3 = 112.2,
// rounded to 112.
ImVec4 whiter(ImVec4 colour, float share) {
    auto up = [share](float c) {
        const float byte = std::round(c * 255.0f);
        return std::round(byte + (255.0f - byte) * share) / 255.0f;
    };
    return ImVec4(up(colour.x), up(colour.y), up(colour.z), colour.w);
}

ImVec4 tint(ImVec4 colour, bool lighten) { return lighten ? whiter(colour, 0.3f) : colour; }

void TextLayout::paint(ImDrawList* draw, ImVec2 at) const {
    const ImU32 c = ImGui::ColorConvertFloat4ToU32(colour);
    for (const std::string& row : rows) {
        draw->AddText(font, font->FontSize, at, c, row.data(), row.data() + row.size());
        // Rows are one font size apart, the same step clamped() uses for the layout's height.
        // Changing one alone would put centred blocks off.
        at.y += font->FontSize;
    }
}

// Lays `text` out in at most `max_rows` rows. Earlier rows break at words, and the last one takes
// what is left, shortened if needed. Empty text or no allowed rows give a layout without rows,
// which callers test with empty() and which paints nothing.
TextLayout clamped(std::string_view text, ImFont* font, ImVec4 colour, float max_width, int max_rows) {
    TextLayout out;
    out.font = font;
    out.colour = colour;
    if (text.empty() || max_rows < 1) return out;
    // Callers subtract margins and may arrive at a negative width in a narrow window. It is raised
    // to 1, which normally leaves just the ellipsis.
    const float width = std::max(max_width, 1.0f);
    std::string_view rest = text;
    for (int row = 0; row < max_rows && !rest.empty(); ++row) {
        const bool last = row + 1 == max_rows;
        const std::size_t newline = rest.find('\n');
        const std::string_view line = rest.substr(0, newline);
        if (last) {
            // Everything left has to go on this row.
            if (newline == std::string_view::npos && text_width(font, line) <= width) {
                out.rows.emplace_back(line);
            } else {
                out.rows.push_back(ellipsized(font, line, width));
            }
            break;
        }
        const char* begin = rest.data();
        const char* stop = font->CalcWordWrapPositionA(1.0f, begin, begin + rest.size(), width);
        if (stop == begin) stop = begin + char_len(rest);  // one character wider than the row
        std::string_view piece(begin, static_cast<std::size_t>(stop - begin));
        if (const auto nl = piece.find('\n'); nl != std::string_view::npos) piece = piece.substr(0, nl);
        while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
        out.rows.emplace_back(piece);
        rest = trim_start(rest.substr(static_cast<std::size_t>(stop - begin)));
    }
    // The width is that of the widest row as drawn, after trimming and shortening, not the width
    // that was allowed.
    for (const std::string& row : out.rows) out.size.x = std::max(out.size.x, text_width(font, row));
    out.size.y = font->FontSize * static_cast<float>(out.rows.size());
    return out;
}

void badge(std::string_view glyph, ImVec4 glyph_colour, ImVec4 fill, float size) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // The dummy item claims the space in the layout; the drawing that follows goes straight to the
    // draw list and does not move the cursor.
    ImGui::Dummy(ImVec2(size, size));
    const ImVec2 max(min.x + size, min.y + size);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, ImGui::ColorConvertFloat4ToU32(fill), 10.0f);
    glyph_centred(draw, theme::font(theme::Family::Proportional, size * 0.5f), min, max, glyph_colour, glyph);
}

RowResponse list_row(const ListRow& row, std::span<const RowButton> buttons) {
    RowResponse response;
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + kRowHeight);
    const bool pressed = ImGui::InvisibleButton("##row", ImVec2(width, kRowHeight));
    // The row's own button covers its full area and comes first. Without allowing overlap it would
    // keep the pointer from the small buttons placed on top of it later.
    ImGui::SetItemAllowOverlap();
    const bool row_hovered = ImGui::IsItemHovered();
    // Setting the small buttons moves the cursor about, so the position below the row is saved
    // here and restored at the end.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    // Tests the row's rectangle rather than the item, so the highlight stays while the pointer is
    // over one of the small buttons or while one is held down.
    const bool inside = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                        ImGui::IsMouseHoveringRect(min, max);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (inside) draw->AddRectFilled(min, max, ImGui::GetColorU32(theme::hovered_fill()), 8.0f);

    const ImVec4 icon_colour = row.enabled ? row.colour : theme::text_weak();
    const ImVec2 icon_min(min.x + 10.0f, min.y + 9.0f);
    const ImVec2 icon_max(icon_min.x + 32.0f, icon_min.y + 32.0f);
    draw->AddRectFilled(icon_min, icon_max, ImGui::GetColorU32(theme::fade(icon_colour, 0.14f)), 10.0f);
    glyph_centred(draw, theme::font(theme::Family::Proportional, 18.0f), icon_min, icon_max, icon_colour, row.glyph);

    float x = max.x - 10.0f;
    const float step = kRowButton + ImGui::GetStyle().ItemSpacing.x / 2;
    // Goes through the buttons backwards, so the last stands at the right edge and the order on
    // screen matches the span. With an item spacing of 8 the step is 38: of two buttons, the
    // second ends 10 from the edge and the first 48.
    for (std::size_t i = buttons.size(); i-- > 0;) {
        const RowButton& b = buttons[i];
        ImGui::SetCursorScreenPos(ImVec2(x - kRowButton, min.y + (kRowHeight - kRowButton) / 2));
        ImGui::PushID(static_cast<int>(i));
        ImGui::BeginDisabled(!b.enabled);
        if (sized_tool_button(b.glyph, b.tooltip, false, kRowButton, kRowButton, 18.0f).clicked && b.enabled) {
            response.action = i;
        }
        ImGui::EndDisabled();
        ImGui::PopID();
        x -= step;
    }

    // The space is shared out from the right: buttons first, then the meta text at its full width,
    // and the title and subtitle get what remains.
    float meta_left = x - 8.0f;
    if (!row.meta.empty()) {
        ImFont* f = theme::font(theme::Family::Proportional, theme::kSmall);
        const float w = text_width(f, row.meta);
        meta_left = x - 8.0f - w;
        draw->AddText(f, f->FontSize, ImVec2(meta_left, std::floor(min.y + (kRowHeight - f->FontSize) / 2)),
                      ImGui::ColorConvertFloat4ToU32(theme::text_weak()), row.meta.data(),
                      row.meta.data() + row.meta.size());
    }
    const float left = icon_max.x + 12.0f;
    const float limit = meta_left - 16.0f - left;
    const TextLayout title = clamped(row.title, theme::font(theme::Family::Proportional, 14.5f),
                                     row.enabled ? theme::text_strong() : theme::text_weak(), limit, 1);
    const TextLayout subtitle =
        clamped(row.subtitle, theme::font(theme::Family::Proportional, theme::kSmall), theme::text_weak(), limit, 1);
    const float gap = !title.empty() && !subtitle.empty() ? 2.0f : 0.0f;
    // Centres title and subtitle as one block. An empty one has no height and no gap, so a lone
    // title sits in the middle of the row.
    float y = std::floor(min.y + (kRowHeight - title.size.y - gap - subtitle.size.y) / 2);
    if (!title.empty()) title.paint(draw, ImVec2(left, y));
    y += title.size.y + gap;
    if (!subtitle.empty()) subtitle.paint(draw, ImVec2(left, y));

    if (row_hovered || inside) ImGui::SetMouseCursor(row.enabled ? ImGuiMouseCursor_Hand : ImGuiMouseCursor_Arrow);
    // A disabled row swallows its click, but its small buttons follow their own `enabled` flags
    // and still report through `action`.
    response.clicked = pressed && row.enabled;
    ImGui::SetCursorScreenPos(after);
    return response;
}

std::optional<std::size_t> tile_grid(std::span<const Tile> tiles) {
    std::optional<std::size_t> clicked;
    const float available = ImGui::GetContentRegionAvail().x;
    const int columns = tile_columns(available);
    // The tiles share what is left after the gaps between them. At 860 wide there are 4 columns
    // and 3 gaps of 12, so each tile is (860 - 36) / 4 = 206.
    const float w = (available - kGap * static_cast<float>(columns - 1)) / static_cast<float>(columns);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImFont* glyph_font = theme::font(theme::Family::Proportional, 20.0f);
    ImFont* title_font = theme::strong_font(14.5f);
    ImFont* text_font = theme::font(theme::Family::Proportional, theme::kSmall);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const std::size_t column = i % static_cast<std::size_t>(columns);
        // Only tiles after the first in a row continue the line; the first one starts at the new
        // line the previous row ended with.
        if (column > 0) ImGui::SameLine(0.0f, kGap);
        const Tile& tile = tiles[i];
        const ImVec2 min = ImGui::GetCursorScreenPos();
        const ImVec2 max(min.x + w, min.y + kTileHeight);
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::InvisibleButton("##tile", ImVec2(w, kTileHeight))) clicked = i;
        ImGui::PopID();
        const bool hovered = ImGui::IsItemHovered();
        draw->AddRectFilled(min, max, ImGui::GetColorU32(theme::window_fill()), 10.0f);
        draw->AddRect(ImVec2(min.x + 0.5f, min.y + 0.5f), ImVec2(max.x - 0.5f, max.y - 0.5f),
                      ImGui::GetColorU32(hovered ? theme::fade(tile.colour, 0.8f) : theme::outline()), 10.0f, 0, 1.0f);
        const ImVec2 icon_min(min.x + 14.0f, min.y + 20.0f);
        const ImVec2 icon_max(icon_min.x + 38.0f, icon_min.y + 38.0f);
        draw->AddRectFilled(icon_min, icon_max, ImGui::GetColorU32(theme::fade(tile.colour, hovered ? 0.224f : 0.14f)),
                            10.0f);
        glyph_centred(draw, glyph_font, icon_min, icon_max, tile.colour, tile.glyph);
        const float left = icon_max.x + 12.0f;
        // The 78 is the text's surroundings: 14 before the icon, 38 for the icon, 12 after it and
        // 14 at the right edge. A tile 206 wide leaves 128 for text. A change to the icon's place
        // or size has to be carried over here.
        const TextLayout title = clamped(tile.title, title_font, theme::text_strong(), w - 78.0f, 1);
        const TextLayout text = clamped(tile.text, text_font, theme::text_weak(), w - 78.0f, 2);
        const float block = title.size.y + (text.empty() ? 0.0f : 2.0f + text.size.y);
        const float top = std::floor(min.y + (kTileHeight - block) / 2);
        title.paint(draw, ImVec2(left, top));
        text.paint(draw, ImVec2(left, top + title.size.y + 2.0f));
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        // The last tile ends its row even when the row is not full, so the grid is followed by the
        // same gap in either case.
        const bool row_end = column + 1 == static_cast<std::size_t>(columns) || i + 1 == tiles.size();
        if (row_end) gap(kGap);
    }
    return clicked;
}

}  // namespace kavrin_desktop::widgets::home_cards
