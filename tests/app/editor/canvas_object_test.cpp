// An ODT's embedded spreadsheet on the page canvas: drawn from its metafile
// replacement as the export draws it, each column's words where the export
// sets them, over the header row's fill.
#include <gtest/gtest.h>

#include <array>

#include "app/editor/nested_table.h"
#include "app/editor/rich.h"
#include "core/document/io/io.h"
#include "core/document/pdf_export/layout.h"
#include "core/fonts/catalog.h"
#include "tests/app/editor/rich_harness.h"
#include "core/document/package/package.h"
#include "tests/core/document/object_fixture.h"
#include "tests/core/document/odt/fixture.h"
#include "tests/core/document/office_read.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_desktop::editor;
namespace doc = kavrin_core::document;
namespace pdf_export = kavrin_core::document::pdf_export;

struct Extent {
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    void add(float x, float y) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    bool empty() const { return left > right; }
};

doc::Rgb rgb(std::string_view hex) {
    auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16)); };
    return {byte(1), byte(3), byte(5)};
}

TEST(CanvasObject, AnEmbeddedSpreadsheetIsDrawnAsTheExportDrawsIt) {
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    auto bytes = object_fixture::package(dir.path());
    ASSERT_TRUE(bytes) << bytes.error();
    auto read = doc::read(*bytes, doc::DocFormat::Odt);
    ASSERT_TRUE(read) << read.error().display();

    // The export's columns and fill, in points from the page's corner.
    const pdf_export::Laid laid = pdf_export::lay_out(*read, kavrin_core::fonts::FontCatalog::shared());
    ASSERT_FALSE(laid.pages.empty());
    std::array<float, 3> column_left{1e9f, 1e9f, 1e9f};
    std::array<float, 3> column_base{-1e9f, -1e9f, -1e9f};
    std::optional<pdf_export::item::Fill> fill;
    for (const pdf_export::Item& it : laid.pages[0]) {
        if (const auto* t = std::get_if<pdf_export::item::Text>(&it)) {
            for (std::size_t c = 0; c < 3; ++c)
                if (t->look.color == rgb(object_fixture::kInks[c])) {
                    column_left[c] = std::min(column_left[c], t->x);
                    column_base[c] = std::max(column_base[c], t->y);
                }
        } else if (const auto* f = std::get_if<pdf_export::item::Fill>(&it); f && f->color == rgb(object_fixture::kHeaderFill)) {
            fill = *f;
        }
    }
    ASSERT_TRUE(fill);

    kavrin_test::Harness h(std::move(*read));
    h.settle();
    h.frame();
    const auto& grid = *h.editor.frame.grid;
    const float scale = page::kPxPerPt * grid.zoom;
    const ImRect sheet = grid.page_rect(0, h.editor.frame.origin, 0.0f);
    std::array<Extent, 3> words;
    Extent header;
    const ImU32 header_ink = [] {
        const doc::Rgb c = rgb(object_fixture::kHeaderFill);
        return IM_COL32(c.red, c.green, c.blue, 255);
    }();
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; i < data->CmdListsCount; ++i)
        for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
            const float x = (v.pos.x - sheet.Min.x) / scale, y = (v.pos.y - sheet.Min.y) / scale;
            if (v.col == header_ink) header.add(x, y);
            for (std::size_t c = 0; c < 3; ++c) {
                const doc::Rgb ink = rgb(object_fixture::kInks[c]);
                if (v.col == IM_COL32(ink.red, ink.green, ink.blue, 255)) words[c].add(x, y);
            }
        }
    ASSERT_FALSE(header.empty()) << "the header row's fill is not drawn";
    EXPECT_NEAR(header.left, fill->x0, 1.0f);
    EXPECT_NEAR(header.right, fill->x1, 1.0f);
    EXPECT_NEAR(header.bottom - header.top, fill->y1 - fill->y0, 1.0f);
    // The editor sets this document's first line 1.8 pt higher than the export
    // (the object's line follows it): heights are taken from the object's top.
    EXPECT_NEAR(header.top, fill->y0, 2.5f);
    for (std::size_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        ASSERT_FALSE(words[c].empty()) << "the column's words are not drawn in their colour";
        // Glyph boxes start at the pen and reach below the last row's baseline by a descent at most.
        EXPECT_NEAR(words[c].left, column_left[c], 2.0f);
        const float below = (words[c].bottom - header.top) - (column_base[c] - fill->y0);
        EXPECT_GT(below, -1.0f);
        EXPECT_LT(below, 3.0f);
        if (c > 0) EXPECT_GT(words[c].left, words[c - 1].left + 20.0f);
    }
}

