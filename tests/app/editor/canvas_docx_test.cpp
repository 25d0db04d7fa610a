// The page canvas over a DOCX LibreOffice makes in the run: merged cells, a
// paragraph starting a new page, a footnote, a header with the page number and
// a comment, drawn headless: settled rows and the revealed comment.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <map>
#include <string>

#include "app/editor/rich.h"
#include "app/text/freetype_metrics.h"
#include "core/document/docx/docx.h"
#include "tests/app/editor/editing_session.h"
#include "tests/app/editor/drawn_picture.h"
#include "tests/app/editor/rich_harness.h"
#include "core/document/io/io.h"
#include "core/document/pdf_export/layout.h"
#include "core/fonts/catalog.h"
#include "core/picture/encode.h"
#include "tests/core/document/docx/fixture.h"
#include "tests/core/document/docx/section_breaks.h"
#include "tests/core/document/docx/tools.h"
#include "tests/core/document/pdf_export/office_fixtures.h"
#include "tests/core/document/office_read.h"
#include "tests/support/files.h"
#include "tests/support/item_probe.h"
#include "tests/support/measure.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/streamed_docx.h"

namespace {

using namespace kavrin_desktop::editor;
using namespace kavrin_desktop::editor::rich;
namespace doc = kavrin_core::document;

constexpr const char* kFlat = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:style style:name="Break" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Standard"><style:header><text:p>Bet <text:page-number>1</text:page-number></text:p></style:header></style:master-page>
 </office:master-styles>
 <office:body><office:text>
  <text:p>Birinchi<text:note text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>Izoh</text:p></text:note-body></text:note> bet.</text:p>
  <table:table table:name="T"><table:table-column table:number-columns-repeated="3"/>
   <table:table-row><table:table-cell table:number-columns-spanned="2"><text:p>Birlashgan</text:p></table:table-cell><table:covered-table-cell/><table:table-cell><text:p>C</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell><text:p>1</text:p></table:table-cell><table:table-cell><text:p>2</text:p></table:table-cell><table:table-cell><text:p>3</text:p><text:p>4</text:p></table:table-cell></table:table-row>
  </table:table>
  <text:p text:style-name="Break">Ikkinchi <office:annotation><dc:creator>Ali</dc:creator><dc:date>2024-03-01T09:00:00</dc:date><text:p>Izohli joy</text:p></office:annotation>bet.</text:p>
 </office:text></office:body>
</office:document>
)";

// A letter page (margins of an inch, header and footer half an inch from the
// edges) with a header and a footer of that many lines.
// With `first_header_lines` or `first_footer_lines`, the first page has bands of its own (w:titlePg).
doc::Bytes banded_docx(int header_lines, int footer_lines, int body_lines, int first_header_lines = 0,
                       int first_footer_lines = 0) {
    auto paragraphs = [](std::string_view word, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += fmt::format(R"(<w:p><w:r><w:t xml:space="preserve">{} {}</w:t></w:r></w:p>)", word, i);
        return out;
    };
    const bool first = first_header_lines > 0 || first_footer_lines > 0;
    docx_fixture::Spec spec;
    spec.body = paragraphs("Matn", body_lines) +
                R"(<w:sectPr><w:headerReference w:type="default" r:id="rId10"/><w:footerReference w:type="default" r:id="rId11"/>)" +
                (first ? R"(<w:headerReference w:type="first" r:id="rId12"/><w:footerReference w:type="first" r:id="rId13"/>)" : "") +
                R"(<w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440")"
                R"( w:header="720" w:footer="720" w:gutter="0"/>)" +
                (first ? "<w:titlePg/>" : "") + "</w:sectPr>";
    spec.rels.push_back({"rId10", "header", "header1.xml"});
    spec.rels.push_back({"rId11", "footer", "footer1.xml"});
    spec.parts["word/header1.xml"] = docx_fixture::part_xml("hdr", paragraphs("Sarlavha", header_lines));
    spec.parts["word/footer1.xml"] = docx_fixture::part_xml("ftr", paragraphs("Taglavha", footer_lines));
    std::vector<std::pair<std::string, std::string>> types{{"word/header1.xml", "header"}, {"word/footer1.xml", "footer"}};
    if (first) {
        spec.rels.push_back({"rId12", "header", "header2.xml"});
        spec.rels.push_back({"rId13", "footer", "footer2.xml"});
        spec.parts["word/header2.xml"] = docx_fixture::part_xml("hdr", paragraphs("Birinchi", first_header_lines));
        spec.parts["word/footer2.xml"] = docx_fixture::part_xml("ftr", paragraphs("Oxirgi", first_footer_lines));
        types.emplace_back("word/header2.xml", "header");
        types.emplace_back("word/footer2.xml", "footer");
    }
    spec.parts["[Content_Types].xml"] = docx_fixture::office_content_types(types);
    return docx_fixture::package_of(spec);
}

