// Where the last frame drew a picture: the box of its texture's top-right and bottom-left
// corners (uv (1, 0) and (0, 1)), so other quads that share the fake sink's id do not count.
#pragma once

#include <cfloat>

#include <imgui.h>
#include <imgui_internal.h>

namespace kavrin_test {

inline ImRect drawn_picture(ImTextureID texture) {
    ImRect drawn(ImVec2(FLT_MAX, FLT_MAX), ImVec2(-FLT_MAX, -FLT_MAX));
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const ImDrawList& list = *data->CmdLists[i];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.TextureId != texture) continue;
            for (unsigned e = 0; e < cmd.ElemCount; ++e) {
                const ImDrawVert& v =
                    list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + e)])];
                if ((v.uv.x == 1.0f && v.uv.y == 0.0f) || (v.uv.x == 0.0f && v.uv.y == 1.0f)) drawn.Add(v.pos);
            }
        }
    }
    return drawn;
}

}  // namespace kavrin_test
