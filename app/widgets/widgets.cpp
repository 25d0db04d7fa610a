/*
 * Draws the interface's small shared controls on Dear ImGui and shortens text to fit them. Nothing
 * is stored here between frames: a control works from its arguments, the theme and the toolkit's
 * current font, style and id scope, so callers set those up first. A click is returned in the
 * frame it happens, as a Response, bool or index, and acting on it is the caller's part. Several
 * controls are thin layers over others, such as tool_button over sized_tool_button and elided_text
 * over elide, so a change to the lower one shows in both.
 */
#include "app/widgets/widgets.h"

#include <algorithm>
#include <chrono>

#include <imgui_internal.h>

#include "app/repaint.h"
#include "app/text/context.h"
#include "app/theme.h"
#include "core/document/unicode.h"
#include "core/fonts/visual_order.h"
#include "core/utf8.h"

namespace kavrin_desktop::widgets {

namespace {

// A string_view need not end in a null, so the toolkit is given both ends of the text.
const char* begin(std::string_view s) { return s.data(); }
const char* end(std::string_view s) { return s.data() + s.size(); }

}  // namespace

std::string glyph_label(std::string_view glyph, std::string_view label) {
    std::string out;
    out.reserve(glyph.size() + 2 + label.size());
    out.append(glyph).append("  ").append(label);
    return out;
}

// Closes popups on Escape or on a click outside them, and swallows the input that did it. It must
// run before the frame's widgets, because clearing a press only hides it from code that comes
// later.
void dismiss_popups() {
    ImGuiContext& g = *GImGui;
    if (g.OpenPopupStack.empty()) return;
    ImGuiWindow* top = g.OpenPopupStack.back().Window;
    // A modal on top stays open; it has to be closed by its own code.
    if (top && (top->Flags & ImGuiWindowFlags_Modal)) return;
    ImGuiIO& io = ImGui::GetIO();
    const int escape = ImGui::GetKeyIndex(ImGuiKey_Escape);
    // Consumed on its own line, so the text engine loses the key even when the toolkit reports it
    // too.
    const bool typed = text::Context::current().input().consume(text::kNone, text::Key::Escape);
    if (typed || (escape >= 0 && ImGui::IsKeyPressed(escape, false))) {
        if (escape >= 0) {
            io.KeysDown[escape] = false;
            // A negative duration means "not down", so a later test for Escape in this frame finds
            // no press.
            io.KeysDownDuration[escape] = -1.0f;
        }
        // Keeps all levels but the last: with three popups open, Escape leaves two. The flag
        // returns the focus to the window below.
        ImGui::ClosePopupToLevel(g.OpenPopupStack.Size - 1, true);
        return;
    }
    if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsMouseClicked(ImGuiMouseButton_Right)) return;
    const int before = g.OpenPopupStack.Size;
    ImGui::ClosePopupsOverWindow(g.HoveredWindow, false);
    // Nothing closed, as with a click inside the top popup, so the press is left for the widgets.
    if (g.OpenPopupStack.Size == before) return;
    // Held, not pressed: no widget starts on it, and the next frame sees no new press.
    for (int button : {ImGuiMouseButton_Left, ImGuiMouseButton_Right}) {
        io.MouseClicked[button] = false;
        io.MouseDoubleClicked[button] = false;
    }
    // The text engine holds its own pointer input, which clearing the toolkit's flags does not
    // touch.
    text::Context::current().input().drop_pointer_presses();
}

bool region_disabled() { return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0; }

void colored_text(ImVec4 colour, std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(begin(text), end(text));
    ImGui::PopStyleColor();
}

void wrapped_text(ImVec4 colour, std::string_view text) {
    // The wrap position is local to the window: the cursor plus the room left gives the right edge
    // of the region.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x);
    colored_text(colour, text);
    ImGui::PopTextWrapPos();
}

std::vector<std::string> in_every_language(const i18n::I18n& i18n, std::string_view key) {
    std::vector<std::string> texts;
    for (const i18n::Locale locale : i18n::kLocales) {
        const i18n::Catalog& catalog = i18n.catalog(locale);
        const auto it = catalog.find(key);
        texts.emplace_back(it != catalog.end() ? std::string_view(it->second) : i18n.t(key));
    }
    return texts;
}

