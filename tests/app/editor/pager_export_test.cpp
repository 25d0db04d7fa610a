// The editor's pages against the PDF export's for documents whose styles, faces
// and line rules set the pages: the same page count, LibreOffice's, in both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/text/freetype_metrics.h"
#include "core/document/pdf_export/layout.h"
#include "tests/app/editor/rich_harness.h"
#include "tests/core/document/pdf_export/file_fixtures.h"
#include "tests/core/document/pdf_export/office_fixtures.h"
#include "tests/core/document/office_read.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

namespace doc = kavrin_core::document;
namespace pdf_export = kavrin_core::document::pdf_export;
using namespace file_fixtures;

std::size_t exported_pages(const doc::Document& d) {
    pdf_export::Layout layout(
        pdf_export::Typesetter(pdf_export::FaceSet::make(kavrin_core::fonts::FontCatalog::shared()), d),
        d.section.page);
    return std::move(layout).run().pages.size();
}

std::size_t editor_pages(doc::Document d) {
    kavrin_test::Harness h(std::move(d));
    // The installed faces measured as on screen, not the test font.
    h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
        return kavrin_desktop::text::freetype_metrics(defs);
    });
    h.settle(8);
    return h.editor.page_count();
}

// An opening heading whose style breaks before it, and a later paragraph of that style.
doc::Document odt_first_break_document() {
    odt_fixture::Spec spec;
    spec.automatic = R"(<style:style style:name="P1" style:family="paragraph"><style:paragraph-properties )"
                     R"(fo:break-before="page"/></style:style>)";
    spec.body = R"(<text:h text:style-name="P1" text:outline-level="2">Sarlavha</text:h><text:p>Matn</text:p>)"
                R"(<text:p text:style-name="P1">Keyingi</text:p>)";
    spec.styles_automatic = std::string(kLetterLayout);
    spec.masters = std::string(kLetterMaster);
    auto read = odt_fixture::read_spec(spec);
    return read ? std::move(*read) : doc::Document{};
}

TEST(PagerAgainstExport, SamePagesAsTheExportAndLibreOffice) {
    struct Case {
        const char* name;
        doc::Document document;
        std::size_t pages;  // LibreOffice's
    };
    for (Case& c : std::vector<Case>{
             {"docx theme font", theme_document(), 7},
             {"docx styles", styled_document(), 5},
             {"docx 1.15", line_rule_document(R"(w:line="276" w:lineRule="auto")"), 3},
             {"docx 1.5", line_rule_document(R"(w:line="360" w:lineRule="auto")"), 4},
             {"docx exact", line_rule_document(R"(w:line="400" w:lineRule="exact")"), 4},
             {"docx at least 24 pt", line_rule_document(R"(w:line="480" w:lineRule="atLeast")"), 4},
             {"docx at least 5 pt: the face's own", line_rule_document(R"(w:line="100" w:lineRule="atLeast")"), 3},
             {"odt at least 5 pt: the face's own", odt_line_document(R"( style:line-height-at-least="5pt")"), 3},
             {"odt default style", odt_default_document(), 7},
             {"odt named styles", odt_named_document(), 7},
             {"docx borderless table", borderless_table_document(), 3},
             {"docx empty paragraphs' marks", empty_marks_document(), 2},
             {"docx paragraphs after tables", after_tables_document(), 3},
             {"odt paragraphs after tables", odt_after_tables_document(), 3},
             {"docx space before where a break began the page", break_space_document(), 6},
             {"odt space before where a break began the page", odt_break_space_document(), 6},
             {"docx table nested in a cell", nested_table_document(), 2},
             {"odt break before the first paragraph", odt_first_break_document(), 2},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.document.blocks.empty());
        EXPECT_EQ(exported_pages(c.document), c.pages);
        EXPECT_EQ(editor_pages(std::move(c.document)), c.pages);
    }
}

