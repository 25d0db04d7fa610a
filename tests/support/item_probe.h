// Finds the text engine's widgets in a headless frame and acts on them in the
// next: each widget reports its id and rectangle while it is drawn; a click
// is a frame with the button down over the widget's centre and one with it up.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/text/context.h"

namespace kavrin_test {

class ItemProbe {
public:
    using Frame = std::function<void()>;

    explicit ItemProbe(kavrin_desktop::text::Context& ctx) : ctx_(ctx) {
        ctx_.item_observer = [this](ImGuiID id, const ImRect& rect) {
            rects_[id] = rect;
            log_.push_back(id);
        };
    }
    ~ItemProbe() { ctx_.item_observer = nullptr; }
    ItemProbe(const ItemProbe&) = delete;
    ItemProbe& operator=(const ItemProbe&) = delete;

    // The rectangle the item had when last drawn.
    std::optional<ImRect> rect(ImGuiID id) const {
        auto it = rects_.find(id);
        return it == rects_.end() ? std::nullopt : std::optional<ImRect>(it->second);
    }

    // Every item reported so far, in drawing order: a frame's items are those
    // after the size taken before it.
    const std::vector<ImGuiID>& log() const { return log_; }

    // Clicks at `offset` from the item's top-left (its centre when absent); false when it was never drawn.
    bool click(ImGuiID id, const Frame& frame, std::optional<ImVec2> offset = std::nullopt) {
        const auto r = rect(id);
        if (!r) return false;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = offset ? ImVec2(r->Min.x + offset->x, r->Min.y + offset->y) : r->GetCenter();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
        return true;
    }

    // Drags from the item's centre by `delta` over a few frames.
    bool drag(ImGuiID id, ImVec2 delta, const Frame& frame) {
        const auto r = rect(id);
        if (!r) return false;
        ImGuiIO& io = ImGui::GetIO();
        const ImVec2 from = r->GetCenter();
        io.MousePos = from;
        io.MouseDown[0] = true;
        frame();
        for (int i = 1; i <= 4; ++i) {
            io.MousePos = ImVec2(from.x + delta.x * static_cast<float>(i) / 4, from.y + delta.y * static_cast<float>(i) / 4);
            frame();
        }
        io.MouseDown[0] = false;
        frame();
        return true;
    }

    // Clicks the item, then types `text` into it.
    bool type(ImGuiID id, std::string_view text, const Frame& frame) {
        if (!click(id, frame)) return false;
        ctx_.input().text(text);
        frame();
        return true;
    }

private:
    kavrin_desktop::text::Context& ctx_;
    std::unordered_map<ImGuiID, ImRect> rects_;
    std::vector<ImGuiID> log_;
};

}  // namespace kavrin_test