// Measured in the current font, so the caller must have the font active that will draw the texts.
// No keys give 0.
float widest_text(const i18n::I18n& i18n, std::span<const std::string_view> keys) {
    float widest = 0.0f;
    for (const std::string_view key : keys)
        for (const std::string& text : in_every_language(i18n, key))
            widest = std::max(widest, ImGui::CalcTextSize(text.c_str()).x);
    return widest;
}

std::string elide(std::string_view text, float width) {
    // Measured as drawn: right-to-left text is drawn in display order with Arabic letters
    // joined, narrower than their separate forms, and was cut at half its room.
    const bool reordered = kavrin_core::fonts::has_right_to_left(text);
    const auto measure = [reordered](std::string_view t) {
        if (!reordered) return ImGui::CalcTextSize(begin(t), end(t)).x;
        const std::string shown = kavrin_core::fonts::visual_line(t);
        return ImGui::CalcTextSize(shown.data(), shown.data() + shown.size()).x;
    };
    if (measure(text) <= width) return std::string(text);
    const std::string_view dots = "\xE2\x80\xA6";
    // The longest head (whole characters) that fits with the dots.
    std::size_t fits = 0;
    // Tries ever longer heads and stops at the first that is too wide. With 10 px characters, 10
    // px dots and a width of 45, "abcdefgh" is cut to "abc…" (40 px), as "abcd…" needs 50. If not
    // even one character fits, the dots are returned alone, whatever the width.
    for (std::size_t pos = 0; pos < text.size();) {
        kavrin_core::utf8::next(text, pos);
        if (measure(std::string(text.substr(0, pos)) + std::string(dots)) > width) break;
        fits = pos;
    }
    return std::string(text.substr(0, fits)).append(dots);
}

void elided_text(ImVec4 colour, std::string_view text, float width) {
    const std::string shown = elide(text, width);
    colored_text(colour, shown);
    if (shown.size() != text.size() && ImGui::IsItemHovered()) tooltip(text);
}

void rule() {
    // Read before the Dummy, which moves the cursor past the line's place.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = std::max(0.0f, ImGui::GetContentRegionAvail().x);
    ImGui::Dummy(ImVec2(width, 1.0f));
    ImGui::GetWindowDrawList()->AddLine(at, ImVec2(at.x + width, at.y), ImGui::GetColorU32(ImGuiCol_Separator));
}

void tooltip(std::string_view text) {
    // The window takes its padding when it begins, so this has to be pushed before BeginTooltip.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10.0f, 6.0f));
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(begin(text), end(text));
    ImGui::EndTooltip();
    ImGui::PopStyleVar();
}

Response icon_button(std::string_view glyph, std::string_view label) {
    std::string text = glyph_label(glyph, label);
    Response r;
    r.enabled = !region_disabled();
    r.clicked = ImGui::Button(text.c_str());
    r.hovered = ImGui::IsItemHovered();
    return r;
}

void spinner(float size) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(size, size));
    paint_spinner(ImGui::GetWindowDrawList(), ImVec2(min.x + size / 2, min.y + size / 2), size);
}

// The arc covers three quarters of a circle and its start angle follows the clock, one turn a
// second. A size of 20 gives a radius of 8, which keeps the 2 px stroke inside the square.
void paint_spinner(ImDrawList* draw, ImVec2 centre, float size, std::optional<ImU32> colour) {
    const float radius = size / 2 - 2.0f;
    const float start = static_cast<float>(ImGui::GetTime()) * 2.0f * IM_PI;
    draw->PathArcTo(centre, radius, start, start + IM_PI * 1.5f, 24);
    draw->PathStroke(colour ? *colour : ImGui::GetColorU32(theme::text_normal()), 0, 2.0f);
    // The animation drives itself at about 30 frames a second and stops asking once the spinner is
    // no longer drawn.
    repaint::request_after(std::chrono::milliseconds(33));
}

Response tool_button(std::string_view glyph, std::string_view tooltip, bool selected) {
    return sized_tool_button(glyph, tooltip, selected, 34.0f, 34.0f, 18.0f);
}