// Files whose pages the format's unsaid size and face, contextual and automatic
// spacing and code in a named face set: the editor breaks them into the export's
// pages (which the export's own tests hold to LibreOffice's).
TEST(PagerAgainstExport, SamePagesUnderTheFormatsOwnRules) {
    using namespace office_fixtures;
    struct Case {
        const char* name;
        doc::Document document;
        std::size_t pages;  // LibreOffice's
    };
    const auto odt = [](const Bytes& b) {
        auto d = kavrin_core::document::read(b, kavrin_core::document::DocFormat::Odt);
        return d ? std::move(*d) : doc::Document{};
    };
    for (Case& c : std::vector<Case>{
             {"docx size and face unsaid", read_package(unsaid_defaults_package()), 5},
             {"docx contextual spacing", read_package(contextual_docx_package()), 1},
             {"odt contextual spacing", odt(contextual_odt_package()), 1},
             {"docx automatic spacing", read_package(autospacing_package()), 2},
             {"docx code in Courier New", read_package(code_docx_package("HTML Preformatted")), 2},
             {"docx automatic table on its grid", read_package(auto_table_package(false)), 3},
             {"docx ruled automatic table", read_package(auto_table_package(true, 134)), 4},
             {"docx tracked changes", read_package(tracked_changes_package()), 2},
             {"docx table of a share of the width", read_package(share_table_package()), 1},
             {"docx rows breaking over the page's end", read_package(tall_rows_package()), 2},
             {"docx rows kept whole", read_package(tall_rows_package(true)), 3},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.document.blocks.empty());
        EXPECT_EQ(exported_pages(c.document), c.pages);
        EXPECT_EQ(editor_pages(std::move(c.document)), c.pages);
    }
}

// A ruled table whose last row's first cell runs over pages, after `rows_before`
// short rows; footnotes referenced from that cell's lines `noted`, of
// `note_lines` lines each. Times New Roman 12 pt on a letter page.
Bytes split_row_package(int tall, std::vector<int> noted, int note_lines, int rows_before) {
    const auto cell = [](const std::string& content) {
        return R"(<w:tc><w:tcPr><w:tcW w:w="4500" w:type="dxa"/></w:tcPr>)" + content + "</w:tc>";
    };
    std::string rows;
    for (int r = 0; r < rows_before; ++r)
        rows += "<w:tr>" + cell(docx_paragraph(fmt::format("qisqa {}", r))) + cell(docx_paragraph("qator")) + "</w:tr>";
    std::string lines, notes;
    int id = 1;
    for (int i = 0; i < tall; ++i) {
        std::string ref;
        if (std::ranges::find(noted, i) != noted.end()) {
            ref = fmt::format(R"(<w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:footnoteReference w:id="{}"/></w:r>)", id);
            notes += fmt::format(R"(<w:footnote w:id="{}">)", id);
            for (int k = 0; k < note_lines; ++k) notes += docx_paragraph(fmt::format("izoh {} qatori {}", id, k));
            notes += "</w:footnote>";
            ++id;
        }
        lines += fmt::format(R"(<w:p><w:r><w:t xml:space="preserve">uzun katak satri {}</w:t></w:r>{}</w:p>)", i, ref);
    }
    rows += "<w:tr>" + cell(lines) + cell(docx_paragraph("yonida")) + "</w:tr>";
    const std::string table =
        R"(<w:tbl><w:tblPr><w:tblW w:w="9000" w:type="dxa"/><w:tblBorders><w:top w:val="single" w:sz="4"/>)"
        R"(<w:left w:val="single" w:sz="4"/><w:bottom w:val="single" w:sz="4"/><w:right w:val="single" w:sz="4"/>)"
        R"(<w:insideH w:val="single" w:sz="4"/><w:insideV w:val="single" w:sz="4"/></w:tblBorders></w:tblPr>)"
        R"(<w:tblGrid><w:gridCol w:w="4500"/><w:gridCol w:w="4500"/></w:tblGrid>)" + rows + "</w:tbl>";
    docx_fixture::Spec spec;
    spec.body = docx_paragraph("oldin") + table + docx_paragraph("keyin") + std::string(kLetterSection);
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.parts["word/styles.xml"] =
        docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
    spec.rels.push_back({"rId2", "footnotes", "footnotes.xml"});
    spec.parts["word/footnotes.xml"] = docx_fixture::part_xml("footnotes", notes);
    spec.parts["[Content_Types].xml"] = docx_fixture::office_content_types({{"word/footnotes.xml", "footnotes"}});
    return docx_fixture::package_of(spec);
}

