#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <limits>
#include <string>

#include "app/text/families.h"
#include "app/text/freetype_metrics.h"
#include "app/text/paint.h"
#include "tests/app/text/headless_gui.h"

namespace {

using namespace kavrin_desktop::text;

using Gui = kavrin_test::HeadlessGui;

TEST(GlyphAtlas, RasterisesOnFirstDrawAndUploadsOncePerFrame) {
    Gui gui;
    Context& ctx = Context::current();
    auto store = std::make_unique<FakePageStore>();
    FakePageStore* pages = store.get();
    ctx.set_page_store(std::move(store));
    TextFormat f;
    f.size = 20.0f;
    f.italic = true;
    f.underline = {1.0f, IM_COL32_BLACK};
    for (int frame = 0; frame < 3; ++frame) {
        ImGui::NewFrame();
        ImGui::SetNextWindowSize(ImVec2(800.0f, 200.0f));  // the labels whole in view: glyphs out of it are not drawn
        ImGui::Begin("w");
        label(ctx, "Salom, dunyo! Привет", f);
        label(ctx, "Salom", f);
        ImGui::End();
        ImGui::Render();
        if (frame == 0) {
            EXPECT_EQ(pages->uploads, 1u);  // every new glyph of the frame in one region
            EXPECT_GT(ctx.atlas().glyphs(), 10u);
        }
    }
    EXPECT_EQ(pages->uploads, 1u);  // nothing new after the first frame
    EXPECT_EQ(ctx.atlas().pages(), 1u);
    // The italic glyphs are sheared quads with the atlas page's texture.
    const ImDrawData* dd = ImGui::GetDrawData();
    bool found = false;
    for (int i = 0; i < dd->CmdListsCount; ++i)
        for (const ImDrawCmd& cmd : dd->CmdLists[i]->CmdBuffer) found |= cmd.TextureId == reinterpret_cast<ImTextureID>(1);
    EXPECT_TRUE(found);
}

TEST(GlyphAtlas, GrowthIsBoundedAcrossFrames) {
    Gui gui;
    Context& ctx = Context::current();
    ctx.set_page_store(std::make_unique<FakePageStore>());
    FakeMetrics& m = dynamic_cast<FakeMetrics&>(ctx.metrics());
    for (int frame = 0; frame < 6; ++frame) {
        ImGui::NewFrame();
        // 600 distinct large glyphs a frame: more than four pages hold.
        for (int i = 0; i < 600; ++i) {
            const FontId font = m.font("proportional", 120.0f + static_cast<float>(i % 40));
            (void)ctx.atlas().glyph(m, font, static_cast<char32_t>(U'A' + frame * 15 + i / 40));
        }
        EXPECT_GT(ctx.atlas().pages(), 4u);  // nothing evicted within the frame
        ImGui::Render();
    }
    ImGui::NewFrame();
    EXPECT_LE(ctx.atlas().pages(), 4u);
    EXPECT_LE(ctx.atlas().store().live(), 4u);
    EXPECT_EQ(ctx.atlas().glyphs(), 0u);
    ImGui::Render();
}

TEST(GlyphAtlas, MissingGlyphsAreBoxesAndHugeTextDoesNotFail) {
    Gui gui;
    Context& ctx = Context::current();
    ImGui::NewFrame();
    ImGui::Begin("w");
    TextFormat huge;
    huge.size = 1638.0f * 1.3333334f * 3.0f;
    const Response r = label(ctx, "W", huge);
    EXPECT_GT(r.rect.GetHeight(), 5000.0f);
    ImGui::End();
    ImGui::Render();
    EXPECT_GT(measure(ctx, "ab", TextFormat{}).x, 0.0f);
}

// A colour glyph goes to a colour page and is drawn untinted (the text's opacity kept),
// beside the text's coverage glyphs tinted with its colour.
TEST(GlyphAtlas, ColourGlyphsKeepTheirColours) {
    Gui gui;
    Context& ctx = Context::current();
    ctx.set_metrics_factory([](const FontDefinitions& defs) { return freetype_metrics(defs); });
    ctx.set_definitions(interface_definitions());
    auto store = std::make_unique<FakePageStore>();
    FakePageStore* pages = store.get();
    ctx.set_page_store(std::move(store));
    TextFormat f;
    f.size = 20.0f;
    f.color = IM_COL32(200, 10, 10, 128);
    for (int frame = 0; frame < 2; ++frame) {
        ImGui::NewFrame();
        ImGui::SetNextWindowSize(ImVec2(800.0f, 200.0f));
        ImGui::Begin("w");
        label(ctx, "Tabriklaymiz \U0001F389", f);
        ImGui::End();
        ImGui::Render();
    }
    EXPECT_EQ(pages->colour_pages, 1u);
    const AtlasGlyph& party = ctx.atlas().glyph(ctx.metrics(), ctx.metrics().font(kProportional, 20.0f), U'\U0001F389');
    ASSERT_TRUE(party.visible());
    EXPECT_TRUE(party.colour);
    const ImDrawData* dd = ImGui::GetDrawData();
    int untinted = 0, tinted = 0;
    for (int i = 0; i < dd->CmdListsCount; ++i) {
        const ImDrawList& list = *dd->CmdLists[i];
        for (const ImDrawCmd& cmd : list.CmdBuffer)
            for (unsigned e = 0; e < cmd.ElemCount; ++e) {
                const ImDrawVert& v = list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + e]];
                if (cmd.TextureId == party.texture) untinted += v.col == IM_COL32(255, 255, 255, 128);
                else if (v.col == f.color) ++tinted;
            }
    }
    EXPECT_EQ(untinted, 6);  // one quad
    EXPECT_GT(tinted, 6 * 10);
}

