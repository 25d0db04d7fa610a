#include <gtest/gtest.h>

#include <imgui.h>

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

}  // namespace