// Rows split over pages, with footnotes from the split cell's lines: the
// editor's pages are the export's, and LibreOffice's.
TEST(PagerAgainstExport, RowsSplitOverPagesBesideTheirNotes) {
    struct Case {
        const char* name;
        int tall;
        std::vector<int> noted;
        int note_lines, rows_before;
    };
    const Case cases[] = {
        {"a row over two pages", 90, {}, 0, 0},
        {"a row over two pages with three notes", 90, {10, 45, 80}, 3, 0},
        {"notes next to the page's end", 90, {48, 50}, 5, 0},
        {"a row over three pages after short rows, with notes", 150, {10, 45, 80, 120}, 4, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = split_row_package(c.tall, c.noted, c.note_lines, c.rows_before);
        doc::Document d = read_package(bytes);
        ASSERT_EQ(d.notes.size(), c.noted.size());
        const std::size_t exported = exported_pages(d);
        EXPECT_GE(exported, c.tall > 100 ? 3u : 2u);
        EXPECT_EQ(editor_pages(std::move(d)), exported);
        if (!office_read::available()) continue;
        kavrin_test::TempDir dir;
        const auto path = dir.path() / "split.docx";
        kavrin_test::write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        auto office = office_read::layout(path, dir.path());
        ASSERT_TRUE(office) << office.error();
        EXPECT_EQ(static_cast<std::size_t>(office->pages), exported);
    }
}

// A cover page kept whole (a content control closing on a page break): the
// body after it starts page two in the editor and the export, as in LibreOffice.
TEST(PagerAgainstExport, ACoverPageEndsItsPage) {
    const std::string cover =
        R"(<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val="Cover Pages"/></w:docPartObj></w:sdtPr>)"
        R"(<w:sdtContent><w:p><w:r><w:t>Muqova</w:t></w:r></w:p><w:p><w:r><w:br w:type="page"/></w:r></w:p>)"
        R"(</w:sdtContent></w:sdt>)";
    doc::Document d = read_package(docx_package(cover + docx_paragraph("Matn"), single_spaced_defaults("Times New Roman", 24)));
    EXPECT_EQ(exported_pages(d), 2u);
    EXPECT_EQ(editor_pages(std::move(d)), 2u);
}

// The lines of a style-centred, an own-left and a parent-style-right paragraph
// on the editor's first page: centred, at the left edge and at the right edge
// of the text, as LibreOffice and the export set them.
// The editor's first page's lines as drawn: each line's glyphs' (least x, most
// x) top down, with the text's left and right edges.
struct DrawnRows {
    float left = 0.0f, right = 0.0f;
    std::vector<std::pair<float, float>> rows;
};

DrawnRows drawn_rows(doc::Document d) {
    kavrin_test::Harness h(std::move(d));
    h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
        return kavrin_desktop::text::freetype_metrics(defs);
    });
    h.settle(8);
    h.frame();
    if (!h.editor.frame.grid) return {};
    const auto& grid = *h.editor.frame.grid;
    const float left = h.editor.frame.origin.x + grid.content_origin(0).x;
    const float right = left + grid.content_width();
    // Glyph quads in the text colour, by their centres' heights: lines stand far apart.
    std::vector<std::pair<float, ImVec2>> quads;  // (centre y, (least x, most x))
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const auto& vtx = data->CmdLists[i]->VtxBuffer;
        for (int k = 0; k + 3 < vtx.Size; ++k) {
            const ImU32 ink = IM_COL32(31, 35, 40, 255);
            if (vtx[k].col != ink || vtx[k + 1].col != ink || vtx[k + 2].col != ink || vtx[k + 3].col != ink) continue;
            float y = 0.0f, x0 = vtx[k].pos.x, x1 = vtx[k].pos.x;
            for (int j = 0; j < 4; ++j) {
                y += vtx[k + j].pos.y / 4.0f;
                x0 = std::min(x0, vtx[k + j].pos.x);
                x1 = std::max(x1, vtx[k + j].pos.x);
            }
            if (x0 >= left - 4.0f && x1 <= right + 4.0f) quads.emplace_back(y, ImVec2(x0, x1));
            k += 3;
        }
    }
    std::sort(quads.begin(), quads.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<float, float>> rows;  // (least x, most x) of each line, top down
    float last_y = -1e9f;
    for (const auto& [y, span] : quads) {
        if (y - last_y > 8.0f) rows.emplace_back(span.x, span.y);
        rows.back().first = std::min(rows.back().first, span.x);
        rows.back().second = std::max(rows.back().second, span.y);
        last_y = y;
    }
    return {left, right, std::move(rows)};
}

