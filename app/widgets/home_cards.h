// The clickable cards of the home screen's hero row.
#pragma once

#include <cstdint>
#include <utility>

#include <imgui.h>

#include "app/widgets/widgets.h"

namespace kavrin_desktop::widgets::home_cards {

struct Stroke {
    float width = 0.0f;
    ImVec4 colour{0, 0, 0, 0};
};

struct SurfaceStyle {
    ImVec4 fill;
    ImVec4 hover_fill;
    Stroke stroke;
    Stroke hover_stroke;
    std::int8_t margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;
};

namespace detail {
// Opens the card (`width` wide) and returns whether the pointer was over it in the last frame.
bool surface_begin(const char* id, const SurfaceStyle& style, float width);
Response surface_end(const SurfaceStyle& style, bool hovered);
}  // namespace detail

// A frame with corner radius 12 whose colours change under the pointer and that
// reports a click anywhere on it; `body` draws the contents.
template <class Body>
Response surface(const char* id, const SurfaceStyle& style, float width, Body&& body) {
    const bool hovered = detail::surface_begin(id, style, width);
    std::forward<Body>(body)();
    return detail::surface_end(style, hovered);
}

}  // namespace kavrin_desktop::widgets::home_cards