// A row far wider than its clip, as a long line without wrapping: only the
// glyphs across the clip reach the draw list, those at both of its edges too.
TEST(PaintGalley, OnlyTheGlyphsAcrossTheClipAreDrawn) {
    Gui gui;
    Context& ctx = Context::current();
    LayoutJob job;
    job.append(std::string(10000, 'm'), 0.0f, TextFormat{});
    job.wrap_width = std::numeric_limits<float>::infinity();
    const auto galley = ctx.layout(std::move(job));
    ASSERT_EQ(galley->rows.size(), 1u);
    const float advance = galley->rows[0].glyphs[1].x - galley->rows[0].glyphs[0].x;
    ASSERT_GT(advance, 0.0f);
    ImGui::NewFrame();
    ImGui::Begin("w");
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PushClipRect(ImVec2(100.0f, 0.0f), ImVec2(500.0f, 400.0f));
    const int before = list->VtxBuffer.Size;
    paint_galley(list, ImVec2(100.0f - 2000.0f * advance, 100.0f), *galley, ctx);  // glyph 2000 at the clip's left
    const int drawn = list->VtxBuffer.Size - before;
    float left = 1e9f, right = -1e9f;
    for (int i = before; i < list->VtxBuffer.Size; ++i) {
        left = std::min(left, list->VtxBuffer[i].pos.x);
        right = std::max(right, list->VtxBuffer[i].pos.x);
    }
    list->PopClipRect();
    ImGui::End();
    ImGui::Render();
    const float across = 400.0f / advance;  // glyphs the clip holds
    EXPECT_GT(drawn, 0);
    EXPECT_LT(static_cast<float>(drawn), 4.0f * (across + 20.0f)) << "four vertices a glyph, a few past each edge";
    EXPECT_LE(left, 100.0f + advance);
    EXPECT_GE(right, 500.0f - advance);
}

