// Widgets drawn alone in one window of a headless frame, and the pointer moved
// over that window to find and click their items.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme.h"

namespace kavrin_test {

class Panel {
public:
    Panel(float width, float height, bool dark = false) : width_(width), height_(height), dark_(dark) {}

    // Draws `body` in the window "##panel": `width` available, 10 px padding, no scrollbar.
    void frame(const std::function<void()>& body) {
        kavrin_desktop::theme::apply(dark_);
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width_ + 20.0f, height_));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10.0f, 10.0f));
        ImGui::Begin("##panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::PopStyleVar();
        body();
        ImGui::End();
        ImGui::Render();
    }

    ImGuiID window_id() const { return ImGui::FindWindowByName("##panel")->ID; }

    // The first point (scanning rows) where the item `id` is hovered.
    std::optional<ImVec2> find(ImGuiID id, const std::function<void()>& body) {
        // Forget what was hovered before.
        ImGui::GetIO().MousePos = ImVec2(-1000, -1000);
        frame(body);
        frame(body);
        for (float y = 2; y < height_; y += 4) {
            for (float x = 2; x < width_ + 20.0f; x += 8) {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                frame(body);
                if (GImGui->HoveredIdPreviousFrame == id || GImGui->HoveredId == id) return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }

    // Press and release at `pos`; `body` is drawn in three frames (hover, down, up).
    void click(ImVec2 pos, const std::function<void()>& body) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pos;
        frame(body);
        io.MouseDown[0] = true;
        frame(body);
        io.MouseDown[0] = false;
        frame(body);
    }

    static ImGuiID child(ImGuiID seed, int index) { return ImHashData(&index, sizeof(index), seed); }
    static ImGuiID child(ImGuiID seed, std::string_view label) { return ImHashStr(label.data(), label.size(), seed); }

private:
    float width_, height_;
    bool dark_;
};

}  // namespace kavrin_test
