#include "app/settle.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

#include <imgui_internal.h>

namespace kavrin_desktop::settle {

bool Tracker::after_frame(bool timed) {
    ImGuiContext& g = *GImGui;
    bool more = g.OpenPopupStack.Size != popups_;
    popups_ = g.OpenPopupStack.Size;

    const auto same = [](ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; };
    std::unordered_map<ImGuiID, Shown> sizes;
    for (ImGuiWindow* w : g.Windows) {
        if (!w->Active) continue;
        if (w->Appearing || w->Hidden) more = true;
        const auto was = sizes_.find(w->ID);
        if (was == sizes_.end() || !same(was->second.size, w->Size)) more = true;
        // A window given a zero height every frame (a banner fitting its row) is always
        // "fitting": it has settled once neither its size nor its content moved.
        if ((w->AutoFitFramesX > 0 || w->AutoFitFramesY > 0) &&
            (was == sizes_.end() || !same(was->second.content, w->ContentSize)))
            more = true;
        sizes.emplace(w->ID, Shown{w->Size, w->ContentSize});
    }
    // A window that is gone uncovers what was under it.
    if (sizes.size() != sizes_.size()) more = true;
    sizes_ = std::move(sizes);

    // Every vertex, index and command: a change of colour or place alone is a change too.
    std::size_t picture = 0;
    const auto mix = [&picture](std::size_t v) { picture = (picture ^ v) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull; };
    const auto bytes = [&mix](const void* data, std::size_t n) {
        mix(std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(data), n)));
    };
    if (const ImDrawData* data = ImGui::GetDrawData(); data && data->Valid) {
        const float frame[4] = {data->DisplayPos.x, data->DisplayPos.y, data->DisplaySize.x, data->DisplaySize.y};
        bytes(frame, sizeof frame);
        for (int i = 0; i < data->CmdListsCount; ++i) {
            const ImDrawList* list = data->CmdLists[i];
            bytes(list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
            bytes(list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                bytes(&cmd.ClipRect, sizeof cmd.ClipRect);
                mix(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
                mix(cmd.VtxOffset);
                mix(cmd.IdxOffset);
                mix(cmd.ElemCount);
                mix(reinterpret_cast<std::uintptr_t>(cmd.UserCallback));
                mix(reinterpret_cast<std::uintptr_t>(cmd.UserCallbackData));
            }
        }
    }
    if (picture != picture_ && !timed) more = true;
    picture_ = picture;
    return more;
}

void Pacer::after_frame(bool settling, Input input, bool timed) {
    const bool waited = pending_ == 0;
    int after = 0;  // the frames this one's input asks for after it
    switch (input) {
        case Input::pointer: after = 2; break;
        case Input::keys: after = 1; break;
        case Input::key_release: break;
        // A frame for a timer alone asks for none; one woken otherwise after a wait, two.
        case Input::none: after = waited && !timed ? 2 : 0; break;
    }
    pending_ = std::max(waited ? 0 : pending_ - 1, after);
    if (settling && settling_ < kMostSettling) {
        ++settling_;
        pending_ = std::max(pending_, 1);
    } else if (pending_ == 0) {
        settling_ = 0;
    }
}

bool Screen::needs_drawing(std::size_t picture, ImVec2 size, std::uint64_t textures) const {
    return !valid_ || picture != picture_ || size.x != size_.x || size.y != size_.y || textures != textures_;
}

void Screen::drawn(std::size_t picture, ImVec2 size, std::uint64_t textures) {
    valid_ = true;
    picture_ = picture;
    size_ = size;
    textures_ = textures;
}

}  // namespace kavrin_desktop::settle
