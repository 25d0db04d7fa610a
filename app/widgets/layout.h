// Layout helpers of the page widgets: gaps measured between items, framed boxes
// sized by their contents, and items centred in a column.
#pragma once

#include <string_view>
#include <utility>

#include <imgui.h>

namespace kavrin_desktop::widgets {

// The next item starts `px` below the bottom of the last one.
inline void gap(float px) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + px - ImGui::GetStyle().ItemSpacing.y); }

// The next item stays on this line and starts at `x` (window coordinates, as GetCursorPosX), or
// right after the last item when that is further. SameLine's own offset counts from the start of
// an enclosing group, so inside a page column it would add the column's indent a second time.
inline void same_line_at(float x) {
    ImGui::SameLine();
    if (x > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(x);
}

// Like same_line_at, for an item `width` wide that ends at the right edge of the available width.
inline void same_line_right(float width) {
    ImGui::SameLine();
    const float free = ImGui::GetContentRegionAvail().x - width;
    if (free > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + free);
}

struct BoxStyle {
    float margin = 10.0f;  // on every side
    float radius = 10.0f;
    ImVec4 fill;
    ImVec4 stroke;
    float stroke_width = 1.0f;
};

// While alive, the available width of the current window ends at `right` (screen x):
// items that take the available width stop there.
class WidthLimit {
public:
    explicit WidthLimit(float right);
    ~WidthLimit();
    WidthLimit(const WidthLimit&) = delete;
    WidthLimit& operator=(const WidthLimit&) = delete;

private:
    float content_max_;
    float work_max_;
};

namespace detail {
struct OpenBox {
    ImVec2 min;
    float width;
    float content_max;
    float work_max;
};
OpenBox box_begin(const BoxStyle& style, float width);
// The box's rectangle.
std::pair<ImVec2, ImVec2> box_end(const OpenBox& open, const BoxStyle& style);
}  // namespace detail

// A frame `width` wide (the available width when 0), as tall as what `body` draws
// inside its margins. Boxes do not nest.
template <class Body>
std::pair<ImVec2, ImVec2> framed(const BoxStyle& style, float width, Body&& body) {
    const detail::OpenBox open = detail::box_begin(style, width);
    std::forward<Body>(body)();
    return detail::box_end(open, style);
}

// Items placed left to right that start a new line when the next one would cross the
// right edge of the available width (the toolkit has no wrapping row).
class WrapRow {
public:
    explicit WrapRow(float spacing);
    // Call before drawing an item about `width` wide.
    void next(float width);

private:
    float right_;
    float spacing_;
    bool first_ = true;
};

// Moves the cursor so that an item `item_width` wide sits centred in the column
// that starts at the cursor's line start and is `width` wide.
void centre_next(float left, float width, float item_width);
// Wrapped text with every row centred in `width` from `left`.
void centred_text(std::string_view text, ImFont* font, ImVec4 colour, float left, float width);

}  // namespace kavrin_desktop::widgets