// A header holding a 3 x 2 cm inline picture (its own part's relationship to
// the media) with words beside it: the editor draws the picture at that size at
// the header's place, the words on its line, as the export and LibreOffice set
// them, and the body starts right below it.
// A cell merged down over three rows stands over them: the rows below keep
// their own heights beside its lines, the cells it covers show nothing of
// their own, and a click on its last line, over the third row, types there.
TEST(CanvasDocx, AMergedCellStandsOverItsRowsAndTakesTheClick) {
    auto d = doc::read(office_fixtures::merged_rows_package(0, {{"a", 3, 3, ""}}), doc::DocFormat::Docx);
    ASSERT_TRUE(d) << d.error().display();
    std::size_t b = 0;
    while (b < d->blocks.size() && !std::holds_alternative<doc::Table>(d->blocks[b])) ++b;
    ASSERT_LT(b, d->blocks.size());
    kavrin_test::Harness h(std::move(*d));
    kavrin_test::ItemProbe probe(*h.ctx);
    h.settle();
    h.frame();
    const auto rect = [&](std::size_t r, std::size_t c) {
        return probe.rect(story::widget_id(h.editor.id, StoryId{StoryId::Cell{b, r, c}}));
    };
    const auto merged = rect(0, 1);
    const auto first = rect(0, 0), second = rect(1, 0), third = rect(2, 0), after = rect(3, 0);
    ASSERT_TRUE(merged && first && second && third && after);
    // Rows as tall as their own one line, the merge's three lines beside them.
    const float row = second->Min.y - first->Min.y;
    EXPECT_NEAR(third->Min.y - second->Min.y, row, 1.0f);
    EXPECT_NEAR(after->Min.y - third->Min.y, row, 1.0f);
    EXPECT_GT(merged->Max.y, third->Min.y);
    EXPECT_LT(merged->Max.y, after->Min.y);
    // The covered cells show no story of their own.
    EXPECT_FALSE(rect(1, 1));
    EXPECT_FALSE(rect(2, 1));
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(merged->Min.x + 2.0f, (third->Min.y + merged->Max.y) / 2.0f);
    io.MouseDown[0] = true;
    h.frame();
    io.MouseDown[0] = false;
    h.frame();
    h.ctx->input().text("Z");
    h.frame();
    h.frame();
    const auto& table = std::get<doc::Table>(h.editor.document.blocks[b]);
    ASSERT_EQ(table.rows[0].cells[1].paragraphs.size(), 3u);
    EXPECT_EQ(table.rows[0].cells[1].paragraphs[2].text(), "ZaM2");
    EXPECT_EQ(table.rows[1].cells[1].text(), "");
    EXPECT_EQ(table.rows[2].cells[1].text(), "");
}

// Each line of the editor's cell stories as (first word, page, pt below the page's text top).
std::map<std::string, std::pair<std::size_t, float>> cell_lines(const kavrin_test::Harness& h) {
    std::map<std::string, std::pair<std::size_t, float>> out;
    const page::PageGrid& grid = *h.editor.frame.grid;
    const ImVec2 origin = h.editor.frame.origin;
    for (const auto& shown : h.editor.frame.shown) {
        const auto* cell = std::get_if<StoryId::Cell>(&shown.story.kind);
        if (!cell) continue;
        const auto& table = std::get<doc::Table>(h.editor.document.blocks.at(cell->block));
        std::string text;
        for (const doc::Paragraph& p : table.rows.at(cell->row).cells.at(cell->col).paragraphs)
            text += (text.empty() ? "" : "\n") + p.text();
        std::size_t at = 0;
        for (const auto& row : shown.galley->rows) {
            const ImVec2 top(shown.text_pos.x + row.rect.Min.x + 1.0f, shown.text_pos.y + row.rect.Min.y + 1.0f);
            const std::string word = text.substr(at, text.find_first_of(" \n", at) - at);
            at += row.char_count();
            for (std::size_t p = 0; p < h.editor.page_count(); ++p)
                if (grid.page_rect(p, origin, 0.0f).Contains(top))
                    out[word] = {p, (top.y - 1.0f - origin.y - grid.content_origin(p).y) / (grid.zoom * 4.0f / 3.0f)};
        }
    }
    return out;
}

// A merge whose rows a page's end splits goes on with them: each line of its
// text on the page the export (and LibreOffice, whose PDF the export's own test
// holds it to) sets it, at its place beside the rows there, topped whatever its
// alignment; a click on its part on the next page types into it.
TEST(CanvasDocx, AMergedCellOverAPagesEndGoesOnWithItsRows) {
    namespace pdf = kavrin_core::document::pdf_export;
    struct Case {
        const char* name;
        int before;
        office_fixtures::Merge merge;
    };
    for (const Case& c : {Case{"text over the page's end", 39, {"k", 4, 12, ""}},
                          Case{"centred over the page's end", 43, {"n", 4, 3, "center"}},
                          Case{"bottom, one line", 42, {"b", 6, 1, "bottom"}},
                          Case{"centred on one page", 30, {"c", 6, 1, "center"}}}) {
        SCOPED_TRACE(c.name);
        auto d = doc::read(office_fixtures::merged_rows_package(c.before, {c.merge}), doc::DocFormat::Docx);
        ASSERT_TRUE(d) << d.error().display();
        std::size_t b = 0;
        while (b < d->blocks.size() && !std::holds_alternative<doc::Table>(d->blocks[b])) ++b;
        ASSERT_LT(b, d->blocks.size());
        pdf::Layout layout(pdf::Typesetter(pdf::FaceSet::make(kavrin_core::fonts::FontCatalog::shared()), *d),
                           d->section.page);
        const pdf::Laid laid = std::move(layout).run();
        std::map<std::string, std::pair<std::size_t, float>> exported;
        for (std::size_t p = 0; p < laid.pages.size(); ++p)
            for (const pdf::Item& it : laid.pages[p])
                if (const auto* t = std::get_if<pdf::item::Text>(&it)) exported[t->text] = {p, t->y};
        kavrin_test::Harness h(std::move(*d));
        h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
            return kavrin_desktop::text::freetype_metrics(defs);
        });
        h.size = ImGui::GetIO().DisplaySize = ImVec2(1200, 2400);
        h.settle(8);
        h.frame();
        const auto ours = cell_lines(h);
        const std::string& tag = c.merge.tag;
        // The baseline's depth below a line's top, from the merge's first row's left cell.
        const std::string key = tag + "L0";
        ASSERT_TRUE(ours.contains(key) && exported.contains(key));
        const float depth = exported[key].second - ours.at(key).second;
        std::size_t merged = 0;
        for (const auto& [word, at] : exported) {
            if (!word.starts_with(tag) || word.size() < tag.size() + 2 || !std::isupper(static_cast<unsigned char>(word[tag.size()])))
                continue;
            SCOPED_TRACE(word);
            const auto it = ours.find(word);
            EXPECT_NE(it, ours.end());
            if (it == ours.end()) continue;
            EXPECT_EQ(it->second.first, at.first);
            EXPECT_NEAR(it->second.second + depth, at.second, 1.5f);
            merged += word[tag.size()] == 'M';
        }
        EXPECT_EQ(merged, static_cast<std::size_t>(c.merge.lines));
    }
    // A click at the start of a merged line on the next page types there.
    auto d = doc::read(office_fixtures::merged_rows_package(39, {{"k", 4, 12, ""}}), doc::DocFormat::Docx);
    ASSERT_TRUE(d) << d.error().display();
    std::size_t b = 0;
    while (b < d->blocks.size() && !std::holds_alternative<doc::Table>(d->blocks[b])) ++b;
    kavrin_test::Harness h(std::move(*d));
    h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
        return kavrin_desktop::text::freetype_metrics(defs);
    });
    h.size = ImGui::GetIO().DisplaySize = ImVec2(1200, 2400);
    h.settle(8);
    h.frame();
    std::optional<ImVec2> spot;
    std::string word;
    for (const auto& shown : h.editor.frame.shown) {
        const auto* id = std::get_if<StoryId::Cell>(&shown.story.kind);
        if (!id || *id != StoryId::Cell{b, 0, 1}) continue;
        // One line a paragraph.
        const auto& cell = std::get<doc::Table>(h.editor.document.blocks[b]).rows[0].cells[1];
        for (std::size_t k = 0; k < shown.galley->rows.size() && k < cell.paragraphs.size(); ++k) {
            const auto& row = shown.galley->rows[k];
            const ImVec2 top(shown.text_pos.x + row.rect.Min.x, shown.text_pos.y + row.rect.Min.y);
            if (!spot && h.editor.frame.grid->page_rect(1, h.editor.frame.origin, 0.0f).Contains(top)) {
                spot = ImVec2(top.x + 1.0f, top.y + row.rect.GetHeight() / 2.0f);
                word = cell.paragraphs[k].text();
            }
        }
    }
    ASSERT_TRUE(spot) << "no merged line on the second page";
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = *spot;
    io.MouseDown[0] = true;
    h.frame();
    io.MouseDown[0] = false;
    h.frame();
    h.ctx->input().text("Z");
    h.frame();
    h.frame();
    const auto& table = std::get<doc::Table>(h.editor.document.blocks[b]);
    std::size_t typed = 0;
    for (const doc::Paragraph& p : table.rows[0].cells[1].paragraphs) typed += p.text() == "Z" + word;
    EXPECT_EQ(typed, 1u) << word;
    for (std::size_t r = 1; r < 4; ++r) EXPECT_EQ(table.rows[r].cells[1].text(), "");
}

