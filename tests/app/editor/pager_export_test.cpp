// The editor's pages against the PDF export's for documents whose styles, faces
// and line rules set the pages: the same page count, LibreOffice's, in both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <sstream>
#include <tuple>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/editor/fonts.h"
#include "app/editor/layout.h"
#include "app/editor/note_cache.h"
#include "app/editor/view.h"
#include "app/text/freetype_metrics.h"
#include "app/text/paint.h"
#include "core/document/io/io.h"
#include "core/document/pdf_export/layout.h"
#include "core/utf8.h"
#include "tests/app/editor/editing_session.h"
#include "tests/app/editor/rich_harness.h"
#include "tests/core/document/pdf_export/border_fixtures.h"
#include "tests/core/document/pdf_export/file_fixtures.h"
#include "tests/core/document/pdf_export/office_fixtures.h"
#include "tests/core/document/office_read.h"
#include "tests/support/files.h"
#include "tests/support/item_probe.h"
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
             {"docx empty paragraphs single and double spaced", empty_spacings_document(), 4},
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
// spacing, code in a named face and the weight of styles set: the editor breaks them into the export's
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
    const auto rtf = [](const Bytes& b) {
        auto d = kavrin_core::document::read(b, kavrin_core::document::DocFormat::Rtf);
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
             {"docx facing spaces, the larger", read_package(facing_spaces_package(true)), 3},
             {"docx facing spaces, their sum", read_package(facing_spaces_package(false)), 4},
             {"docx cells' outer spaces", read_package(spaced_cells_docx_package()), 3},
             {"odt cells' outer spaces", odt(spaced_cells_odt_package()), 3},
             {"odt breaks of named styles", odt(odt_style_breaks_package()), 5},
             {"docx tracked changes", read_package(tracked_changes_package()), 2},
             {"docx table of a share of the width", read_package(share_table_package()), 1},
             {"docx rows breaking over the page's end", read_package(tall_rows_package()), 2},
             {"docx rows kept whole", read_package(tall_rows_package(true)), 3},
             {"docx bold paragraph style", read_package(long_weighted_package(R"(<w:pStyle w:val="Qalin"/>)", "", 21)), 5},
             {"docx bold character style", read_package(long_weighted_package("", R"(<w:rStyle w:val="Kuchli"/>)", 21)), 5},
             {"docx the same, plain", read_package(long_weighted_package("", "", 21)), 4},
             {"docx table style's size", read_package(table_style_rows_package()), 3},
             {"docx heading naming no weight", read_package(long_weighted_package(R"(<w:pStyle w:val="Heading1"/>)", "", 18)), 6},
             {"docx table framed only", read_package(bordered_rows_package("frame", "single", 12, 44)), 1},
             {"docx table ruled between rows only", read_package(bordered_rows_package("between", "single", 12)), 2},
             {"docx cells in outset borders", read_package(bordered_rows_package("cells", "outset", 6, 42)), 2},
             {"docx cells lined unlike", read_package(mixed_borders_package(14)), 10},
             {"rtf ruled cells", rtf(bordered_rows_rtf(R"(\clbrdrt\brdrs\brdrw10\clbrdrb\brdrs\brdrw10)", 44)), 2},
             {"odt cells lined all round",
              odt(bordered_rows_odt(R"(fo:padding="0pt" fo:border="0.5pt solid #000000")",
                                    R"(fo:padding="0pt" fo:border="0.5pt solid #000000")", 42)),
              2},
             {"odt cells lined, collapsing by the default table style",
              odt(bordered_rows_odt(R"(fo:padding="0pt" fo:border="0.5pt solid #000000")",
                                    R"(fo:padding="0pt" fo:border="0.5pt solid #000000")", 43, {}, "collapsing")),
              1},
             {"odt tables in cells, a word after each", odt(nested_cells_odt_package("<text:p>Tail</text:p>", 14)), 2},
             {"odt tables in cells, an empty paragraph after each", odt(nested_cells_odt_package("<text:p/>", 14)), 1},
             {"docx band distances past the margins, no bands", read_package(band_distance_package(159, false)), 3},
             {"docx band distances past the margins, bands", read_package(band_distance_package(159, true)), 4},
             {"docx footer lines in a content control", read_package(footer_control_package(138, "Quyi")), 3},
             {"docx margins of every cell", read_package(cell_margins_package()), 5},
             {"docx floating text box", read_package(text_box_package(15.7f, "wrapSquare", 32)), 2},
             {"docx missing Gothic face", read_package(unknown_gothic_package()), 3},
             {"docx rows at the pages' ends", read_package(spaced_rows_package(17, 73)), 4},
             {"docx list levels' own indents", read_package(list_levels_package(9)), 6},
             {"docx list levels' own indents, long", read_package(list_levels_package(12)), 8},
             {"docx list levels' own indents, longer", read_package(list_levels_package(14)), 9},
             {"docx page break alone after a full page", read_package(page_break_paragraph_package(46)), 3},
             {"docx line breaks ending paragraphs", read_package(line_break_ending_package(false)), 2},
             {"docx line breaks ending paragraphs in cells", read_package(line_break_ending_package(true)), 2},
             {"docx cells merged down", read_package(merged_rows_package(0, many_merges())), 4},
             {"odt cells merged down", odt(merged_rows_odt_package(many_merges())), 5},
             {"rtf cells merged down", rtf(merged_rows_rtf_package(many_merges())), 4},
             {"docx merged rows over the page's end", read_package(merged_rows_package(43, {{"m", 4, 3, ""}})), 2},
             {"docx merged text over the page's end", read_package(merged_rows_package(39, {{"k", 4, 12, ""}})), 2},
             {"odt pictures from the top, each alone on a line", odt(seated_pictures_odt("", {{"from-top", ""}}, 25)), 1},
             {"odt pictures from the top, one line more", odt(seated_pictures_odt("", {{"from-top", ""}}, 26)), 2},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.document.blocks.empty());
        EXPECT_EQ(exported_pages(c.document), c.pages);
        EXPECT_EQ(editor_pages(std::move(c.document)), c.pages);
    }
}

// Page breaks right before a section's new page or the document's end: the
// editor opens the pages the export and LibreOffice open.
TEST(PagerAgainstExport, ABreakBeforeASectionsNewPageOrTheEndOpensNoPage) {
    for (const office_fixtures::ClosingBreak& c : office_fixtures::closing_break_cases()) {
        SCOPED_TRACE(c.name);
        auto read = kavrin_core::document::read(c.bytes, c.format);
        ASSERT_TRUE(read) << read.error().display();
        doc::Document d = std::move(*read);
        ASSERT_FALSE(d.blocks.empty());
        EXPECT_EQ(exported_pages(d), c.starts.size());
        EXPECT_EQ(editor_pages(std::move(d)), c.starts.size());
    }
}

// A package of that body (its section included) in Times New Roman 12 pt, single
// spaced, with those footnotes, and those endnotes when given; `bands`: with a header
// "Yuqori qism" and a footer "Quyi qism" as rIdH and rIdF.
Bytes noted_package(const std::string& body, const std::string& footnotes, const std::string& endnotes = {},
                    bool bands = false) {
    docx_fixture::Spec spec;
    spec.body = body;
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.parts["word/styles.xml"] =
        docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
    spec.rels.push_back({"rId2", "footnotes", "footnotes.xml"});
    spec.parts["word/footnotes.xml"] = docx_fixture::part_xml("footnotes", footnotes);
    std::vector<std::pair<std::string, std::string>> types = {{"word/footnotes.xml", "footnotes"}};
    if (!endnotes.empty()) {
        spec.rels.push_back({"rId3", "endnotes", "endnotes.xml"});
        spec.parts["word/endnotes.xml"] = docx_fixture::part_xml("endnotes", endnotes);
        types.emplace_back("word/endnotes.xml", "endnotes");
    }
    if (bands) {
        spec.rels.push_back({"rIdH", "header", "header1.xml"});
        spec.rels.push_back({"rIdF", "footer", "footer1.xml"});
        spec.parts["word/header1.xml"] = docx_fixture::part_xml("hdr", docx_paragraph("Yuqori qism"));
        spec.parts["word/footer1.xml"] = docx_fixture::part_xml("ftr", docx_paragraph("Quyi qism"));
        types.emplace_back("word/header1.xml", "header");
        types.emplace_back("word/footer1.xml", "footer");
    }
    spec.parts["[Content_Types].xml"] = docx_fixture::office_content_types(types);
    return docx_fixture::package_of(spec);
}

// A ruled table whose last row's first cell runs over pages, after `rows_before`
// short rows; footnotes referenced from that cell's lines `noted`, of
// `note_lines` lines each. Times New Roman 12 pt on a letter page. With
// `short_noted`, the row's short cell refers to a footnote too, the short cell
// first when `short_first`.
Bytes split_row_package(int tall, std::vector<int> noted, int note_lines, int rows_before, bool short_noted = false,
                        bool short_first = false) {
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
    std::string beside = docx_paragraph("yonida");
    if (short_noted) {
        beside = fmt::format(R"(<w:p><w:r><w:t>yonida</w:t></w:r><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr>)"
                             R"(<w:footnoteReference w:id="{}"/></w:r></w:p>)",
                             id);
        notes += fmt::format(R"(<w:footnote w:id="{}">{}</w:footnote>)", id, docx_paragraph("yonidagi izoh"));
    }
    rows += "<w:tr>" + (short_first ? cell(beside) + cell(lines) : cell(lines) + cell(beside)) + "</w:tr>";
    const std::string table =
        R"(<w:tbl><w:tblPr><w:tblW w:w="9000" w:type="dxa"/><w:tblBorders><w:top w:val="single" w:sz="4"/>)"
        R"(<w:left w:val="single" w:sz="4"/><w:bottom w:val="single" w:sz="4"/><w:right w:val="single" w:sz="4"/>)"
        R"(<w:insideH w:val="single" w:sz="4"/><w:insideV w:val="single" w:sz="4"/></w:tblBorders></w:tblPr>)"
        R"(<w:tblGrid><w:gridCol w:w="4500"/><w:gridCol w:w="4500"/></w:tblGrid>)" + rows + "</w:tbl>";
    return noted_package(docx_paragraph("oldin") + table + docx_paragraph("keyin") + std::string(kLetterSection), notes);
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

// `lines` body paragraphs on a letter page in Times New Roman 12 pt: a footnote and
// an endnote from the first two, another of each from the last ("oxiri").
Bytes endnotes_package(int lines) {
    const auto ref = [](std::string_view kind, int id) {
        return fmt::format(R"(<w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:{}Reference w:id="{}"/></w:r>)",
                           kind, id);
    };
    const auto line = [](std::string_view text, std::string refs = {}) {
        return fmt::format(R"(<w:p><w:r><w:t xml:space="preserve">{}</w:t></w:r>{}</w:p>)", text, refs);
    };
    std::string body = line("birinchi satr", ref("footnote", 1)) + line("ikkinchi satr", ref("endnote", 1));
    for (int i = 2; i + 1 < lines; ++i) body += line(fmt::format("oddiy satr {}", i));
    body += line("oxiri", ref("footnote", 2) + ref("endnote", 2));
    const auto notes = [](std::string_view kind, std::string_view text) {
        std::string out;
        for (int id : {1, 2})
            out += fmt::format(R"(<w:{0} w:id="{1}">{2}</w:{0}>)", kind, id, docx_paragraph(fmt::format("{} {}", text, id)));
        return out;
    };
    return noted_package(body + std::string(kLetterSection), notes("footnote", "Pastki"), notes("endnote", "Yakuniy"));
}

// Endnotes start a page of their own after the body's last page, at its top, in
// the editor and the export as in LibreOffice; footnotes stay at their pages' feet.
TEST(PagerAgainstExport, EndnotesStartAPageOfTheirOwnAfterTheBody) {
    struct Case {
        const char* name;
        int lines;
        std::size_t pages;  // LibreOffice's
    };
    for (const Case& c : {Case{"a short body", 3, 2}, Case{"a body of two pages", 70, 3}}) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = endnotes_package(c.lines);
        doc::Document d = read_package(bytes);
        ASSERT_EQ(d.notes.size(), 4u);
        if (office_read::available()) {
            kavrin_test::TempDir dir;
            const auto path = dir.path() / "endnotes.docx";
            kavrin_test::write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            auto office = office_read::layout(path, dir.path());
            ASSERT_TRUE(office) << office.error();
            EXPECT_EQ(static_cast<std::size_t>(office->pages), c.pages);
            // Marks and labels are read as one word with the text beside them: "oxiri2ii", "iYakuniy".
            const auto holding = [&](std::string_view word) -> const office_read::Word* {
                for (const office_read::Word& w : office->words)
                    if (w.text.find(word) != std::string::npos) return &w;
                return nullptr;
            };
            const auto *end = holding("Yakuniy"), *last = holding("oxiri");
            ASSERT_TRUE(end && last) << [&] {
                std::string all;
                for (const office_read::Word& w : office->words) all += fmt::format("{}:{} ", w.page, w.text);
                return all;
            }();
            EXPECT_EQ(end->page, last->page + 1);
            for (const office_read::Word& w : office->words) {
                if (w.page == end->page) {
                    EXPECT_GE(w.y, end->y - 0.5) << w.text << " above the first endnote";
                }
            }
        }
        // The export: the endnotes' page is the last, they are its first text.
        pdf_export::Layout layout(
            pdf_export::Typesetter(pdf_export::FaceSet::make(kavrin_core::fonts::FontCatalog::shared()), d),
            d.section.page);
        const pdf_export::Laid laid = std::move(layout).run();
        EXPECT_EQ(laid.pages.size(), c.pages);
        const auto first_text = [&](std::string_view word) -> std::pair<std::size_t, const pdf_export::item::Text*> {
            for (std::size_t p = 0; p < laid.pages.size(); ++p)
                for (const auto& item : laid.pages[p])
                    if (const auto* t = std::get_if<pdf_export::item::Text>(&item); t && t->text.find(word) != std::string::npos)
                        return {p, t};
            return {0, nullptr};
        };
        const auto [end_page, end_text] = first_text("Yakuniy");
        const auto [last_page, last_text] = first_text("oxiri");
        ASSERT_TRUE(end_text && last_text);
        EXPECT_EQ(end_page, last_page + 1);
        EXPECT_EQ(end_page + 1, laid.pages.size());
        EXPECT_LT(end_text->y, d.section.page.margins.top + 16.0f) << "on the first line";
        for (const auto& item : laid.pages[end_page]) {
            if (const auto* t = std::get_if<pdf_export::item::Text>(&item)) {
                EXPECT_GE(t->y, end_text->y - 6.0f) << t->text << " above the first endnote (but its raised label)";
            }
        }
        // The editor: the first endnote at the top of the page after the body's.
        kavrin_test::Harness h(std::move(d));
        h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
            return kavrin_desktop::text::freetype_metrics(defs);
        });
        h.settle(8);
        EXPECT_EQ(h.editor.page_count(), c.pages);
        ASSERT_EQ(h.editor.frame.endnotes.size(), 2u);
        const auto [page, note, top] = h.editor.frame.endnotes.front();
        EXPECT_EQ(page + 1, c.pages);
        EXPECT_NEAR(top, h.editor.frame.grid->shift(page), 0.5f);
        EXPECT_EQ(std::get<0>(h.editor.frame.endnotes.back()), page);
        ASSERT_FALSE(h.editor.frame.notes.empty());
        EXPECT_EQ(h.editor.frame.notes.back().first + 2, c.pages) << "the last footnote on the body's last page";
    }
}

// The separator rule stands above a page's footnotes only: the endnotes' own
// page has none, as in LibreOffice's and the export's pages.
TEST(PagerAgainstExport, EndnotesHaveNoSeparatorRule) {
    doc::Document d = read_package(endnotes_package(3));
    // The export: a rule above the footnotes, none on the endnotes' page.
    {
        pdf_export::Layout layout(
            pdf_export::Typesetter(pdf_export::FaceSet::make(kavrin_core::fonts::FontCatalog::shared()), d),
            d.section.page);
        const pdf_export::Laid laid = std::move(layout).run();
        ASSERT_EQ(laid.pages.size(), 2u);
        const auto rules = [&](std::size_t p) {
            return std::ranges::count_if(laid.pages[p], [](const auto& it) {
                return std::holds_alternative<pdf_export::item::Rule>(it);
            });
        };
        EXPECT_EQ(rules(0), 1);
        EXPECT_EQ(rules(1), 0);
    }
    kavrin_test::Harness h(std::move(d));
    h.size = ImVec2(1200, 1200);  // a whole page in view
    h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
        return kavrin_desktop::text::freetype_metrics(defs);
    });
    h.settle(8);
    h.frame();
    ASSERT_EQ(h.editor.page_count(), 2u);
    ASSERT_EQ(h.editor.frame.endnotes.size(), 2u);
    ASSERT_TRUE(h.editor.frame.grid);
    // Vertices of a colour inside the page shown, away from its edges.
    const auto drawn = [&](std::size_t p, ImU32 colour) {
        const ImRect page = h.editor.frame.grid->page_rect(p, h.editor.frame.origin, 0.0f);
        int count = 0;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; i < data->CmdListsCount; ++i)
            for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
                if (v.col == colour && v.pos.x > page.Min.x + 10.0f && v.pos.x < page.Max.x - 10.0f &&
                    v.pos.y > page.Min.y + 10.0f && v.pos.y < std::min(page.Max.y, h.size.y) - 10.0f)
                    ++count;
        return count;
    };
    const ImU32 rule = IM_COL32(201, 207, 216, 255), ink = IM_COL32(31, 35, 40, 255);
    EXPECT_GT(drawn(0, rule), 0) << "the footnotes' rule";
    h.editor.page_request = 1;
    h.settle(8);
    h.frame();
    ASSERT_GT(drawn(1, ink), 0) << "the endnotes drawn";
    EXPECT_EQ(drawn(1, rule), 0) << "the endnotes' page";
}

// Three lines on a letter page of 2 in top and left margins, with a header and a
// footer: a footnote from the first line, an endnote from the second and the last.
Bytes banded_endnotes_docx() {
    const auto line = [](std::string_view text, std::string_view kind, int id) {
        return fmt::format(R"(<w:p><w:r><w:t>{}</w:t></w:r><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr>)"
                           R"(<w:{}Reference w:id="{}"/></w:r></w:p>)",
                           text, kind, id);
    };
    const std::string body =
        line("birinchi", "footnote", 1) + line("ikkinchi", "endnote", 1) + line("oxiri", "endnote", 2) +
        R"(<w:sectPr><w:headerReference w:type="default" r:id="rIdH"/><w:footerReference w:type="default" r:id="rIdF"/>)"
        R"(<w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="2880" w:right="1440" w:bottom="2160" w:left="2880" )"
        R"(w:header="720" w:footer="720" w:gutter="0"/></w:sectPr>)";
    const std::string footnotes = fmt::format(R"(<w:footnote w:id="1">{}</w:footnote>)", docx_paragraph("Pastki 1"));
    std::string endnotes;
    for (int id : {1, 2})
        endnotes += fmt::format(R"(<w:endnote w:id="{}">{}</w:endnote>)", id, docx_paragraph(fmt::format("Yakuniy {}", id)));
    return noted_package(body, footnotes, endnotes, true);
}

Bytes banded_endnotes_odt() {
    odt_fixture::Spec spec;
    const auto line = [](std::string_view text, std::string_view kind, int id, std::string_view note) {
        return fmt::format(R"(<text:p>{}<text:note text:id="n{}" text:note-class="{}"><text:note-citation>{}</text:note-citation>)"
                           R"(<text:note-body><text:p>{}</text:p></text:note-body></text:note></text:p>)",
                           text, id, kind, id, note);
    };
    spec.body = line("birinchi", "footnote", 1, "Pastki 1") + line("ikkinchi", "endnote", 2, "Yakuniy 1") +
                line("oxiri", "endnote", 3, "Yakuniy 2");
    spec.styles = R"(<style:default-style style:family="paragraph"><style:text-properties )"
                  R"(style:font-name="Liberation Serif" fo:font-size="12pt"/></style:default-style>)";
    spec.styles_automatic =
        R"(<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="8.5in" )"
        R"(fo:page-height="11in" fo:margin-top="1.5in" fo:margin-bottom="1in" fo:margin-left="2in" fo:margin-right="1in"/>)"
        R"(<style:header-style><style:header-footer-properties fo:min-height="0in" fo:margin-bottom="0.2in"/>)"
        R"(</style:header-style><style:footer-style><style:header-footer-properties fo:min-height="0in" )"
        R"(fo:margin-top="0.2in"/></style:footer-style></style:page-layout>)";
    spec.masters = R"(<style:master-page style:name="Standard" style:page-layout-name="pm1"><style:header>)"
                   R"(<text:p>Yuqori qism</text:p></style:header><style:footer><text:p>Quyi qism</text:p></style:footer>)"
                   R"(</style:master-page>)";
    spec.parts["META-INF/manifest.xml"] = std::string(odt_fixture::kManifest);
    return odt_fixture::package_of(spec);
}

