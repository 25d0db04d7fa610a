// The small drawing functions that give every screen the same look. Each draws
// into the current window during the frame and keeps no state between frames.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/i18n.h"

namespace kavrin_desktop::widgets {

// What a clickable widget reports for this frame.
struct Response {
    bool clicked = false;
    bool hovered = false;
    bool enabled = true;
};

struct TabItem {
    std::string glyph;
    std::string label;
};

// glyph, two spaces, label.
std::string glyph_label(std::string_view glyph, std::string_view label);
// Whether the current region draws disabled (inside ImGui::BeginDisabled).
bool region_disabled();

// Run once a frame before anything is drawn: Escape closes the topmost pop-up (a
// menu, a list, a combo), and a click outside the open pop-ups only closes them,
// the widget under the pointer does not get it. Modal dialogs answer Escape and
// their backdrop themselves.
void dismiss_popups();

// The text of `key` in each of the four languages (English where one lacks it).
std::vector<std::string> in_every_language(const i18n::I18n& i18n, std::string_view key);
// The widest of the texts of `keys` in any of the four languages, in the current font:
// fixed widths are measured from it, so that no language's text is cut.
float widest_text(const i18n::I18n& i18n, std::span<const std::string_view> keys);

// `text` cut to at most `width` px in the current font, ending in "…" when cut.
std::string elide(std::string_view text, float width);
// `text` on one line cut to `width`, the whole text in a tooltip when it was cut.
void elided_text(ImVec4 colour, std::string_view text, float width);

// A horizontal line across the available width: the toolkit's own separator spans the
// whole window, past the card or column it is drawn in.
void rule();

// A tooltip with `text` beside the pointer, with room around the text whatever
// padding the window it is called from has pushed.
void tooltip(std::string_view text);

Response icon_button(std::string_view glyph, std::string_view label);
Response tool_button(std::string_view glyph, std::string_view tooltip, bool selected);
Response sized_tool_button(std::string_view glyph, std::string_view tooltip, bool selected, float width, float height,
                           float glyph_size);
Response primary_button(std::string_view text, bool enabled);
// The same in the "strong" face at `font_size`, at least `min_size`.
Response primary_button(std::string_view text, bool enabled, ImVec2 min_size, float font_size);
// A text link in the accent colour, underlined while hovered, with the hand pointer;
// `id` names the item. True when clicked.
bool link(std::string_view id, std::string_view text);
void section_title(std::string_view text);
void hint(std::string_view text);
// `px` of space below the last item, the item spacing included.
void vspace(float px);
void heading(std::string_view glyph, std::string_view title, std::string_view subtitle);
void toolbar_separator();
// The position clicked this frame, when it is not the selected one.
std::optional<std::size_t> tab_bar(std::span<const TabItem> items, std::size_t selected);

// An arc `size` pixels square turning once a second; keeps the window drawing while shown.
void spinner(float size);
// The same arc painted into `draw` centred on `centre`, taking no layout space.
// `colour` is the normal text colour when absent.
void paint_spinner(ImDrawList* draw, ImVec2 centre, float size, std::optional<ImU32> colour = std::nullopt);

// The words of `text` joined by single spaces (Unicode white space); beyond `limit`
// characters cut there and ended with "…".
std::string one_line(std::string_view text, std::size_t limit);

// A label in `colour`.
void colored_text(ImVec4 colour, std::string_view text);
// A label in `colour` that wraps at the right edge of the available width.
void wrapped_text(ImVec4 colour, std::string_view text);

}  // namespace kavrin_desktop::widgets