// The arrows from a neighbour of a cell a merge covers go to the merged cell,
// whose text stands there, never into the covered cell (text typed there would
// end the merge); down from the merge goes below the rows it covers.
TEST(CanvasDocx, ArrowsIntoACoveredCellGoToTheMergedCell) {
    auto d = doc::read(office_fixtures::merged_rows_package(0, {{"a", 3, 3, ""}}), doc::DocFormat::Docx);
    ASSERT_TRUE(d) << d.error().display();
    std::size_t b = 0;
    while (b < d->blocks.size() && !std::holds_alternative<doc::Table>(d->blocks[b])) ++b;
    ASSERT_LT(b, d->blocks.size());
    kavrin_test::Harness h(std::move(*d));
    h.settle();
    const auto cell = [&](std::size_t r, std::size_t c) { return StoryId{StoryId::Cell{b, r, c}}; };
    struct Case {
        const char* name;
        StoryId from;
        std::size_t at;  // the caret's place in it
        int key;
        StoryId to;
    };
    const auto end_of = [&](std::size_t r, std::size_t c) {
        return std::get<doc::Table>(h.editor.document.blocks[b]).rows[r].cells[c].text().size();
    };
    for (const Case& c : {Case{"right from the left cell", cell(1, 0), end_of(1, 0), GLFW_KEY_RIGHT, cell(0, 1)},
                          Case{"left from the right cell", cell(2, 2), 0, GLFW_KEY_LEFT, cell(0, 1)},
                          Case{"up from the row below", cell(3, 1), 0, GLFW_KEY_UP, cell(0, 1)},
                          Case{"down out of the merge", cell(0, 1), end_of(0, 1), GLFW_KEY_DOWN, cell(3, 1)},
                          Case{"down beside the merge", cell(0, 2), 0, GLFW_KEY_DOWN, cell(1, 2)}}) {
        SCOPED_TRACE(c.name);
        h.editor.select_request = StorySelection{c.from, c.at, c.at};
        h.frame();
        h.frame();
        ASSERT_EQ(h.editor.focus, c.from);
        h.key(c.key);
        h.frame();
        ASSERT_TRUE(h.editor.focus);
        EXPECT_EQ(*h.editor.focus, c.to);
    }
    // Typed after the arrows: the covered cells stay empty, the merge whole.
    h.editor.select_request = StorySelection{cell(1, 0), end_of(1, 0), end_of(1, 0)};
    h.frame();
    h.frame();
    h.key(GLFW_KEY_RIGHT);
    h.frame();
    h.ctx->input().text("Q");
    h.frame();
    h.frame();
    const auto& table = std::get<doc::Table>(h.editor.document.blocks[b]);
    EXPECT_EQ(table.rows[0].cells[1].paragraphs.at(0).text(), "QaM0");
    EXPECT_EQ(table.rows[1].cells[1].text(), "");
    EXPECT_EQ(doc::rows_covered(table, 0, 1), 3u);
}

