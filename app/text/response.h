// What a widget of the text engine reports about its frame: where it is and
// what the user did to it.
#pragma once

#include <optional>

#include <imgui.h>
#include <imgui_internal.h>

namespace kavrin_desktop::text {

struct Response {
    ImGuiID id = 0;
    ImRect rect;
    bool hovered = false;
    bool clicked = false;
    bool double_clicked = false;
    bool secondary_clicked = false;
    bool changed = false;  // the text changed this frame
    bool has_focus = false;
    std::optional<ImVec2> pointer;  // where the pointer was at a click
};

}  // namespace kavrin_desktop::text
