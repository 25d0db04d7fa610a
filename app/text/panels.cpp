/*
 * Divides a rectangle by cutting strips off its edges. Each cut returns its strip and shrinks
 * rest_, so the order of calls decides the layout: a strip taken first spans the whole side, a
 * later one just what is left, and central() is read last. A side panel's width lives in the
 * context's temporary store under its id, which is how a drag carries over to the next frame.
 */
#include "app/text/panels.h"

#include <algorithm>

namespace kavrin_desktop::text {

namespace {

struct SideWidth {
    float width = 0.0f;
};

}  // namespace

// Without an area it starts at the layout cursor, so whatever the window has already placed above
// stays outside the panels.
Panels::Panels(Context& ctx, std::optional<ImRect> area) : ctx_(ctx) {
    if (area) {
        rest_ = *area;
    } else {
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        rest_ = ImRect(w->DC.CursorPos, ImVec2(w->DC.CursorPos.x + ImGui::GetContentRegionAvail().x,
                                               w->DC.CursorPos.y + ImGui::GetContentRegionAvail().y));
    }
}

ImRect Panels::top(float height) {
    // A request larger than the room is cut to it, so rest_ never turns inside out: with 100 px
    // left, top(130) returns 100 and leaves a height of 0.
    height = std::clamp(height, 0.0f, rest_.GetHeight());
    const ImRect r(rest_.Min, ImVec2(rest_.Max.x, rest_.Min.y + height));
    rest_.Min.y += height;
    return r;
}

ImRect Panels::bottom(float height) {
    height = std::clamp(height, 0.0f, rest_.GetHeight());
    const ImRect r(ImVec2(rest_.Min.x, rest_.Max.y - height), rest_.Max);
    rest_.Max.y -= height;
    return r;
}

ImRect Panels::left(float width) {
    width = std::clamp(width, 0.0f, rest_.GetWidth());
    const ImRect r(rest_.Min, ImVec2(rest_.Min.x + width, rest_.Max.y));
    rest_.Min.x += width;
    return r;
}

ImRect Panels::side(ImGuiID id, Side side, float width, float min_width, float max_width) {
    SideWidth& kept = ctx_.temp().get_or_insert_with<SideWidth>(id, [&] { return SideWidth{width}; });
    // The splitter needs room too, and the minimum wins over it, which keeps the clamp's bounds in
    // order: with 300 px left and limits 200 to 500 the maximum is 294, with 150 left it is 200.
    max_width = std::max(min_width, std::min(max_width, rest_.GetWidth() - kSplitterWidth));
    kept.width = std::clamp(kept.width, min_width, max_width);

    const bool left = side == Side::Left;
    const float edge = left ? rest_.Min.x + kept.width : rest_.Max.x - kept.width;
    const ImRect handle(ImVec2(left ? edge : edge - kSplitterWidth, rest_.Min.y),
                        ImVec2(left ? edge + kSplitterWidth : edge, rest_.Max.y));
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ctx_.note_item(id, handle);
    if (GImGui->ActiveId == id) ImGui::KeepAliveID(id);  // a drag outlives the handle moving away
    if (ImGui::ItemAdd(handle, id)) {
        bool hovered = false;
        bool held = false;
        ImGui::ButtonBehavior(handle, id, &hovered, &held);
        if (hovered || held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
        if (held) {
            const float dx = ImGui::GetIO().MouseDelta.x;
            // A right panel grows as the pointer goes left: at 240 px, a dx of -10 gives 250.
            kept.width = std::clamp(kept.width + (left ? dx : -dx), min_width, max_width);
        }
        const ImU32 line = ImGui::GetColorU32(held ? ImGuiCol_SeparatorActive
                                                   : hovered ? ImGuiCol_SeparatorHovered : ImGuiCol_Separator);
        const float x = left ? handle.Min.x + 0.5f : handle.Max.x - 0.5f;
        window->DrawList->AddLine(ImVec2(x, handle.Min.y), ImVec2(x, handle.Max.y), line);
    }
    // Cut after the drag is applied, so the panel has its new width in this frame, while the
    // handle above still stood at the old one.
    ImRect panel;
    if (left) {
        panel = ImRect(rest_.Min, ImVec2(rest_.Min.x + kept.width, rest_.Max.y));
        rest_.Min.x += kept.width + kSplitterWidth;
    } else {
        panel = ImRect(ImVec2(rest_.Max.x - kept.width, rest_.Min.y), rest_.Max);
        rest_.Max.x -= kept.width + kSplitterWidth;
    }
    return panel;
}

bool Panels::begin_region(const char* name, const ImRect& rect, ImGuiWindowFlags flags) {
    ImGui::SetCursorScreenPos(rect.Min);
    return ImGui::BeginChild(name, rect.GetSize(), false, flags);
}

}  // namespace kavrin_desktop::text
