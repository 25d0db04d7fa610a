// A drag handle on the page (column boundary, picture corner, ruler marker).
// A focused story widget keeps the toolkit's active id while it has the caret,
// which would block ordinary hovering; a press on a handle takes it over, the
// first handle drawn under the pointer winning.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

namespace kavrin_desktop::text {
class Context;
}

namespace kavrin_desktop::editor {

struct HandleState {
    bool hovered = false;
    bool held = false;
    bool pressed = false;  // the press started this frame
    bool released = false;  // the press ended this frame
};

HandleState drag_handle(text::Context& ui, ImGuiID id, const ImRect& rect);

}  // namespace kavrin_desktop::editor
