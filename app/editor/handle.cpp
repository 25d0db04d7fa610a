/*
 * Turns one frame's mouse state into a handle's flags, with the toolkit's active id carrying the
 * drag from frame to frame.
 */
#include "app/editor/handle.h"

#include "app/text/context.h"

namespace kavrin_desktop::editor {

HandleState drag_handle(text::Context& ui, ImGuiID id, const ImRect& rect) {
    ImGuiContext& g = *GImGui;
    ImGui::ItemAdd(rect, id);
    ImGui::KeepAliveID(id);
    ui.note_item(id, rect);
    HandleState s;
    s.hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                ImGui::IsMouseHoveringRect(rect.Min, rect.Max);
    // One slot shared by all handles: it holds the frame of the last press taken, so overlapping
    // handles cannot both claim a click.
    int& taken = ui.temp().get_or_default<int>(ImHashStr("editor-handle-frame"));
    if (s.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && taken != g.FrameCount) {
        ImGui::SetActiveID(id, ImGui::GetCurrentWindow());
        taken = g.FrameCount;
        s.pressed = true;
    }
    // Not tied to hovering: a drag goes on after the pointer leaves the rect.
    if (g.ActiveId == id) {
        if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) s.held = true;
        else {
            ImGui::ClearActiveID();
            s.released = true;
        }
    }
    return s;
}

}  // namespace kavrin_desktop::editor