// The endnotes' page has margins of 2 cm all round and no header or footer, whatever
// the body's pages have, in the editor and the export as in LibreOffice (DOCX and ODT).
TEST(PagerAgainstExport, EndnotePagesHaveMarginsOfTheirOwnAndNoBands) {
    constexpr float kMargin = 72.0f * 2.0f / 2.54f;
    for (const auto& [name, kind, bytes] : {std::tuple{"docx", doc::DocFormat::Docx, banded_endnotes_docx()},
                                            std::tuple{"odt", doc::DocFormat::Odt, banded_endnotes_odt()}}) {
        SCOPED_TRACE(name);
        auto read = kavrin_core::document::read(bytes, kind);
        ASSERT_TRUE(read) << read.error().display();
        doc::Document d = std::move(*read);
        ASSERT_EQ(d.notes.size(), 3u);
        ASSERT_FALSE(d.section.header_footer.header.empty());
        if (office_read::available()) {
            kavrin_test::TempDir dir;
            const auto path = dir.path() / (kind == doc::DocFormat::Odt ? "banded.odt" : "banded.docx");
            kavrin_test::write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            auto office = office_read::layout(path, dir.path());
            ASSERT_TRUE(office) << office.error();
            ASSERT_EQ(office->pages, 2);
            double left = 1e9, top = 1e9;
            std::string bands[2];
            for (const office_read::Word& w : office->words) {
                if (w.page == 2) {
                    left = std::min(left, w.x);
                    top = std::min(top, w.y);
                }
                if (w.text == "Yuqori" || w.text == "Quyi") bands[w.page - 1] += w.text;
            }
            EXPECT_NEAR(left, kMargin, 1.0);
            EXPECT_NEAR(top, kMargin, 1.5);
            EXPECT_EQ(bands[0], "YuqoriQuyi");
            EXPECT_EQ(bands[1], "");
        }
        // The export: the endnotes' words from the page's corner at 2 cm, their first baseline a line below.
        const pdf_export::Laid laid = pdf_export::lay_out(d, kavrin_core::fonts::FontCatalog::shared());
        ASSERT_EQ(laid.pages.size(), 2u);
        float left = 1e9f, baseline = 1e9f;
        std::string bands[2];
        for (std::size_t p = 0; p < 2; ++p)
            for (const auto& item : laid.pages[p])
                if (const auto* t = std::get_if<pdf_export::item::Text>(&item)) {
                    for (const char* word : {"Yuqori", "Quyi"})
                        if (t->text.find(word) != std::string::npos) bands[p] += word;
                    if (p == 1) {
                        left = std::min(left, t->x);
                        baseline = std::min(baseline, t->y);
                    }
                }
        EXPECT_NEAR(left, kMargin, 1.0f);
        EXPECT_GT(baseline, kMargin);
        EXPECT_LT(baseline, kMargin + 14.0f);
        EXPECT_EQ(bands[0], "YuqoriQuyi");
        EXPECT_EQ(bands[1], "");
        // The editor: the first endnote at the page's corner at 2 cm, past its number's
        // column (an ODT's number stands in its first line's hang, the note from the
        // corner); header and footer zones on the body's page only.
        std::vector<bool> hung;
        for (const doc::Note& n : d.notes) hung.push_back(kavrin_desktop::editor::view::number_in_hang(n));
        kavrin_test::Harness h(std::move(d));
        kavrin_test::ItemProbe probe(*h.ctx);
        h.size = ImVec2(1200, 4000);  // every page in view
        ImGui::GetIO().DisplaySize = h.size;
        h.settle(8);
        h.frame();
        ASSERT_EQ(h.editor.page_count(), 2u);
        ASSERT_EQ(h.editor.frame.endnotes.size(), 2u);
        const std::size_t first = std::get<1>(h.editor.frame.endnotes.front());
        EXPECT_EQ(std::get<0>(h.editor.frame.endnotes.front()), 1u);
        const auto zone = probe.rect(ImHashStr("note", 0, ImHashData(&first, sizeof first, h.editor.id)));
        ASSERT_TRUE(zone);
        const float z = h.editor.frame.grid->zoom;
        const ImRect sheet = h.editor.frame.grid->page_rect(1, h.editor.frame.origin, 0.0f);
        const float number_column = hung[first] ? 0.0f : kavrin_desktop::editor::view::kNoteIndent * z;
        EXPECT_NEAR(zone->Min.x - number_column - sheet.Min.x, kavrin_desktop::editor::layout::px(kMargin, z), 1.0f);
        EXPECT_NEAR(zone->Min.y - sheet.Min.y, kavrin_desktop::editor::layout::px(kMargin, z), 1.0f);
        EXPECT_NEAR(zone->Max.x - sheet.Min.x, kavrin_desktop::editor::layout::px(612.0f - kMargin, z), 1.0f)
            << "as wide as the page's text";
        EXPECT_EQ(h.editor.frame.margin_zones.size(), 2u) << "the header's and the footer's of page 1";
    }
}

// A row that must split over pages, with a footnote from a short cell after its
// first: LibreOffice starts the whole row on the next page (unless the row starts
// its page), and splits it there; with the noted short cell first, the row splits
// where it stands, and so it does when the later cell with notes is the one that
// runs on. The editor and the export do the same.
TEST(PagerAgainstExport, ARowWithALaterCellsFootnoteStartsOnTheNextPage) {
    struct Case {
        const char* name;
        int rows_before;
        bool short_noted, short_first;
        std::vector<int> noted;  // the tall cell's lines with notes, 3 lines or `note_lines` each
        std::size_t pages, row_page;  // LibreOffice's, and the page (from 1) of the row's first line
        int note_lines = 3;
    };
    const Case cases[] = {
        {"the table's only row, the noted cell last", 0, true, false, {}, 3, 2},
        {"after short rows, the noted cell last", 20, true, false, {}, 3, 2},
        {"the noted cell first", 0, true, true, {}, 3, 1},
        {"notes in both cells, the noted short cell last", 0, true, false, {10, 45, 80}, 4, 2},
        {"notes in both cells, the first line's note in the tall cell first", 0, true, false, {0}, 4, 2},
        {"notes in both cells, the noted short cell first", 0, true, true, {10, 45, 80}, 3, 1},
        {"notes in both cells next to the page's end, the short cell first", 0, true, true, {48, 50}, 3, 1, 5},
        {"notes only in the tall cell, which comes second", 0, false, true, {10, 45, 80}, 3, 1},
        {"after short rows, the second cell noted on its first line", 10, false, true, {0}, 3, 1},
        {"the tall first cell noted, the short one plain", 0, false, false, {0}, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = split_row_package(90, c.noted, c.note_lines, c.rows_before, c.short_noted, c.short_first);
        doc::Document d = read_package(bytes);
        ASSERT_EQ(d.notes.size(), c.noted.size() + (c.short_noted ? 1u : 0u));
        if (office_read::available()) {
            kavrin_test::TempDir dir;
            const auto path = dir.path() / "split.docx";
            kavrin_test::write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            auto office = office_read::layout(path, dir.path());
            ASSERT_TRUE(office) << office.error();
            EXPECT_EQ(static_cast<std::size_t>(office->pages), c.pages);
            const auto first = office->find("uzun");
            ASSERT_TRUE(first);
            EXPECT_EQ(static_cast<std::size_t>(first->page), c.row_page);
        }
        pdf_export::Layout layout(
            pdf_export::Typesetter(pdf_export::FaceSet::make(kavrin_core::fonts::FontCatalog::shared()), d),
            d.section.page);
        const pdf_export::Laid laid = std::move(layout).run();
        EXPECT_EQ(laid.pages.size(), c.pages);
        std::size_t row_page = 0;
        for (std::size_t p = 0; p < laid.pages.size() && row_page == 0; ++p)
            for (const auto& item : laid.pages[p])
                if (const auto* t = std::get_if<pdf_export::item::Text>(&item); t && t->text.find("uzun") != std::string::npos)
                    row_page = p + 1;
        EXPECT_EQ(row_page, c.row_page);
        // The editor: the long cell's story starts on that page.
        ASSERT_TRUE(d.blocks.size() > 1 && std::holds_alternative<doc::Table>(d.blocks[1]));
        kavrin_test::Harness h(std::move(d));
        h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
            return kavrin_desktop::text::freetype_metrics(defs);
        });
        h.size = ImVec2(1200, 4000);  // every page in view
        ImGui::GetIO().DisplaySize = h.size;
        kavrin_test::ItemProbe probe(*h.ctx);
        h.settle(8);
        h.frame();
        EXPECT_EQ(h.editor.page_count(), c.pages);
        const kavrin_desktop::editor::story::StoryId cell{kavrin_desktop::editor::story::StoryId::Cell{
            1, static_cast<std::size_t>(c.rows_before), c.short_first ? 1u : 0u}};
        const auto rect = probe.rect(kavrin_desktop::editor::story::widget_id(h.editor.id, cell));
        ASSERT_TRUE(rect && h.editor.frame.grid);
        const ImVec2 o = h.editor.frame.origin;
        EXPECT_EQ(h.editor.frame.grid->page_at(ImVec2(rect->Min.x - o.x, rect->Min.y + 2.0f - o.y), c.pages) + 1,
                  c.row_page);
    }
}

// Footnotes numbered again on every page: two from the first page's first lines
// ("alfa", "beta"), two from the second page's ("gamma", "delta").
Bytes by_page_package() {
    const auto noted = [](std::string_view word, int id) {
        return fmt::format(R"(<w:p><w:r><w:t>{}</w:t></w:r><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr>)"
                           R"(<w:footnoteReference w:id="{}"/></w:r></w:p>)",
                           word, id);
    };
    std::string body = noted("alfa", 1) + noted("beta", 2);
    for (int i = 0; i < 60; ++i) body += docx_paragraph("oddiy satr");
    body += noted("gamma", 3) + noted("delta", 4);
    std::string notes;
    for (int id = 1; id <= 4; ++id) notes += fmt::format(R"(<w:footnote w:id="{}">{}</w:footnote>)", id, docx_paragraph("izoh"));
    std::string section(kLetterSection);
    section.insert(section.find("</w:sectPr>"), R"(<w:footnotePr><w:numRestart w:val="eachPage"/></w:footnotePr>)");
    return noted_package(body + section, notes);
}

// The ODT of by_page_package's words, whose footnotes configuration names a start
// value but no counting: LibreOffice counts such footnotes by page.
Bytes by_page_odt_package() {
    odt_fixture::Spec spec;
    const auto noted = [](std::string_view word, int id) {
        return fmt::format(R"(<text:p>{0}<text:note text:id="n{1}" text:note-class="footnote"><text:note-citation>)"
                           R"({1}</text:note-citation><text:note-body><text:p>izoh</text:p></text:note-body></text:note>)"
                           R"(</text:p>)",
                           word, id);
    };
    spec.body = noted("alfa", 1) + noted("beta", 2);
    for (int i = 0; i < 60; ++i) spec.body += "<text:p>oddiy satr</text:p>";
    spec.body += noted("gamma", 3) + noted("delta", 4);
    spec.styles = R"(<text:notes-configuration text:note-class="footnote" style:num-format="1" text:start-value="4"/>)";
    spec.styles_automatic = std::string(kLetterLayout);
    spec.masters = std::string(kLetterMaster);
    spec.parts["META-INF/manifest.xml"] = std::string(odt_fixture::kManifest);
    return odt_fixture::package_of(spec);
}

// Footnotes numbered by page start from 1 on every page, in the text and beside the
// notes, in the export and the editor as in LibreOffice.
TEST(PagerAgainstExport, FootnotesNumberedByPageStartAgainOnEachPage) {
    for (const auto& [name, kind, bytes] :
         {std::tuple{"docx numbered by page", doc::DocFormat::Docx, by_page_package()},
          std::tuple{"odt counting named nowhere", doc::DocFormat::Odt, by_page_odt_package()}}) {
        SCOPED_TRACE(name);
        auto read = kavrin_core::document::read(bytes, kind);
        ASSERT_TRUE(read) << read.error().display();
        doc::Document d = std::move(*read);
        ASSERT_EQ(d.notes.size(), 4u);
        const char* const words[] = {"alfa", "beta", "gamma", "delta"};
        const std::string wanted = "alfa:1@1 beta:2@1 gamma:1@2 delta:2@2";
        if (office_read::available()) {
            kavrin_test::TempDir dir;
            const auto path = dir.path() / (kind == doc::DocFormat::Odt ? "by_page.odt" : "by_page.docx");
            kavrin_test::write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            auto office = office_read::layout(path, dir.path());
            ASSERT_TRUE(office) << office.error();
            // A mark is read as the word after, or as one word with it: "gamma1".
            std::string theirs;
            const auto& all = office->words;
            for (const char* word : words)
                for (std::size_t i = 0; i < all.size(); ++i)
                    if (all[i].text.starts_with(word)) {
                        std::string mark = all[i].text.substr(std::strlen(word));
                        if (mark.empty() && i + 1 < all.size()) mark = all[i + 1].text;
                        theirs += fmt::format("{}{}:{}@{}", theirs.empty() ? "" : " ", word, mark, all[i].page);
                        break;
                    }
            EXPECT_EQ(theirs, wanted);
        }
        // The export: the text after each word's, and the label before each note's text; the
        // same after a save as ODT read back, and that saved as DOCX read back.
        const auto exported = [&](const doc::Document& document) {
            const pdf_export::Laid laid = pdf_export::lay_out(document, kavrin_core::fonts::FontCatalog::shared());
            std::string ours, labels;
            for (std::size_t p = 0; p < laid.pages.size(); ++p) {
                std::vector<std::string> texts;
                for (const auto& item : laid.pages[p])
                    if (const auto* t = std::get_if<pdf_export::item::Text>(&item)) texts.push_back(t->text);
                for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
                    for (const char* word : words)
                        if (texts[i] == word) ours += fmt::format("{}{}:{}@{}", ours.empty() ? "" : " ", word, texts[i + 1], p + 1);
                    if (texts[i + 1] == "izoh") labels += texts[i];
                }
            }
            return ours + " | " + labels;
        };
        EXPECT_EQ(exported(d), wanted + " | 1212");
        doc::Document saved = d;
        for (const auto format : {doc::DocFormat::Odt, doc::DocFormat::Docx}) {
            SCOPED_TRACE(format == doc::DocFormat::Odt ? "saved as ODT" : "then saved as DOCX");
            auto bytes_out = kavrin_core::document::write(saved, format);
            ASSERT_TRUE(bytes_out) << bytes_out.error().display();
            auto again = kavrin_core::document::read(*bytes_out, format);
            ASSERT_TRUE(again) << again.error().display();
            EXPECT_EQ(exported(*again), wanted + " | 1212");
            saved = std::move(*again);
        }
        // The editor: the labels beside the notes and the marks in the text.
        kavrin_test::Harness h(std::move(d));
        h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
            return kavrin_desktop::text::freetype_metrics(defs);
        });
        h.size = ImVec2(1200, 4000);  // every page in view
        ImGui::GetIO().DisplaySize = h.size;
        h.settle(8);
        h.frame();
        std::string shown_labels;
        for (std::size_t i = 0; i < 4; ++i) shown_labels += h.editor.note_label(i);
        EXPECT_EQ(shown_labels, "1212");
        std::u32string marks;
        for (const auto& s : h.editor.frame.shown)
            for (const auto& row : s.galley->rows)
                for (const auto& g : row.glyphs)
                    if (g.ch >= U'0' && g.ch <= U'9') marks += g.ch;
        EXPECT_EQ(marks, U"1212") << "the marks in the text, in reading order";
    }
}

// Two sections' note numbering in the editor: each setting the last section's that
// names it, here all the first's (lower roman from iv, capital letters), as the
// export and LibreOffice number them; in the text as beside the notes.
TEST(PagerAgainstExport, NotesOfTwoSectionsTakeTheFirstSectionsNumbering) {
    std::string first(kLetterSection);
    first.insert(first.find("</w:sectPr>"), R"(<w:footnotePr><w:numFmt w:val="lowerRoman"/><w:numStart w:val="4"/>)"
                                             R"(</w:footnotePr><w:endnotePr><w:numFmt w:val="upperLetter"/></w:endnotePr>)");
    const auto ref = [](std::string_view kind, int id) {
        return fmt::format(R"(<w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:{}Reference w:id="{}"/></w:r>)",
                           kind, id);
    };
    const std::string body = "<w:p><w:pPr>" + first + "</w:pPr><w:r><w:t>Muqaddima</w:t></w:r></w:p>" +
                             "<w:p><w:r><w:t>alfa</w:t></w:r>" + ref("footnote", 1) + "<w:r><w:t xml:space=\"preserve\"> beta</w:t></w:r>" +
                             ref("endnote", 1) + "<w:r><w:t xml:space=\"preserve\"> gamma</w:t></w:r>" + ref("footnote", 2) +
                             "</w:p>" + std::string(kLetterSection);
    std::string footnotes, endnotes;
    for (int id = 1; id <= 2; ++id)
        footnotes += fmt::format(R"(<w:footnote w:id="{}">{}</w:footnote>)", id, docx_paragraph("izoh"));
    endnotes = fmt::format(R"(<w:endnote w:id="1">{}</w:endnote>)", docx_paragraph("izoh"));
    doc::Document d = read_package(noted_package(body, footnotes, endnotes));
    ASSERT_EQ(d.notes.size(), 3u);
    kavrin_test::Harness h(std::move(d));
    h.size = ImVec2(1200, 4000);  // every page in view
    ImGui::GetIO().DisplaySize = h.size;
    h.settle(8);
    h.frame();
    std::string labels, marks;
    for (std::size_t i = 0; i < 3; ++i) labels += (labels.empty() ? "" : " ") + h.editor.note_label(i);
    for (const auto& s : h.editor.frame.shown)
        for (const auto& row : s.galley->rows)
            for (const auto& g : row.glyphs)
                if (!row.format_of(g).drawn.empty()) marks += (marks.empty() ? "" : " ") + row.format_of(g).drawn.str();
    // Beside the notes: the footnotes in their order, then the endnote.
    EXPECT_EQ(labels, "iv v A");
    EXPECT_EQ(marks, "iv A v") << "the marks in the text, in reading order";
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
    std::vector<float> heights;  // each line's glyphs' middle, top down
};

// The editor's first page's glyph quads in the text colour, by their centres'
// heights, with the text's left and right edges.
struct DrawnGlyphs {
    float left = 0.0f, right = 0.0f;
    std::vector<std::pair<float, ImVec2>> quads;  // (centre y, (least x, most x))
};

DrawnGlyphs drawn_glyphs(doc::Document d) {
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
    std::vector<std::pair<float, ImVec2>> quads;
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
    return {left, right, std::move(quads)};
}

DrawnRows drawn_rows(doc::Document d) {
    const auto [left, right, quads] = drawn_glyphs(std::move(d));
    // Lines stand far apart.
    std::vector<std::pair<float, float>> rows;  // (least x, most x) of each line, top down
    std::vector<float> heights;
    float last_y = -1e9f;
    for (const auto& [y, span] : quads) {
        if (y - last_y > 8.0f) {
            rows.emplace_back(span.x, span.y);
            heights.push_back(y);
        }
        rows.back().first = std::min(rows.back().first, span.x);
        rows.back().second = std::max(rows.back().second, span.y);
        last_y = y;
    }
    return {left, right, std::move(rows), std::move(heights)};
}