// A tab to a stop with a leader fills its room with the marks, as many as fit,
// spread over it; a tab without one draws nothing.
TEST(PaintGalley, ALeaderTabsRoomIsFilledWithItsMarks) {
    Gui gui;
    Context& ctx = Context::current();
    for (const char32_t leader : {U'.', U'\0'}) {
        SCOPED_TRACE(static_cast<int>(leader));
        LayoutJob job;
        job.append("a\tb", 0.0f, TextFormat{});
        TabRule rule;
        rule.stops.push_back({300.0f, TabStopPx::Align::Right, leader});
        job.tabs = SharedTabs(std::move(rule));
        const auto galley = ctx.layout(std::move(job));
        ASSERT_EQ(galley->rows.size(), 1u);
        const Glyph& tab = galley->rows[0].glyphs[1];
        ASSERT_EQ(tab.ch, U'\t');
        EXPECT_EQ(tab.leader(), leader);
        const float mark = ctx.metrics().advance(ctx.metrics().font(TextFormat{}.family.str(), TextFormat{}.size), U'.');
        const LeaderMarks marks = leader_marks(tab.advance, leader ? mark : 0.0f);
        if (leader) EXPECT_GT(marks.count, 10u);
        ImGui::NewFrame();
        ImGui::Begin("w");
        ImDrawList* list = ImGui::GetWindowDrawList();
        list->PushClipRect(ImVec2(0.0f, 0.0f), ImVec2(2000.0f, 400.0f));
        const int before = list->VtxBuffer.Size;
        paint_galley(list, ImVec2(0.0f, 0.0f), *galley, ctx);
        int inside = 0;
        for (int i = before; i < list->VtxBuffer.Size; ++i) {
            const float x = list->VtxBuffer[i].pos.x;
            inside += x >= tab.x - 0.01f && x <= tab.x + tab.advance + 0.01f;
        }
        const int drawn = list->VtxBuffer.Size - before;
        list->PopClipRect();
        ImGui::End();
        ImGui::Render();
        EXPECT_EQ(drawn, 4 * static_cast<int>(2 + marks.count)) << "a, b and the marks, four vertices each";
        EXPECT_GE(inside, 4 * static_cast<int>(marks.count));
    }
}

// A soft hyphen draws nothing inside a row and a hyphen where its row breaks
// at it, in the room the row gave it.
TEST(PaintGalley, ASoftHyphenIsDrawnOnlyWhereItsRowBreaks) {
    Gui gui;
    Context& ctx = Context::current();
    const FontId font = ctx.metrics().font(TextFormat{}.family.str(), TextFormat{}.size);
    const float hyphen = ctx.metrics().advance(font, U'-');
    LayoutJob one;
    one.append("ab\u00ADcd", 0.0f, TextFormat{});
    const float c_end = ctx.layout(LayoutJob(one))->rows[0].glyphs[3].x + ctx.metrics().advance(font, U'c');
    for (const bool breaks : {false, true}) {
        SCOPED_TRACE(breaks);
        LayoutJob job = one;
        // Room for "ab" and the hyphen, not for "abcd".
        job.wrap_width = breaks ? std::max(c_end - 0.5f, ctx.layout(LayoutJob(one))->rows[0].glyphs[2].x + hyphen)
                                : std::numeric_limits<float>::infinity();
        const auto galley = ctx.layout(std::move(job));
        ASSERT_EQ(galley->rows.size(), breaks ? 2u : 1u);
        const Glyph& shy = galley->rows[0].glyphs[2];
        ASSERT_EQ(shy.ch, U'\u00AD');
        ImGui::NewFrame();
        ImGui::Begin("w");
        ImDrawList* list = ImGui::GetWindowDrawList();
        list->PushClipRect(ImVec2(0.0f, 0.0f), ImVec2(2000.0f, 400.0f));
        const int before = list->VtxBuffer.Size;
        paint_galley(list, ImVec2(0.0f, 0.0f), *galley, ctx);
        const int drawn = list->VtxBuffer.Size - before;
        int on_shy = 0;
        for (int v = before; v < list->VtxBuffer.Size; ++v) {
            const ImVec2 at = list->VtxBuffer[v].pos;
            on_shy += at.y < galley->rows[0].rect.Max.y && at.x > shy.x + 0.01f && at.x < shy.x + hyphen - 0.01f;
        }
        list->PopClipRect();
        ImGui::End();
        ImGui::Render();
        EXPECT_EQ(drawn, 4 * (breaks ? 5 : 4)) << "four vertices a glyph";
        if (breaks) {
            EXPECT_FLOAT_EQ(shy.advance, hyphen);
        } else {
            EXPECT_EQ(shy.advance, 0.0f);
            EXPECT_EQ(on_shy, 0);
        }
    }
}

}  // namespace
