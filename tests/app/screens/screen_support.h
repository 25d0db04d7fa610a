// A screen drawn alone in a headless frame, and waiting for its jobs.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <thread>

#include "../home/panel.h"
#include "../shell/headless.h"
#include "app/screens.h"

namespace kavrin_test {

struct ScreenHost {
    Headless headless{true, false};
    Panel panel{900, 760};

    kavrin_desktop::context::AppCtx& ctx() { return headless.ctx(); }

    void frame(kavrin_desktop::screens::Screen& screen) {
        panel.frame([&] { screen.show(ctx()); });
    }
    // The id of `label` under the ids `path` in the page's scroll area.
    static ImGuiID page_id(std::initializer_list<int> path, std::string_view label) {
        ImGuiID seed = 0;
        for (ImGuiWindow* w : GImGui->Windows) {
            if (std::string_view(w->Name).starts_with("##panel/##page")) seed = w->ID;
        }
        for (int index : path) seed = Panel::child(seed, index);
        return Panel::child(seed, label);
    }
    // Where the item `id` is hovered, scanning the panel in coarse steps.
    std::optional<ImVec2> find(kavrin_desktop::screens::Screen& screen, ImGuiID id) {
        for (float y = 2; y < 760; y += 6) {
            for (float x = 2; x < 920; x += 16) {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                frame(screen);
                if (GImGui->HoveredIdPreviousFrame == id || GImGui->HoveredId == id) return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }
    void click(kavrin_desktop::screens::Screen& screen, ImVec2 at) {
        panel.click(at, [&] { screen.show(ctx()); });
    }
    // Frames until `done` holds; false after `limit`.
    bool until(kavrin_desktop::screens::Screen& screen, const std::function<bool()>& done,
               std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            frame(screen);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

}  // namespace kavrin_test