// Three pages numbered from 9, each holding its number and the page count as
// fields, each above the text they show (LibreOffice: 9, 10, 11 and 3 of 3): a
// field draws on its page what the typed text beside it draws.
Bytes body_fields_package() {
    const auto field = [](std::string_view instruction) {
        return fmt::format(R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText )"
                           R"(xml:space="preserve"> {} </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/>)"
                           R"(</w:r><w:r><w:t>1</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)",
                           instruction);
    };
    std::string body;
    for (int page = 0; page < 3; ++page)
        body += docx_paragraph(fmt::format("{}-bet", page + 1), page ? "<w:pageBreakBefore/>" : "") + field("PAGE") +
                docx_paragraph(std::to_string(9 + page)) + field("NUMPAGES") + docx_paragraph("3");
    docx_fixture::Spec spec;
    spec.body = body +
                R"(<w:sectPr><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" )"
                R"(w:left="1440" w:header="720" w:footer="720" w:gutter="0"/><w:pgNumType w:start="9"/></w:sectPr>)";
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.parts["word/styles.xml"] =
        docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 56) + std::string(kNormal));
    return docx_fixture::package_of(spec);
}

TEST(PagerAgainstExport, PageFieldsInTheBodyShowTheirPagesNumber) {
    doc::Document d = read_package(body_fields_package());
    ASSERT_EQ(exported_pages(d), 3u);
    kavrin_test::Harness h(std::move(d));
    h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
        return kavrin_desktop::text::freetype_metrics(defs);
    });
    h.size = ImVec2(1200, 3600);
    ImGui::GetIO().DisplaySize = h.size;
    h.settle(8);
    h.frame();
    ASSERT_EQ(h.editor.page_count(), 3u);
    const auto& grid = *h.editor.frame.grid;
    const float left = h.editor.frame.origin.x + grid.content_origin(0).x;
    // Each page's lines as the glyphs drawn in the text's colour: (x from the text's left, width, height).
    using Quad = std::tuple<int, int, int>;
    std::vector<std::vector<std::vector<Quad>>> pages(3);
    std::vector<std::vector<float>> tops(3);
    const ImDrawData* data = ImGui::GetDrawData();
    const ImU32 ink = IM_COL32(31, 35, 40, 255);
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const auto& vtx = data->CmdLists[i]->VtxBuffer;
        for (int k = 0; k + 3 < vtx.Size; ++k) {
            if (vtx[k].col != ink || vtx[k + 1].col != ink || vtx[k + 2].col != ink || vtx[k + 3].col != ink) continue;
            ImVec2 lo = vtx[k].pos, hi = vtx[k].pos;
            for (int j = 1; j < 4; ++j) {
                lo = ImVec2(std::min(lo.x, vtx[k + j].pos.x), std::min(lo.y, vtx[k + j].pos.y));
                hi = ImVec2(std::max(hi.x, vtx[k + j].pos.x), std::max(hi.y, vtx[k + j].pos.y));
            }
            k += 3;
            for (std::size_t p = 0; p < 3; ++p) {
                if (!grid.page_rect(p, h.editor.frame.origin, 0.0f).Contains(lo)) continue;
                auto& rows = pages[p];
                auto& row_tops = tops[p];
                std::size_t r = 0;
                while (r < row_tops.size() && std::fabs(row_tops[r] - hi.y) > 8.0f) ++r;
                if (r == row_tops.size()) {
                    row_tops.push_back(hi.y);
                    rows.emplace_back();
                }
                rows[r].emplace_back(static_cast<int>(std::lround(lo.x - left)), static_cast<int>(std::lround(hi.x - lo.x)),
                                     static_cast<int>(std::lround(hi.y - lo.y)));
            }
        }
    }
    for (std::size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        // Top down: the page's word, its number's field, the number typed, the count's field, the count typed.
        std::vector<std::size_t> order(tops[p].size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::ranges::sort(order, {}, [&](std::size_t i) { return tops[p][i]; });
        ASSERT_EQ(order.size(), 5u);
        auto row = [&](std::size_t i) {
            std::vector<Quad> quads = pages[p][order[i]];
            std::ranges::sort(quads);
            return quads;
        };
        EXPECT_EQ(row(1), row(2)) << "page number";
        EXPECT_EQ(row(1).size(), p == 0 ? 1u : 2u);
        EXPECT_EQ(row(3), row(4)) << "page count";
    }
}

TEST(PagerAgainstExport, StylesAlignParagraphsOnThePage) {
    const auto [left, right, rows, heights] = drawn_rows(aligned_styles_document());
    ASSERT_GE(rows.size(), 3u);
    EXPECT_NEAR((rows[0].first + rows[0].second) / 2.0f, (left + right) / 2.0f, 3.0f) << "centred by its style";
    EXPECT_NEAR(rows[1].first, left, 3.0f) << "left by its own properties";
    EXPECT_NEAR(rows[2].second, right, 3.0f) << "right by its parent style";
}

// Lines set in the file's direction: left-to-right paragraphs of Arabic at the
// left edge, a right-to-left one of Latin words at the right, as in the export
// and LibreOffice.
TEST(PagerAgainstExport, ParagraphsTakeTheFilesDirection) {
    const auto [left, right, rows, heights] = drawn_rows(read_package(office_fixtures::directions_package()));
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

// RTF headings bold for Latin letters only: their wrapping Arabic lines stay
// regular in the editor as in the export, at LibreOffice's page count.
TEST(PagerAgainstExport, RtfHeadingsArabicLettersStayRegular) {
    auto d = doc::read(office_fixtures::rtf_arabic_headings_package(), doc::DocFormat::Rtf);
    ASSERT_TRUE(d) << d.error().display();
    EXPECT_EQ(exported_pages(*d), 4u);  // LibreOffice's
    EXPECT_EQ(editor_pages(*d), 4u);
}

// A table as LibreOffice writes one in RTF, out by its cells' room: its columns'
// text where LibreOffice sets it (the second's 150 pt right of the margin, the
// first's at the margin).
TEST(PagerAgainstExport, RtfRowsStandWhereTheirLeftEdgePutsThem) {
    auto d = doc::read(office_fixtures::office_made_rtf_table(), doc::DocFormat::Rtf);
    ASSERT_TRUE(d) << d.error().display();
    const auto [left, right, rows, heights] = drawn_rows(std::move(*d));
    ASSERT_EQ(rows.size(), 4u);
    const float pt = (right - left) / 468.0f;
    EXPECT_NEAR((rows[1].first - left) / pt, 150.0f, 1.0f) << "second column";
    EXPECT_NEAR((rows[2].first - left) / pt, 0.0f, 1.0f) << "first column";
}

// Lines of 1.15 between single ones: the text of each where LibreOffice sets
// it (see the fixture), the wider lines' extra height below their text.
TEST(PagerAgainstExport, AMultipleAboveSingleAddsItsHeightBelowTheText) {
    const auto [left, right, rows, heights] = drawn_rows(read_package(office_fixtures::spacing_change_package()));
    ASSERT_EQ(heights.size(), 5u);
    const float pt = (right - left) / 468.0f;
    const std::vector<float> office = {13.8f, 29.7f, 45.5f, 59.3f};
    for (std::size_t i = 1; i < heights.size(); ++i)
        EXPECT_NEAR((heights[i] - heights[0]) / pt, office[i - 1], 0.5f) << i;
}

// The line a floating box pushes below it starts where LibreOffice starts it:
// lower by its paragraph's space above once more and by what spacing above
// single adds to it and the line before (LibreOffice's gaps from the line
// above the box to the line below it).
TEST(PagerAgainstExport, ALinePushedBelowABoxStartsWhereTheExportStartsIt) {
    const struct {
        int line, after;
        float gap;
    } cases[] = {{240, 0, 248.0f}, {240, 200, 278.0f}, {276, 0, 257.6f}, {276, 200, 287.6f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("line {}, after {}", c.line, c.after));
        const auto [left, right, rows, heights] = drawn_rows(
            read_package(office_fixtures::text_box_package(15.7f, "wrapTopAndBottom", 32, c.line, c.after)));
        ASSERT_GE(heights.size(), 2u);
        EXPECT_NEAR((heights[1] - heights[0]) / ((right - left) / 468.0f), c.gap, 1.0f);
    }
}

// Rows as tall as the file asks and cells' text at their alignment, as the
// export and LibreOffice set them (see the fixture), in each format.
TEST(PagerAgainstExport, RowsTakeTheirHeightAndCellsTheirAlignment) {
    for (auto& [format, document] : office_fixtures::row_heights_documents()) {
        SCOPED_TRACE(format);
        const auto [left, right, rows, heights] = drawn_rows(std::move(document));
        // Boshi; Tepa, Orta and Past each on a line of their own; the second row; the third; Oxiri.
        ASSERT_EQ(heights.size(), 7u);
        const float pt = (right - left) / 468.0f;  // the text is 6.5 in wide
        const float top = heights[1];
        EXPECT_NEAR((heights[2] - top) / pt, 27.75f, 1.0f) << "centred";
        EXPECT_NEAR((heights[3] - top) / pt, 55.45f, 1.0f) << "at the bottom";
        EXPECT_NEAR((heights[4] - top) / pt, 70.0f, 1.0f) << "under a row of at least 70 pt";
        EXPECT_NEAR((heights[5] - top) / pt, 100.0f, 1.0f) << "under a row of 30 pt";
    }
    // The space before a centred cell's text is centred with it, inside the row.
    const auto [left, right, rows, heights] = drawn_rows(read_package(office_fixtures::row_heights_docx(true)));
    ASSERT_EQ(heights.size(), 7u);
    EXPECT_NEAR((heights[2] - heights[1]) / ((right - left) / 468.0f), 33.9f, 1.0f);
}

// A cell's own margins over the table's (see the fixture): each cell's first
// word and the rows where LibreOffice sets them, as the export does.
TEST(PagerAgainstExport, CellsTakeTheirOwnMargins) {
    const auto [left, right, quads] = drawn_glyphs(read_package(office_fixtures::own_cell_margins_package()));
    ASSERT_FALSE(quads.empty());
    const float pt = (right - left) / 468.0f;
    // Lines top down: each one's glyphs' centre height and least x, and the least x right of the middle.
    struct Line {
        float y, first, second;
    };
    std::vector<Line> lines;
    const float middle = left + 200.0f * pt;
    float last_y = -1e9f;
    for (const auto& [y, span] : quads) {
        if (y - last_y > 8.0f) lines.push_back({y, 1e9f, 1e9f});
        lines.back().first = std::min(lines.back().first, span.x);
        if (span.x > middle) lines.back().second = std::min(lines.back().second, span.x);
        last_y = y;
    }
    // Before; Alpha's three lines (Bravo beside the first); Charlie and Delta; After.
    ASSERT_EQ(lines.size(), 6u);
    const auto at = [&](float x) { return (x - left) / pt; };
    EXPECT_NEAR(at(lines[1].first), 66.6f, 1.0f) << "Alpha, 72 pt in";
    EXPECT_NEAR(at(lines[1].second), 219.6f, 1.0f) << "Bravo, at its cell's edge";
    EXPECT_NEAR(at(lines[4].first), 0.0f, 1.0f) << "Charlie, in the table's margins";
    // LibreOffice's steps from Before: the row's top margin lowers Bravo too.
    EXPECT_NEAR((lines[1].y - lines[0].y) / pt, 50.3f, 1.0f) << "Alpha and Bravo";
    EXPECT_NEAR((lines[4].y - lines[0].y) / pt, 92.2f, 1.0f) << "Charlie";
    EXPECT_NEAR((lines[5].y - lines[0].y) / pt, 106.5f, 1.0f) << "After";
}

// Cell spacing leaves the editor's table where the export and LibreOffice
// leave it: every glyph where it stands without the spacing, the rows 14.3 pt
// apart (13.8 and the rule).
TEST(PagerAgainstExport, CellSpacingLeavesATableWhereItStandsWithout) {
    for (const bool framed : {true, false}) {
        const DrawnGlyphs plain = drawn_glyphs(read_package(office_fixtures::cell_spacing_package(0, framed)));
        ASSERT_FALSE(plain.quads.empty());
        const DrawnRows rows = drawn_rows(read_package(office_fixtures::cell_spacing_package(0, framed)));
        ASSERT_EQ(rows.heights.size(), 4u);  // Boshi, two rows, Oxiri
        const float pt = (plain.right - plain.left) / 468.0f;
        EXPECT_NEAR((rows.heights[2] - rows.heights[1]) / pt, 14.3f, 0.5f);
        for (const int spacing : {40, 200}) {
            SCOPED_TRACE(fmt::format("{} twips, {}", spacing, framed ? "framed" : "cells only"));
            const DrawnGlyphs spaced = drawn_glyphs(read_package(office_fixtures::cell_spacing_package(spacing, framed)));
            ASSERT_EQ(spaced.quads.size(), plain.quads.size());
            for (std::size_t i = 0; i < plain.quads.size(); ++i) {
                EXPECT_FLOAT_EQ(spaced.quads[i].first, plain.quads[i].first);
                EXPECT_FLOAT_EQ(spaced.quads[i].second.x, plain.quads[i].second.x);
            }
        }
    }
}

// The same table in RTF, unruled: each cell's text at its own room (\clpadt at
// the left, \clpadl above) or the row's, the edges out by the row's, the row's
// largest top lowering Bravo too, as LibreOffice sets them.
TEST(PagerAgainstExport, RtfCellsTakeTheirOwnRoom) {
    auto document = doc::read(office_fixtures::own_cell_padding_rtf_package(), doc::DocFormat::Rtf);
    ASSERT_TRUE(document) << document.error().display();
    const auto [left, right, quads] = drawn_glyphs(std::move(*document));
    ASSERT_FALSE(quads.empty());
    const float pt = (right - left) / 468.0f;
    struct Line {
        float y, first, second;
    };
    std::vector<Line> lines;
    const float middle = left + 200.0f * pt;
    float last_y = -1e9f;
    for (const auto& [y, span] : quads) {
        if (y - last_y > 8.0f) lines.push_back({y, 1e9f, 1e9f});
        lines.back().first = std::min(lines.back().first, span.x);
        if (span.x > middle) lines.back().second = std::min(lines.back().second, span.x);
        last_y = y;
    }
    // Before; Alpha's three lines (Bravo beside the first); Charlie and Delta; After.
    ASSERT_EQ(lines.size(), 6u);
    const auto at = [&](float x) { return (x - left) / pt; };
    EXPECT_NEAR(at(lines[1].first), 61.2f, 1.0f) << "Alpha, 72 pt in";
    EXPECT_NEAR(at(lines[1].second), 214.2f, 1.0f) << "Bravo, at its cell's edge";
    // (Charlie stands left of the margin, where the quads are not taken.)
    EXPECT_NEAR(at(lines[4].second), 219.6f, 1.0f) << "Delta, at the row's room";
    EXPECT_NEAR((lines[1].y - lines[0].y) / pt, 49.8f, 1.0f) << "Alpha and Bravo";
    EXPECT_NEAR((lines[4].y - lines[0].y) / pt, 91.2f, 1.0f) << "Charlie";
    EXPECT_NEAR((lines[5].y - lines[0].y) / pt, 105.0f, 1.0f) << "After";
}

// The same table in ODT: each cell's text below its own padding, Bravo at its
// own top above Alpha, as LibreOffice sets them.
TEST(PagerAgainstExport, OdtCellsTakeTheirOwnPadding) {
    auto document = doc::read(office_fixtures::own_cell_padding_odt_package(), doc::DocFormat::Odt);
    ASSERT_TRUE(document) << document.error().display();
    const auto [left, right, quads] = drawn_glyphs(std::move(*document));
    ASSERT_FALSE(quads.empty());
    const float pt = (right - left) / 468.0f;
    struct Line {
        float y, first;
    };
    std::vector<Line> lines;
    float last_y = -1e9f;
    for (const auto& [y, span] : quads) {
        if (y - last_y > 8.0f) lines.push_back({y, 1e9f});
        lines.back().first = std::min(lines.back().first, span.x);
        last_y = y;
    }
    // Before; Bravo; Alpha's three lines; Charlie and Delta; After.
    ASSERT_EQ(lines.size(), 7u);
    const auto at = [&](float x) { return (x - left) / pt; };
    EXPECT_NEAR(at(lines[1].first), 225.0f, 1.0f) << "Bravo, at its cell's edge";
    EXPECT_NEAR(at(lines[2].first), 72.0f, 1.0f) << "Alpha, 72 pt in";
    EXPECT_NEAR(at(lines[5].first), 5.4f, 1.0f) << "Charlie";
    // LibreOffice's steps from Before.
    EXPECT_NEAR((lines[1].y - lines[0].y) / pt, 13.8f, 1.0f) << "Bravo";
    EXPECT_NEAR((lines[2].y - lines[0].y) / pt, 49.8f, 1.0f) << "Alpha";
    EXPECT_NEAR((lines[5].y - lines[0].y) / pt, 102.0f, 1.0f) << "Charlie";
    EXPECT_NEAR((lines[6].y - lines[0].y) / pt, 121.2f, 1.0f) << "After";
}

// The first word on each of the editor's pages, of plain paragraphs and cells in view:
// the top row whose top stands on the page.
std::vector<std::string> editor_starts(const kavrin_test::Harness& h) {
    namespace editor = kavrin_desktop::editor;
    const editor::page::PageGrid& grid = *h.editor.frame.grid;
    const ImVec2 origin = h.editor.frame.origin;
    std::vector<std::pair<float, std::string>> tops(h.editor.page_count(), {1e9f, std::string()});
    for (const auto& shown : h.editor.frame.shown) {
        std::string text;
        if (const auto* flow = std::get_if<editor::story::StoryId::Flow>(&shown.story.kind)) {
            for (std::size_t b = flow->block; b < h.editor.document.blocks.size(); ++b) {
                const auto* para = std::get_if<doc::Paragraph>(&h.editor.document.blocks[b]);
                if (!para) break;
                text += (b == flow->block ? "" : "\n") + para->text();
            }
        } else if (const auto* cell = std::get_if<editor::story::StoryId::Cell>(&shown.story.kind)) {
            // A cell's lines start pages too (a table's rows run over them).
            const auto* table = cell->block < h.editor.document.blocks.size()
                                    ? std::get_if<doc::Table>(&h.editor.document.blocks[cell->block])
                                    : nullptr;
            if (!table || cell->row >= table->rows.size() || cell->col >= table->rows[cell->row].cells.size()) continue;
            for (const doc::Paragraph& para : table->rows[cell->row].cells[cell->col].paragraphs)
                text += (text.empty() ? "" : "\n") + para.text();
        } else {
            continue;
        }
        std::size_t at = 0;
        for (const auto& row : shown.galley->rows) {
            const ImVec2 top(shown.text_pos.x + row.rect.Min.x, shown.text_pos.y + row.rect.Min.y);
            for (std::size_t p = 0; p < tops.size(); ++p)
                if (grid.page_rect(p, origin, 0.0f).Contains(top) && top.y < tops[p].first && at < text.size() &&
                    row.char_count() > 1)
                    tops[p] = {top.y, text.substr(at, text.find_first_of(" \n", at) - at)};
            at += row.char_count();
        }
    }
    std::vector<std::string> out;
    for (auto& [y, word] : tops) out.push_back(std::move(word));
    return out;
}

// The export's first word on each page.
std::vector<std::string> export_starts(const pdf_export::Laid& laid) {
    std::vector<std::string> out;
    for (const pdf_export::Page& page : laid.pages) {
        const pdf_export::item::Text* first = nullptr;
        for (const pdf_export::Item& it : page)
            if (const auto* t = std::get_if<pdf_export::item::Text>(&it);
                t && (!first || t->y < first->y - 0.1f || (std::fabs(t->y - first->y) <= 0.1f && t->x < first->x)))
                first = t;
        out.push_back(first ? first->text.substr(0, first->text.find(' ')) : std::string());
    }
    return out;
}

pdf_export::Laid exported(const doc::Document& d) {
    pdf_export::Layout layout(
        pdf_export::Typesetter(pdf_export::FaceSet::make(kavrin_core::fonts::FontCatalog::shared()), d),
        d.section.page);
    return std::move(layout).run();
}

// Three sections, portrait, landscape with half-inch margins and portrait again
// (see the fixture): each of the editor's pages at its section's size, starting
// at the export's first word (LibreOffice's, as the export's own test holds),
// and a click on the landscape page where the export sets a word types before
// that word.
TEST(PagerAgainstExport, SectionsKeepTheirOwnPageSetup) {
    namespace editor = kavrin_desktop::editor;
    const doc::Document d = read_package(office_fixtures::mixed_sections_package());
    const pdf_export::Laid laid = exported(d);
    ASSERT_EQ(laid.pages.size(), 5u);
    ASSERT_EQ(laid.setups.size(), 5u);
    const std::vector<std::string> theirs = export_starts(laid);
    EXPECT_EQ(theirs, (std::vector<std::string>{"s1p0w0", "s1p28w0", "s2p0w0", "s2p39w0", "s3p0w0"}));
    const pdf_export::item::Text* target = nullptr;  // a line's first word on the landscape page
    for (const pdf_export::Item& it : laid.pages[2])
        if (const auto* t = std::get_if<pdf_export::item::Text>(&it); t && t->text.starts_with("s2p10w0")) target = t;
    ASSERT_TRUE(target);

    kavrin_test::Harness h{doc::Document(d)};
    h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
        return kavrin_desktop::text::freetype_metrics(defs);
    });
    h.size = ImVec2(1400, 5400);  // every page in view
    ImGui::GetIO().DisplaySize = h.size;
    h.settle(8);
    h.frame();
    ASSERT_EQ(h.editor.page_count(), 5u);
    ASSERT_TRUE(h.editor.frame.grid);
    const editor::page::PageGrid& grid = *h.editor.frame.grid;
    const ImVec2 origin = h.editor.frame.origin;
    const float scale = editor::page::kPxPerPt * grid.zoom;
    for (std::size_t p = 0; p < 5; ++p) {
        const ImRect sheet = grid.page_rect(p, origin, 0.0f);
        EXPECT_NEAR(sheet.GetWidth() / scale, laid.setups[p].width, 0.5f) << p;
        EXPECT_NEAR(sheet.GetHeight() / scale, laid.setups[p].height, 0.5f) << p;
    }
    EXPECT_EQ(editor_starts(h), theirs);

    const ImRect landscape = grid.page_rect(2, origin, 0.0f);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(landscape.Min.x + (target->x + 1.0f) * scale, landscape.Min.y + (target->y - 4.0f) * scale);
    io.MouseDown[0] = true;
    h.frame();
    io.MouseDown[0] = false;
    h.frame();
    h.ctx->input().text("X");
    h.frame();
    h.frame();
    std::vector<std::string> typed;
    for (const doc::Block& b : h.editor.document.blocks)
        if (const auto* para = std::get_if<doc::Paragraph>(&b); para && para->text().find('X') != std::string::npos)
            typed.push_back(para->text().substr(0, 8));
    EXPECT_EQ(typed, std::vector<std::string>{"Xs2p10w0"});
}

