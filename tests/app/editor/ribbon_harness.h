// A headless window over a real rich editor for the ribbon tests, and the ids
// the ribbon gives its widgets.
#pragma once

#include <functional>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/editor/rich.h"
#include "app/text/context.h"
#include "tests/app/text/headless_gui.h"

namespace kavrin_test::ribbon {

namespace rich = kavrin_desktop::editor::rich;
namespace text = kavrin_desktop::text;

struct Harness {
    kavrin_test::HeadlessGui gui;
    text::Context* ctx = nullptr;
    rich::RichEditor editor{rich::Document{}, 0xB0D1};
    float width = 1400.0f;

    Harness() { ctx = &text::Context::current(); }

    void frame(const std::function<void()>& draw) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 880));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("ribbon", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        ImGui::PopStyleVar();
        draw();
        ImGui::End();
        ImGui::Render();
    }

    // The id the body gives a group of that title.
    static ImGuiID group_id(std::string_view title) {
        ImGuiWindow* w = ImGui::FindWindowByName("ribbon");
        const ImGuiID body = ImHashStr("ribbon-body", 0, w->ID);
        const ImGuiID groups = ImHashStr("ribbon-group", 0, body);
        return ImHashStr(title.data(), title.size(), groups);
    }
};

// The id of a tool button drawn at the window's top level, or inside the
// ribbon body when `in_body`.
inline ImGuiID tool_id(std::string_view icon, std::string_view tooltip, bool in_body = false) {
    ImGuiWindow* w = ImGui::FindWindowByName("ribbon");
    const ImGuiID parent = in_body ? ImHashStr("ribbon-body", 0, w->ID) : w->ID;
    return ImHashStr("##tool", 0, ImHashStr(tooltip.data(), tooltip.size(), ImHashStr(icon.data(), icon.size(), parent)));
}

}  // namespace kavrin_test::ribbon