TEST(CanvasDocx, AHeaderInlinePictureIsDrawnAtItsSize) {
    const std::vector<std::uint8_t> pixels(30 * 20 * 4, 90);
    auto png = kavrin_core::picture::encode_png(30, 20, pixels);
    ASSERT_TRUE(png);
    docx_fixture::Spec spec;
    spec.body = R"(<w:p><w:r><w:t>Matn</w:t></w:r></w:p><w:sectPr><w:headerReference w:type="default" r:id="rId10"/>)"
                R"(<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1134" w:right="850" w:bottom="1134" w:left="1701")"
                R"( w:header="708" w:footer="708" w:gutter="0"/></w:sectPr>)";
    spec.rels.push_back({"rId10", "header", "header1.xml"});
    spec.parts["word/header1.xml"] = docx_fixture::part_xml(
        "hdr", R"(<w:p><w:r><w:drawing><wp:inline><wp:extent cx="1080000" cy="720000"/><wp:docPr id="1" name="logo"/>)"
               R"(<a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed="rId1"/></pic:blipFill></pic:pic>)"
               R"(</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)"
               R"(<w:r><w:t xml:space="preserve"> Kavrin MChJ</w:t></w:r></w:p>)");
    spec.parts["word/_rels/header1.xml.rels"] = docx_fixture::rels_xml({{"rId1", "image", "media/logo.png"}});
    spec.parts["word/media/logo.png"] = std::string(png->begin(), png->end());
    auto read = doc::docx::read(docx_fixture::package_of(spec));
    ASSERT_TRUE(read) << read.error().display();
    kavrin_test::Harness h(std::move(*read));
    ASSERT_TRUE(kavrin_test::wait_until(std::chrono::seconds(10), [&] {
        h.frame();
        return h.editor.textures.count(0) && h.editor.decoding.empty();
    }));
    h.settle();
    ASSERT_TRUE(h.editor.textures.at(0).second);
    const ImTextureID texture = h.editor.textures.at(0).second.id();
    // Shown, and open for editing: the same picture at the same place.
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "the header open for editing" : "the header shown");
        if (editing) {
            h.editor.header_footer_page = 0;
            h.editor.select_request = StorySelection{StoryId{StoryId::Header{false}}, 0, 0};
            h.settle();
            h.frame();
            ASSERT_EQ(h.editor.header_footer_page, std::optional<std::size_t>(0));
        }
        const ImRect drawn = kavrin_test::drawn_picture(texture);
        const auto& grid = *h.editor.frame.grid;
        const float scale = page::kPxPerPt * grid.zoom;
        ASSERT_LT(drawn.Min.x, drawn.Max.x) << "the picture is drawn";
        EXPECT_NEAR(drawn.GetWidth() / scale, 3.0f / 2.54f * 72.0f, 1.0f);
        EXPECT_NEAR(drawn.GetHeight() / scale, 2.0f / 2.54f * 72.0f, 1.0f);
        const ImRect sheet = grid.page_rect(0, h.editor.frame.origin, 0.0f);
        EXPECT_NEAR((drawn.Min.y - sheet.Min.y) / scale, 35.4f, 1.0f);  // w:header="708"
        EXPECT_NEAR((drawn.Min.x - sheet.Min.x) / scale, 85.05f, 1.0f);  // w:left="1701"
        const auto body = std::ranges::find_if(h.editor.frame.shown, [](const ShownStory& s) {
            return std::holds_alternative<StoryId::Flow>(s.story.kind);
        });
        ASSERT_NE(body, h.editor.frame.shown.end());
        const float body_top = body->text_pos.y + body->galley->rows.front().rect.Min.y;
        EXPECT_GE(body_top, drawn.Max.y - 0.5f);
        EXPECT_LT((body_top - drawn.Max.y) / scale, 6.0f) << "the words beside the picture take no line of their own";
    }
}