Response sized_tool_button(std::string_view glyph, std::string_view tooltip, bool selected, float width, float height,
                           float glyph_size) {
    Response r;
    r.enabled = !region_disabled();
    // The button's label is the same for all, so glyph and tooltip make up its id. Two buttons
    // that share both need different id scopes around them.
    ImGui::PushID(begin(glyph), end(glyph));
    ImGui::PushID(begin(tooltip), end(tooltip));
    const ImVec2 min = ImGui::GetCursorScreenPos();
    r.clicked = ImGui::InvisibleButton("##tool", ImVec2(width, height));
    r.hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    ImGui::PopID();
    const ImVec2 max(min.x + width, min.y + height);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (selected) {
        draw->AddRectFilled(min, max, ImGui::GetColorU32(theme::fade(theme::accent(), 0.16f)), 8.0f);
    } else if (r.hovered && r.enabled) {
        draw->AddRectFilled(min, max, ImGui::GetColorU32(theme::hovered_fill()), 8.0f);
    }
    // Disabled wins over selected for the glyph's colour, though the selected fill above is still
    // drawn.
    ImVec4 colour = !r.enabled ? theme::text_weak() : selected ? theme::accent() : theme::text_normal();
    ImFont* f = theme::font(theme::Family::Proportional, glyph_size);
    ImVec2 size = f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, begin(glyph), end(glyph));
    // Whole pixels keep the glyph from being blurred.
    ImVec2 at(std::floor(min.x + (width - size.x) / 2), std::floor(min.y + (height - size.y) / 2));
    draw->AddText(f, f->FontSize, at, ImGui::ColorConvertFloat4ToU32(colour), begin(glyph), end(glyph));
    // Qualified because the parameter of the same name hides the function.
    if (r.hovered && !tooltip.empty()) widgets::tooltip(tooltip);
    return r;
}

Response primary_button(std::string_view text, bool enabled) {
    return primary_button(text, enabled, ImVec2(120.0f, 36.0f), 15.0f);
}

