// Every kind of control stands out from what it sits on, the bare page and a card, in both
// looks: the frame's triangles are composited at a point inside the control and at a point
// beside it, and the two colours' contrast ratio compared.
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "../home/panel.h"
#include "../shell/headless.h"
#include "app/theme.h"
#include "app/widgets/layout.h"

namespace {

using kavrin_test::Headless;
using kavrin_test::Panel;

struct Rgb {
    float r = 0, g = 0, b = 0;
};

// The untextured triangles of the last frame that cover `p`, blended in draw order.
Rgb composite(ImVec2 p) {
    const ImDrawData* data = ImGui::GetDrawData();
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    Rgb out;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) continue;
            if (p.x < cmd.ClipRect.x || p.y < cmd.ClipRect.y || p.x >= cmd.ClipRect.z || p.y >= cmd.ClipRect.w) continue;
            for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
                const ImDrawVert* v[3];
                bool plain = true;
                for (int k = 0; k < 3; ++k) {
                    v[k] = &list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i + k]];
                    plain = plain && v[k]->uv.x == white.x && v[k]->uv.y == white.y;
                }
                if (!plain) continue;
                const ImVec2 a = v[0]->pos, b = v[1]->pos, c = v[2]->pos;
                const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
                if (std::fabs(area) < 1e-6f) continue;
                const float w1 = ((p.x - a.x) * (c.y - a.y) - (c.x - a.x) * (p.y - a.y)) / area;
                const float w2 = ((b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y)) / area;
                const float w0 = 1.0f - w1 - w2;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                float rgba[4] = {};
                for (int k = 0; k < 3; ++k) {
                    const ImVec4 col = ImGui::ColorConvertU32ToFloat4(v[k]->col);
                    const float w = k == 0 ? w0 : k == 1 ? w1 : w2;
                    rgba[0] += col.x * w, rgba[1] += col.y * w, rgba[2] += col.z * w, rgba[3] += col.w * w;
                }
                out.r += (rgba[0] - out.r) * rgba[3];
                out.g += (rgba[1] - out.g) * rgba[3];
                out.b += (rgba[2] - out.b) * rgba[3];
            }
        }
    }
    return out;
}

float luminance(Rgb c) {
    auto lin = [](float s) { return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}

float contrast(Rgb a, Rgb b) {
    const float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

TEST(Theme, EveryControlStandsOutFromThePageAndFromACard) {
    Headless h;
    for (const bool dark : {false, true}) {
        Panel panel(600, 700, dark);
        char text[32] = "";
        bool ticked = false;
        // Each control's rectangle, as the frame laid it out: on the page, then in a card.
        struct Placed {
            std::string name;
            ImRect rect;
        };
        std::vector<Placed> placed;
        auto controls = [&](const std::string& where) {
            auto keep = [&](const char* kind) {
                placed.push_back({where + " " + kind, {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()}});
            };
            ImGui::PushID(where.c_str());
            ImGui::SetNextItemWidth(200);
            ImGui::InputTextWithHint("##field", "Search languages", text, sizeof text);
            keep("field");
            ImGui::SetNextItemWidth(200);
            if (ImGui::BeginCombo("##combo", "English")) ImGui::EndCombo();
            keep("combo");
            ImGui::Checkbox("check box", &ticked);
            keep("check box");
            ImGui::RadioButton("radio", false);
            keep("radio");
            ImGui::PopID();
        };
        auto body = [&] {
            placed.clear();
            kavrin_desktop::widgets::gap(12.0f);
            controls("page");
            kavrin_desktop::widgets::framed({18.0f, 10.0f, kavrin_desktop::theme::window_fill(),
                                             kavrin_desktop::theme::outline(), 1.0f},
                                            0.0f, [&] { controls("card"); });
        };
        ImGui::GetIO().MousePos = ImVec2(-1000, -1000);
        panel.frame(body);
        panel.frame(body);
        ASSERT_EQ(placed.size(), 8u);
        for (const Placed& p : placed) {
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + p.name);
            const float mid = (p.rect.Min.y + p.rect.Max.y) / 2;
            // Just inside the control's left edge (a check box's and a radio's mark sit there),
            // and just left of it, on whatever it sits on.
            const Rgb inside = composite(ImVec2(p.rect.Min.x + 4, mid));
            const Rgb beside = composite(ImVec2(p.rect.Min.x - 4, mid));
            EXPECT_GE(contrast(inside, beside), 1.15f);
        }
    }
}

}  // namespace
