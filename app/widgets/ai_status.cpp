/*
 * Lays out one provider line by hand and prints the text of failed jobs. The banner passes the
 * configured provider to the row inside a frame. The row turns it into catalog texts and a glyph,
 * measures the four items, lets wrap_lines assign line numbers and then places the items at screen
 * positions. A click on the link or on the failure button goes out through ctx.navigate.
 */
#include "app/widgets/ai_status.h"

#include <algorithm>
#include <array>
#include <string>

#include <imgui.h>

#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/layout.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::widgets::ai_status {

namespace {

constexpr float kGlyphSize = 20.0f;

// Measures at the font's own size with no width limit and no wrapping, so the result is the length
// of the text on a single line.
float text_width(ImFont* font, std::string_view text) {
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

void label(ImFont* font, ImVec4 colour, std::string_view text) {
    theme::FontScope scope(font);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
}

// The link to the settings, in `font`; true when clicked.
bool link(ImFont* font, std::string_view text) {
    theme::FontScope scope(font);
    return widgets::link("##ai_change_provider", text);
}

}  // namespace

std::string_view provider_key(std::string_view provider) {
    if (provider == "anthropic") return "ai.provider_anthropic";
    if (provider == "openai_compatible") return "ai.provider_openai";
    if (provider == "local") return "ai.provider_local";
    return "ai.provider_unknown";
}

std::string_view glyph(std::string_view provider) { return provider == "local" ? icons::kDesktop : icons::kGlobe; }

std::string_view note_key(std::string_view provider) {
    return provider == "local" ? "ai.local_note" : "common.needs_internet";
}

// With widths 20, 60, 100, 80, 200 available and spacing 8, x grows to 20, 88 and 196; the last
// item would end at 284, so the lines are 0, 0, 0, 1.
std::vector<int> wrap_lines(std::span<const float> widths, float available, float spacing) {
    std::vector<int> lines;
    lines.reserve(widths.size());
    int line = 0;
    float x = 0.0f;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (i > 0 && x + spacing + widths[i] > available) {
            ++line;
            x = 0.0f;
        } else if (i > 0) {
            x += spacing;
        }
        x += widths[i];
        lines.push_back(line);
    }
    return lines;
}

void row(std::string_view provider, context::AppCtx& ctx) {
    ImFont* glyph_font = theme::font(theme::Family::Proportional, kGlyphSize);
    ImFont* body = theme::font(theme::Family::Proportional, theme::kBody);
    const std::string name(ctx.i18n.t(provider_key(provider)));
    const std::string note(ctx.i18n.t(note_key(provider)));
    const std::string change(ctx.i18n.t("ai.change_provider"));
    const std::string_view mark = glyph(provider);

    // The toolkit has no wrapping row: each item is measured and starts a new line when it
    // would cross the right edge.
    const std::array<float, 4> widths{text_width(glyph_font, mark), text_width(body, name), text_width(body, note),
                                      text_width(body, change)};
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const std::vector<int> lines = wrap_lines(widths, ImGui::GetContentRegionAvail().x, spacing);
    const float line_height = glyph_font->FontSize;
    // Centres the smaller body text on the glyph's height: a 14-point body beside a 20-point glyph
    // moves down by 3.
    const float text_offset = (line_height - body->FontSize) / 2;

    const float left = ImGui::GetCursorScreenPos().x;
    float line_top = ImGui::GetCursorScreenPos().y;
    float line_bottom = line_top + line_height;
    float next_x = left;
    bool clicked = false;
    for (size_t i = 0; i < widths.size(); ++i) {
        // The next line starts from the bottom actually reached, which a label wrapped inside
        // itself may have pushed down.
        if (i > 0 && lines[i] != lines[i - 1]) {
            line_top = line_bottom + ImGui::GetStyle().ItemSpacing.y;
            line_bottom = line_top + line_height;
            next_x = left;
        }
        ImGui::SetCursorScreenPos(ImVec2(next_x, line_top + (i == 0 ? 0.0f : text_offset)));
        switch (i) {
            case 0: label(glyph_font, theme::accent(), mark); break;
            case 1: label(body, theme::text_strong(), name); break;
            case 2: label(body, theme::text_weak(), note); break;
            default: clicked = link(body, change); break;
        }
        next_x = ImGui::GetItemRectMax().x + spacing;
        // A label longer than the whole width wraps inside itself and makes its line taller.
        line_bottom = std::max(line_bottom, ImGui::GetItemRectMax().y);
    }
    // The row ends below its last line.
    ImGui::SetCursorScreenPos(ImVec2(left, line_top));
    // Placing items by screen position leaves the layout cursor after the link. This zero-width
    // item spans the whole last line, so what follows starts below the tallest item on it.
    ImGui::Dummy(ImVec2(0.0f, line_bottom - line_top));
    // Navigation waits until the row is fully laid out.
    if (clicked) ctx.navigate(route::Route::Settings, {});
}

void failure(context::AppCtx& ctx, const jobs::JobError& error) {
    wrapped_text(theme::kErrorRed, ctx.error_text(error));
    // Other errors end with their text, since the settings button answers a missing key alone.
    if (!error.is<jobs::JobError::MissingKey>()) return;
    if (icon_button(icons::kGear, ctx.t("ai.open_settings")).clicked) ctx.navigate(route::Route::Settings, {});
}

BoxStyle frame_style() { return BoxStyle{18.0f, 10.0f, theme::window_fill(), theme::outline(), 1.0f}; }

void banner(context::AppCtx& ctx) {
    // The row receives a view of this local copy, which outlives the drawing.
    const std::string provider = ctx.settings.ai.provider;
    framed(frame_style(), 0.0f, [&] { row(provider, ctx); });
    gap(12.0f);
}

}  // namespace kavrin_desktop::widgets::ai_status