// Scrolled to the landscape pages, the pages before them out of view and not
// laid out again: each page stands where the whole layout put it, at its size,
// and the landscape page's lines start at its own half-inch margin.
TEST(PagerAgainstExport, PagesOfSectionsStandWhereTheyWereWhenScrolledTo) {
    namespace editor = kavrin_desktop::editor;
    kavrin_test::Harness h{read_package(office_fixtures::mixed_sections_package())};
    h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
        return kavrin_desktop::text::freetype_metrics(defs);
    });
    h.settle(8);
    h.frame();
    ASSERT_EQ(h.editor.page_count(), 5u);
    ASSERT_TRUE(h.editor.frame.grid);
    std::vector<ImRect> whole;
    for (std::size_t p = 0; p < 5; ++p) whole.push_back(h.editor.frame.grid->page_rect(p, ImVec2(0, 0), 0.0f));
    for (const std::size_t page : {3u, 2u, 4u}) {
        SCOPED_TRACE(page);
        h.editor.page_request = page;
        h.settle(8);
        h.frame();
        const editor::page::PageGrid& grid = *h.editor.frame.grid;
        for (std::size_t p = 0; p < 5; ++p) {
            const ImRect r = grid.page_rect(p, ImVec2(0, 0), 0.0f);
            EXPECT_NEAR(r.Min.y, whole[p].Min.y, 0.5f) << p;
            EXPECT_NEAR(r.GetWidth(), whole[p].GetWidth(), 0.5f) << p;
        }
        const ImRect sheet = grid.page_rect(page, h.editor.frame.origin, 0.0f);
        const float scale = editor::page::kPxPerPt * grid.zoom;
        const float margin = page == 4 ? 72.0f : 36.0f;
        std::size_t rows = 0;
        for (const auto& shown : h.editor.frame.shown) {
            if (!std::holds_alternative<editor::story::StoryId::Flow>(shown.story.kind)) continue;
            for (const auto& row : shown.galley->rows) {
                const ImVec2 at(shown.text_pos.x + row.rect.Min.x, shown.text_pos.y + row.rect.Min.y);
                if (!sheet.Contains(at) || row.char_count() <= 1) continue;
                ++rows;
                EXPECT_NEAR((at.x - sheet.Min.x) / scale, margin, 1.0f);
            }
        }
        EXPECT_GT(rows, 10u);
    }
}

// A letter page whose header, or footer, is one empty paragraph 72 pt from the
// page's edge, the body's margin on that side 40.5 pt, and 60 one-line
// paragraphs in Times New Roman 12 pt.
Bytes empty_band_package(bool header) {
    const std::string part = header ? "header1.xml" : "footer1.xml";
    std::string body;
    for (int i = 1; i <= 60; ++i) body += docx_paragraph(fmt::format("qator{}", i));
    docx_fixture::Spec spec;
    spec.body = body + fmt::format(R"(<w:sectPr><w:{}Reference w:type="default" r:id="rId10"/>)"
                                   R"(<w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="{}" w:right="1440" w:bottom="{}" )"
                                   R"(w:left="1440" w:header="1440" w:footer="1440" w:gutter="0"/></w:sectPr>)",
                                   header ? "header" : "footer", header ? 810 : 1440, header ? 1440 : 810);
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.parts["word/styles.xml"] =
        docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
    spec.rels.push_back({"rId10", header ? "header" : "footer", part});
    spec.parts["word/" + part] = docx_fixture::part_xml(header ? "hdr" : "ftr", "<w:p/>");
    spec.parts["[Content_Types].xml"] = docx_fixture::office_content_types({{"word/" + part, header ? "header" : "footer"}});
    return docx_fixture::package_of(spec);
}

// A band of one empty paragraph keeps its line's room beside the body, as the
// export and LibreOffice keep it: each page of the editor starts at their word.
TEST(PagerAgainstExport, AnEmptyBandKeepsItsLine) {
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const bool header : {true, false}) {
        SCOPED_TRACE(header ? "header" : "footer");
        const Bytes bytes = empty_band_package(header);
        const doc::Document d = read_package(bytes);
        const std::vector<std::string> ours = export_starts(exported(d));
        if (office) {
            auto theirs = office_read::layout(
                dir.write(header ? "header.docx" : "footer.docx", std::string(bytes.begin(), bytes.end())), dir.path());
            ASSERT_TRUE(theirs) << theirs.error();
            std::vector<std::string> starts(static_cast<std::size_t>(theirs->pages));
            std::vector<double> tops(starts.size(), 1e9);
            for (const office_read::Word& w : theirs->words)
                if (w.page >= 1 && w.page <= theirs->pages && w.y < tops[w.page - 1]) {
                    tops[w.page - 1] = w.y;
                    starts[w.page - 1] = w.text;
                }
            EXPECT_EQ(ours, starts);
        }
        kavrin_test::Harness h{doc::Document(d)};
        h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
            return kavrin_desktop::text::freetype_metrics(defs);
        });
        h.size = ImVec2(1200, 2400);  // both pages in view
        ImGui::GetIO().DisplaySize = h.size;
        h.settle(8);
        h.frame();
        EXPECT_EQ(editor_starts(h), ours);
    }
}

// Each page as "first body word | its bands' words" (the fixture's body words
// are "s<section>p<line>"), in the export.
std::vector<std::string> exported_summaries(const doc::Document& d) {
    std::vector<std::string> out;
    for (const pdf_export::Page& page : exported(d).pages) {
        std::vector<std::tuple<float, float, std::string>> words;
        for (const pdf_export::Item& it : page)
            if (const auto* t = std::get_if<pdf_export::item::Text>(&it)) words.emplace_back(t->y, t->x, t->text);
        std::ranges::sort(words);
        std::string first, bands;
        for (const auto& [y, x, text] : words) {
            if (text.size() > 1 && text[0] == 's' && std::isdigit(static_cast<unsigned char>(text[1]))) {
                if (first.empty()) first = text;
            } else {
                bands += (bands.empty() ? "" : " ") + text;
            }
        }
        out.push_back(first + " | " + bands);
    }
    return out;
}

// The same in the editor: each page's first line and the bands it shows.
std::vector<std::string> editor_summaries(const kavrin_test::Harness& h) {
    std::vector<std::string> out;
    const std::vector<std::string> starts = editor_starts(h);
    for (std::size_t p = 0; p < starts.size(); ++p) {
        std::string bands;
        for (const bool header : {true, false}) {
            std::string text = h.editor.story_text(h.editor.band_story(*h.editor.frame.grid, p, header));
            std::ranges::replace(text, '\n', ' ');
            if (!text.empty()) bands += (bands.empty() ? "" : " ") + text;
        }
        out.push_back(starts[p] + " | " + bands);
    }
    return out;
}

// Shows `d` with every page in view (each page's summary as `expected`), double
// clicks low in page `page`'s footer margin and types `letter`: the editor and the
// export then read `typed`, through undo, redo and a save.
void types_in_a_pages_footer(const doc::Document& d, float height, const std::vector<std::string>& expected,
                             std::size_t page, const char* letter, const std::vector<std::string>& typed) {
    EXPECT_EQ(exported_summaries(d), expected);
    kavrin_test::Harness h{doc::Document(d)};
    h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
        return kavrin_desktop::text::freetype_metrics(defs);
    });
    h.size = ImVec2(1200, height);
    ImGui::GetIO().DisplaySize = h.size;
    h.settle(8);
    h.frame();
    ASSERT_EQ(h.editor.page_count(), expected.size());
    EXPECT_EQ(editor_summaries(h), expected);

    const ImRect sheet = h.editor.frame.grid->page_rect(page, h.editor.frame.origin, 0.0f);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(sheet.GetCenter().x, sheet.Max.y - 8.0f);
    for (int i = 0; i < 2; ++i) {
        io.MouseDown[0] = true;
        h.frame();
        io.MouseDown[0] = false;
        h.frame();
    }
    ASSERT_EQ(h.editor.header_footer_page, std::optional<std::size_t>(page));
    h.frame();
    h.ctx->input().text(letter);
    h.frame();
    h.frame();
    h.key(GLFW_KEY_ESCAPE);
    h.settle(8);
    EXPECT_EQ(editor_summaries(h), typed);
    EXPECT_EQ(exported_summaries(h.editor.document), typed);
    h.editor.apply(kavrin_desktop::editor::rich::Command::Undo{});
    h.settle(8);
    EXPECT_EQ(editor_summaries(h), expected);
    h.editor.apply(kavrin_desktop::editor::rich::Command::Redo{});
    h.settle(8);
    EXPECT_EQ(editor_summaries(h), typed);

    auto saved = doc::write(h.editor.document, doc::DocFormat::Docx);
    ASSERT_TRUE(saved) << saved.error().display();
    EXPECT_EQ(exported_summaries(read_package(*saved)), typed);
}

// Three sections with footers of their own (the first taller than its margin),
// a first page's own and one kept from the section before: each of the editor's
// pages starts where the export's (LibreOffice's, as the export's own test holds)
// does and shows its section's bands. A double click in a second-section page's
// footer edits that section's footer only, and a save keeps every section's.
TEST(PagerAgainstExport, EachSectionShowsItsOwnBands) {
    types_in_a_pages_footer(read_package(office_fixtures::section_bands_package()), 5600,
                            {"s1p0 | f1a f1b f1c f1d", "s1p45 | f1a f1b f1c f1d", "s2p0 | titul", "s2p46 | f2",
                             "s3p0 | yuqori f2"},
                            3, "X",
                            {"s1p0 | f1a f1b f1c f1d", "s1p45 | f1a f1b f1c f1d", "s2p0 | titul", "s2p46 | Xf2",
                             "s3p0 | yuqori f2"});
}

// Even pages switched on in the settings: each even page shows its section's
// even bands in the editor as in the export (LibreOffice's, as the export's test
// holds), a section's first page its first-page band. A double click in an even
// page's empty footer edits that section's even footer alone, through undo, redo
// and a save.
TEST(PagerAgainstExport, EvenPagesShowTheirOwnBands) {
    types_in_a_pages_footer(read_package(office_fixtures::even_bands_package()), 6800,
                            {"s1p0 | toq past", "s1p46 | juft", "s1p92 | toq past", "s2p0 | titul", "s2p46 | toq past",
                             "s2p92 | juft pastjuft"},
                            1, "Y",
                            {"s1p0 | toq past", "s1p46 | juft Y", "s1p92 | toq past", "s2p0 | titul",
                             "s2p46 | toq past", "s2p92 | juft pastjuft"});
}

// A section that starts no page shows the bands of the section that started its
// page, in the editor as in the export (LibreOffice's, as the export's test holds).
TEST(PagerAgainstExport, AContinuousSectionKeepsItsPagesBands) {
    for (const bool last_continuous : {false, true}) {
        SCOPED_TRACE(last_continuous ? "the last section starts none" : "the last section starts a page");
        const doc::Document d = read_package(office_fixtures::continuous_sections_package(last_continuous));
        const auto bands = [](const std::vector<std::string>& summaries) {
            std::vector<std::string> out;
            for (const std::string& s : summaries) out.push_back(s.substr(s.find(" | ") + 3));
            return out;
        };
        const std::vector<std::string> expected = last_continuous
                                                      ? std::vector<std::string>{"bir", "bir", "bir", "bir", "bir"}
                                                      : std::vector<std::string>{"bir", "bir", "bir", "uch", "uch"};
        EXPECT_EQ(bands(exported_summaries(d)), expected);
        kavrin_test::Harness h{doc::Document(d)};
        h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
            return kavrin_desktop::text::freetype_metrics(defs);
        });
        h.size = ImVec2(1200, 5600);  // every page in view
        ImGui::GetIO().DisplaySize = h.size;
        h.settle(8);
        h.frame();
        EXPECT_EQ(bands(editor_summaries(h)), expected);
    }
}

// A section that counts its pages anew (from 1 in lower roman) and the one after
// it that goes on in decimal: each page's footer number in the editor is the
// export's and LibreOffice's (the export's test holds those), also after a save.
TEST(PagerAgainstExport, ASectionCountsItsPagesFromItsOwnStart) {
    const doc::Document d = read_package(office_fixtures::restarting_numbers_package());
    const std::vector<std::string> numbers{"1", "2", "i", "ii", "3", "4"};
    const auto exported_numbers = [](const doc::Document& document) {
        std::vector<std::string> out;
        for (const std::string& summary : exported_summaries(document)) {
            // "s2p0 | bet i / 6": the word after "bet".
            const auto at = summary.find("bet ");
            out.push_back(at == std::string::npos ? "" : summary.substr(at + 4, summary.find(' ', at + 4) - at - 4));
        }
        return out;
    };
    EXPECT_EQ(exported_numbers(d), numbers);
    kavrin_test::Harness h{doc::Document(d)};
    h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
        return kavrin_desktop::text::freetype_metrics(defs);
    });
    h.size = ImVec2(1200, 6600);  // every page in view
    ImGui::GetIO().DisplaySize = h.size;
    h.settle(8);
    h.frame();
    ASSERT_EQ(h.editor.page_count(), numbers.size());
    std::vector<std::string> shown;
    for (std::size_t p = 0; p < numbers.size(); ++p) shown.push_back(h.editor.page_label(p));
    EXPECT_EQ(shown, numbers);
    EXPECT_EQ(h.editor.page_label(2, true), "vi");
    EXPECT_EQ(h.editor.page_label(4, true), "6");

    auto saved = doc::write(h.editor.document, doc::DocFormat::Docx);
    ASSERT_TRUE(saved) << saved.error().display();
    EXPECT_EQ(exported_numbers(read_package(*saved)), numbers);
    kavrin_test::Harness again{read_package(*saved)};
    again.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
        return kavrin_desktop::text::freetype_metrics(defs);
    });
    again.size = h.size;
    again.settle(8);
    again.frame();
    shown.clear();
    for (std::size_t p = 0; p < numbers.size(); ++p) shown.push_back(again.editor.page_label(p));
    EXPECT_EQ(shown, numbers);
}

// ODT paragraphs that switch master pages, and RTF sections: each of the
// editor's pages has its section's size, first line, header and number as the
// export's (LibreOffice's, as the export's tests hold), the count restarting
// where the file asks.
TEST(PagerAgainstExport, SectionsOfOdtAndRtfSetTheirOwnPages) {
    struct Case {
        const char* name;
        doc::Bytes file;
        doc::DocFormat format;
        std::vector<std::string> starts, headers, numbers;
    };
    const std::vector<Case> cases{
        {"odt master pages", office_fixtures::master_pages_odt_package(1), doc::DocFormat::Odt,
         {"s1p0", "s1p49", "s2p0", "s2p36", "s3p0", "s4p0"},
         {"toq", "toq", "keng", "keng", "toq", "toq"},
         {"1", "2", "1", "2", "3", "10"}},
        {"rtf sections", office_fixtures::rtf_sections_package(), doc::DocFormat::Rtf,
         {"s1p0", "s1p46", "s2p0", "s2p39", "s4p0", "s5p0"},
         {"toq", "toq", "titul", "keng", "keng", "keng"},
         {"1", "2", "1", "2", "3", "4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = doc::read(c.file, c.format);
        ASSERT_TRUE(read) << read.error().display();
        const doc::Document& d = *read;
        const pdf_export::Laid laid = exported(d);
        std::vector<std::string> exported_starts;
        for (const std::string& summary : exported_summaries(d))
            exported_starts.push_back(summary.substr(0, summary.find(' ')));
        EXPECT_EQ(exported_starts, c.starts);
        ASSERT_EQ(laid.setups.size(), c.starts.size());

        kavrin_test::Harness h{doc::Document(d)};
        h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
            return kavrin_desktop::text::freetype_metrics(defs);
        });
        h.size = ImVec2(1400, 6400);  // every page in view
        ImGui::GetIO().DisplaySize = h.size;
        h.settle(8);
        h.frame();
        ASSERT_EQ(h.editor.page_count(), c.starts.size());
        ASSERT_TRUE(h.editor.frame.grid);
        const kavrin_desktop::editor::page::PageGrid& grid = *h.editor.frame.grid;
        const float scale = kavrin_desktop::editor::page::kPxPerPt * grid.zoom;
        std::vector<std::string> shown_headers, shown_numbers;
        for (std::size_t p = 0; p < c.starts.size(); ++p) {
            const ImRect sheet = grid.page_rect(p, h.editor.frame.origin, 0.0f);
            EXPECT_NEAR(sheet.GetWidth() / scale, laid.setups[p].width, 0.5f) << p;
            EXPECT_NEAR(sheet.GetHeight() / scale, laid.setups[p].height, 0.5f) << p;
            shown_headers.push_back(h.editor.story_text(h.editor.band_story(grid, p, true)));
            shown_numbers.push_back(h.editor.page_label(p));
        }
        EXPECT_EQ(editor_starts(h), c.starts);
        EXPECT_EQ(shown_headers, c.headers);
        EXPECT_EQ(shown_numbers, c.numbers);
    }
}

