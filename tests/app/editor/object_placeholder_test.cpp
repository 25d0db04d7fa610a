// An embedded object whose replacement picture nothing here decodes, on the
// editor's page: its room framed and crossed as the exported page shows it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <imgui.h>
#include <imgui_internal.h>

#include "tests/app/editor/rich_harness.h"
#include "tests/core/document/odt/fixture.h"

namespace {

constexpr ImU32 kFrame = IM_COL32(154, 160, 168, 255);

// The box around the vertices drawn in the frame's colour; empty when none is.
ImRect framed_ink() {
    ImRect out(ImVec2(FLT_MAX, FLT_MAX), ImVec2(-FLT_MAX, -FLT_MAX));
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data && i < data->CmdListsCount; ++i)
        for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
            if (v.col == kFrame) out.Add(v.pos);
    return out.Min.x <= out.Max.x ? out : ImRect();
}

// A chart with no cells of its own and a metafile replacement 6 by 2 inches.
TEST(ObjectPlaceholder, AnUndecodableReplacementIsFramedAndCrossedOverItsRoom) {
    odt_fixture::Spec spec;
    spec.body =
        R"(<text:p>Invoice 17</text:p><text:p><draw:frame draw:name="Object1" text:anchor-type="as-char" )"
        R"(svg:width="6in" svg:height="2in"><draw:object xlink:href="./Object 1" xlink:type="simple" )"
        R"(xlink:show="embed" xlink:actuate="onLoad"/><draw:image xlink:href="./ObjectReplacements/Object 1" )"
        R"(xlink:type="simple"/></draw:frame></text:p><text:p>Thank you</text:p>)";
    spec.parts["ObjectReplacements/Object 1"] = std::string("VCLMTF\x01\x00\x31\x00\x00\x00", 12);
    spec.parts["Object 1/content.xml"] =
        R"(<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:chart="urn:oasis:names:tc:opendocument:xmlns:chart:1.0"><office:body><office:chart><chart:chart/>)"
        R"(</office:chart></office:body></office:document-content>)";
    auto read = odt_fixture::read_spec(spec);
    ASSERT_TRUE(read) << read.error().display();
    ASSERT_EQ(read->images.size(), 1u);

    kavrin_test::Harness h(std::move(*read));
    // The decoder answers on a thread of its own: frames until its failure is drawn.
    ImRect ink;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        h.frame();
        ink = framed_ink();
        if (ink.GetWidth() > 0.0f) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(ink.GetWidth(), 100.0f) << "the object's room is left blank";
    EXPECT_NEAR(ink.GetWidth() / ink.GetHeight(), 3.0f, 0.1f);
}

}  // namespace
