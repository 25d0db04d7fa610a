// Panels around a central area: strips taken from the top and the bottom, and
// side panels whose width the user drags with a splitter between minimum and
// maximum widths (kept by id from frame to frame). The viewer, editor and OCR
// screens lay themselves out with it; each region is then drawn as a child window.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include "app/text/context.h"

namespace kavrin_desktop::text {

enum class Side : std::uint8_t { Left, Right };

inline constexpr float kSplitterWidth = 6.0f;

class Panels {
public:
    // The area to divide, in screen coordinates (the current window's content region by default).
    explicit Panels(Context& ctx, std::optional<ImRect> area = std::nullopt);

    ImRect top(float height);
    ImRect bottom(float height);
    // A strip of fixed width at the left, with no splitter.
    ImRect left(float width);
    // A side panel of the remembered width (first `width`), with a splitter on its inner edge.
    ImRect side(ImGuiID id, Side side, float width, float min_width, float max_width);
    // What is left.
    ImRect central() const { return rest_; }

    // Begins a child window filling `rect`; end it with ImGui::EndChild().
    static bool begin_region(const char* name, const ImRect& rect, ImGuiWindowFlags flags = 0);

private:
    Context& ctx_;
    ImRect rest_;
};

}  // namespace kavrin_desktop::text