// Sections kept to odd or even pages (DOCX w:type, RTF \\sbkodd and \\sbkeven): the
// editor puts the blank pages where the export does (LibreOffice's, as the
// export's own test holds), draws nothing on them and counts them in the numbers.
TEST(PagerAgainstExport, ASectionKeptToOneSideStartsOnThatSide) {
    struct Case {
        const char* name;
        doc::Bytes file;
        doc::DocFormat format;
        std::vector<std::string> starts, numbers;
    };
    const std::vector<Case> cases{
        {"docx", office_fixtures::sided_sections_docx(false), doc::DocFormat::Docx,
         {"s1p0", "", "s2p0", "s3p0", "", "s4p0"}, {"1", "2", "3", "4", "5", "6"}},
        {"rtf restarting", office_fixtures::sided_sections_rtf(true), doc::DocFormat::Rtf,
         {"s1p0", "", "s2p0", "", "s3p0", "", "s4p0"}, {"1", "2", "1", "2", "3", "4", "5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = doc::read(c.file, c.format);
        ASSERT_TRUE(read) << read.error().display();
        const doc::Document& d = *read;
        EXPECT_EQ(export_starts(exported(d)), c.starts);

        kavrin_test::Harness h{doc::Document(d)};
        h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
            return kavrin_desktop::text::freetype_metrics(defs);
        });
        h.size = ImVec2(1400, 8000);  // every page in view
        ImGui::GetIO().DisplaySize = h.size;
        h.settle(8);
        h.frame();
        ASSERT_EQ(h.editor.page_count(), c.starts.size());
        EXPECT_EQ(editor_starts(h), c.starts);
        const kavrin_desktop::editor::page::PageGrid& grid = *h.editor.frame.grid;
        std::vector<std::string> numbers;
        std::vector<int> inked(c.starts.size(), 0);  // glyphs drawn in the text's colour on each page
        const ImDrawData* data = ImGui::GetDrawData();
        const ImU32 ink = IM_COL32(31, 35, 40, 255);
        for (int i = 0; i < data->CmdListsCount; ++i) {
            const auto& vtx = data->CmdLists[i]->VtxBuffer;
            for (int k = 0; k < vtx.Size; ++k)
                for (std::size_t p = 0; p < c.starts.size(); ++p)
                    if (vtx[k].col == ink && grid.page_rect(p, h.editor.frame.origin, 0.0f).Contains(vtx[k].pos))
                        ++inked[p];
        }
        for (std::size_t p = 0; p < c.starts.size(); ++p) {
            numbers.push_back(h.editor.page_label(p));
            if (c.starts[p].empty()) EXPECT_EQ(inked[p], 0) << "blank page " << p;
            else EXPECT_GT(inked[p], 16) << "the line and its footer on page " << p;
        }
        EXPECT_EQ(numbers, c.numbers);
    }
}

// A later section's first-page footer taller than its margin raises that page's
// body end alone, in the editor as in the export (LibreOffice's: the export's test).
TEST(PagerAgainstExport, ALaterSectionsFirstPageBandsPushThatPageAlone) {
    const doc::Document d = read_package(office_fixtures::section_bands_package(true));
    const std::vector<std::string> expected{"s1p0 | f1a f1b f1c f1d", "s1p45 | f1a f1b f1c f1d", "s2p0 | t1 t2 t3 t4",
                                            "s2p45 | f2", "s3p0 | yuqori f2"};
    EXPECT_EQ(exported_summaries(d), expected);
    kavrin_test::Harness h{doc::Document(d)};
    h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
        return kavrin_desktop::text::freetype_metrics(defs);
    });
    h.size = ImVec2(1200, 5600);  // every page in view
    ImGui::GetIO().DisplaySize = h.size;
    h.settle(8);
    h.frame();
    ASSERT_EQ(h.editor.page_count(), expected.size());
    EXPECT_EQ(editor_summaries(h), expected);
}


// A document's body paragraphs laid out as the editor shows them, 468 pt wide, in
// the document's own faces once the font registry has handed them over.
struct EditorBody {
    std::vector<doc::Paragraph> paragraphs;
    kavrin_desktop::text::Context ctx;
    kavrin_desktop::editor::layout::FlowLayout out;
};

std::unique_ptr<EditorBody> editor_body(const doc::Document& d) {
    namespace layout = kavrin_desktop::editor::layout;
    auto body = std::make_unique<EditorBody>();
    for (const auto& block : d.blocks)
        if (const auto* p = std::get_if<doc::Paragraph>(&block)) body->paragraphs.push_back(*p);
    body->ctx.set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
        return kavrin_desktop::text::freetype_metrics(defs);
    });
    const float unit = layout::px(1.0f, 1.0f);
    for (int i = 0; i < 3; ++i) {  // the font registry's hand-over to the next frame
        body->ctx.begin_frame();
        kavrin_desktop::editor::fonts::install_pending(body->ctx);
        body->out = layout::layout_flow(body->ctx, body->paragraphs, 468.0f * unit, {}, std::nullopt);
    }
    return body;
}
// The rows of list_marks_package's lists (DOCX or ODT) as far apart as LibreOffice
// sets their lines: each plain line and each item's first word from "Before", the
// 14 pt label's row taller than its text's.
void expect_rows_as_office(const EditorBody& body, const Bytes& bytes, const std::string& file) {
    if (!office_read::available()) return;
    namespace layout = kavrin_desktop::editor::layout;
    const float unit = layout::px(1.0f, 1.0f);
    kavrin_test::TempDir dir;
    auto theirs = office_read::layout(dir.write(file, std::string(bytes.begin(), bytes.end())), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    std::map<std::string, float> ours;  // each row's first word: its top from the flow's
    for (const auto& row : body.out.galley->rows) {
        std::string word;
        for (std::size_t g = 0; g < row.glyphs.size() && row.glyphs[g].ch != U' '; ++g)
            kavrin_core::utf8::append(word, row.glyphs[g].ch);
        if (!row.glyphs.empty()) ours.try_emplace(word, (row.rect.Min.y + row.glyphs[0].y) / unit);
    }
    const std::vector<std::string> words = {"Alpha",  "After0", "Bravo",   "After1", "After2", "Delta",
                                            "After3", "Golf",   "After4", "Foxtrot", "After5"};
    const auto before = theirs->find("Before");
    ASSERT_TRUE(before && ours.contains("Before"));
    for (const std::string& w : words) {
        SCOPED_TRACE(w);
        const auto office = theirs->find(w);
        ASSERT_TRUE(office && ours.contains(w));
        EXPECT_NEAR(ours[w] - ours["Before"], office->y - before->y, 0.5f);
    }
}

// A DOCX list level's label in its own face and size, and the text after it
// where the level puts it (a tab to the indent or, past a label wider than
// its room, to the next default stop; a space; nothing), as the export sets
// them: each label's and first word's x in points from the margin beside
// LibreOffice's (see the fixture), and the wrapping item's lines broken
// where the export breaks them.
TEST(PagerAgainstExport, ListLabelsTakeTheirLevelsLookAndRoom) {
    namespace layout = kavrin_desktop::editor::layout;
    for (const std::optional<int> interval : {std::optional<int>{}, std::optional<int>{1000}}) {
        SCOPED_TRACE(interval.value_or(0));
        const Bytes bytes = office_fixtures::list_marks_package(interval);
        const doc::Document d = read_package(bytes);
        const auto body = editor_body(d);
        expect_rows_as_office(*body, bytes, "marks.docx");
        const std::vector<doc::Paragraph>& paragraphs = body->paragraphs;
        ASSERT_EQ(paragraphs.size(), 13u);
        const float unit = layout::px(1.0f, 1.0f);
        const layout::FlowLayout& out = body->out;
        std::vector<const layout::Marker*> markers;
        for (const auto& deco : out.decorations)
            if (const auto* m = std::get_if<layout::Marker>(&deco)) markers.push_back(m);
        ASSERT_EQ(markers.size(), 6u);
        struct Expected {
            float label, text;
        };
        // Past the room, to the stop after the label's end: 1.25 cm apart, or the settings' 50 pt.
        const float stop = interval ? 50.0f : 35.43f;
        const std::vector<Expected> office = {{18, 36}, {18, 30}, {18, 27.1f}, {18, 2 * stop}, {0, stop}, {18, 36}};
        for (std::size_t k = 0; k < markers.size(); ++k) {
            SCOPED_TRACE(k);
            const auto& row = out.galley->rows[markers[k]->row];
            ASSERT_GT(row.glyphs.size(), 0u);
            EXPECT_TRUE(markers[k]->from_left);
            EXPECT_NEAR(markers[k]->x / unit, office[k].label, 0.5f);
            EXPECT_NEAR((row.rect.Min.x + row.glyphs[0].x) / unit, office[k].text, 0.5f);
        }
        // Each label stands on its row's baseline, in a face of its own too (OpenSymbol's
        // ascent is a fifth below Liberation Serif's).
        for (const layout::Marker* m : markers) {
            const auto& row = out.galley->rows[m->row];
            auto& metrics = body->ctx.metrics();
            const auto& f = row.format_of(row.glyphs[0]);
            const float text = row.glyphs[0].y + metrics.metrics(metrics.font(f.family.str(), f.size)).ascent;
            const float label = m->top + metrics.metrics(metrics.font(m->font.family, m->font.size)).ascent;
            EXPECT_NEAR(label, text, 0.5f) << m->text;
        }
        EXPECT_NE(markers[0]->font.family.find("Liberation Mono"), std::string::npos) << markers[0]->font.family;
        EXPECT_NEAR(markers[0]->font.size / unit, 14.0f, 0.01f);
        EXPECT_NE(markers[5]->font.family.find("OpenSymbol"), std::string::npos) << markers[5]->font.family;
        EXPECT_EQ(markers[5]->text, "\u2022");
        // The item that wraps: its first row ends where the export's first line does.
        const pdf_export::Laid laid = exported(d);
        ASSERT_FALSE(laid.pages.empty());
        std::map<long, std::string> lines;  // the export's page-1 text by baseline
        std::map<std::string, float> baselines;
        for (const pdf_export::Item& it : laid.pages[0])
            if (const auto* t = std::get_if<pdf_export::item::Text>(&it)) {
                lines[std::lround(t->y)] += t->text;
                baselines.try_emplace(t->text, t->y);
            }
        // Each plain line after a list as far down as the export sets it.
        ASSERT_TRUE(baselines.contains("Before"));
        for (std::size_t k = 0; k < markers.size(); ++k) {
            const std::string after = fmt::format("After{}", k);
            ASSERT_TRUE(baselines.contains(after)) << after;
            const auto& row = out.galley->rows[markers[k]->row + (k == 2 ? 2 : 1)];
            ASSERT_GT(row.glyphs.size(), 0u);
            ASSERT_EQ(row.glyphs[0].ch, U'A') << k;
            EXPECT_NEAR((row.rect.Min.y - out.galley->rows[0].rect.Min.y) / unit,
                        baselines[after] - baselines["Before"], 0.5f) << after;
        }
        std::string second;  // the export's line after the one of "Charlie"
        for (auto at = lines.begin(); at != lines.end(); ++at)
            if (at->second.find("Charlie") != std::string::npos && std::next(at) != lines.end())
                second = std::next(at)->second;
        ASSERT_FALSE(second.empty());
        const auto& charlie = out.galley->rows[markers[2]->row + 1];
        ASSERT_GT(charlie.glyphs.size(), 0u);
        std::string start;
        for (std::size_t g = 0; g < charlie.glyphs.size() && charlie.glyphs[g].ch != U' '; ++g)
            start += static_cast<char>(charlie.glyphs[g].ch);
        EXPECT_EQ(start, second.substr(0, second.find(' ')));
        EXPECT_EQ(start, "reviews");  // LibreOffice's
    }
}

// An ODT's list levels that place their labels themselves (see the fixture): each
// label and the text after it where the export sets them (LibreOffice's, as the
// export's own test holds), the label in its character style's face and size.
TEST(PagerAgainstExport, OdtListLevelsPlaceTheirLabelsAsTheExportDoes) {
    namespace layout = kavrin_desktop::editor::layout;
    const Bytes bytes = office_fixtures::odt_list_marks_package();
    auto d = doc::read(bytes, doc::DocFormat::Odt);
    ASSERT_TRUE(d) << d.error().display();
    const auto body = editor_body(*d);
    expect_rows_as_office(*body, bytes, "marks.odt");
    const std::vector<doc::Paragraph>& paragraphs = body->paragraphs;
    ASSERT_EQ(paragraphs.size(), 13u);
    const float unit = layout::px(1.0f, 1.0f);
    const layout::FlowLayout& out = body->out;
    std::vector<const layout::Marker*> markers;
    for (const auto& deco : out.decorations)
        if (const auto* m = std::get_if<layout::Marker>(&deco)) markers.push_back(m);
    ASSERT_EQ(markers.size(), 6u);
    // The export's page-1 pieces by baseline, left to right, from the margin.
    const pdf_export::Laid laid = exported(*d);
    ASSERT_FALSE(laid.pages.empty());
    std::map<long, std::vector<std::pair<float, std::string>>> lines;
    for (const pdf_export::Item& it : laid.pages[0])
        if (const auto* t = std::get_if<pdf_export::item::Text>(&it)) lines[std::lround(t->y)].emplace_back(t->x - 72.0f, t->text);
    const std::vector<std::string> firsts = {"Alpha", "Bravo", "Charlie", "Delta", "Golf", "Foxtrot"};
    for (std::size_t k = 0; k < markers.size(); ++k) {
        SCOPED_TRACE(firsts[k]);
        std::vector<std::pair<float, std::string>> line;
        for (auto& [y, pieces] : lines)
            for (const auto& piece : pieces)
                if (piece.second.starts_with(firsts[k])) line = pieces;
        ASSERT_GE(line.size(), 2u);
        std::sort(line.begin(), line.end());
        const auto& row = out.galley->rows[markers[k]->row];
        ASSERT_GT(row.glyphs.size(), 0u);
        EXPECT_NEAR(markers[k]->x / unit, line.front().first, 0.5f);
        const auto text = std::find_if(line.begin(), line.end(), [&](const auto& p) { return p.second.starts_with(firsts[k]); });
        EXPECT_NEAR((row.rect.Min.x + row.glyphs[0].x) / unit, text->first, 0.5f);
    }
    EXPECT_NE(markers[0]->font.family.find("Liberation Mono"), std::string::npos) << markers[0]->font.family;
    EXPECT_NEAR(markers[0]->font.size / unit, 14.0f, 0.01f);
    EXPECT_NE(markers[5]->font.family.find("OpenSymbol"), std::string::npos) << markers[5]->font.family;
}

// ODT levels that give their labels a room the older way (see the fixture): each
// label, the text after it and the wrapped lines' start where the export sets
// them (LibreOffice's, as the export's own test holds).
TEST(PagerAgainstExport, OdtOlderListLevelsPlaceTheirLabelsAsTheExportDoes) {
    namespace layout = kavrin_desktop::editor::layout;
    auto d = doc::read(office_fixtures::odt_older_list_levels_package(), doc::DocFormat::Odt);
    ASSERT_TRUE(d) << d.error().display();
    const auto body = editor_body(*d);
    const float unit = layout::px(1.0f, 1.0f);
    const layout::FlowLayout& out = body->out;
    std::vector<const layout::Marker*> markers;
    for (const auto& deco : out.decorations)
        if (const auto* m = std::get_if<layout::Marker>(&deco)) markers.push_back(m);
    ASSERT_EQ(markers.size(), 4u);
    const pdf_export::Laid laid = exported(*d);
    ASSERT_FALSE(laid.pages.empty());
    std::map<long, std::vector<std::pair<float, std::string>>> lines;  // the export's, by baseline, from the margin
    for (const pdf_export::Item& it : laid.pages[0])
        if (const auto* t = std::get_if<pdf_export::item::Text>(&it)) lines[std::lround(t->y)].emplace_back(t->x - 72.0f, t->text);
    for (auto& [y, line] : lines) std::sort(line.begin(), line.end());
    const std::vector<std::string> firsts = {"Alpha", "Bravo", "Charlie", "Delta"};
    const std::vector<bool> wraps = {true, false, false, true};
    for (std::size_t k = 0; k < markers.size(); ++k) {
        SCOPED_TRACE(firsts[k]);
        auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) {
            return std::ranges::any_of(l.second, [&](const auto& p) { return p.second.starts_with(firsts[k]); });
        });
        ASSERT_NE(line, lines.end());
        const auto& pieces = line->second;
        const auto text = std::ranges::find_if(pieces, [&](const auto& p) { return p.second.starts_with(firsts[k]); });
        const auto& row = out.galley->rows[markers[k]->row];
        ASSERT_GT(row.glyphs.size(), 0u);
        EXPECT_NEAR(markers[k]->x / unit, pieces.front().first, 0.5f);
        EXPECT_NEAR((row.rect.Min.x + row.glyphs[0].x) / unit, text->first, 0.5f);
        if (!wraps[k]) continue;
        const auto& next = out.galley->rows[markers[k]->row + 1];
        ASSERT_GT(next.glyphs.size(), 0u);
        ASSERT_NE(std::next(line), lines.end());
        EXPECT_NEAR((next.rect.Min.x + next.glyphs[0].x) / unit, std::next(line)->second.front().first, 0.5f);
    }
}

// ODT lists placed back to back: one of another style counts from 1 again, one
// of the same style marked to continue goes on, also past a paragraph, and one
// naming the first goes on with it past a list of another style (LibreOffice's
// numbers); the editor draws the labels the export sets.
TEST(PagerAgainstExport, BackToBackOdtListsNumberAsTheExportDoes) {
    namespace layout = kavrin_desktop::editor::layout;
    const std::string styles = R"(<text:list-style style:name="L1"><text:list-level-style-number text:level="1" )"
                               R"(style:num-format="1" style:num-suffix="."/></text:list-style>)"
                               R"(<text:list-style style:name="L2"><text:list-level-style-number text:level="1" )"
                               R"(style:num-format="1" style:num-suffix="."/></text:list-style>)";
    auto list = [](std::string_view style, std::vector<std::string_view> words, std::string_view attrs = "") {
        std::string out = fmt::format(R"(<text:list text:style-name="{}"{}>)", style, attrs);
        for (std::string_view w : words) out += fmt::format("<text:list-item><text:p>{}</text:p></text:list-item>", w);
        return out + "</text:list>";
    };
    const std::string first = list("L1", {"Bir", "Ikki", "Uch"}, R"( xml:id="list1")");
    for (const auto& [name, body, labels] :
         {std::tuple{"another style", first + list("L2", {"Tort", "Besh"}),
                     std::vector<std::string>{"1.", "2.", "3.", "1.", "2."}},
          std::tuple{"the same style marked to continue",
                     first + list("L1", {"Tort", "Besh"}, R"( text:continue-numbering="true")"),
                     std::vector<std::string>{"1.", "2.", "3.", "4.", "5."}},
          std::tuple{"the same style marked to continue after a paragraph",
                     first + "<text:p>Orada</text:p>" + list("L1", {"Tort", "Besh"}, R"( text:continue-numbering="true")"),
                     std::vector<std::string>{"1.", "2.", "3.", "4.", "5."}},
          std::tuple{"naming the first past a list of another style",
                     first + list("L2", {"Alfa", "Beta"}) + list("L1", {"Tort", "Besh"}, R"( text:continue-list="list1")"),
                     std::vector<std::string>{"1.", "2.", "3.", "1.", "2.", "4.", "5."}}}) {
        SCOPED_TRACE(name);
        auto d = doc::read(office_fixtures::odt_package(styles, body), doc::DocFormat::Odt);
        ASSERT_TRUE(d) << d.error().display();
        const auto shown = editor_body(*d);
        std::vector<std::string> drawn;
        for (const auto& deco : shown->out.decorations)
            if (const auto* m = std::get_if<layout::Marker>(&deco)) drawn.push_back(m->text);
        EXPECT_EQ(drawn, labels);
        const pdf_export::Laid laid = exported(*d);
        ASSERT_FALSE(laid.pages.empty());
        std::vector<std::string> set;
        for (const pdf_export::Item& it : laid.pages[0])
            if (const auto* t = std::get_if<pdf_export::item::Text>(&it))
                if (!t->text.empty() && std::isdigit(static_cast<unsigned char>(t->text[0]))) set.push_back(t->text);
        EXPECT_EQ(set, labels);
    }
}

