// Items labelled with user or document text. The toolkit reads "##" in a label
// as the start of its id and hides the rest ("Use ## for headings" shows
// "Use"); these take the id apart from the text and draw the text whole, through
// the text engine (every script and emoji, as the panes draw them).
#pragma once

#include <limits>
#include <string>
#include <string_view>

#include <imgui.h>

namespace kavrin_desktop::widgets {

// A button of `size` (0: fitted) showing `text` as the button style aligns it;
// `id` names it ("##entry" or any string; never shown).
bool text_button(const char* id, std::string_view text, ImVec2 size = ImVec2(0, 0));

struct TextCheckbox {
    bool changed = false;
    bool hovered = false;  // the box or its text
};
// A checkbox with `text` beside it; a click on the text toggles it too.
TextCheckbox text_checkbox(const char* id, std::string_view text, bool* value);

// A tooltip showing `text` wrapped at `wrap`.
void text_tooltip(std::string_view text, float wrap = std::numeric_limits<float>::infinity());

// `text` cut at a character (the edge of a shaped cluster) with "…" so it fits `width`
// as these items draw it.
std::string elide_label(std::string_view text, float width);

}  // namespace kavrin_desktop::widgets