// A header taller than the room between its distance and the top margin
// pushes the body down, as LibreOffice sets it, and a footer so tall pushes
// the body's foot up; bands that fit leave the margins as they are.
TEST(CanvasDocx, BandsTallerThanTheirMarginsPushTheBody) {
    struct Case {
        const char* name;
        int header_lines, footer_lines;
    };
    const Case cases[] = {{"bands that fit", 1, 1}, {"a header and a footer of eight lines", 8, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const doc::Bytes bytes = banded_docx(c.header_lines, c.footer_lines, 80);
        auto read = doc::docx::read(bytes);
        ASSERT_TRUE(read) << read.error().display();
        ASSERT_EQ(read->section.header_footer.header.size(), static_cast<std::size_t>(c.header_lines));
        kavrin_test::Harness h(std::move(*read));
        h.size = ImGui::GetIO().DisplaySize = ImVec2(1200, 2400);
        ImGui::GetIO().DisplaySize = h.size;
        kavrin_test::ItemProbe probe(*h.ctx);
        h.settle();
        h.frame();
        const auto& grid = *h.editor.frame.grid;
        const float scale = page::kPxPerPt * grid.zoom;
        const auto first = probe.rect(story::widget_id(h.editor.id, StoryId{StoryId::Flow{0}}));
        ASSERT_TRUE(first);
        const ImRect sheet = grid.page_rect(0, h.editor.frame.origin, 0.0f);
        const float body_top = (first->Min.y - sheet.Min.y) / scale;  // pt from the page's top
        // The bands' own heights, as drawn.
        auto band_height = [&](const std::vector<doc::Paragraph>& ps) {
            layout::FlowStyle style;
            style.zoom = grid.zoom;
            const auto laid = layout::layout_flow(*h.ctx, ps, grid.content_width(), style, std::nullopt);
            return laid.galley->rect.GetHeight() / scale;
        };
        const float header = band_height(h.editor.document.section.header_footer.header);
        const float footer = band_height(h.editor.document.section.header_footer.footer);
        EXPECT_NEAR(body_top, std::max(72.0f, 36.0f + header), 1.0f);
        EXPECT_NEAR(grid.setup.margins.bottom, std::max(72.0f, 36.0f + footer), 0.5f);
        EXPECT_EQ(h.editor.document.section.page.margins.top, 72.0f) << "the document keeps its margins";
        if (c.header_lines > 1) {
            EXPECT_GT(body_top, 72.0f + 20.0f);
        }
        if (!office_read::available()) continue;
        kavrin_test::TempDir dir;
        const auto path = dir.path() / "banded.docx";
        kavrin_test::write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        auto office = office_read::layout(path, dir.path());
        ASSERT_TRUE(office) << office.error();
        // LibreOffice's first two body lines: where the body starts and its line pitch (its faces are not the test's).
        std::vector<double> lines;
        for (const office_read::Word& w : office->words)
            if (w.text == "Matn" && w.page == 1) lines.push_back(w.y);
        ASSERT_GE(lines.size(), 2u);
        const double pitch = lines[1] - lines[0];
        // The same rule: the body starts at the top margin, or at the header's foot when that is lower.
        EXPECT_NEAR(lines[0], std::max(72.0, 36.0 + c.header_lines * pitch), 3.0)
            << "LibreOffice's body starts at " << lines[0] << " pt, lines " << pitch << " pt apart";
        if (c.header_lines > 1) EXPECT_GT(lines[0], 72.0 + 20.0);
    }
}

// A first page's own header or footer taller than its margin pushes that
// page's body only; the other pages' short bands leave theirs at the margins,
// and the other way round. The editor, the export and LibreOffice alike.
TEST(CanvasDocx, AFirstPageHeaderPushesThatPageOnly) {
    struct Case {
        const char* name;
        int first_header, other_header, first_footer, other_footer;
    };
    const Case cases[] = {{"a tall first-page header", 8, 1, 1, 1},
                          {"a tall header after a short first one", 1, 8, 1, 1},
                          {"a tall first-page footer", 1, 1, 8, 1}};
    constexpr float kPage = 792.0f;  // letter
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const doc::Bytes bytes = banded_docx(c.other_header, c.other_footer, 120, c.first_header, c.first_footer);
        auto read = doc::docx::read(bytes);
        ASSERT_TRUE(read) << read.error().display();
        ASSERT_TRUE(read->section.first_page);
        // Where the body starts and ends (pt from the page's top): the band's edge, or the margin.
        auto top_of = [](float header) { return std::max(72.0f, 36.0f + header); };
        auto foot_of = [&](float footer) { return kPage - std::max(72.0f, 36.0f + footer); };

        // The export: each page's first and last body line, against its bands' heights.
        {
            namespace pdf_export = kavrin_core::document::pdf_export;
            pdf_export::Layout layout(
                pdf_export::Typesetter(pdf_export::FaceSet::make(kavrin_core::fonts::FontCatalog::shared()), *read),
                read->section.page);
            const pdf_export::Context context{std::nullopt, std::nullopt, 648.0f};
            const float width = pdf_export::text_width(read->section.page);
            auto height = [&](const std::vector<doc::Paragraph>& ps) { return layout.stack(ps, width, context).height; };
            const auto& first = *read->section.first_page;
            const auto& other = read->section.header_footer;
            const float tops[] = {top_of(height(first.header)), top_of(height(other.header))};
            const float feet[] = {foot_of(height(first.footer)), foot_of(height(other.footer))};
            const float line = height({doc::Paragraph::plain("Matn")});
            const auto laid = std::move(layout).run();
            ASSERT_GE(laid.pages.size(), 2u);
            for (std::size_t p = 0; p < 2; ++p) {
                SCOPED_TRACE(p == 0 ? "export, page 1" : "export, page 2");
                float low = 1e9f, high = -1e9f;
                for (const auto& item : laid.pages[p])
                    if (const auto* t = std::get_if<pdf_export::item::Text>(&item); t && t->text.starts_with("Matn")) {
                        low = std::min(low, t->y);
                        high = std::max(high, t->y);
                    }
                // Baselines: the first stands a line below the top at most, the last within a line of the foot.
                EXPECT_GT(low, tops[p]);
                EXPECT_LE(low, tops[p] + line);
                EXPECT_LE(high, feet[p]);
                EXPECT_GT(high, feet[p] - line);
            }
        }

        kavrin_test::Harness h{doc::Document(*read)};
        h.size = ImGui::GetIO().DisplaySize = ImVec2(1200, 2400);
        ImGui::GetIO().DisplaySize = h.size;
        h.settle();
        h.frame();
        const auto& grid = *h.editor.frame.grid;
        const float scale = page::kPxPerPt * grid.zoom;
        ASSERT_GE(h.editor.page_count(), 2u);
        // The body's first line's top and last line's foot on a page, in pt from the page's top.
        auto body_span = [&](std::size_t p) {
            const ImRect sheet = grid.page_rect(p, h.editor.frame.origin, 0.0f);
            float top = 1e9f, foot = -1e9f;
            for (const ShownStory& s : h.editor.frame.shown) {
                if (!std::holds_alternative<StoryId::Flow>(s.story.kind)) continue;
                for (const auto& row : s.galley->rows) {
                    const float y = s.text_pos.y + row.rect.Min.y;
                    if (y < sheet.Min.y || y >= sheet.Max.y) continue;
                    top = std::min(top, y);
                    foot = std::max(foot, s.text_pos.y + row.rect.Max.y);
                }
            }
            return std::pair((top - sheet.Min.y) / scale, (foot - sheet.Min.y) / scale);
        };
        auto band_height = [&](const std::vector<doc::Paragraph>& ps) {
            layout::FlowStyle style;
            style.zoom = grid.zoom;
            return layout::layout_flow(*h.ctx, ps, grid.content_width(), style, std::nullopt).galley->rect.GetHeight() /
                   scale;
        };
        const auto& bands = h.editor.document.section;
        const float line = band_height({doc::Paragraph::plain("Matn")});
        const float tops[] = {top_of(band_height(bands.first_page->header)), top_of(band_height(bands.header_footer.header))};
        const float feet[] = {foot_of(band_height(bands.first_page->footer)), foot_of(band_height(bands.header_footer.footer))};
        for (std::size_t p = 0; p < 2; ++p) {
            SCOPED_TRACE(p == 0 ? "editor, page 1" : "editor, page 2");
            const auto [top, foot] = body_span(p);
            EXPECT_NEAR(top, tops[p], 1.0f);
            EXPECT_LE(foot, feet[p] + 0.5f);
            EXPECT_GT(foot, feet[p] - line);
        }

        if (!office_read::available()) continue;
        kavrin_test::TempDir dir;
        const auto path = dir.path() / "first.docx";
        kavrin_test::write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        auto office = office_read::layout(path, dir.path());
        ASSERT_TRUE(office) << office.error();
        std::map<int, std::vector<double>> lines;  // LibreOffice's body lines' tops by page
        for (const office_read::Word& w : office->words)
            if (w.text == "Matn") lines[w.page].push_back(w.y);
        ASSERT_GE(lines[1].size(), 2u);
        ASSERT_GE(lines[2].size(), 2u);
        const double pitch = lines[1][1] - lines[1][0];
        const int headers[] = {c.first_header, c.other_header}, footers[] = {c.first_footer, c.other_footer};
        for (int p = 1; p <= 2; ++p) {
            SCOPED_TRACE(p == 1 ? "LibreOffice, page 1" : "LibreOffice, page 2");
            EXPECT_NEAR(lines[p].front(), top_of(static_cast<float>(headers[p - 1] * pitch)), 3.0);
            const double foot = foot_of(static_cast<float>(footers[p - 1] * pitch));
            EXPECT_LE(lines[p].back() + pitch, foot + 3.0);
            EXPECT_GT(lines[p].back() + pitch, foot - pitch);
        }
    }
}