// The header row's fill on the canvas, in points from the page's corner.
Extent drawn_fill(kavrin_test::Harness& h) {
    const auto& grid = *h.editor.frame.grid;
    const float scale = page::kPxPerPt * grid.zoom;
    const ImRect sheet = grid.page_rect(0, h.editor.frame.origin, 0.0f);
    const doc::Rgb c = rgb(object_fixture::kHeaderFill);
    Extent out;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; i < data->CmdListsCount; ++i)
        for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
            if (v.col == IM_COL32(c.red, c.green, c.blue, 255))
                out.add((v.pos.x - sheet.Min.x) / scale, (v.pos.y - sheet.Min.y) / scale);
    return out;
}

// The same object in a frame wider than the line: the editor shrinks it to the
// line, keeping its shape, as the export does.
TEST(CanvasObject, AnObjectWiderThanItsLineIsShrunkAsTheExportShrinksIt) {
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    auto bytes = object_fixture::package(dir.path());
    ASSERT_TRUE(bytes) << bytes.error();
    auto package = doc::package::Package::open(*bytes);
    ASSERT_TRUE(package);
    odt_fixture::Spec spec;
    for (const char* part : {"Object 1/content.xml", "ObjectReplacements/Object 1"}) {
        auto data = package->read(part);
        ASSERT_TRUE(data && *data) << part;
        spec.parts[part] = std::string((*data)->begin(), (*data)->end());
    }
    spec.body =
        R"(<text:p><draw:frame draw:name="Object1" text:anchor-type="as-char" svg:width="24cm" svg:height="6cm">)"
        R"(<draw:object xlink:href="./Object 1" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/>)"
        R"(<draw:image xlink:href="./ObjectReplacements/Object 1" xlink:type="simple"/></draw:frame></text:p>)";
    auto read = odt_fixture::read_spec(spec);
    ASSERT_TRUE(read) << read.error().display();
    const pdf_export::Laid laid = pdf_export::lay_out(*read, kavrin_core::fonts::FontCatalog::shared());
    ASSERT_FALSE(laid.pages.empty());
    std::optional<pdf_export::item::Fill> fill;
    for (const pdf_export::Item& it : laid.pages[0])
        if (const auto* f = std::get_if<pdf_export::item::Fill>(&it); f && f->color == rgb(object_fixture::kHeaderFill))
            fill = *f;
    ASSERT_TRUE(fill);
    ASSERT_LT(fill->x1 - fill->x0, 24.0f / 2.54f * 72.0f - 100.0f) << "the export shrinks the object";

    kavrin_test::Harness h(std::move(*read));
    h.settle();
    h.frame();
    const Extent header = drawn_fill(h);
    ASSERT_FALSE(header.empty());
    EXPECT_NEAR(header.left, fill->x0, 1.0f);
    EXPECT_NEAR(header.right, fill->x1, 1.0f);
    EXPECT_NEAR(header.bottom - header.top, fill->y1 - fill->y0, 1.0f);
}

// A drawing's shape of two rings turning the same way (a square with a square
// hole): on screen the hole is left open, as the export and LibreOffice leave it.
TEST(CanvasObject, ARingInsideARingIsLeftOpenOnScreen) {
    kavrin_test::Harness h(kavrin_test::Document{});
    nested::Laid laid;
    laid.width = 200.0f;
    laid.height = 100.0f;
    laid.items.push_back(pdf_export::item::Area{
        {{20, 0}, {120, 0}, {120, 100}, {20, 100}, {45, 25}, {95, 25}, {95, 75}, {45, 75}}, doc::Rgb{0x33, 0x66, 0xCC}, {4}});
    ImGui::NewFrame();
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const int first = list->IdxBuffer.Size;
    const ImVec2 origin(10.0f, 10.0f);
    constexpr float kScale = 2.0f;
    nested::paint(list, *h.ctx, laid, origin, kScale);
    // Whether a triangle drawn by the paint holds the point (in points of the drawing).
    auto covered = [&](float x, float y) {
        const ImVec2 p(origin.x + x * kScale, origin.y + y * kScale);
        auto side = [](ImVec2 a, ImVec2 b, ImVec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
        for (int i = first; i + 2 < list->IdxBuffer.Size; i += 3) {
            const ImVec2 a = list->VtxBuffer[list->IdxBuffer[i]].pos, b = list->VtxBuffer[list->IdxBuffer[i + 1]].pos,
                         c = list->VtxBuffer[list->IdxBuffer[i + 2]].pos;
            const float d1 = side(a, b, p), d2 = side(b, c, p), d3 = side(c, a, p);
            if (!((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0))) return true;
        }
        return false;
    };
    const std::vector<std::pair<std::array<float, 2>, bool>> probes{
        {{30, 50}, true}, {{110, 50}, true}, {{70, 10}, true}, {{70, 90}, true},  // the ring
        {{70, 50}, false}, {{50, 30}, false}, {{90, 70}, false},                  // the hole
        {{10, 50}, false}, {{130, 50}, false},                                    // beside the square
    };
    for (const auto& [at, inside] : probes) EXPECT_EQ(covered(at[0], at[1]), inside) << at[0] << ", " << at[1];
    ImGui::EndFrame();
}

}  // namespace
