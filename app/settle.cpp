#include "app/settle.h"

#include <algorithm>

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

    // Vertex, index and command counts change with almost any change of what is drawn.
    std::size_t picture = 0;
    if (const ImDrawData* data = ImGui::GetDrawData(); data && data->Valid) {
        for (int i = 0; i < data->CmdListsCount; ++i) {
            const ImDrawList* list = data->CmdLists[i];
            for (const int n : {list->VtxBuffer.Size, list->IdxBuffer.Size, list->CmdBuffer.Size}) {
                picture = picture * 1000003u ^ static_cast<std::size_t>(n);
            }
        }
    }
    if (picture != picture_ && !timed) more = true;
    picture_ = picture;
    return more;
}

void Pacer::after_frame(bool settling, bool input, bool timed) {
    // A frame for a timer alone, after a wait, asks for no trailing frames.
    const bool timer_only = timed && !input && pending_ == 0;
    if (!timer_only) pending_ = input || pending_ == 0 ? 2 : pending_ - 1;
    if (settling && settling_ < kMostSettling) {
        ++settling_;
        pending_ = std::max(pending_, 1);
    } else if (pending_ == 0) {
        settling_ = 0;
    }
}

}  // namespace kavrin_desktop::settle