TEST(CanvasDocx, LibreOfficeFilePaginatesAndRevealsItsComment) {
    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "needs LibreOffice";
    kavrin_test::TempDir dir;
    const auto bytes = docx_tools::soffice_docx(dir.path(), dir.write("sample.fodt", kFlat));
    ASSERT_TRUE(bytes) << bytes.error();
    auto read = doc::docx::read(*bytes);
    ASSERT_TRUE(read) << read.error().display();
    ASSERT_FALSE(read->comments.empty());
    ASSERT_EQ(read->notes.size(), 1u);

    kavrin_test::Harness h(std::move(*read));
    // The document's own fonts are installed after the first frame, which
    // measures once more with them.
    EXPECT_LE(h.settle(), 3);
    // LibreOffice writes the break as a paragraph property: a new page all the same.
    EXPECT_EQ(h.editor.page_count(), 2u);
    std::size_t table = 0;
    while (table < h.editor.document.blocks.size() &&
           !std::holds_alternative<doc::Table>(h.editor.document.blocks[table]))
        ++table;
    ASSERT_LT(table, h.editor.document.blocks.size());
    const auto& t = std::get<doc::Table>(h.editor.document.blocks[table]);
    EXPECT_EQ(t.rows[0].cells[0].effective_span(), 2u);
    const float merged = h.editor.frame.row_heights.at({table, 0});
    EXPECT_GT(h.editor.frame.row_heights.at({table, 1}), merged);  // two lines in its last cell
    h.frame();
    EXPECT_FALSE(h.repaint);
    EXPECT_EQ(h.editor.frame.row_heights.at({table, 0}), merged);

    h.editor.reveal_comment(0);
    ASSERT_TRUE(h.editor.reveal_request);
    h.frame();
    EXPECT_FALSE(h.editor.reveal_request);  // carried out by the story that holds it
}

// A paragraph's own w:sectPr closes its section, and the next w:sectPr's type
// says how the next section starts: the pages are LibreOffice's, on opening
// and after a save and a new opening.
TEST(CanvasDocx, SectionBreaksStartTheNextSectionAsLibreOfficeDoes) {
    if (!kavrin_test::on_path("soffice") || !kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "needs LibreOffice";
    for (const section_breaks::Case& c : section_breaks::cases()) {
        SCOPED_TRACE(c.name);
        kavrin_test::TempDir dir;
        const doc::Bytes bytes = section_breaks::package(c.sections);
        const auto theirs = section_breaks::libreoffice_pages(dir.path(), bytes);
        ASSERT_TRUE(theirs);
        auto read = doc::docx::read(bytes);
        ASSERT_TRUE(read) << read.error().display();
        auto saved = doc::write(*read, doc::DocFormat::Docx);
        ASSERT_TRUE(saved) << saved.error().display();
        auto again = doc::docx::read(*saved);
        ASSERT_TRUE(again) << again.error().display();
        for (doc::Document* d : {&*read, &*again}) {
            SCOPED_TRACE(d == &*read ? "opened" : "saved and opened again");
            EXPECT_EQ(section_breaks::block_pages(d->blocks), *theirs);
            kavrin_test::Harness h(*d);
            h.settle();
            EXPECT_EQ(h.editor.page_count(), theirs->size());
        }
    }
}

// A long manual as pandoc writes it: chapters of prose with footnotes and
// lists, tables only from the fourth page on. Opened and left alone, then
// after a line is added at the top (every block after it moves), the pages,
// footnote places and rows are those of a new editor laid out whole.
TEST(CanvasDocx, ALongPandocFileKeepsTheLayoutOfANewEditorThroughAnEdit) {
    if (!kavrin_test::on_path("pandoc")) GTEST_SKIP() << "needs pandoc";
    std::string markdown;
    int note = 0;
    for (int chapter = 0; chapter < 24; ++chapter) {
        markdown += "# Bob " + std::to_string(chapter + 1) + "\n\n";
        for (int p = 0; p < 5; ++p) {
            for (int s = 0; s <= (chapter + p) % 5; ++s)
                markdown += "Dastur hujjatni o'qiydi, sahifalarga bo'ladi va yozadi " + std::to_string(s) + ". ";
            if ((chapter + p) % 3 == 0) markdown += "[^n" + std::to_string(++note) + "]";
            markdown += "\n\n";
        }
        markdown += "- birinchi band\n- ikkinchi band\n- uchinchi band\n\n";
        if (chapter >= 6 && chapter % 2 == 0) {
            markdown += "| Kalit | Qiymat | Izoh |\n|---|---|---|\n";
            for (int r = 0; r < 4; ++r)
                markdown += "| k" + std::to_string(r) + " | uzunroq qiymat matni " + std::to_string(r) +
                            " bir necha so'zdan | qisqa |\n";
            markdown += "\n";
        }
    }
    for (int n = 1; n <= note; ++n) markdown += "[^n" + std::to_string(n) + "]: Izoh matni " + std::to_string(n) + ".\n\n";
    kavrin_test::TempDir dir;
    const auto bytes = docx_tools::pandoc_docx(dir.path(), dir.write("manual.md", markdown));
    ASSERT_FALSE(bytes.empty());
    auto read = doc::docx::read(bytes);
    ASSERT_TRUE(read) << read.error().display();

    kavrin_test::Harness h(std::move(*read));
    h.settle();
    h.frame();
    ASSERT_GT(h.editor.page_count(), 10u);
    EXPECT_EQ(kavrin_test::editing::differences(h), "") << "opened";
    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 0, 0};
    h.frame();
    h.key(GLFW_KEY_ENTER);
    h.settle();
    h.frame();
    EXPECT_EQ(kavrin_test::editing::differences(h), "") << "a line added at the top";
}

