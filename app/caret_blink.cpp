#include "app/caret_blink.h"

#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

namespace kavrin_desktop::caret_blink {

std::optional<std::chrono::milliseconds> field_blink() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g || g->ActiveId == 0 || g->InputTextState.ID != g->ActiveId) return std::nullopt;
    if (!g->IO.ConfigInputTextCursorBlink) return std::nullopt;
    // The toolkit shows the cursor while its clock is at most 0 and for the first
    // 0.8 s of every 1.2 s after.
    const float anim = g->InputTextState.CursorAnim;
    float left = 0.0f;
    if (anim <= 0.0f) {
        left = -anim + 0.8f;
    } else {
        const float t = std::fmod(anim, 1.2f);
        left = t <= 0.8f ? 0.8f - t : 1.2f - t;
    }
    return std::chrono::milliseconds(static_cast<long>(std::ceil(left * 1000.0f)) + 1);
}

}  // namespace kavrin_desktop::caret_blink