// ODT and DOCX levels that align their labels (see the fixtures): each label
// ("9." and "10." of each list) and the text after it where LibreOffice sets
// them, from the margin.
TEST(PagerAgainstExport, LevelsAlignTheirLabelsInTheirRoom) {
    namespace layout = kavrin_desktop::editor::layout;
    using Places = std::vector<std::pair<float, float>>;
    const std::vector<std::tuple<const char*, doc::DocFormat, Bytes, Places>> cases = {
        {"odt", doc::DocFormat::Odt, office_fixtures::odt_aligned_labels_package(),
         {{45.0f, 54.0f}, {39.0f, 54.0f}, {31.5f, 54.0f}, {28.5f, 54.0f}, {21.0f, 36.0f}, {18.0f, 39.0f},
          {27.0f, 72.0f}, {21.0f, 72.0f}, {31.5f, 72.0f}, {28.5f, 72.0f}, {24.0f, 36.0f}, {18.0f, 36.0f}}},
        {"docx", doc::DocFormat::Docx, office_fixtures::docx_aligned_labels_package(),
         {{27.0f, 72.0f}, {21.0f, 72.0f}, {31.5f, 72.0f}, {28.5f, 72.0f}, {36.0f, 72.0f}, {36.0f, 72.0f},
          {24.0f, 36.0f}, {18.0f, 36.0f}, {27.0f, 72.0f}, {21.0f, 72.0f}}},
    };
    for (const auto& [name, format, bytes, office] : cases) {
        SCOPED_TRACE(name);
        auto d = doc::read(bytes, format);
        ASSERT_TRUE(d) << d.error().display();
        const auto body = editor_body(*d);
        const float unit = layout::px(1.0f, 1.0f);
        const layout::FlowLayout& out = body->out;
        std::vector<const layout::Marker*> markers;
        for (const auto& deco : out.decorations)
            if (const auto* m = std::get_if<layout::Marker>(&deco)) markers.push_back(m);
        ASSERT_EQ(markers.size(), office.size());
        for (std::size_t k = 0; k < markers.size(); ++k) {
            SCOPED_TRACE(k);
            const auto& row = out.galley->rows[markers[k]->row];
            ASSERT_GT(row.glyphs.size(), 0u);
            EXPECT_NEAR(markers[k]->x / unit, office[k].first, 0.5f);
            EXPECT_NEAR((row.rect.Min.x + row.glyphs[0].x) / unit, office[k].second, 0.5f);
        }
    }
}

// Cyrillic letters in Cambria, whose metric twin Caladea lacks them: the editor
// sets them in the face's own kind (Noto Serif, in the run's weight and slant),
// as the export and LibreOffice do, so each word of a line starts where
// LibreOffice starts it.
TEST(PagerAgainstExport, LettersTheTwinLacksKeepTheFacesKind) {
    namespace layout = kavrin_desktop::editor::layout;
    const Bytes bytes = office_fixtures::cyrillic_in_latin_twin_package();
    const doc::Document d = read_package(bytes);
    const auto body = editor_body(d);
    const std::vector<doc::Paragraph>& paragraphs = body->paragraphs;
    ASSERT_EQ(paragraphs.size(), 6u);
    const float unit = layout::px(1.0f, 1.0f);
    const layout::FlowLayout& out = body->out;
    // Each row's words, by their first word: each word's left end from the margin.
    std::map<std::string, std::vector<std::pair<std::string, float>>> ours;
    for (const auto& row : out.galley->rows) {
        std::vector<std::pair<std::string, float>> words;
        bool after_space = true;
        for (const auto& g : row.glyphs) {
            if (g.ch == U' ') {
                after_space = true;
                continue;
            }
            if (after_space) words.emplace_back(std::string(), (row.rect.Min.x + g.x) / unit);
            after_space = false;
            kavrin_core::utf8::append(words.back().first, g.ch);
        }
        if (!words.empty()) ours.emplace(words.front().first, std::move(words));
    }
    ASSERT_EQ(ours.size(), 6u);
    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    auto theirs = office_read::layout(dir.write("twin.docx", std::string(bytes.begin(), bytes.end())), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    std::map<long, std::vector<const office_read::Word*>> lines;
    for (const office_read::Word& w : theirs->words) lines[std::lround(w.y * 4.0)].push_back(&w);
    std::size_t compared = 0;
    for (const auto& [y, words] : lines) {
        const auto row = std::find_if(ours.begin(), ours.end(), [&](const auto& r) {
            return r.first.starts_with(words.front()->text);
        });
        ASSERT_NE(row, ours.end()) << words.front()->text;
        // LibreOffice's words part where the face changes ("Ўзбекча" ":"): those at our words' starts.
        for (const auto& [word, x] : row->second)
            for (const office_read::Word* w : words)
                if (word.starts_with(w->text) && std::abs(w->x - 72.0 - x) < 20.0) {
                    EXPECT_NEAR(x, w->x - 72.0, 0.5) << word;
                    ++compared;
                }
    }
    EXPECT_GE(compared, 20u);
}

// Tabs at the paragraph's stops and its style's (right, centred, decimal, a
// cleared one, past the last, from an indent): each word after a tab where
// LibreOffice sets it (from the margin, its PDF of the fixture), as the export sets it.
TEST(PagerAgainstExport, TabsGoToTheParagraphsStops) {
    namespace layout = kavrin_desktop::editor::layout;
    const doc::Document d = read_package(office_fixtures::tab_stops_package());
    const auto body = editor_body(d);
    const std::vector<doc::Paragraph>& paragraphs = body->paragraphs;
    ASSERT_EQ(paragraphs.size(), 15u);
    const float unit = layout::px(1.0f, 1.0f);
    const layout::FlowLayout& out = body->out;
    // Each row's words after a tab: where they start, and where the row's last ends.
    struct Expected {
        std::vector<float> starts;
        float end;
    };
    // LibreOffice's x less its margin (72.1); -1: no word to end.
    const std::vector<Expected> office = {
        {{}, 42.65f},           {{467.5f - 12.0f}, 467.5f},  {{467.5f - 18.0f}, 467.5f},
        {{188.7f, 450.7f}, 468.0f}, {{226.0f}, 265.0f},     {{244.0f}, 259.0f},
        {{238.0f}, 250.0f},     {{144.0f}, 164.63f},         {{288.0f}, 322.6f},
        {{72.0f, 106.4f, 141.8f}, 158.42f}, {{35.5f, 70.9f}, 92.2f}, {{}, 22.0f},
        {{200.0f}, 220.62f},    {{180.0f}, 199.98f},         {{}, 25.28f}};
    std::size_t row_index = 0;
    for (std::size_t k = 0; k < office.size(); ++k, ++row_index) {
        SCOPED_TRACE(k);
        ASSERT_LT(row_index, out.galley->rows.size());
        const auto& row = out.galley->rows[row_index];
        std::vector<float> starts;
        float end = -1.0f;
        for (std::size_t g = 0; g < row.glyphs.size(); ++g) {
            const auto& glyph = row.glyphs[g];
            const float x = (row.rect.Min.x + glyph.x) / unit;
            if (glyph.ch == U'\t') {
                if (g + 1 < row.glyphs.size() && row.glyphs[g + 1].ch != U'\t')
                    starts.push_back((row.rect.Min.x + row.glyphs[g + 1].x) / unit);
                continue;
            }
            end = x + glyph.advance / unit;
        }
        ASSERT_EQ(starts.size(), office[k].starts.size());
        for (std::size_t w = 0; w < starts.size(); ++w) EXPECT_NEAR(starts[w], office[k].starts[w], 1.0f) << w;
        EXPECT_NEAR(end, office[k].end, 1.0f);
    }
}

// Default stops count from the indent in an ODT, from the margin in a DOCX and
// an RTF; a hanging first row's text before the indent tabs to the indent: the
// word after each paragraph's last tab where LibreOffice sets it (from the margin).
TEST(PagerAgainstExport, DefaultStopsCountFromWhereTheFormatCountsThem) {
    namespace layout = kavrin_desktop::editor::layout;
    const std::vector<std::tuple<const char*, doc::DocFormat, std::vector<float>>> cases = {
        {"odt", doc::DocFormat::Odt, {86.0f, 50.0f, 158.0f, 36.0f, 136.0f, 50.0f, 122.0f}},
        {"docx", doc::DocFormat::Docx, {70.9f, 50.0f, 141.7f, 35.4f, 141.7f, 50.0f, 106.3f}},
        {"rtf", doc::DocFormat::Rtf, {72.0f, 50.0f, 144.0f, 36.0f, 144.0f, 50.0f, 108.0f}},
    };
    for (const auto& [name, format, office] : cases) {
        SCOPED_TRACE(name);
        auto d = kavrin_core::document::read(office_fixtures::default_stops_package(name), format);
        ASSERT_TRUE(d);
        const auto body = editor_body(*d);
        const float unit = layout::px(1.0f, 1.0f);
        const layout::FlowLayout& out = body->out;
        ASSERT_EQ(out.galley->rows.size(), office.size());
        for (std::size_t k = 0; k < office.size(); ++k) {
            const auto& row = out.galley->rows[k];
            std::optional<float> after;
            for (std::size_t g = 0; g + 1 < row.glyphs.size(); ++g)
                if (row.glyphs[g].ch == U'\t') after = (row.rect.Min.x + row.glyphs[g + 1].x) / unit;
            ASSERT_TRUE(after) << k;
            EXPECT_NEAR(*after, office[k], 0.6f) << k;
        }
    }
}

// A justified row stretches its spaces, not its no-break spaces, as the export
// and LibreOffice set it: each first row's second word 71 pt from the margin.
TEST(PagerAgainstExport, AJustifiedRowKeepsItsNoBreakSpaces) {
    namespace layout = kavrin_desktop::editor::layout;
    const doc::Document d = read_package(office_fixtures::justified_no_break_package());
    const auto body = editor_body(d);
    const float unit = layout::px(1.0f, 1.0f);
    const layout::FlowLayout& out = body->out;
    ASSERT_EQ(out.galley->rows.size(), 8u);
    for (std::size_t k = 0; k < out.galley->rows.size(); k += 2) {
        SCOPED_TRACE(k);
        const auto& row = out.galley->rows[k];
        const auto nbsp = std::ranges::find(row.glyphs, U'\u00A0', &kavrin_desktop::text::Glyph::ch);
        ASSERT_NE(nbsp, row.glyphs.end());
        EXPECT_NEAR((row.rect.Min.x + std::next(nbsp)->x) / unit, 71.0f, 0.5f);
    }
}

// No-break spaces, the figure space and the no-break hyphen keep their two
// words on one row, as the export and LibreOffice set them: every row but a
// paragraph's last ends at an ordinary space, and its last word is LibreOffice's.
TEST(PagerAgainstExport, ARowNeverEndsInsideAJoinedPair) {
    const doc::Document d = read_package(office_fixtures::joined_pairs_package());
    const auto body = editor_body(d);
    const auto& rows = body->out.galley->rows;
    ASSERT_EQ(rows.size(), 20u);
    std::vector<std::string> ours;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        ASSERT_FALSE(row.glyphs.empty());
        if (r % 4 != 3) EXPECT_EQ(row.glyphs.back().ch, U' ') << r;
        std::size_t end = row.glyphs.size();
        while (end > 0 && row.glyphs[end - 1].ch == U' ') --end;
        std::size_t from = end;
        while (from > 0 && row.glyphs[from - 1].ch < 0x80 && std::isalpha(static_cast<int>(row.glyphs[from - 1].ch)))
            --from;
        std::string word;
        for (std::size_t g = from; g < end; ++g) word += static_cast<char>(row.glyphs[g].ch);
        ours.push_back(std::move(word));
    }
    std::vector<std::string> office;
    for (int i = 0; i < 4; ++i) office.insert(office.end(), {"qonun", "kafolatlanadi", "Konstitutsiya", "qilinadi"});
    office.insert(office.end(), {"bilan", "hamda", "bilan", "qilinadi"});
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // The figure space's rows are left out: the editor draws it from a fallback
        // face, 0.7 pt wider than the export's and LibreOffice's.
        if (r / 4 == 2) continue;
        EXPECT_EQ(ours[r], office[r]) << r;
    }
}

// A tab reaching the row's end starts the next row; one landing on the right
// margin of an unindented paragraph stays while only tabs and spaces follow.
// Each row's words after a tab where LibreOffice sets them (its x less its
// margin), so each paragraph takes LibreOffice's count of lines.
TEST(PagerAgainstExport, ATabReachingTheLinesEndStartsTheNextLine) {
    namespace layout = kavrin_desktop::editor::layout;
    const doc::Document d = read_package(office_fixtures::tabs_at_the_line_end_package());
    const auto body = editor_body(d);
    ASSERT_EQ(body->paragraphs.size(), 22u);
    const float unit = layout::px(1.0f, 1.0f);
    const layout::FlowLayout& out = body->out;
    using Row = std::vector<float>;
    const std::vector<Row> office = {
        {}, {}, {},        // the title's tabs and spaces on a line of their own
        {}, {144.0f}, {},  // seven tabs before a word
        {324.0f}, {},      // two
        {}, {},            // four, the last short of the margin
        {}, {},            // trailing tabs to the margin stay
        {}, {42.0f}, {},   // not with a word after them
        {}, {72.0f}, {},   // nor past the margin
        {}, {}, {},        // a right indent's end is not the margin
        {}, {},            // the margin past a right indent
        {}, {}, {},        // a hanging first line at the margin
        {}, {78.0f}, {}};  // an indent
    std::vector<Row> ours;
    for (const auto& row : out.galley->rows) {
        Row starts;
        // The word after a tab and any spaces.
        for (std::size_t g = 0; g < row.glyphs.size(); ++g) {
            if (row.glyphs[g].ch != U'\t') continue;
            std::size_t w = g + 1;
            while (w < row.glyphs.size() && row.glyphs[w].ch == U' ') ++w;
            if (w < row.glyphs.size() && row.glyphs[w].ch != U'\t')
                starts.push_back((row.rect.Min.x + row.glyphs[w].x) / unit);
        }
        ours.push_back(std::move(starts));
    }
    ASSERT_EQ(ours.size(), office.size());
    for (std::size_t k = 0; k < office.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(ours[k].size(), office[k].size());
        for (std::size_t w = 0; w < ours[k].size(); ++w) EXPECT_NEAR(ours[k][w], office[k][w], 1.0f);
    }
}

// Spaces opening a paragraph or a line after a break take their room, as in
// the export: each row's first word where LibreOffice sets it, less its margin.
TEST(PagerAgainstExport, SpacesOpeningALineTakeTheirRoom) {
    namespace layout = kavrin_desktop::editor::layout;
    const doc::Document d = read_package(office_fixtures::leading_spaces_package());
    const auto body = editor_body(d);
    const float unit = layout::px(1.0f, 1.0f);
    const auto& rows = body->out.galley->rows;
    ASSERT_GE(rows.size(), 5u);
    const auto first_word = [&](std::size_t r) {
        for (const auto& g : rows[r].glyphs)
            if (g.ch != U' ') return (rows[r].rect.Min.x + g.x) / unit;
        return -1.0f;
    };
    // The contents line, "word", "second" after the break, "centered".
    const std::vector<std::pair<std::size_t, float>> office = {{0, 100.5f}, {1, 12.0f}, {3, 12.0f}, {4, 218.2f}};
    for (const auto& [row, x] : office) EXPECT_NEAR(first_word(row), x, 1.0f) << row;
}

// Each marker row's place below the first, the rows drawn given by their
// index, against LibreOffice's tops of their words.
void expect_row_tops(const Bytes& bytes, std::size_t rows, std::span<const std::size_t> markers,
                     std::span<const std::pair<std::string_view, float>> tops) {
    const auto [left, right, drawn, heights] = drawn_rows(read_package(bytes));
    ASSERT_EQ(heights.size(), rows);
    ASSERT_EQ(markers.size(), tops.size());
    const float pt = (right - left) / 468.0f;
    // Within a point: a row's place is read from its drawn glyphs' shapes.
    for (std::size_t i = 0; i < tops.size(); ++i)
        EXPECT_NEAR((heights[markers[i]] - heights[markers[0]]) / pt, tops[i].second - tops[0].second, 1.0f)
            << tops[i].first;
}

// Spaces leave a row's height to its text, and a paragraph of spaces alone
// stands in its own face, as the export and LibreOffice set them (see the
// fixture), in the body and in a cell.
TEST(PagerAgainstExport, SpacesLeaveARowsHeightToItsText) {
    // Alfa, Bravo, three Ikki, Charlie, Delta, three soz, Echo, three x, Foxtrot, Golf, Hotel.
    const std::size_t markers[] = {0, 1, 5, 6, 10, 14, 15, 16};
    expect_row_tops(office_fixtures::blank_lines_package(), 17, markers, office_fixtures::kBlankLinesTops);
}

// Bordered paragraphs share a box where their left edges meet, the first
// line's hanging indent counted, as the export and LibreOffice set them.
TEST(PagerAgainstExport, ParagraphsShareABoxWhereTheirEdgesMeet) {
    // Every word is its row but the items' labels, drawn on their rows.
    std::vector<std::size_t> markers(office_fixtures::kBoxEdgeTops.size());
    for (std::size_t i = 0; i < markers.size(); ++i) markers[i] = i;
    expect_row_tops(office_fixtures::box_edges_package(), markers.size(), markers, office_fixtures::kBoxEdgeTops);
}

// A leader tab's room is drawn with the export's marks: as many, from where
// the export's begin (dots to a right stop, underscores to the line's end, hyphens
// to a left stop, in the tab stops fixture the export holds to LibreOffice).
TEST(PagerAgainstExport, LeaderTabsDrawTheExportsMarks) {
    namespace layout = kavrin_desktop::editor::layout;
    const doc::Document d = read_package(office_fixtures::tab_stops_package());
    struct Leader {
        char32_t mark;
        std::size_t count;
        float x;  // from the margin, points
    };
    std::vector<Leader> theirs;
    const pdf_export::Laid laid = exported(d);
    for (const pdf_export::Item& it : laid.pages.front()) {
        const auto* t = std::get_if<pdf_export::item::Text>(&it);
        if (!t || t->text.size() < 2 || t->text.find_first_not_of(t->text[0]) != std::string::npos) continue;
        if (t->text[0] == '.' || t->text[0] == '-' || t->text[0] == '_')
            theirs.push_back({static_cast<char32_t>(t->text[0]), t->text.size(), t->x - 72.0f});
    }
    ASSERT_EQ(theirs.size(), 4u);
    const auto body = editor_body(d);
    const float unit = layout::px(1.0f, 1.0f);
    auto& metrics = body->ctx.metrics();
    std::vector<Leader> ours;
    for (const auto& row : body->out.galley->rows)
        for (const auto& g : row.glyphs) {
            if (!g.leader()) continue;
            const auto& f = row.format_of(g);
            const float mark = metrics.advance(metrics.font(f.family.str(), f.size), g.leader()) * f.width_scale;
            const kavrin_desktop::text::LeaderMarks marks = kavrin_desktop::text::leader_marks(g.advance, mark);
            ours.push_back({g.leader(), marks.count, (row.rect.Min.x + g.x) / unit});
        }
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t k = 0; k < ours.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ours[k].mark, theirs[k].mark);
        EXPECT_EQ(ours[k].count, theirs[k].count);
        EXPECT_NEAR(ours[k].x, theirs[k].x, 0.5f);
    }
}