TEST(PagerAgainstExport, StylesAlignParagraphsOnThePage) {
    const auto [left, right, rows] = drawn_rows(aligned_styles_document());
    ASSERT_GE(rows.size(), 3u);
    EXPECT_NEAR((rows[0].first + rows[0].second) / 2.0f, (left + right) / 2.0f, 3.0f) << "centred by its style";
    EXPECT_NEAR(rows[1].first, left, 3.0f) << "left by its own properties";
    EXPECT_NEAR(rows[2].second, right, 3.0f) << "right by its parent style";
}

// Lines set in the file's direction: left-to-right paragraphs of Arabic at the
// left edge, a right-to-left one of Latin words at the right, as in the export
// and LibreOffice.
TEST(PagerAgainstExport, ParagraphsTakeTheFilesDirection) {
    const auto [left, right, rows] = drawn_rows(read_package(office_fixtures::directions_package()));
    ASSERT_GE(rows.size(), 3u);
    EXPECT_NEAR(rows[0].first, left, 3.0f) << "marked left-to-right";
    EXPECT_NEAR(rows[1].first, left, 3.0f) << "no direction given";
    EXPECT_NEAR(rows[2].second, right, 3.0f) << "right-to-left";
}

// Bold Arabic headings (a heading style with w:b and w:bCs) that wrap, over
// Arabic paragraphs in the defaults' complex-script face and size: the editor
// breaks lines and pages as the export does, at LibreOffice's page count.
Bytes arabic_headings_package() {
    const std::string styles =
        R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif" )"
        R"(w:cs="Noto Naskh Arabic"/><w:sz w:val="24"/><w:szCs w:val="30"/></w:rPr></w:rPrDefault><w:pPrDefault>)"
        R"(<w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)" +
        std::string(kNormal) +
        R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>)"
        R"(<w:pPr><w:keepNext w:val="0"/><w:spacing w:before="0" w:after="0"/><w:outlineLvl w:val="0"/></w:pPr>)"
        R"(<w:rPr><w:b/><w:bCs/><w:sz w:val="32"/><w:szCs w:val="44"/></w:rPr></w:style>)";
    std::string heading, body;
    for (int i = 0; i < 7; ++i) heading += i ? " المادة الأولى من الدستور" : "المادة الأولى من الدستور";
    for (int i = 0; i < 9; ++i) body += i ? " يولد جميع الناس أحرارا متساوين" : "يولد جميع الناس أحرارا متساوين";
    std::string content;
    for (int n = 0; n < 14; ++n)
        content += docx_paragraph(heading, R"(<w:pStyle w:val="Heading1"/><w:bidi/>)") +
                   docx_paragraph(body, "<w:bidi/>");
    return docx_package(content, styles);
}

TEST(PagerAgainstExport, BoldArabicHeadingsBreakAsInTheExport) {
    const doc::Document d = read_package(arabic_headings_package());
    ASSERT_EQ(d.blocks.size(), 28u);
    EXPECT_EQ(exported_pages(d), 6u);  // LibreOffice's
    EXPECT_EQ(editor_pages(d), 6u);
}

}  // namespace