// A DOCX of one paragraph of 63 million characters (121 KB) opens read only: reading it, the
// editor and its first frame, and a frame at its end, come to a small multiple of the text;
// its last line is drawn.
// Its rows held a 24-byte glyph a character: 1.9 GB.
TEST(CanvasDocx, AParagraphOfMillionsOfCharactersOpensAtASmallMultipleOfItsText) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's redzones and quarantine make a bound on the open's memory meaningless";
#endif
    constexpr std::size_t kWords = 63'000'000 / 11;
    const doc::Bytes bytes = kavrin_test::streamed_docx_body(R"(<w:p><w:r><w:t xml:space="preserve">)", "abcdefghij ",
                                                             kWords, "</w:t></w:r></w:p>");
    kavrin_test::Harness h(doc::Document::from_paragraphs({doc::Paragraph::plain("a")}));
    auto frame = [&](RichEditor& e) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(h.size);
        ImGui::Begin("doc", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        e.ui(*h.ctx, *h.app);
        ImGui::End();
        ImGui::Render();
        (void)h.ctx->take_repaint();
    };
    const long grown = kavrin_test::peak_memory_added([&] {
        auto read = doc::read(bytes, doc::DocFormat::Docx);
        if (!read) return false;
        RichEditor e(std::move(*read), 0xB16);
        e.editable = false;  // as the editor screen opens a paragraph this long
        frame(e);
        if (e.page_count() < 5000) return false;
        // The last word on view: its rows are laid out when asked for.
        const std::size_t end = kWords * 11;
        e.reveal_request = std::pair{StoryId{StoryId::Flow{0}}, end};
        for (int i = 0; i < 3; ++i) frame(e);
        const auto body = std::ranges::find_if(e.frame.shown, [](const ShownStory& s) {
            return std::holds_alternative<StoryId::Flow>(s.story.kind);
        });
        if (body == e.frame.shown.end()) return false;
        const kavrin_desktop::text::Galley& g = *body->galley;
        const kavrin_desktop::text::RowCursor at = g.cursor_of(end - 2);
        if (g.chars != end || at.column == 0 || g.rows[at.row].glyphs[at.column].ch != U'j' ||
            g.rows[at.row].glyphs[at.column - 1].ch != U'i')
            return false;
        // The last line, 13 million px down the pages, is drawn where it can be seen: a quad on
        // its row inside its command's clip.
        const ImRect last(ImVec2(body->text_pos.x + g.rows.back().rect.Min.x, body->text_pos.y + g.rows.back().rect.Min.y),
                          ImVec2(body->text_pos.x + g.rows.back().rect.Max.x, body->text_pos.y + g.rows.back().rect.Max.y));
        const ImDrawData* drawn = ImGui::GetDrawData();
        for (int l = 0; drawn && l < drawn->CmdListsCount; ++l) {
            const ImDrawList& list = *drawn->CmdLists[l];
            for (const ImDrawCmd& cmd : list.CmdBuffer)
                for (unsigned k = 0; k < cmd.ElemCount; ++k) {
                    const ImVec2 p = list.VtxBuffer[static_cast<int>(list.IdxBuffer[static_cast<int>(cmd.IdxOffset + k)] + cmd.VtxOffset)].pos;
                    if (last.Contains(p) && p.y >= cmd.ClipRect.y && p.y <= cmd.ClipRect.w && cmd.ClipRect.w > cmd.ClipRect.y)
                        return true;
                }
        }
        return false;
    });
    ASSERT_GT(grown, 0) << "opened, its end shown";
    EXPECT_LT(grown, 400l << 20) << "the text itself is 60 MiB";
}

}  // namespace