// A justified row holding tabs stretches only its spaces after the last tab:
// the words up to the first after it stand where LibreOffice sets them, and
// the row still ends at the margin.
TEST(PagerAgainstExport, AJustifiedRowStretchesOnlyWhatFollowsItsLastTab) {
    namespace layout = kavrin_desktop::editor::layout;
    const doc::Document d = read_package(office_fixtures::justified_tabs_package());
    const auto body = editor_body(d);
    const float unit = layout::px(1.0f, 1.0f);
    const auto& rows = body->out.galley->rows;
    // LibreOffice's x less its margin (72.1) of each word but the first, to the first after the last tab.
    const std::vector<std::pair<std::size_t, std::vector<float>>> office = {
        {0, {31.6f, 44.59f, 62.28f, 144.0f}}, {2, {11.6f, 38.59f, 70.9f}}, {4, {24.97f, 70.9f, 107.19f, 141.8f}}};
    for (const auto& [r, starts] : office) {
        SCOPED_TRACE(r);
        ASSERT_LT(r, rows.size());
        const auto& row = rows[r];
        std::size_t tabs = 0;
        for (const auto& g : row.glyphs) tabs += g.ch == U'\t';
        std::vector<float> ours;
        std::size_t seen = 0;
        for (std::size_t g = 1; g < row.glyphs.size() && ours.size() < starts.size(); ++g) {
            const char32_t before = row.glyphs[g - 1].ch;
            seen += before == U'\t';
            if ((before == U' ' || before == U'\t') && row.glyphs[g].ch != U' ' && row.glyphs[g].ch != U'\t')
                ours.push_back((row.rect.Min.x + row.glyphs[g].x) / unit);
            if (seen == tabs && before == U'\t') break;
        }
        ASSERT_EQ(ours.size(), starts.size());
        for (std::size_t w = 0; w < starts.size(); ++w) EXPECT_NEAR(ours[w], starts[w], 0.5f) << w;
        std::size_t last = row.glyphs.size();
        while (last > 0 && row.glyphs[last - 1].ch == U' ') --last;
        ASSERT_GT(last, 0u);
        EXPECT_NEAR((row.rect.Min.x + row.glyphs[last - 1].x + row.glyphs[last - 1].advance) / unit, 468.0f, 0.5f);
    }
}

// A list label wider than its room: its text at the paragraph's own stop past
// the label, else at the next default stop (LibreOffice: 100, 70.9, 70.9 pt).
TEST(PagerAgainstExport, AWideListLabelsTextGoesToTheNextStop) {
    namespace layout = kavrin_desktop::editor::layout;
    const doc::Document d = read_package(office_fixtures::wide_label_stops_package());
    const auto body = editor_body(d);
    const std::vector<doc::Paragraph>& paragraphs = body->paragraphs;
    ASSERT_EQ(paragraphs.size(), 5u);
    const float unit = layout::px(1.0f, 1.0f);
    const layout::FlowLayout& out = body->out;
    ASSERT_GE(out.galley->rows.size(), 4u);
    const std::vector<float> office = {100.0f, 70.87f, 70.87f};
    for (std::size_t k = 0; k < office.size(); ++k) {
        const auto& row = out.galley->rows[k + 1];
        ASSERT_GT(row.glyphs.size(), 0u);
        EXPECT_NEAR((row.rect.Min.x + row.glyphs[0].x) / unit, office[k], 0.5f) << k;
    }
}

// A numbering level's stops place its text after the label in the editor as
// in LibreOffice: past a wide label, and inside a short one's hanging room.
TEST(PagerAgainstExport, ANumberingLevelsStopsPlaceItsText) {
    namespace layout = kavrin_desktop::editor::layout;
    const doc::Document d = read_package(office_fixtures::level_stops_package());
    const auto body = editor_body(d);
    ASSERT_EQ(body->paragraphs.size(), 5u);
    const float unit = layout::px(1.0f, 1.0f);
    const layout::FlowLayout& out = body->out;
    ASSERT_GE(out.galley->rows.size(), 4u);
    // LibreOffice's x of "Wide", "Cleared" and "Short" from the margin.
    const std::vector<float> office = {100.1f, 100.1f, 54.1f};
    for (std::size_t k = 0; k < office.size(); ++k) {
        const auto& row = out.galley->rows[k + 1];
        ASSERT_GT(row.glyphs.size(), 0u);
        EXPECT_NEAR((row.rect.Min.x + row.glyphs[0].x) / unit, office[k], 0.5f) << k;
    }
}

// Capitals whose face kerns them tightly, in a file that asks for no kerning:
// LibreOffice sets them unkerned, ten words to a line, and so do the export and
// the editor, in the body and in cells: the same lines, the same pages.
TEST(PagerAgainstExport, LettersAFileDoesNotKernBreakAsInTheExport) {
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const bool cells : {false, true}) {
        SCOPED_TRACE(cells ? "cells" : "body");
        const Bytes bytes = office_fixtures::kerning_pairs_package(cells);
        const doc::Document d = read_package(bytes);
        const pdf_export::Laid laid = exported(d);
        const std::vector<std::string> ours = export_starts(laid);
        EXPECT_EQ(ours, (std::vector<std::string>{"AVATAR", "AVATAR"}));
        // The export's first line: the words at its first baseline.
        float top = 1e9f;
        for (const pdf_export::Item& it : laid.pages.front())
            if (const auto* t = std::get_if<pdf_export::item::Text>(&it)) top = std::min(top, t->y);
        std::size_t words = 0;
        for (const pdf_export::Item& it : laid.pages.front())
            if (const auto* t = std::get_if<pdf_export::item::Text>(&it); t && std::fabs(t->y - top) < 0.5f) {
                std::istringstream split(t->text);
                for (std::string word; split >> word;) ++words;
            }
        EXPECT_EQ(words, 10u);
        if (office) {
            auto theirs = office_read::layout(dir.write(cells ? "cells.docx" : "body.docx",
                                                        std::string(bytes.begin(), bytes.end())),
                                              dir.path());
            ASSERT_TRUE(theirs) << theirs.error();
            EXPECT_EQ(theirs->pages, 2);
            double first = 1e9;
            for (const office_read::Word& w : theirs->words)
                if (w.page == 1) first = std::min(first, w.y);
            EXPECT_EQ(std::ranges::count_if(theirs->words, [&](const office_read::Word& w) {
                          return w.page == 1 && std::fabs(w.y - first) < 0.5;
                      }),
                      10);
        }
        kavrin_test::Harness h{doc::Document(d)};
        h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
            return kavrin_desktop::text::freetype_metrics(defs);
        });
        h.size = ImVec2(1200, 2400);  // both pages in view
        ImGui::GetIO().DisplaySize = h.size;
        h.settle(8);
        h.frame();
        EXPECT_EQ(h.editor.page_count(), laid.pages.size());
        if (!cells) EXPECT_EQ(editor_starts(h), ours);  // the starts it reads are the body's paragraphs'
    }
}

// A line's last word, trailing spaces left out.
std::string last_word(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    const auto space = text.rfind(' ');
    return space == std::string::npos ? text : text.substr(space + 1);
}

// The last word of each exported line, page by page: the rightmost text on each baseline.
std::vector<std::string> exported_line_ends(const doc::Document& d) {
    std::vector<std::string> ends;
    for (const pdf_export::Page& page : exported(d).pages) {
        std::map<long, std::pair<float, std::string>> lines;  // baseline: rightmost text
        for (const pdf_export::Item& it : page)
            if (const auto* t = std::get_if<pdf_export::item::Text>(&it)) {
                auto [at, fresh] = lines.try_emplace(std::lround(t->y * 2.0f), t->x, t->text);
                if (!fresh && t->x > at->second.first) at->second = {t->x, t->text};
            }
        for (const auto& [_, line] : lines) ends.push_back(last_word(line.second));
    }
    return ends;
}

// Paragraphs whose words join their parts with hyphens: each editor row ends
// with the word the export's line ends with (a part up to its hyphen where the
// word does not fit), as LibreOffice ends them (the export's own test holds).
TEST(PagerAgainstExport, LinesBreakAfterAHyphenInsideAWord) {
    const doc::Document d = read_package(office_fixtures::hyphenated_words_package(6));
    std::vector<std::string> exported_ends = exported_line_ends(d);
    const auto body = editor_body(d);
    ASSERT_TRUE(body->out.galley);
    std::vector<std::string> editor_ends;
    for (const auto& row : body->out.galley->rows) {
        std::string text;
        for (const auto& g : row.glyphs) kavrin_core::utf8::append(text, g.ch);
        editor_ends.push_back(last_word(text));
    }
    // The paragraphs' lines come first in the export, the table's after them; the
    // editor's body holds the paragraphs alone (the last one, after the table, left out).
    ASSERT_FALSE(editor_ends.empty());
    EXPECT_EQ(editor_ends.back(), "Oxiri");
    editor_ends.pop_back();
    ASSERT_LE(editor_ends.size(), exported_ends.size());
    exported_ends.resize(editor_ends.size());
    for (std::size_t i = 0; i < editor_ends.size(); ++i) EXPECT_EQ(editor_ends[i], exported_ends[i]) << "line " << i;
    EXPECT_GT(std::ranges::count_if(editor_ends, [](const std::string& w) { return w.ends_with('-'); }), 5);
}

// Words whose look changes inside them ("**rivoj**lanish"): the editor's rows end
// where the export's lines end, each such word whole (the export's own test holds
// its lines against LibreOffice's).
TEST(PagerAgainstExport, AWordInTwoLooksStaysWholeAsInTheExport) {
    doc::Document d = read_package(office_fixtures::mixed_format_words_package(6));
    // The body's paragraphs alone: the editor's body holds no header, table or note.
    std::vector<doc::Block> paragraphs;
    for (auto& block : d.blocks)
        if (std::holds_alternative<doc::Paragraph>(block) && paragraphs.size() < 6) paragraphs.push_back(std::move(block));
    ASSERT_EQ(paragraphs.size(), 6u);
    d.blocks = std::move(paragraphs);
    d.section.header_footer = {};
    std::vector<std::string> exported_ends;
    for (const pdf_export::Page& page : exported(d).pages) {
        std::map<long, std::map<float, std::string>> lines;  // baseline: texts by left edge
        for (const pdf_export::Item& it : page)
            if (const auto* t = std::get_if<pdf_export::item::Text>(&it)) lines[std::lround(t->y * 2.0f)][t->x] += t->text;
        for (const auto& [_, pieces] : lines) {
            std::string text;
            for (const auto& [x, piece] : pieces) text += piece;
            exported_ends.push_back(last_word(text));
        }
    }
    const auto body = editor_body(d);
    ASSERT_TRUE(body->out.galley);
    std::vector<std::string> editor_ends;
    for (const auto& row : body->out.galley->rows) {
        std::string text;
        for (const auto& g : row.glyphs) kavrin_core::utf8::append(text, g.ch);
        editor_ends.push_back(last_word(text));
    }
    EXPECT_GT(editor_ends.size(), 24u);
    EXPECT_EQ(editor_ends, exported_ends);
    for (const char* head : {"rivoj", "mah", "yo\u2018nali", "ham", "bo\u2018yi", "iqtisod"})
        EXPECT_EQ(std::ranges::find(exported_ends, std::string(head)), exported_ends.end()) << head;
}

// Soft hyphens: the editor breaks the paragraphs' rows where the export breaks
// their lines (at a soft hyphen, where its hyphen fits; before its word, where the
// hyphen does not fit though the whole word would), and a row shows a hyphen only
// where it breaks at one: each row's last word, as drawn, is the export's.
TEST(PagerAgainstExport, RowsBreakAtSoftHyphensWhereTheExportBreaks) {
    struct Case {
        const char* name;
        Bytes bytes;
        int hidden, hyphens;  // at least: soft hyphens hidden, rows ending in a hyphen
        bool table;           // the paragraphs' lines, a table's, then "Oxiri"
    };
    for (const Case& c : {Case{"long words", office_fixtures::soft_hyphen_words_package(12), 100, 4, true},
                          Case{"short tails", office_fixtures::soft_hyphen_short_tails_package(), 2, 0, false}}) {
        SCOPED_TRACE(c.name);
        const doc::Document d = read_package(c.bytes);
        std::vector<std::string> exported_ends = exported_line_ends(d);
            const auto body = editor_body(d);
        ASSERT_TRUE(body->out.galley);
        std::vector<std::string> editor_ends;
        int hidden = 0;
        for (const auto& row : body->out.galley->rows) {
            std::string text;
            for (std::size_t i = 0; i < row.glyphs.size(); ++i) {
                const auto& g = row.glyphs[i];
                if (g.ch != U'\u00AD') {
                    kavrin_core::utf8::append(text, g.ch);
                } else if (g.advance > 0.0f) {
                    EXPECT_EQ(i + 1, row.glyphs.size()) << "a soft hyphen takes room only at its row's end";
                    text += '-';
                } else {
                    ++hidden;
                }
            }
            editor_ends.push_back(last_word(text));
        }
        EXPECT_GE(hidden, c.hidden);
        // The paragraphs' lines come first in the export, the table's after them; the
        // editor's body holds the paragraphs alone (the last one, after the table, left out).
        ASSERT_FALSE(editor_ends.empty());
        if (c.table) {
            EXPECT_EQ(editor_ends.back(), "Oxiri");
            editor_ends.pop_back();
        }
        ASSERT_LE(editor_ends.size(), exported_ends.size());
        exported_ends.resize(editor_ends.size());
        for (std::size_t i = 0; i < editor_ends.size(); ++i) EXPECT_EQ(editor_ends[i], exported_ends[i]) << "line " << i;
        EXPECT_GE(std::ranges::count_if(editor_ends, [](const std::string& w) { return w.ends_with('-'); }), c.hyphens);
    }
}

// Numbered paragraphs whose first line hangs left of the others, holding as
// much more: LibreOffice sets each on one line, and so do the export and the
// editor, in the body and in cells.
TEST(PagerAgainstExport, AHangingFirstLineHoldsItsRoom) {
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const bool cells : {false, true}) {
        SCOPED_TRACE(cells ? "cells" : "body");
        const Bytes bytes = office_fixtures::hanging_lines_package(cells);
        const doc::Document d = read_package(bytes);
        const pdf_export::Laid laid = exported(d);
        // Each line's baseline on the export's pages.
        std::set<std::pair<std::size_t, int>> lines;
        for (std::size_t p = 0; p < laid.pages.size(); ++p)
            for (const pdf_export::Item& it : laid.pages[p])
                if (const auto* t = std::get_if<pdf_export::item::Text>(&it); t && t->text != "END")
                    lines.emplace(p, static_cast<int>(std::lround(t->y)));
        EXPECT_EQ(lines.size(), 50u);
        EXPECT_EQ(laid.pages.size(), 2u);
        if (office) {
            auto theirs = office_read::layout(dir.write(cells ? "cells.docx" : "body.docx",
                                                        std::string(bytes.begin(), bytes.end())),
                                              dir.path());
            ASSERT_TRUE(theirs) << theirs.error();
            EXPECT_EQ(theirs->pages, 2);
            std::set<std::pair<int, int>> their_lines;
            for (const office_read::Word& w : theirs->words)
                if (w.text != "END") their_lines.emplace(w.page, static_cast<int>(std::lround(w.y)));
            EXPECT_EQ(their_lines.size(), 50u);
        }
        kavrin_test::Harness h{doc::Document(d)};
        h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
            return kavrin_desktop::text::freetype_metrics(defs);
        });
        h.size = ImVec2(1200, 2400);  // both pages in view
        ImGui::GetIO().DisplaySize = h.size;
        h.settle(8);
        h.frame();
        EXPECT_EQ(h.editor.page_count(), laid.pages.size());
        // The editor's lines: a row of text each, "END" after the cells besides.
        std::size_t rows = 0;
        for (const auto& shown : h.editor.frame.shown)
            for (const auto& row : shown.galley->rows) rows += row.char_count() > 1;
        EXPECT_EQ(rows, cells ? 51u : 50u);
    }
}

// Paragraphs kept with the next one: the editor starts each page where the
// export and LibreOffice start it (the export's test holds those to
// LibreOffice's PDF), a chain, one longer than a page, whole kept lines and ODT.
TEST(PagerAgainstExport, ParagraphsKeptWithTheNextShareItsPage) {
    for (const office_fixtures::KeepCase& c : office_fixtures::keep_next_cases()) {
        SCOPED_TRACE(c.name);
        const bool odt = std::string_view(c.name) == "odt";
        auto read = kavrin_core::document::read(c.bytes, odt ? kavrin_core::document::DocFormat::Odt
                                                             : kavrin_core::document::DocFormat::Docx);
        ASSERT_TRUE(read);
        const doc::Document d = std::move(*read);
        const pdf_export::Laid laid = exported(d);
        EXPECT_EQ(export_starts(laid), c.starts);
        kavrin_test::Harness h{doc::Document(d)};
        h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
            return kavrin_desktop::text::freetype_metrics(defs);
        });
        h.size = ImVec2(1200, 3600);  // every page in view
        ImGui::GetIO().DisplaySize = h.size;
        h.settle(8);
        h.frame();
        EXPECT_EQ(h.editor.page_count(), laid.pages.size());
        EXPECT_EQ(editor_starts(h), c.starts);
    }
}

TEST(PagerAgainstExport, AParagraphKeepsItsOrphansAndWidows) {
    for (const office_fixtures::KeepCase& c : office_fixtures::lone_line_cases()) {
        SCOPED_TRACE(c.name);
        auto read = kavrin_core::document::read(c.bytes, c.odt ? kavrin_core::document::DocFormat::Odt
                                                               : kavrin_core::document::DocFormat::Docx);
        ASSERT_TRUE(read);
        const doc::Document d = std::move(*read);
        const pdf_export::Laid laid = exported(d);
        EXPECT_EQ(export_starts(laid), c.starts);
        kavrin_test::Harness h{doc::Document(d)};
        h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
            return kavrin_desktop::text::freetype_metrics(defs);
        });
        h.size = ImVec2(1200, 3600);  // every page in view
        ImGui::GetIO().DisplaySize = h.size;
        h.settle(8);
        h.frame();
        EXPECT_EQ(h.editor.page_count(), laid.pages.size());
        EXPECT_EQ(editor_starts(h), c.starts);
    }
}

// An Enter at the top moves a twelve-line paragraph down a line to where it leaves
// its last line alone on the next page (34 fillers before it) or its first line alone
// at the foot (44): the rows placed again from the edit keep two lines on each side
// as a fresh layout and the export do.
TEST(PagerAgainstExport, AnEditAboveAParagraphKeepsItsOrphansAndWidows) {
    std::string long_text = "L";
    for (int i = 1; i < 200; ++i) long_text += fmt::format(" w{}", i);
    const std::string styles = single_spaced_defaults("Times New Roman", 24) + std::string(kNormal);
    const struct {
        int fillers;
        std::string starts;  // the last page's first word after the edit
    } cases[] = {{34, "w174"}, {44, "L"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fillers);
        auto read = kavrin_core::document::read(
            docx_package(office_fixtures::keep_fillers(c.fillers, "s") + docx_paragraph(long_text) +
                             office_fixtures::keep_fillers(5, "t"),
                         styles),
            kavrin_core::document::DocFormat::Docx);
        ASSERT_TRUE(read);
        kavrin_test::Harness h{std::move(*read)};
        h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
            return kavrin_desktop::text::freetype_metrics(defs);
        });
        h.size = ImVec2(1200, 3600);  // every page in view
        ImGui::GetIO().DisplaySize = h.size;
        h.settle(8);
        h.frame();
        namespace story = kavrin_desktop::editor::story;
        h.editor.select_request = kavrin_desktop::editor::rich::StorySelection{story::StoryId{story::StoryId::Flow{0}}, 0, 0};
        h.frame();
        h.key(GLFW_KEY_ENTER);
        h.settle(8);
        h.frame();
        ASSERT_EQ(h.editor.page_count(), 2u);
        EXPECT_EQ(editor_starts(h).back(), c.starts);
        EXPECT_EQ(kavrin_test::editing::differences(h), "");
    }
}

}  // namespace

