/*
 * Lays out a full-window screen of panels around a text edit, then drives it with simulated drags,
 * clicks and typing. The frame lambda rebuilds everything on each call and writes the rectangles
 * and the text to variables outside it, so the checks read the result of the last frame run.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include "app/text/panels.h"
#include "app/text/story_edit.h"
#include "tests/app/text/headless_gui.h"
#include "tests/support/item_probe.h"

namespace {

using namespace kavrin_desktop::text;

constexpr ImGuiID kSide = 0x51DE;
constexpr ImGuiID kEdit = 0xED17;

TEST(Panels, SidePanelResizesWithinItsBoundsAndTheProbeTypesIntoAnEdit) {
    kavrin_test::HeadlessGui gui(ImVec2(1000, 700));
    ImGuiIO& io = ImGui::GetIO();
    Context& ctx = Context::current();
    kavrin_test::ItemProbe probe(ctx);
    ImRect top, bottom, side, central;
    std::string text = "abc";
    auto frame = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        Panels panels(ctx, ImRect(0, 0, 1000, 700));
        top = panels.top(40);
        bottom = panels.bottom(30);
        side = panels.side(kSide, Side::Right, 300, 200, 450);
        // Asked last, since it gets what the other panels left: its top is at 40 and its right
        // edge at 700 less the splitter.
        central = panels.central();
        Panels::begin_region("central", central);
        StringBuffer buffer(text);
        StoryEditOptions o;
        o.id = kEdit;
        o.width = 200;
        story_edit(ctx, buffer, [&](float wrap) {
            LayoutJob j;
            j.append(text, 0.0f, TextFormat{});
            j.wrap_width = wrap;
            return ctx.layout(std::move(j));
        }, o);
        ImGui::EndChild();
        ImGui::End();
        ImGui::Render();
    };
    frame();
    EXPECT_EQ(top.GetHeight(), 40.0f);
    EXPECT_EQ(bottom.Min.y, 670.0f);
    EXPECT_EQ(side.GetWidth(), 300.0f);
    EXPECT_EQ(side.Max.x, 1000.0f);
    EXPECT_EQ(central.Max.x, 1000.0f - 300.0f - kSplitterWidth);
    EXPECT_EQ(central.Min.y, 40.0f);

    ASSERT_TRUE(probe.drag(kSide, ImVec2(-100, 0), frame));
    frame();
    EXPECT_NEAR(side.GetWidth(), 400.0f, 0.5f);
    // The panel is on the right, so a drag to the left widens it: 400 + 400 is held at 450, and
    // the next drag, 450 - 600, at 200.
    ASSERT_TRUE(probe.drag(kSide, ImVec2(-400, 0), frame));
    frame();
    EXPECT_EQ(side.GetWidth(), 450.0f);  // the maximum
    ASSERT_TRUE(probe.drag(kSide, ImVec2(600, 0), frame));
    frame();
    EXPECT_EQ(side.GetWidth(), 200.0f);  // the minimum

    ASSERT_TRUE(probe.type(kEdit, "!", frame));
    EXPECT_EQ(text, "abc!");  // a click right of the text puts the caret at its end
    ASSERT_TRUE(probe.click(kEdit, frame, ImVec2(8, 5)));
    // The click left the caret between a and b; the text queued here is typed there by the next
    // frame.
    ctx.input().text("X");
    frame();
    EXPECT_EQ(text, "aXbc!");
}

}  // namespace