Response primary_button(std::string_view text, bool enabled, ImVec2 min_size, float font_size) {
    Response r;
    // Active before the text is measured below, so the size fits the font the button is drawn in.
    theme::FontScope font(theme::strong_font(font_size));
    ImGui::PushStyleColor(ImGuiCol_Button, theme::accent());
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme::fade(theme::accent(), 0.88f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, theme::fade(theme::accent(), 0.75f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    std::string label(text);
    label += "##primary";
    const ImGuiStyle& style = ImGui::GetStyle();
    ImVec2 text_size = ImGui::CalcTextSize(begin(text), end(text));
    ImVec2 size(std::max(min_size.x, text_size.x + style.FramePadding.x * 2),
                std::max(min_size.y, text_size.y + style.FramePadding.y * 2));
    ImGui::BeginDisabled(!enabled);
    // Read inside BeginDisabled, so it is false when either this button or the region around it is
    // disabled.
    r.enabled = enabled && !region_disabled();
    r.clicked = ImGui::Button(label.c_str(), size) && r.enabled;
    r.hovered = ImGui::IsItemHovered();
    ImGui::EndDisabled();
    ImGui::PopStyleColor(4);
    return r;
}

// The text must not be empty: InvisibleButton asserts on a zero width.
bool link(std::string_view id, std::string_view text) {
    const ImVec2 size = ImGui::CalcTextSize(begin(text), end(text));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const std::string item(id);
    const bool clicked = ImGui::InvisibleButton(item.c_str(), size);
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 colour = ImGui::GetColorU32(theme::accent());
    draw->AddText(at, colour, begin(text), end(text));
    if (hovered) {
        const float y = at.y + size.y - 1.0f;
        draw->AddLine(ImVec2(at.x, y), ImVec2(at.x + size.x, y), colour, 1.0f);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    return clicked;
}

void section_title(std::string_view text) {
    // The item spacing that follows makes up the rest of the 6 px: with a spacing of 4 the item is
    // 2 px high.
    ImGui::Dummy(ImVec2(0, 6.0f - ImGui::GetStyle().ItemSpacing.y));
    theme::FontScope font(theme::strong_font(16.0f));
    colored_text(theme::text_normal(), text);
}

// The gap is px in total, but never less than the item spacing: with a spacing of 4, px 10 adds an
// item of 6, and px 3 still leaves 4.
void vspace(float px) { ImGui::Dummy(ImVec2(0, std::max(0.0f, px - ImGui::GetStyle().ItemSpacing.y))); }

void hint(std::string_view text) {
    theme::FontScope font(theme::font(theme::Family::Proportional, theme::kSmall));
    ImGui::PushStyleColor(ImGuiCol_Text, theme::text_weak());
    // Wrap where the enclosing column wraps (a page), else at the window's edge.
    const bool own_wrap = ImGui::GetCurrentWindow()->DC.TextWrapPos < 0.0f;
    // Pushed and popped under the same condition, which keeps the wrap stack balanced.
    if (own_wrap) ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(begin(text), end(text));
    if (own_wrap) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void heading(std::string_view glyph, std::string_view title, std::string_view subtitle) {
    {
        theme::FontScope font(theme::font(theme::Family::Proportional, 26.0f));
        colored_text(theme::accent(), glyph);
    }
    ImGui::SameLine();
    // The group keeps the subtitle under the title; without it the second line would start back
    // under the glyph.
    ImGui::BeginGroup();
    {
        theme::FontScope font(theme::strong_font(theme::kHeading));
        ImGui::TextUnformatted(begin(title), end(title));
    }
    if (!subtitle.empty()) colored_text(theme::text_weak(), subtitle);
    ImGui::EndGroup();
    ImGui::Dummy(ImVec2(0, 12.0f - ImGui::GetStyle().ItemSpacing.y));
}

void toolbar_separator() {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(9.0f, 24.0f));
    // The half pixel puts the 1 px line on a pixel's centre: min.x 10 gives 14.5, the middle of
    // the 9 px item.
    const float x = std::floor(min.x + 4.5f) + 0.5f;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, min.y), ImVec2(x, min.y + 24.0f),
                                        ImGui::GetColorU32(theme::outline()), 1.0f);
}

// Reports a click only on a tab that is not selected, so a value always means a change. An index
// past the end highlights no tab.
std::optional<std::size_t> tab_bar(std::span<const TabItem> items, std::size_t selected) {
    std::optional<std::size_t> clicked;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, ImGui::GetStyle().ItemSpacing.y));
    // Pads the tabs to 32 px: a 16 px font gets 8 above and below. A font too large for that keeps
    // the style's padding.
    const float pad_y = std::max(ImGui::GetStyle().FramePadding.y, (32.0f - ImGui::GetFontSize()) / 2.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, pad_y));
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        const bool is_selected = i == selected;
        ImGui::PushStyleColor(ImGuiCol_Text, is_selected ? theme::accent() : theme::text_normal());
        ImGui::PushStyleColor(ImGuiCol_Button, is_selected ? theme::fade(theme::accent(), 0.12f) : ImVec4(0, 0, 0, 0));
        std::string text = glyph_label(items[i].glyph, items[i].label);
        // The index keeps tabs with equal glyph and label apart.
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Button(text.c_str()) && !is_selected) clicked = i;
        ImGui::PopID();
        ImGui::PopStyleColor(2);
    }
    ImGui::PopStyleVar(2);
    return clicked;
}

// Folds each run of white space into one space and cuts after limit characters, spaces included
// and the "…" not counted. "  ab \n cd " with a limit of 4 gives "ab c…".
std::string one_line(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t chars = 0;
    bool gap = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = kavrin_core::utf8::next(text, pos);
        if (kavrin_core::document::unicode::is_white_space(c)) {
            // The space is only remembered here and written before the next visible character, so
            // white space at either end leaves no trace.
            gap = !out.empty();
            continue;
        }
        if (gap) {
            if (chars == limit) return out + "…";
            out += ' ';
            ++chars;
            gap = false;
        }
        // Tested only when another visible character is waiting, so text of exactly limit
        // characters gets no dots.
        if (chars == limit) return out + "…";
        out.append(text.substr(start, pos - start));
        ++chars;
    }
    return out;
}

}  // namespace kavrin_desktop::widgets