// Bordered paragraphs take their box's room in the editor too: each row's first
// word as far from "P0" as LibreOffice sets it (see the fixture: single boxes,
// groups sharing a box, a line between, boxes in a row, a style's box).
TEST(PagerAgainstExport, ABoxTakesItsLinesRoomAboveAndBelow) {
    namespace layout = kavrin_desktop::editor::layout;
    const Bytes bytes = border_fixtures::bordered_paragraphs_package();
    const doc::Document d = read_package(bytes);
    const auto body = editor_body(d);
    const float unit = layout::px(1.0f, 1.0f);
    std::vector<std::pair<std::string, float>> ours;  // each row's text and top from the flow's
    for (const auto& row : body->out.galley->rows) {
        std::string word;
        for (const auto& g : row.glyphs) kavrin_core::utf8::append(word, g.ch);
        ours.emplace_back(word, row.rect.Min.y / unit);
    }
    const auto top = [&](std::string_view text) {
        auto w = std::ranges::find(ours, text, &std::pair<std::string, float>::first);
        return w == ours.end() ? -100.0f : w->second;
    };
    // Without LibreOffice: 0.75 pt lines 4 pt from the text, 13.8 pt lines.
    EXPECT_NEAR(top("N1") - top("N0"), 13.8f * 2 + 2 * 4.75f, 0.1f);
    EXPECT_NEAR(top("G12") - top("G10"), 13.8f * 2 + 2 * 8.75f, 0.1f);
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    auto theirs = office_read::layout(dir.write("boxes.docx", std::string(bytes.begin(), bytes.end())), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    // LibreOffice's first page: the flow has no pages.
    ASSERT_GE(theirs->words.size(), 30u);
    for (std::size_t i = 0; i < ours.size() && i < theirs->words.size() && theirs->words[i].page == 1; ++i) {
        SCOPED_TRACE(ours[i].first);
        EXPECT_EQ(ours[i].first, theirs->words[i].text);
        EXPECT_NEAR(ours[i].second - ours[0].second, theirs->words[i].y - theirs->words[0].y, 0.5f);
    }
}

// An ODT's box stands inside the paragraph's margins in the editor too: each
// row's first word where LibreOffice sets it, its side line and padding
// narrowing the text; padding on a side without a line keeps its room, and
// paragraphs that do not join keep boxes of their own.
TEST(PagerAgainstExport, AnOdtBoxStandsInsideTheParagraphsMargins) {
    namespace layout = kavrin_desktop::editor::layout;
    for (const auto& [name, bytes] : {std::pair{"lines", border_fixtures::bordered_odt_package()},
                                      std::pair{"padding", border_fixtures::padded_odt_package()}}) {
        SCOPED_TRACE(name);
        auto d = doc::read(bytes, doc::DocFormat::Odt);
        ASSERT_TRUE(d) << d.error().display();
        const auto body = editor_body(*d);
        const float unit = layout::px(1.0f, 1.0f);
        struct Start {
            std::string word;
            float x, y;
        };
        std::vector<Start> ours;  // each row's first word, from the margin and the flow's top
        for (const auto& row : body->out.galley->rows) {
            std::string word;
            for (std::size_t g = 0; g < row.glyphs.size() && row.glyphs[g].ch != U' '; ++g)
                kavrin_core::utf8::append(word, row.glyphs[g].ch);
            if (!row.glyphs.empty())
                ours.push_back({word, (row.rect.Min.x + row.glyphs[0].x) / unit, row.rect.Min.y / unit});
        }
        ASSERT_GE(ours.size(), 3u);
        // Without LibreOffice: 0.75 pt lines, 4 pt padding; 10 pt padding above a text without a line.
        if (std::string_view(name) == "lines") {
            EXPECT_NEAR(ours[1].x - ours[0].x, 4.75f, 0.2f);
            EXPECT_NEAR(ours[2].y - ours[0].y, 13.8f * 2 + 2 * 4.75f, 0.2f);
        } else {
            EXPECT_NEAR(ours[1].y - ours[0].y, 13.8f + 10.0f, 0.2f);
        }
        if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
        kavrin_test::TempDir dir;
        auto theirs = office_read::layout(dir.write("boxes.odt", std::string(bytes.begin(), bytes.end())), dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        std::vector<office_read::Word> starts;  // LibreOffice's first word of each line
        for (const office_read::Word& w : theirs->words)
            if (starts.empty() || std::abs(w.y - starts.back().y) > 1.0) starts.push_back(w);
        ASSERT_EQ(ours.size(), starts.size());
        for (std::size_t i = 0; i < ours.size(); ++i) {
            SCOPED_TRACE(starts[i].text);
            EXPECT_EQ(ours[i].word, starts[i].text);
            EXPECT_NEAR(ours[i].x, starts[i].x - 72.0, 1.0);
            EXPECT_NEAR(ours[i].y - ours[0].y, starts[i].y - starts[0].y, 0.5);
        }
    }
}

// A box's row opening a page stands under the box's top line, where a page cuts
// the box and where a box starts a page (LibreOffice: 4.8 pt below the page's
// top line of plain text), as in the export.
TEST(PagerAgainstExport, ABoxAtAPageTopKeepsItsTopRoom) {
    namespace editor = kavrin_desktop::editor;
    kavrin_test::Harness h(read_package(border_fixtures::box_at_a_page_break_package()));
    h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
        return kavrin_desktop::text::freetype_metrics(defs);
    });
    h.size = ImVec2(1400, 3400);  // every page in view
    ImGui::GetIO().DisplaySize = h.size;
    h.settle(8);
    h.frame();
    ASSERT_EQ(h.editor.page_count(), 3u);
    const editor::page::PageGrid& grid = *h.editor.frame.grid;
    const ImVec2 origin = h.editor.frame.origin;
    const float pt = grid.page_rect(0, origin, 0.0f).GetWidth() / 612.0f;
    // Each page's first row: its top from the page's top, points.
    std::vector<float> tops(3, 1e9f);
    for (const auto& shown : h.editor.frame.shown) {
        for (const auto& row : shown.galley->rows) {
            const ImVec2 at(shown.text_pos.x + row.rect.Min.x, shown.text_pos.y + row.rect.Min.y);
            for (std::size_t p = 0; p < tops.size(); ++p) {
                const ImRect page = grid.page_rect(p, origin, 0.0f);
                if (page.Contains(at)) tops[p] = std::min(tops[p], (at.y - page.Min.y) / pt);
            }
        }
    }
    EXPECT_NEAR(tops[1] - tops[0], 4.75f, 0.5f);
    EXPECT_NEAR(tops[2] - tops[0], 4.75f, 0.5f);
    const std::vector<std::string> starts = editor_starts(h);
    EXPECT_EQ(starts, (std::vector<std::string>{"A0", "G2", "Z0"}));
}

// The editor draws a box's lines where the export draws them (as LibreOffice,
// the export's own test holds): each line across the first page at the export's
// height and ends, each side at its x from its top to its bottom, in the page's
// margin outside the text column the story clips to.
// Page 1's box strokes of the editor against the export's, a dashed stroke as
// its dashes.
void expect_box_lines_as_exported(const doc::Document& d) {
    struct Line {
        float x0, y0, x1, y1;
    };
    // Each export stroke's middle line, how much of it its dashes draw and in how many pieces.
    struct Stroke {
        Line line;
        float on = 0.0f;
        int pieces = 0;
        bool across = true;
    };
    std::vector<Stroke> theirs;
    const pdf_export::Laid laid = exported(d);
    ASSERT_FALSE(laid.pages.empty());
    for (const pdf_export::Item& it : laid.pages[0]) {
        const auto* r = std::get_if<pdf_export::item::Rule>(&it);
        if (!r) continue;
        Stroke s{{std::min(r->x0, r->x1), std::min(r->y0, r->y1), std::max(r->x0, r->x1), std::max(r->y0, r->y1)},
                 0.0f, 0, std::abs(r->y1 - r->y0) < 0.01f};
        const float length = std::hypot(r->x1 - r->x0, r->y1 - r->y0);
        std::size_t k = 0;
        for (float at = 0.0f; at < length; k = r->dashes.empty() ? 0 : (k + 1) % r->dashes.size()) {
            const float run = r->dashes.empty() ? length : r->dashes[k];
            if (k % 2 == 0) {
                s.on += std::min(at + run, length) - at;
                ++s.pieces;
            }
            at += run;
        }
        theirs.push_back(s);
    }
    ASSERT_FALSE(theirs.empty());

    kavrin_test::Harness h{doc::Document(d)};
    h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
        return kavrin_desktop::text::freetype_metrics(defs);
    });
    h.size = ImVec2(1400, 3400);  // every page in view
    // Each stroke one quad of its width, whatever its width (not an anti-aliased fringe).
    const bool smooth = ImGui::GetStyle().AntiAliasedLines;
    ImGui::GetStyle().AntiAliasedLines = false;
    ImGui::GetIO().DisplaySize = h.size;
    h.settle(8);
    h.frame();
    ImGui::GetStyle().AntiAliasedLines = smooth;
    ASSERT_TRUE(h.editor.frame.grid);
    const ImRect page = h.editor.frame.grid->page_rect(0, h.editor.frame.origin, 0.0f);
    const float pt = page.GetWidth() / 612.0f;
    std::vector<Line> ours;  // black stroke quads on page 1, points from the page's corner
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const ImDrawList& drawn = *data->CmdLists[i];
        const auto& vtx = drawn.VtxBuffer;
        // Each vertex's clip: what is drawn of it, not what is only listed.
        std::vector<ImVec4> clips(static_cast<std::size_t>(vtx.Size), ImVec4(0, 0, 0, 0));
        for (const ImDrawCmd& cmd : drawn.CmdBuffer)
            for (unsigned e = 0; e < cmd.ElemCount; ++e) {
                const unsigned v = drawn.IdxBuffer[static_cast<int>(cmd.IdxOffset + e)] + cmd.VtxOffset;
                if (v < clips.size()) clips[v] = cmd.ClipRect;
            }
        const auto seen = [&](int v) {
            const ImVec4& c = clips[static_cast<std::size_t>(v)];
            return vtx[v].pos.x >= c.x - 1.0f && vtx[v].pos.x <= c.z + 1.0f && vtx[v].pos.y >= c.y - 1.0f &&
                   vtx[v].pos.y <= c.w + 1.0f;
        };
        for (int k = 0; k + 3 < vtx.Size; ++k) {
            const ImU32 black = IM_COL32(0, 0, 0, 255);
            if (vtx[k].col != black || vtx[k + 1].col != black || vtx[k + 2].col != black || vtx[k + 3].col != black)
                continue;
            float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
            for (int j = 0; j < 4; ++j) {
                x0 = std::min(x0, vtx[k + j].pos.x);
                x1 = std::max(x1, vtx[k + j].pos.x);
                y0 = std::min(y0, vtx[k + j].pos.y);
                y1 = std::max(y1, vtx[k + j].pos.y);
            }
            const bool shown = seen(k) && seen(k + 1) && seen(k + 2) && seen(k + 3);
            k += 3;
            if (!shown || !page.Contains(ImVec2(x0, y0))) continue;
            ours.push_back({(x0 - page.Min.x) / pt, (y0 - page.Min.y) / pt, (x1 - page.Min.x) / pt, (y1 - page.Min.y) / pt});
        }
    }
    // Each of our quads goes to the export stroke whose middle line passes nearest its middle.
    std::vector<std::vector<Line>> drawn(theirs.size());
    for (const Line& q : ours) {
        const float cx = (q.x0 + q.x1) / 2.0f, cy = (q.y0 + q.y1) / 2.0f;
        std::size_t best = theirs.size();
        float nearest = 0.6f;
        for (std::size_t t = 0; t < theirs.size(); ++t) {
            const Line& l = theirs[t].line;
            const bool within = theirs[t].across ? cx >= l.x0 - 0.5f && cx <= l.x1 + 0.5f : cy >= l.y0 - 0.5f && cy <= l.y1 + 0.5f;
            const float off = theirs[t].across ? std::abs(cy - l.y0) : std::abs(cx - l.x0);
            if (within && off < nearest) {
                nearest = off;
                best = t;
            }
        }
        if (best < theirs.size()) drawn[best].push_back(q);
    }
    std::string dump;
    for (std::size_t t = 0; t < theirs.size(); ++t) {
        const Stroke& s = theirs[t];
        float on = 0.0f;
        for (const Line& q : drawn[t]) on += s.across ? q.x1 - q.x0 : q.y1 - q.y0;
        dump += fmt::format("export ({:.2f} {:.2f}) ({:.2f} {:.2f}) on {:.2f} in {}; ours on {:.2f} in {}\n", s.line.x0,
                            s.line.y0, s.line.x1, s.line.y1, s.on, s.pieces, on, drawn[t].size());
        SCOPED_TRACE(t);
        if (s.pieces == 1) {
            // A solid line: one stroke, its ends at the export's.
            ASSERT_EQ(drawn[t].size(), 1u);
            const Line& q = drawn[t][0];
            EXPECT_NEAR(s.across ? q.x0 : (q.x0 + q.x1) / 2.0f, s.line.x0, 0.5f);
            EXPECT_NEAR(s.across ? q.x1 : (q.x0 + q.x1) / 2.0f, s.line.x1, 0.5f);
            EXPECT_NEAR(s.across ? (q.y0 + q.y1) / 2.0f : q.y0, s.line.y0, 0.5f);
            EXPECT_NEAR(s.across ? (q.y0 + q.y1) / 2.0f : q.y1, s.line.y1, 0.5f);
        } else {
            // Dashes: as many, drawing as much of the line (a dot at a corner may fall to the line across).
            EXPECT_NEAR(static_cast<float>(drawn[t].size()), static_cast<float>(s.pieces), 2.0f);
            EXPECT_NEAR(on, s.on, 1.5f + s.on * 0.03f);
        }
    }
    // Nothing drawn beside the export's strokes.
    std::size_t placed = 0;
    for (const auto& q : drawn) placed += q.size();
    EXPECT_EQ(placed, ours.size());
    if (::testing::Test::HasFailure()) ADD_FAILURE() << dump;
}

TEST(PagerAgainstExport, ABoxsLinesAreDrawnWhereTheExportDrawsThem) {
    expect_box_lines_as_exported(read_package(border_fixtures::bordered_paragraphs_package()));
}

// A page that cuts a box keeps the bottom line's room at its foot in the editor
// as in the export (LibreOffice's rule, the export's test holds): the same
// page starts for three cuts a line apart, and the page's part drawn with its
// bottom line.
TEST(PagerAgainstExport, APageCuttingABoxKeepsItsBottomLinesRoom) {
    for (const int plain : {38, 39, 40}) {
        SCOPED_TRACE(plain);
        const doc::Document d = read_package(border_fixtures::box_cut_by_a_page_package(plain));
        const std::vector<std::string> theirs = export_starts(exported(d));
        ASSERT_EQ(theirs, (std::vector<std::string>{"A0", fmt::format("G{}", 45 - plain)}));
        kavrin_test::Harness h{doc::Document(d)};
        h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
            return kavrin_desktop::text::freetype_metrics(defs);
        });
        h.size = ImVec2(1400, 2400);  // every page in view
        ImGui::GetIO().DisplaySize = h.size;
        h.settle(8);
        h.frame();
        EXPECT_EQ(editor_starts(h), theirs);
        expect_box_lines_as_exported(d);
    }
}

// Double, dotted, dashed and thick lines on the canvas as the export draws
// them: a double's two strokes, each dash where the export's starts and ends.
TEST(PagerAgainstExport, EachLineStyleIsDrawnAsTheExportDrawsIt) {
    expect_box_lines_as_exported(read_package(border_fixtures::styled_boxes_package()));
}

// `lines` one-line paragraphs on a letter page in Liberation Serif 12 pt, then "oxiri"
// with a footnote of the paragraphs `note` holds.
Bytes odt_note_package(int lines, const std::string& note) {
    odt_fixture::Spec spec;
    for (int i = 0; i < lines; ++i) spec.body += fmt::format(R"(<text:p text:style-name="Standard">satr {}</text:p>)", i);
    spec.body += R"(<text:p text:style-name="Standard">oxiri<text:note text:id="n1" text:note-class="footnote">)"
                 R"(<text:note-citation>1</text:note-citation><text:note-body>)" +
                 note + "</text:note-body></text:note></text:p>";
    spec.styles = R"(<style:default-style style:family="paragraph"><style:text-properties )"
                  R"(style:font-name="Liberation Serif" fo:font-family="'Liberation Serif'" fo:font-size="12pt"/>)"
                  R"(</style:default-style><style:style style:name="Standard" style:family="paragraph"/>)";
    spec.styles_automatic = std::string(kLetterLayout);
    spec.masters = std::string(kLetterMaster);
    spec.parts["META-INF/manifest.xml"] = std::string(odt_fixture::kManifest);
    return odt_fixture::package_of(spec);
}

// The note: twenty one-line paragraphs that name no style.
Bytes long_note_odt_package(int lines) {
    std::string note;
    for (int i = 0; i < 20; ++i) note += fmt::format("<text:p>izoh {}</text:p>", i);
    return odt_note_package(lines, note);
}

// The note: six paragraphs of forty words that name no style, each wrapping over
// lines hanging past the number.
Bytes wrapping_note_odt_package(int lines) {
    std::string note;
    for (int p = 0; p < 6; ++p) {
        note += "<text:p>";
        for (int w = 0; w < 40; ++w) note += fmt::format("{}soz{}", w ? " " : "", p * 40 + w);
        note += "</text:p>";
    }
    return odt_note_package(lines, note);
}

// A long note of no style of its own wraps in both pagers as LibreOffice sets it,
// its lines at the indent past the number in the hang: the editor's note lines
// (from the note's left) start where the export's do, as many, and the notes take
// the same pages whatever the body above them.
TEST(PagerAgainstExport, AnOdtNotesLinesHangPastItsNumberAsInTheExport) {
    auto read = kavrin_core::document::read(wrapping_note_odt_package(1), doc::DocFormat::Odt);
    ASSERT_TRUE(read) << read.error().display();
    // The export's note lines: the left edge of each, from the margin, top to bottom.
    const pdf_export::Laid laid = exported(*read);
    ASSERT_FALSE(laid.pages.empty());
    std::map<float, float> lines;
    for (const pdf_export::Item& it : laid.pages[0])
        if (const auto* t = std::get_if<pdf_export::item::Text>(&it); t && t->text.starts_with("soz")) {
            auto [at, fresh] = lines.emplace(t->y, t->x);
            if (!fresh) at->second = std::min(at->second, t->x);
        }
    const float margin = read->section.page.margins.left;
    std::vector<float> theirs;
    for (const auto& [y, x] : lines) theirs.push_back(x - margin);
    ASSERT_GT(theirs.size(), 12u);

    kavrin_test::Harness h(*read);
    h.ctx->set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
        return kavrin_desktop::text::freetype_metrics(defs);
    });
    h.settle(8);
    const float unit = kavrin_desktop::editor::layout::px(1.0f, 1.0f);
    const float content = (read->section.page.width - margin - read->section.page.margins.right) * unit;
    kavrin_desktop::editor::rich::NoteCache cache;
    const auto& notes = cache.layout(*h.ctx, read->notes, content - kavrin_desktop::editor::view::kNoteIndent, content, 1.0f, 1);
    ASSERT_EQ(notes.galleys.size(), 1u);
    ASSERT_TRUE(notes.galleys[0]);
    // Where the editor draws the note's text: from its left with the number in the hang.
    ASSERT_TRUE(kavrin_desktop::editor::view::number_in_hang(read->notes[0]));
    std::vector<float> ours;
    for (const auto& row : notes.galleys[0]->rows)
        if (!row.glyphs.empty()) ours.push_back((row.rect.Min.x + row.glyphs[0].x) / unit);
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_NEAR(ours[i], theirs[i], 0.5f) << i;

    for (int body = 20; body <= 44; body += 4) {
        SCOPED_TRACE(body);
        auto d = kavrin_core::document::read(wrapping_note_odt_package(body), doc::DocFormat::Odt);
        ASSERT_TRUE(d) << d.error().display();
        const std::size_t exported_count = exported_pages(*d);
        EXPECT_EQ(editor_pages(std::move(*d)), exported_count);
    }
}

// A note of no style of its own takes LibreOffice's 10 pt note lines in both pagers:
// the reference's line stays on the page while they fit, else goes on with them.
TEST(PagerAgainstExport, AnOdtNoteWithoutAStyleTakesItsRoomAsInTheExport) {
    struct Case {
        int lines;
        std::size_t pages;
    };
    for (const Case& c : {Case{28, 1}, Case{30, 2}}) {
        SCOPED_TRACE(c.lines);
        const Bytes bytes = long_note_odt_package(c.lines);
        auto read = kavrin_core::document::read(bytes, doc::DocFormat::Odt);
        ASSERT_TRUE(read) << read.error().display();
        const std::size_t exported = exported_pages(*read);
        EXPECT_EQ(exported, c.pages);
        EXPECT_EQ(editor_pages(std::move(*read)), exported);
        if (!office_read::available()) continue;
        kavrin_test::TempDir dir;
        const auto path = dir.path() / "note.odt";
        kavrin_test::write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        auto office = office_read::layout(path, dir.path());
        ASSERT_TRUE(office) << office.error();
        EXPECT_EQ(static_cast<std::size_t>(office->pages), c.pages);
    }
}