namespace {

namespace text = kavrin_desktop::text;

// The test font, counting by family the letter Q measured: each layout of a text measures its letters
// once. With `extends`, it takes more families in place, as the installed faces' metrics do.
class CountedQ final : public text::TextMetrics {
public:
    CountedQ(std::shared_ptr<std::map<std::string, int>> counts, bool extends)
        : counts_(std::move(counts)), extends_(extends) {}
    text::FontId font(std::string_view family, float px) override {
        for (std::size_t i = 0; i < fonts_.size(); ++i)
            if (fonts_[i].family == family && fonts_[i].px == px) return static_cast<text::FontId>(i);
        fonts_.push_back({std::string(family), px, fake_.font(family, px)});
        return static_cast<text::FontId>(fonts_.size() - 1);
    }
    text::FontMetrics metrics(text::FontId id) override { return fake_.metrics(fonts_.at(id).fake); }
    float advance(text::FontId id, char32_t ch) override {
        if (ch == U'Q') ++(*counts_)[fonts_.at(id).family];
        return fake_.advance(fonts_.at(id).fake, ch);
    }
    text::GlyphBitmap rasterise(text::FontId id, char32_t ch) override { return fake_.rasterise(fonts_.at(id).fake, ch); }
    bool extend(const text::FontDefinitions&) override { return extends_; }

private:
    std::shared_ptr<std::map<std::string, int>> counts_;
    bool extends_;
    text::FakeMetrics fake_;
    struct Font {
        std::string family;
        float px;
        text::FontId fake;
    };
    std::vector<Font> fonts_;
};

// A DOCX whose Q letters stand in the body, a table cell or the header, in a face the file names.
doc::Document named_face_docx(std::string_view where, std::string_view run_properties) {
    const std::string run = fmt::format(R"(<w:r><w:rPr>{}</w:rPr><w:t>QQQ Qator</w:t></w:r>)", run_properties);
    const std::string paragraph = "<w:p>" + run + "</w:p>";
    docx_fixture::Spec spec;
    std::string body;
    if (where == "body") body = paragraph;
    else if (where == "cell")
        body = R"(<w:tbl><w:tblGrid><w:gridCol w:w="4000"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w="4000" w:type="dxa"/>)"
               R"(</w:tcPr>)" + paragraph + "</w:tc></w:tr></w:tbl><w:p/>";
    else body = "<w:p><w:r><w:t>Matn</w:t></w:r></w:p>";
    body += R"(<w:sectPr>)";
    if (where == "header") {
        body += R"(<w:headerReference w:type="default" r:id="rId10"/>)";
        spec.rels.push_back({"rId10", "header", "header1.xml"});
        spec.parts["word/header1.xml"] = docx_fixture::part_xml("hdr", paragraph);
    }
    body += R"(<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1134" w:right="850" w:bottom="1134" w:left="1701")"
            R"( w:header="708" w:footer="708" w:gutter="0"/></w:sectPr>)";
    spec.body = std::move(body);
    auto read = doc::docx::read(docx_fixture::package_of(spec));
    EXPECT_TRUE(read) << read.error().display();
    return read ? std::move(*read) : doc::Document{};
}

// What a newly opened editor's frames measured of the Q letters, by family: after its first frame and
// after `frames`; `waiting` has other definitions wait for the next frame when it opens.
struct Opened {
    std::map<std::string, int> first, all;
};
Opened open_and_count(doc::Document d, bool extends, bool waiting = false, int frames = 6) {
    kavrin_test::Harness h(doc::Document::from_paragraphs({doc::Paragraph::plain("a")}));
    auto counts = std::make_shared<std::map<std::string, int>>();
    h.ctx->set_metrics_factory(
        [counts, extends](const text::FontDefinitions&) { return std::make_unique<CountedQ>(counts, extends); });
    h.settle();
    RichEditor e(std::move(d), 0xF0);
    auto frame = [&] {
        ImGui::NewFrame();
        if (std::exchange(waiting, false)) {
            text::FontDefinitions defs = h.ctx->definitions();
            defs.families["test:waiting"] = {};
            h.ctx->set_definitions(std::move(defs));
        }
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(h.size);
        ImGui::Begin("doc", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        e.ui(*h.ctx, *h.app);
        ImGui::End();
        ImGui::Render();
        (void)h.ctx->take_repaint();
    };
    Opened out;
    frame();
    out.first = *counts;
    for (int i = 1; i < frames; ++i) frame();
    out.all = *counts;
    return out;
}

int total(const std::map<std::string, int>& counts) {
    int n = 0;
    for (const auto& [family, count] : counts) n += count;
    return n;
}

// A document opens laid out once, in the faces it names: none of its text is laid out first with a
// stand-in and again when its own face comes a frame later. In the body, a table cell and the
// header; a face this machine lacks takes its substitute the same way.
// Each text was laid out twice: first in the interface's face, then in its own.
TEST(CanvasDocx, ADocumentIsLaidOutOnceInItsOwnFaces) {
    struct Case {
        std::string_view where, properties;
    };
    for (const Case& c : {Case{"body", R"(<w:rFonts w:ascii="Noto Serif" w:hAnsi="Noto Serif"/>)"},
                          Case{"body", R"(<w:rFonts w:ascii="Noto Serif" w:hAnsi="Noto Serif"/><w:b/><w:i/>)"},
                          Case{"body", R"(<w:rFonts w:ascii="No Such Family Anywhere" w:hAnsi="No Such Family Anywhere"/>)"},
                          Case{"body", ""},
                          Case{"cell", R"(<w:rFonts w:ascii="Noto Serif" w:hAnsi="Noto Serif"/><w:b/>)"},
                          Case{"header", R"(<w:rFonts w:ascii="Noto Serif" w:hAnsi="Noto Serif"/><w:i/>)"}}) {
        SCOPED_TRACE(fmt::format("{}: {}", c.where, c.properties));
        const Opened o = open_and_count(named_face_docx(c.where, c.properties), true);
        EXPECT_GT(total(o.first), 0) << "laid out on its first frame";
        EXPECT_EQ(o.all, o.first) << "and not again";
        for (const auto& [family, count] : o.all) EXPECT_TRUE(family.starts_with("doc:")) << family << " " << count;
    }
}

// Where a face cannot be taken in at once (metrics made for one set of definitions, or other
// definitions waiting for the next frame), the text is laid out with a stand-in first and again in
// its own face once that is in.
TEST(CanvasDocx, AFaceThatComesAFrameLaterIsLaidOutAgain) {
    for (const bool extends : {false, true}) {
        SCOPED_TRACE(extends ? "other definitions waiting" : "metrics that cannot extend");
        const Opened o = open_and_count(
            named_face_docx("body", R"(<w:rFonts w:ascii="Noto Serif" w:hAnsi="Noto Serif"/>)"), extends, extends);
        EXPECT_GT(total(o.first), 0);
        for (const auto& [family, count] : o.first) EXPECT_FALSE(family.starts_with("doc:")) << family;
        int own = 0;
        for (const auto& [family, count] : o.all) own += family.starts_with("doc:Noto Serif") ? count : 0;
        EXPECT_EQ(own, total(o.first)) << "laid out again, in its own face";
    }
}

}  // namespace
