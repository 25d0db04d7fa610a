// The glyphs a window's draw list holds after a frame: how many were trimmed to a clip
// rectangle (a text cut mid-letter) and how many are "…".
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include <map>
#include <string_view>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

namespace kavrin_test {

struct DrawnText {
    int glyphs = 0;
    int cut = 0;       // glyphs drawn with less than their whole picture, or partly clipped
    int ellipses = 0;  // "…" glyphs of any baked font
};

// The active window of the last frame whose name holds `part`.
inline ImGuiWindow* drawn_window(std::string_view part) {
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->WasActive && std::string_view(w->Name).find(part) != std::string_view::npos) return w;
    return nullptr;
}

inline DrawnText drawn_text(const ImDrawList& list) {
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const ImVec2 white = atlas->TexUvWhitePixel;
    // Every baked glyph by the top-left corner of its picture: its bottom-right corner and
    // whether it is "…". A trimmed glyph keeps neither.
    struct Picture {
        ImVec2 end;
        bool ellipsis;
    };
    std::map<std::pair<float, float>, Picture> pictures;
    for (const ImFont* font : atlas->Fonts)
        for (const ImFontGlyph& g : font->Glyphs) pictures[{g.U0, g.V0}] = {ImVec2(g.U1, g.V1), g.Codepoint == 0x2026};
    DrawnText out;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.UserCallback) continue;
        // A glyph is a textured quad: indices (a, a+1, a+2, a, a+2, a+3), corners 0 and 2 opposite.
        for (unsigned i = 0; i + 2 < cmd.ElemCount;) {
            const ImDrawIdx* idx = &list.IdxBuffer[cmd.IdxOffset + i];
            const bool quad = i + 5 < cmd.ElemCount && idx[1] == idx[0] + 1 && idx[2] == idx[0] + 2 &&
                              idx[3] == idx[0] && idx[4] == idx[0] + 2 && idx[5] == idx[0] + 3;
            const ImDrawVert* v = &list.VtxBuffer[cmd.VtxOffset + idx[0]];
            i += quad ? 6 : 3;
            if (!quad || (v[0].uv.x == white.x && v[0].uv.y == white.y) || v[0].uv.x == v[2].uv.x) continue;
            ++out.glyphs;
            const auto it = pictures.find({v[0].uv.x, v[0].uv.y});
            const bool whole = it != pictures.end() && it->second.end.x == v[2].uv.x && it->second.end.y == v[2].uv.y;
            // Trimmed to a rectangle, or whole but crossing the clip rectangle's edge.
            const float left = std::min(v[0].pos.x, v[2].pos.x), right = std::max(v[0].pos.x, v[2].pos.x);
            const bool crossing = (left < cmd.ClipRect.z && right > cmd.ClipRect.z) ||
                                  (left < cmd.ClipRect.x && right > cmd.ClipRect.x);
            if (!whole || crossing) ++out.cut;
            else if (it->second.ellipsis) ++out.ellipses;
        }
    }
    return out;
}

}  // namespace kavrin_test

namespace kavrin_test {

// The characters of the glyphs a draw list holds, in the order drawn (left to
// right along each line); a glyph of the font's fallback picture ("?" or a box) counts as
// `missing`.
struct DrawnChars {
    std::u32string chars;
    int missing = 0;
};

inline DrawnChars drawn_chars(const ImDrawList& list) {
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const ImVec2 white = atlas->TexUvWhitePixel;
    std::map<std::pair<float, float>, std::pair<char32_t, bool>> pictures;
    for (const ImFont* font : atlas->Fonts)
        for (const ImFontGlyph& g : font->Glyphs)
            pictures[{g.U0, g.V0}] = {g.Codepoint, font->FallbackGlyph && g.Codepoint == font->FallbackGlyph->Codepoint};
    struct Placed {
        float y, x;
        char32_t ch;
    };
    std::vector<Placed> placed;
    DrawnChars out;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.UserCallback) continue;
        for (unsigned i = 0; i + 2 < cmd.ElemCount;) {
            const ImDrawIdx* idx = &list.IdxBuffer[cmd.IdxOffset + i];
            const bool quad = i + 5 < cmd.ElemCount && idx[1] == idx[0] + 1 && idx[2] == idx[0] + 2 &&
                              idx[3] == idx[0] && idx[4] == idx[0] + 2 && idx[5] == idx[0] + 3;
            const ImDrawVert* v = &list.VtxBuffer[cmd.VtxOffset + idx[0]];
            i += quad ? 6 : 3;
            if (!quad || (v[0].uv.x == white.x && v[0].uv.y == white.y) || v[0].uv.x == v[2].uv.x) continue;
            const auto it = pictures.find({v[0].uv.x, v[0].uv.y});
            if (it == pictures.end()) continue;
            if (it->second.second) ++out.missing;
            placed.push_back({v[0].pos.y, v[0].pos.x, it->second.first});
        }
    }
    for (const Placed& p : placed) out.chars.push_back(p.ch);
    return out;
}

}  // namespace kavrin_test
