// The frame of every scrolling full-page screen: a vertical scroll area holding
// one centred column at most 920 px wide.
#pragma once

#include <cmath>
#include <utility>

#include <imgui.h>

#include "app/widgets/layout.h"

namespace kavrin_desktop::widgets {

inline constexpr float kPageColumn = 920.0f;

struct Column {
    float width;   // min(available, 920)
    float offset;  // (available - width) / 2 to the nearest 1/32 px, or 0
};

// The column for an available width.
inline Column page_column(float available) {
    float w = std::fmin(available, kPageColumn);
    float m = available - w > 0 ? std::round((available - w) / 2 * 32.0f) / 32.0f : 0.0f;
    return {w, m};
}

namespace detail {
void page_begin(Column& column);
void page_end();
}  // namespace detail

// Runs `body` inside the page frame and returns its result.
template <class Body>
decltype(auto) page(Body&& body) {
    Column column{};
    detail::page_begin(column);
    struct End {
        ~End() { detail::page_end(); }
    } end;
    // Cards and other full-width items take the column's width, not the window's.
    const WidthLimit limit(ImGui::GetCursorScreenPos().x + column.width);
    return std::forward<Body>(body)();
}

}  // namespace kavrin_desktop::widgets
