// Packages read and written back unchanged, compared with their originals the
// way LibreOffice reads both: page breaks opening a paragraph, list levels that
// draw no mark, tables whose rows leave grid columns empty, direct outline levels.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "core/document/docx/docx.h"
#include "core/document/docx/writer.h"
#include "core/document/edit/text_edit.h"
#include "core/document/metrics/metrics.h"
#include "core/document/package/package.h"
#include "tests/core/document/office_read.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kd = kavrin_core::document;
namespace fs = std::filesystem;

namespace {

// Both the package builder and the numbering and styles parts made with fmt::format bind the
// prefix w to this URI. Some tests spell the same URI out inside a raw literal, so a change here
// has to be made there as well.
constexpr std::string_view kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// A package as a word processor writes it: content types for every part LibreOffice looks for.
kd::Bytes package(std::string_view body, const std::map<std::string, std::string>& parts = {}) {
    // Collects the parts in memory. The content types and the document's relationships are built
    // up as strings while the extra parts are added, and are closed and stored afterwards, once
    // each part has its entry in both.
    kd::package::Package p;
    std::string types =
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)";
    std::string rels = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    // Relationship ids follow the map's key order, not the order a test lists its parts: with both
    // parts present, word/numbering.xml gets rId1 and word/styles.xml gets rId2.
    int id = 1;
    for (const auto& [name, content] : parts) {
        // Two kinds of part are known here, and any name other than word/styles.xml is declared as
        // numbering. A test that passes another kind, such as a header, needs a new case on this
        // line first.
        const std::string kind = name == "word/styles.xml" ? "styles" : "numbering";
        types += fmt::format(R"(<Override PartName="/{}" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.{}+xml"/>)",
                             name, kind);
        // A relationship target is relative to the folder of word/document.xml, so the five
        // characters of "word/" are cut off: "word/styles.xml" becomes "styles.xml". Part names
        // therefore have to start with that folder.
        rels += fmt::format(R"(<Relationship Id="rId{}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/{}" Target="{}"/>)",
                            id++, kind, name.substr(5));
        // The XML declaration is put in front here, so the content a test passes must start at its
        // root element. A second declaration would make the part malformed.
        p.put(name, kavrin_test::bytes_of(fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>{})", content)));
    }
    p.put("[Content_Types].xml", kavrin_test::bytes_of(types + "</Types>"));
    p.put("_rels/.rels",
          kavrin_test::bytes_of(
              R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
              R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)"));
    // Without extra parts the relationships string was never given an entry, so the part is left
    // out rather than written empty.
    if (!parts.empty()) p.put("word/_rels/document.xml.rels", kavrin_test::bytes_of(rels + "</Relationships>"));
    p.put("word/document.xml", kavrin_test::bytes_of(fmt::format(
                                   R"(<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="{}"><w:body>{}</w:body></w:document>)",
                                   kW, body)));
    // A package that cannot be finished comes back as empty bytes, and no test failure is recorded
    // at this point.
    auto out = kd::package::Package::finish(std::move(p));
    return out ? std::move(*out) : kd::Bytes{};
}

// Returns one part of a package as text. A package that does not open, a read that fails and a
// read that yields nothing all give an empty string, so a check that some markup is absent also
// passes on an unreadable part and needs a positive check beside it.
std::string part(const kd::Bytes& bytes, std::string_view name) {
    auto p = kd::package::Package::open(bytes);
    if (!p) return {};
    auto data = p->read(name);
    if (!data || !*data) return {};
    return std::string((*data)->begin(), (*data)->end());
}

// The original and its unchanged save, both written into the folder.
struct Pair {
    // The saved path stays empty when reading or writing failed, which is why each test asserts on
    // it before it looks at the saved body or asks LibreOffice for a layout.
    fs::path original, saved;
    std::string saved_body;
};

// Writes the source as stem.docx, reads and writes it through the docx code with no edit between,
// and stores the result as stem-saved.docx. Two calls in the same folder need different stems, or
// the second pair replaces the first.
Pair save_unchanged(const kavrin_test::TempDir& dir, std::string_view stem, const kd::Bytes& source) {
    Pair out;
    out.original = dir.write(std::string(stem) + ".docx", std::string(source.begin(), source.end()));
    auto doc = kd::docx::read(source);
    if (!doc) {
        // ADD_FAILURE rather than an ASSERT macro, because a fatal assertion returns without a
        // value and cannot be used in a function that returns a Pair. The test goes on with a
        // partly filled pair and stops at its own check of the saved path.
        ADD_FAILURE() << doc.error().display();
        return out;
    }
    auto written = kd::docx::write(*doc);
    if (!written) {
        ADD_FAILURE() << written.error().display();
        return out;
    }
    out.saved = dir.write(std::string(stem) + "-saved.docx", std::string(written->begin(), written->end()));
    // Taken from the bytes just written rather than from the file, so the XML checks work without
    // LibreOffice.
    out.saved_body = part(*written, "word/document.xml");
    return out;
}

// Counts the three ways a paragraph can open: bare, with attributes, and self-closed. Looking for
// "<w:p" alone would also count w:pPr and w:pStyle.
std::size_t paragraphs_in(const std::string& xml) {
    return office_read::count(xml, "<w:p>") + office_read::count(xml, "<w:p ") + office_read::count(xml, "<w:p/>");
}

}  // namespace

// A paragraph opening with a page break stays one paragraph: the break-only one a
// word processor writes before a formatted empty run, and one with text after it.
TEST(DocxUnchangedSave, PageBreakOpeningAParagraphStaysInIt) {
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    kavrin_test::TempDir dir;
    // Five paragraphs: Before, one with the break and an empty formatted run, After, one with a
    // break in front of Opening, and Closing. A save that moved either break into a paragraph of
    // its own would add to that count.
    const std::string body =
        R"(<w:p><w:r><w:t>Before</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:rPr><w:sz w:val="40"/></w:rPr></w:pPr><w:r><w:br w:type="page"/></w:r>)"
        R"(<w:r><w:rPr><w:rtl w:val="0"/></w:rPr></w:r></w:p>)"
        R"(<w:p><w:r><w:t>After</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:br w:type="page"/></w:r><w:r><w:t>Opening</w:t></w:r></w:p>)"
        R"(<w:p><w:r><w:t>Closing</w:t></w:r></w:p>)";
    const kd::Bytes source = package(body);
    Pair pair = save_unchanged(dir, "breaks", source);
    ASSERT_FALSE(pair.saved.empty());
    // Both sides are counted by the same helper on the raw XML, so the check does not depend on
    // how the reader divides the document into blocks.
    EXPECT_EQ(paragraphs_in(pair.saved_body), paragraphs_in(part(source, "word/document.xml"))) << pair.saved_body;

    auto before = office_read::layout(pair.original, dir.path());
    auto after = office_read::layout(pair.saved, dir.path());
    ASSERT_TRUE(before) << before.error();
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(after->pages, before->pages);
    // Each of these words stands behind at least one break, so a lost, doubled or moved break
    // shows in its page, and an extra empty paragraph shows in its height on the page. Positions
    // are in points, so the tolerance is half a point.
    for (std::string_view word : {"After", "Opening", "Closing"}) {
        SCOPED_TRACE(word);
        auto was = before->find(word), now = after->find(word);
        // A missing word has to stop the test here, since the lines below dereference both
        // results.
        ASSERT_TRUE(was && now);
        EXPECT_EQ(now->page, was->page);
        EXPECT_NEAR(now->y, was->y, 0.5);
    }
}

// A list level whose numFmt is "none" indents its paragraphs without a mark; the
// paragraphs keep their numPr (direct or from the style, no numId 0 added) and so
// their indent.
TEST(DocxUnchangedSave, UnmarkedListLevelKeepsItsNumberingAndIndent) {
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    kavrin_test::TempDir dir;
    // The level has number format none, no suffix and an empty text, so its indent of 4680 is the
    // visible effect it has on a paragraph. The style Indented names list 1 without a level, which
    // means level 0, the one defined here.
    const std::map<std::string, std::string> parts = {
        {"word/numbering.xml",
         fmt::format(R"(<w:numbering xmlns:w="{}"><w:abstractNum w:abstractNumId="0">)"
                     R"(<w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="none"/><w:suff w:val="nothing"/><w:lvlText w:val=""/>)"
                     R"(<w:pPr><w:ind w:left="4680" w:hanging="0"/></w:pPr></w:lvl></w:abstractNum>)"
                     R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)",
                     kW)},
        {"word/styles.xml",
         fmt::format(R"(<w:styles xmlns:w="{}"><w:style w:type="paragraph" w:default="1" w:styleId="Normal">)"
                     R"(<w:name w:val="Normal"/></w:style><w:style w:type="paragraph" w:styleId="Indented">)"
                     R"(<w:name w:val="Indented"/><w:basedOn w:val="Normal"/><w:pPr><w:numPr><w:numId w:val="1"/>)"
                     R"(</w:numPr></w:pPr></w:style></w:styles>)",
                     kW)},
    };
    // Margin is in no list and marks where unindented text starts. Direct names the list in its
    // own properties, while Styled gets it through its paragraph style.
    const std::string body =
        R"(<w:p><w:r><w:t>Margin</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>Direct</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:pStyle w:val="Indented"/></w:pPr><w:r><w:t>Styled</w:t></w:r></w:p>)";
    Pair pair = save_unchanged(dir, "unmarked", package(body, parts));
    ASSERT_FALSE(pair.saved.empty());
    // Exactly one, because the Styled paragraph has its list from word/styles.xml and this counts
    // in word/document.xml. A save that copied the style's numbering into the paragraph would make
    // it two, and one that dropped the direct numbering would make it zero.
    EXPECT_EQ(office_read::count(pair.saved_body, "<w:numId w:val=\"1\"/>"), 1u) << pair.saved_body;
    // In WordprocessingML, numId 0 takes a paragraph out of its list. Written on the Styled
    // paragraph it would override the style and take away the indent.
    EXPECT_EQ(office_read::count(pair.saved_body, "<w:numId w:val=\"0\"/>"), 0u) << pair.saved_body;

    auto before = office_read::layout(pair.original, dir.path());
    auto after = office_read::layout(pair.saved, dir.path());
    ASSERT_TRUE(before) << before.error();
    ASSERT_TRUE(after) << after.error();
    for (std::string_view word : {"Direct", "Styled"}) {
        SCOPED_TRACE(word);
        // The reference word comes from the original's layout alone. Subtracting its x removes the
        // page margin, so the next check measures just the indent.
        auto margin = before->find("Margin"), was = before->find(word), now = after->find(word);
        ASSERT_TRUE(margin && was && now);
        // Indents are stored in twentieths of a point, so 4680 / 20 = 234 points. This confirms
        // that LibreOffice applies the level's indent in the original, without which the
        // comparison with the save would prove little.
        EXPECT_NEAR(was->x - margin->x, 234.0, 1.0);  // the level's indent, as LibreOffice lays the original out
        EXPECT_NEAR(now->x, was->x, 0.5);
    }
}

// Tables side by side without properties, rows short of the grid (gridBefore,
// gridAfter, a row of fewer cells) and vertical merges: LibreOffice joins them into
// one table, and builds the same grid from the save as from the original.
TEST(DocxUnchangedSave, TableGridOfIncompleteRowsIsKept) {
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    // Builds a cell with one paragraph. Cell properties have to come first inside the cell, and
    // with empty props the w:tcPr element is left out altogether rather than written empty.
    auto tc = [](std::string_view props, std::string_view text) {
        return fmt::format("<w:tc>{}<w:p><w:r><w:t>{}</w:t></w:r></w:p></w:tc>",
                           props.empty() ? "" : fmt::format("<w:tcPr>{}</w:tcPr>", props), text);
    };
    auto grid = [](std::initializer_list<int> widths) {
        std::string out = "<w:tblGrid>";
        for (int w : widths) out += fmt::format(R"(<w:gridCol w:w="{}"/>)", w);
        return out + "</w:tblGrid>";
    };
    // Says that a row stops one grid column before the table's right edge. The rows of the first
    // and third table that use it have one cell fewer, or a narrower one, than the grid has room
    // for.
    const std::string after1 = R"(<w:trPr><w:gridAfter w:val="1"/></w:trPr>)";
    const std::string span2 = R"(<w:gridSpan w:val="2"/>)";
    // Columns taken per row, skipped ones included: the first table has 1+1 and 1+1 of 2. The
    // second has 2+1+1, then 1+2+1, then 1+2 of 4, its last row one short with nothing said about
    // it. The third has 2+1, 2+1, 1+1 and 1 of 3. The cell g and its continuation both start at
    // the second column, which a vertical merge needs. No paragraph stands between the tables, so
    // they touch.
    const std::string body =
        "<w:tbl>" + grid({500, 500}) + "<w:tr>" + after1 + tc("", "a") + "</w:tr><w:tr>" + tc("", "b") + tc("", "c") +
        "</w:tr></w:tbl>"
        "<w:tbl>" + grid({500, 500, 500, 500}) + "<w:tr>" + tc(span2, "d") + tc("", "e") + tc("", "f") + "</w:tr>" +
        R"(<w:tr><w:trPr><w:gridBefore w:val="1"/><w:gridAfter w:val="1"/></w:trPr>)" +
        tc(span2 + R"(<w:vMerge w:val="restart"/>)", "g") + "</w:tr><w:tr>" + tc("", "h") +
        tc(span2 + "<w:vMerge/>", "") + "</w:tr></w:tbl>"
        "<w:tbl>" + grid({851, 8221, 142}) + "<w:tr>" + after1 + tc(span2 + R"(<w:vMerge w:val="restart"/>)", "i") +
        "</w:tr><w:tr>" + after1 + tc(span2 + "<w:vMerge/>", "") + "</w:tr><w:tr>" + after1 + tc("", "j") +
        "</w:tr><w:tr>" + tc("", "k") + "</w:tr></w:tbl><w:p/>";
    Pair pair = save_unchanged(dir, "grid", package(body));
    ASSERT_FALSE(pair.saved.empty());

    // The four counts that stand for a table's shape in the converted file. They are compared as a
    // whole through the defaulted operator, so a field added here takes part in the check without
    // further change.
    struct Grid {
        std::size_t tables, rows, columns, covered;
        bool operator==(const Grid&) const = default;
    };
    // Converts a docx to LibreOffice's flat XML format and counts table elements there, so the
    // grid compared is the one LibreOffice built and not the one written in the docx. A failed
    // conversion is recorded and gives all zeros.
    auto grid_of = [&](const fs::path& file) -> Grid {
        auto fodt = office_read::converted(file, "fodt", dir.path());
        if (!fodt) {
            ADD_FAILURE() << fodt.error();
            return {};
        }
        // The space after "table:table" keeps rows and columns from being counted as tables. One
        // column element can stand for several equal columns through its repeat attribute, so
        // these are counts of elements, fit for comparing two conversions and not for reading off
        // a grid width.
        return {office_read::count(*fodt, "<table:table "), office_read::count(*fodt, "<table:table-row"),
                office_read::count(*fodt, "<table:table-column "), office_read::count(*fodt, "<table:covered-table-cell")};
    };
    const Grid before = grid_of(pair.original), after = grid_of(pair.saved);
    // Two conversions without any table would compare equal at zero, so the original has to show
    // columns before the equality means anything.
    EXPECT_GT(before.columns, 0u);
    EXPECT_TRUE(after == before) << "columns " << before.columns << " -> " << after.columns << ", covered cells "
                                 << before.covered << " -> " << after.covered;
}

// A Title with an outline level of its own stays in LibreOffice's outline (as a
// heading of that level) after the save, as does a heading style's paragraph
// given another level directly.
TEST(DocxUnchangedSave, DirectOutlineLevelIsKept) {
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    // Title has no outline level in its style, while Heading2 has level 1. The direct levels in
    // the body therefore add one in the first case and override one in the second.
    const std::map<std::string, std::string> parts = {
        {"word/styles.xml",
         fmt::format(R"(<w:styles xmlns:w="{}"><w:style w:type="paragraph" w:default="1" w:styleId="Normal">)"
                     R"(<w:name w:val="Normal"/></w:style><w:style w:type="paragraph" w:styleId="Title">)"
                     R"(<w:name w:val="Title"/><w:basedOn w:val="Normal"/><w:rPr><w:sz w:val="56"/></w:rPr></w:style>)"
                     R"(<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/>)"
                     R"(<w:basedOn w:val="Normal"/><w:pPr><w:outlineLvl w:val="1"/></w:pPr></w:style></w:styles>)",
                     kW)},
    };
    // Sarlavha puts level 0 on a Title, Bob puts level 2 on a Heading2 whose style says 1, and
    // Matn has neither style nor level and must stay out of the outline.
    const std::string body =
        R"(<w:p><w:pPr><w:pStyle w:val="Title"/><w:outlineLvl w:val="0"/></w:pPr><w:r><w:t>Sarlavha</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:pStyle w:val="Heading2"/><w:outlineLvl w:val="2"/></w:pPr><w:r><w:t>Bob</w:t></w:r></w:p>)"
        R"(<w:p><w:r><w:t>Matn</w:t></w:r></w:p>)";
    Pair pair = save_unchanged(dir, "outline", package(body, parts));
    ASSERT_FALSE(pair.saved.empty());
    // Lists the headings LibreOffice finds, in document order, as text and level: "Sarlavha:1
    // Bob:3 ". A failed conversion is recorded as a failure and gives an empty string.
    auto outline = [&](const fs::path& file) {
        auto fodt = office_read::converted(file, "fodt", dir.path());
        if (!fodt) {
            ADD_FAILURE() << fodt.error();
            return std::string();
        }
        std::string out;
        // The raw string needs its own delimiter because the pattern contains a bracket followed
        // by a quote, which would end a plain one. The first group takes a level of a single
        // digit, the second the text up to the next tag.
        const std::regex heading(R"re(<text:h [^>]*text:outline-level="(\d)"[^>]*>([^<]*))re");
        for (std::sregex_iterator it(fodt->begin(), fodt->end(), heading), end; it != end; ++it)
            out += (*it)[2].str() + ":" + (*it)[1].str() + " ";
        return out;
    };
    const std::string before = outline(pair.original);
    // Levels count from 0 in the docx and from 1 in the converted file, so 0 becomes 1 and 2
    // becomes 3. Had the direct level on Bob been ignored, the style's level 1 would show as 2.
    EXPECT_EQ(before, "Sarlavha:1 Bob:3 ");
    EXPECT_EQ(outline(pair.saved), before) << pair.saved_body;
}

// Content controls around table rows (a repeating section bound to data) and
// around a cell are saved with their properties, around the same rows and cell;
// LibreOffice lays the table out as before.
TEST(DocxUnchangedSave, ContentControlsAroundRowsAndCellsAreKept) {
    // LibreOffice is not asked for yet: the checks on the saved XML and on reading it again run on
    // every machine, and the skip comes just before the layout comparison.
    kavrin_test::TempDir dir;
    auto cell = [](std::string_view text) {
        return fmt::format(R"(<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>{}</w:t></w:r></w:p></w:tc>)", text);
    };
    // The control holds whole rows, so it stands between the table and its w:tr elements. The part
    // with the storeItemID stays outside fmt::format, which would take the braces of that id for a
    // replacement field.
    const std::string rows_control =
        R"(<w:sdt><w:sdtPr><w:alias w:val="Qatorlar"/><w:tag w:val="rows"/><w:id w:val="11"/>)"
        R"(<w:dataBinding w:xpath="/root/item[1]" w:storeItemID="{0A1B2C3D-0000-0000-0000-000000000001}"/></w:sdtPr><w:sdtContent>)" +
        fmt::format("<w:tr>{}{}</w:tr><w:tr>{}{}</w:tr>", cell("Ism"), cell("Ali"), cell("Yosh"), cell("30")) +
        R"(</w:sdtContent></w:sdt>)";
    // This control stands one level deeper, between a row and its cell. It goes into the third
    // row, next to an ordinary cell.
    const std::string cell_control = R"(<w:sdt><w:sdtPr><w:alias w:val="Katak"/><w:tag w:val="cell"/><w:id w:val="12"/></w:sdtPr>)"
                                     R"(<w:sdtContent>)" + cell("Manzil") + R"(</w:sdtContent></w:sdt>)";
    const std::string body = R"(<w:p><w:r><w:t>Jadval</w:t></w:r></w:p><w:tbl><w:tblPr><w:tblW w:w="6000" w:type="dxa"/></w:tblPr>)"
                             R"(<w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>)" +
                             rows_control + "<w:tr>" + cell_control + cell("Toshkent") + "</w:tr></w:tbl>" +
                             R"(<w:p><w:r><w:t>Oxiri</w:t></w:r></w:p>)";
    const kd::Bytes source = package(body);
    Pair pair = save_unchanged(dir, "controls", source);
    ASSERT_FALSE(pair.saved.empty());
    const std::string& saved = pair.saved_body;
    // One control around both rows and one around the cell. Repeating the first control for each
    // row would give three.
    EXPECT_EQ(office_read::count(saved, "<w:sdt>"), 2u) << saved;
    // Compares the text exactly, so the order of the properties and their attributes counts too.
    // The closing w:tr in the pattern shows that the control opens in front of the row rather than
    // inside it.
    EXPECT_NE(saved.find(R"(<w:sdt><w:sdtPr><w:alias w:val="Qatorlar"/><w:tag w:val="rows"/><w:id w:val="11"/>)"
                         R"(<w:dataBinding w:xpath="/root/item[1]" w:storeItemID="{0A1B2C3D-0000-0000-0000-000000000001}"/>)"
                         R"(</w:sdtPr><w:sdtContent><w:tr>)"),
              std::string::npos)
        << saved;
    // Both rows inside the one control, the third row outside it holding the cell's control.
    const std::size_t rows_end = saved.find("</w:sdtContent></w:sdt>");
    ASSERT_NE(rows_end, std::string::npos) << saved;
    // The first closing tag pair belongs to the rows' control, as it comes first in the document.
    // 30 is the last cell of its second row, so finding it before that point means the control
    // still reaches over both rows.
    EXPECT_LT(saved.find(">30<"), rows_end);
    EXPECT_GT(saved.find(">Manzil<"), rows_end);
    EXPECT_NE(saved.find(R"(<w:tr><w:sdt><w:sdtPr><w:alias w:val="Katak"/><w:tag w:val="cell"/><w:id w:val="12"/></w:sdtPr><w:sdtContent><w:tc>)"),
              std::string::npos)
        << saved;
    // Read again, the same table.
    auto again = kd::docx::read(kavrin_test::bytes_of(kavrin_test::read_file(pair.saved)));
    ASSERT_TRUE(again);
    auto first = kd::docx::read(source);
    ASSERT_TRUE(first);
    EXPECT_EQ(again->plain_text(), first->plain_text());

    // The checks above have already run by now, and a failure among them still fails the test.
    // Only the layout comparison is left out on a machine without the tools.
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    auto before = office_read::layout(pair.original, dir.path());
    auto after = office_read::layout(pair.saved, dir.path());
    ASSERT_TRUE(before) << before.error();
    ASSERT_TRUE(after) << after.error();
    for (std::string_view word : {"Ali", "30", "Manzil", "Toshkent", "Oxiri"}) {
        SCOPED_TRACE(word);
        auto was = before->find(word), now = after->find(word);
        ASSERT_TRUE(was && now);
        EXPECT_NEAR(now->y, was->y, 0.5);
        EXPECT_NEAR(now->x, was->x, 0.5);
    }
}

// A content control around body paragraphs and a table: its paragraphs are the
// document's own (their formatting read, editable), and a save keeps the one control
// with its properties around them, a paragraph split inside it too.
TEST(DocxUnchangedSave, ContentControlAroundParagraphsIsReadAndKept) {
    kavrin_test::TempDir dir;
    // Kept apart from the rest of the control so that the same string can be searched for in the
    // save, which makes the check cover every property, its order and the data binding.
    const std::string props = R"(<w:sdtPr><w:alias w:val="Arizachi"/><w:tag w:val="applicant"/><w:id w:val="21"/>)"
                              R"(<w:dataBinding w:xpath="/root/name" w:storeItemID="{0A1B2C3D-0000-0000-0000-000000000002}"/></w:sdtPr>)";
    const std::string control =
        "<w:sdt>" + props + "<w:sdtContent>" +
        R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:t>Ariza beruvchi</w:t></w:r></w:p>)"
        R"(<w:p><w:r><w:rPr><w:rFonts w:ascii="Arial" w:hAnsi="Arial"/><w:b/><w:sz w:val="28"/></w:rPr><w:t>Ali Valiyev</w:t></w:r></w:p>)"
        R"(<w:tbl><w:tblPr><w:tblW w:w="6000" w:type="dxa"/></w:tblPr><w:tblGrid><w:gridCol w:w="6000"/></w:tblGrid>)"
        R"(<w:tr><w:tc><w:tcPr><w:tcW w:w="6000" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>Manzil</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
        "</w:sdtContent></w:sdt>";
    const std::string body = R"(<w:p><w:r><w:t>Boshi</w:t></w:r></w:p>)" + control + R"(<w:p><w:r><w:t>Oxiri</w:t></w:r></w:p>)";
    const kd::Bytes source = package(body);

    auto doc = kd::docx::read(source);
    ASSERT_TRUE(doc) << doc.error().display();
    // Boshi, the two paragraphs of the control, its table, and Oxiri, at indexes 0 to 4. The
    // control is no block of its own, so its content can be reached like any other paragraph; the
    // indexes below rely on this order.
    ASSERT_EQ(doc->blocks.size(), 5u);
    const auto* name = std::get_if<kd::Paragraph>(&doc->blocks[2]);
    ASSERT_TRUE(name && name->runs.size() == 1);
    EXPECT_EQ(name->runs[0].text, "Ali Valiyev");
    EXPECT_TRUE(name->runs[0].style->bold);
    // Font sizes are stored in half points, so the 28 in the file is read as 14.
    EXPECT_EQ(name->runs[0].style->size, 14.0f);
    EXPECT_EQ(name->runs[0].style->font, kd::Symbol("Arial"));
    EXPECT_EQ(std::get<kd::Paragraph>(doc->blocks[1]).format.align, kd::Align::Center);
    EXPECT_TRUE(std::holds_alternative<kd::Table>(doc->blocks[3]));
    // The document knows that it holds a content control: saving it as ODT reports the control as
    // a loss, while saving it as DOCX reports no loss at all.
    auto losses = doc->losses_as(kd::DocFormat::Odt);
    EXPECT_NE(std::ranges::find(losses, kd::Loss::ContentControls), losses.end());
    EXPECT_TRUE(doc->losses_as(kd::DocFormat::Docx).empty());

    Pair pair = save_unchanged(dir, "control", source);
    ASSERT_FALSE(pair.saved.empty());
    const std::string& saved = pair.saved_body;
    EXPECT_EQ(office_read::count(saved, "<w:sdt>"), 1u) << saved;
    // Matches the opening tag, the unchanged properties and the start of the content as one piece.
    // Its position and that of the closing tags then bracket what has to be inside the control.
    const std::size_t open = saved.find("<w:sdt>" + props + "<w:sdtContent>");
    const std::size_t close = saved.find("</w:sdtContent></w:sdt>");
    ASSERT_NE(open, std::string::npos) << saved;
    ASSERT_NE(close, std::string::npos) << saved;
    EXPECT_LT(saved.find(">Boshi<"), open);
    for (std::string_view inside : {">Ariza beruvchi<", ">Ali Valiyev<", ">Manzil<"}) {
        EXPECT_GT(saved.find(inside), open) << inside;
        // A text missing from the save is found at npos, the largest value, so it passes the check
        // above and fails here.
        EXPECT_LT(saved.find(inside), close) << inside;
    }
    EXPECT_GT(saved.find(">Oxiri<"), close);
    EXPECT_EQ(saved.find("<w:pPr><w:sdt"), std::string::npos) << "the kept control is no paragraph property";
    auto again = kd::docx::read(kavrin_test::bytes_of(kavrin_test::read_file(pair.saved)));
    ASSERT_TRUE(again);
    // Compares the blocks in full, formatting included, and not just their number. It has to come
    // before the split below, which changes doc.
    EXPECT_EQ(again->blocks, doc->blocks);

    // Enter inside the control: both halves stay in it.
    auto& first = std::get<kd::Paragraph>(doc->blocks[1]);
    // Offset 5 is the end of "Ariza" in "Ariza beruvchi", so the first paragraph keeps that word
    // and the tail carries the rest. The tail goes in at index 2, right behind the first half. The
    // insert may move the blocks, so the reference first must not be used after it.
    kd::Paragraph tail = kd::edit::split_paragraph(first, 5);
    doc->blocks.insert(doc->blocks.begin() + 2, std::move(tail));
    auto split = kd::docx::write(*doc);
    ASSERT_TRUE(split);
    const std::string split_body = part(*split, "word/document.xml");
    EXPECT_EQ(office_read::count(split_body, "<w:sdt>"), 1u) << split_body;
    // Looks for the end of the text without a bracket in front, so it does not matter how the
    // space at the split is written. Both halves must come before the control's closing tags.
    EXPECT_LT(split_body.find("beruvchi<"), split_body.find("</w:sdtContent></w:sdt>")) << split_body;

    if (!office_read::available()) GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    auto before = office_read::layout(pair.original, dir.path());
    auto after = office_read::layout(pair.saved, dir.path());
    ASSERT_TRUE(before) << before.error();
    ASSERT_TRUE(after) << after.error();
    for (std::string_view word : {"Boshi", "Ariza", "Valiyev", "Manzil", "Oxiri"}) {
        SCOPED_TRACE(word);
        auto was = before->find(word), now = after->find(word);
        ASSERT_TRUE(was && now);
        EXPECT_NEAR(now->y, was->y, 0.5);
        EXPECT_NEAR(now->x, was->x, 0.5);
    }
}

// A run that turns off its bold heading style's weight (w:b w:val="0") is drawn light
// where LibreOffice sets it light, in the source and in the save.
TEST(DocxUnchangedSave, TurnedOffBoldIsDrawnLight) {
    // Needs mutool besides LibreOffice, so it has a condition of its own.
    if (!office_read::available() || !kavrin_test::on_path("mutool")) GTEST_SKIP() << "LibreOffice or mutool is not installed";
    const std::string styles =
        R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:style w:type="paragraph" w:styleId="Heading1">)"
        R"(<w:name w:val="heading 1"/><w:pPr><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:sz w:val="36"/></w:rPr></w:style></w:styles>)";
    // The cases in order: Bosh takes bold from the style, oddiy turns it off with 0, qiya turns it
    // off with false and adds italics, keyin takes it from the style again, Matn has none, and
    // qalin sets it directly.
    const std::string body =
        R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t xml:space="preserve">Bosh </w:t></w:r>)"
        R"(<w:r><w:rPr><w:b w:val="0"/></w:rPr><w:t xml:space="preserve">oddiy </w:t></w:r>)"
        R"(<w:r><w:rPr><w:b w:val="false"/><w:i/></w:rPr><w:t xml:space="preserve">qiya </w:t></w:r><w:r><w:t>keyin</w:t></w:r></w:p>)"
        R"(<w:p><w:r><w:t xml:space="preserve">Matn </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>qalin</w:t></w:r></w:p>)";
    const kd::Bytes source = package(body, {{"word/styles.xml", styles}});
    kavrin_test::TempDir dir;
    Pair pair = save_unchanged(dir, "weights", source);
    ASSERT_FALSE(pair.saved.empty());
    auto doc = kd::docx::read(source);
    ASSERT_TRUE(doc);
    auto before = office_read::bold_words(pair.original, dir.path());
    auto after = office_read::bold_words(pair.saved, dir.path());
    ASSERT_TRUE(before) << before.error();
    ASSERT_TRUE(after) << after.error();
    // Compares the whole result for both files, so a word that is missing or has changed weight in
    // the save fails here at once.
    EXPECT_EQ(*after, *before) << pair.saved_body;
    for (std::string_view word : {"Bosh", "oddiy", "qiya", "keyin", "Matn", "qalin"}) {
        SCOPED_TRACE(word);
        const kd::Paragraph* holder = nullptr;
        const kd::Run* run = nullptr;
        // Finds the run by the start of its text, because most of them end in a space. The
        // paragraph is remembered with the run, since the weight is worked out from both: the
        // heading style's bold has to be weighed against the run's own setting.
        for (const kd::Block& b : doc->blocks)
            if (const auto* p = std::get_if<kd::Paragraph>(&b))
                for (const kd::Run& r : p->runs)
                    if (r.text.starts_with(word)) holder = p, run = &r;
        ASSERT_TRUE(run);
        ASSERT_TRUE(before->contains(std::string(word)));
        // The expected value is what LibreOffice drew, not a constant, so the program's weight is
        // held to LibreOffice's for each word.
        EXPECT_EQ(kd::metrics::run_bold(holder->format, run->style), before->at(std::string(word)));
    }
    // A fixed point for the loop above, which would also pass if both sides called every word
    // bold.
    EXPECT_FALSE(before->at("oddiy"));
}

// A page break opening a heading stays in it whatever markers stand before the
// break: a bookmark's start and end (as an online editor writes them), or the end
// of a table of contents field begun in an earlier paragraph.
TEST(DocxUnchangedSave, PageBreakAfterMarkersStaysInItsParagraph) {
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    const std::string styles =
        R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:style w:type="paragraph" w:styleId="Heading1">)"
        R"(<w:name w:val="heading 1"/><w:pPr><w:keepNext/><w:spacing w:before="240" w:after="120"/><w:outlineLvl w:val="0"/></w:pPr>)"
        R"(<w:rPr><w:b/><w:sz w:val="36"/></w:rPr></w:style></w:styles>)";
    const std::string heading = R"(<w:pPr><w:pStyle w:val="Heading1"/></w:pPr>)";
    // The body is a std::string because each one is joined at run time from literals and the
    // shared heading properties.
    struct Case {
        const char* name;
        std::string body;
    };
    // The bookmark case covers two positions: the first heading has the bookmark's start and end
    // before the break, the second has the start before it and the end after the text. In the
    // field case the end of the contents field, begun one paragraph earlier, comes before the
    // break.
    for (const Case& c : std::initializer_list<Case>{
             {"bookmark", R"(<w:p><w:r><w:t>Kirish</w:t></w:r></w:p><w:p>)" + heading +
                              R"(<w:bookmarkStart w:colFirst="0" w:colLast="0" w:name="_h1" w:id="0"/><w:bookmarkEnd w:id="0"/>)"
                              R"(<w:r><w:br w:type="page"/></w:r><w:r><w:t>Birinchi bob</w:t></w:r></w:p>)"
                              R"(<w:p><w:r><w:t>Matn</w:t></w:r></w:p><w:p>)" + heading +
                              R"(<w:bookmarkStart w:name="_h2" w:id="1"/><w:r><w:br w:type="page"/></w:r><w:r><w:t>Ikkinchi bob</w:t></w:r>)"
                              R"(<w:bookmarkEnd w:id="1"/></w:p><w:p><w:r><w:t>Oxiri</w:t></w:r></w:p>)"},
             {"field end", R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> TOC \o "1-3" </w:instrText></w:r>)"
                           R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>Mundarija</w:t></w:r></w:p>)"
                           R"(<w:p>)" + heading + R"(<w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:br w:type="page"/></w:r>)"
                           R"(<w:r><w:t>Birinchi bob</w:t></w:r></w:p><w:p><w:r><w:t>Oxiri</w:t></w:r></w:p>)"},
         }) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, since both save under the stem "breaks".
        kavrin_test::TempDir dir;
        const kd::Bytes source = package(c.body, {{"word/styles.xml", styles}});
        Pair pair = save_unchanged(dir, "breaks", source);
        ASSERT_FALSE(pair.saved.empty());
        EXPECT_EQ(paragraphs_in(pair.saved_body), paragraphs_in(part(source, "word/document.xml"))) << pair.saved_body;
        // The editor opens the save as it opened the file.
        auto first = kd::docx::read(source);
        auto again = kd::docx::read(kavrin_test::bytes_of(kavrin_test::read_file(pair.saved)));
        ASSERT_TRUE(first && again);
        // Compares the number of blocks: a break that changed sides between its own block and its
        // paragraph on the way through the save would alter it.
        EXPECT_EQ(again->blocks.size(), first->blocks.size());
        auto before = office_read::layout(pair.original, dir.path());
        auto after = office_read::layout(pair.saved, dir.path());
        ASSERT_TRUE(before) << before.error();
        ASSERT_TRUE(after) << after.error();
        EXPECT_EQ(after->pages, before->pages);
        // Both bodies contain these two words, so one loop serves both cases. Oxiri stands behind
        // every break of its body, two in the bookmark case and one in the field case.
        for (std::string_view word : {"Birinchi", "Oxiri"}) {
            SCOPED_TRACE(word);
            auto was = before->find(word), now = after->find(word);
            ASSERT_TRUE(was && now);
            EXPECT_EQ(now->page, was->page);
            EXPECT_NEAR(now->y, was->y, 0.5);
        }
    }
}

// A content control (a cover page) closing on a page break
// ends its page: the body after it starts the next, read, saved unchanged
// (the one break, in its place) and saved after the break was taken out.
TEST(DocxUnchangedSave, ACoverPageEndsItsPage) {
    // The control's last paragraph holds nothing but the break, which makes the control end its
    // page.
    const std::string body =
        R"(<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val="Cover Pages"/><w:docPartUnique/></w:docPartObj>)"
        R"(</w:sdtPr><w:sdtContent><w:p><w:r><w:t>Muqova</w:t></w:r></w:p>)"
        R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p></w:sdtContent></w:sdt>)"
        R"(<w:p><w:r><w:t>Matn</w:t></w:r></w:p><w:p><w:r><w:t>Oxiri</w:t></w:r></w:p>)";
    const kd::Bytes source = package(body);
    auto doc = kd::docx::read(source);
    ASSERT_TRUE(doc) << doc.error().display();
    // Muqova, the break, Matn and Oxiri. The paragraph with nothing but a break is read as a
    // PageBreak block, and the erase further down relies on its index of 1.
    ASSERT_EQ(doc->blocks.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<kd::Paragraph>(doc->blocks[0])) << "the cover is read as its paragraphs";
    EXPECT_TRUE(std::holds_alternative<kd::PageBreak>(doc->blocks[1])) << "the cover page ends its page";

    // Unchanged: the break stays where it was, once.
    auto written = kd::docx::write(*doc);
    ASSERT_TRUE(written) << written.error().display();
    const std::string saved = part(*written, "word/document.xml");
    // Two would mean that the break was written once from the kept control and once from its
    // block.
    EXPECT_EQ(office_read::count(saved, R"(w:type="page")"), 1u) << saved;
    EXPECT_LT(saved.find(R"(w:type="page")"), saved.find("</w:sdtContent>")) << saved;
    // The helper takes any XML text, so the bare body serves as the original: four paragraphs,
    // with the one around the break counted.
    EXPECT_EQ(paragraphs_in(saved), paragraphs_in(body));
    auto again = kd::docx::read(*written);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(again->blocks.size(), 4u);

    // The break taken out: none is written, and none comes back.
    doc->blocks.erase(doc->blocks.begin() + 1);
    // Written from the same document, which now holds Muqova, Matn and Oxiri.
    auto joined = kd::docx::write(*doc);
    ASSERT_TRUE(joined) << joined.error().display();
    const std::string joined_body = part(*joined, "word/document.xml");
    // An unreadable part would also give zero here. The second reading below, with its three
    // blocks, shows that the save is whole and that the break does not come back.
    EXPECT_EQ(office_read::count(joined_body, R"(w:type="page")"), 0u) << joined_body;
    auto reread = kd::docx::read(*joined);
    ASSERT_TRUE(reread) << reread.error().display();
    EXPECT_EQ(reread->blocks.size(), 3u);

    // A plain return instead of a skip, so the test counts as passed on the checks above when
    // LibreOffice is not installed.
    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    // Matn has to be on page 2 as long as the cover's break is there, in the source and in the
    // unchanged save, and moves up to page 1 once the break is gone.
    for (const auto& [name, bytes, page] : {std::tuple{"cover", source, 2}, std::tuple{"cover-saved", *written, 2},
                                            std::tuple{"cover-joined", *joined, 1}}) {
        SCOPED_TRACE(name);
        auto office = office_read::layout(dir.write(std::string(name) + ".docx", std::string(bytes.begin(), bytes.end())),
                                          dir.path());
        ASSERT_TRUE(office) << office.error();
        auto matn = office->find("Matn");
        ASSERT_TRUE(matn);
        EXPECT_EQ(matn->page, page);
    }
}

// Complex-script face, size, weight and slant from the defaults, a paragraph
// style, a character style and the run's own formatting: read as the file gives
// them, and the same after a save of the file with every run's text edited.
TEST(DocxUnchangedSave, ComplexScriptFormattingIsReadAndKept) {
    // Three layers that override one another: the defaults give the face and size 32, the style
    // Arabi changes the face, turns bold on and sets 40, and the character style Ingichka turns
    // bold off and sets 22 without naming a face.
    const std::string styles =
        R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:docDefaults><w:rPrDefault>)"
        R"(<w:rPr><w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif" w:cs="Noto Naskh Arabic"/>)"
        R"(<w:sz w:val="24"/><w:szCs w:val="32"/></w:rPr></w:rPrDefault></w:docDefaults>)"
        R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Arabi"><w:name w:val="Arabi"/><w:basedOn w:val="Normal"/>)"
        R"(<w:rPr><w:rFonts w:cs="DejaVu Sans"/><w:bCs/><w:szCs w:val="40"/></w:rPr></w:style>)"
        R"(<w:style w:type="character" w:styleId="Ingichka"><w:name w:val="Ingichka"/>)"
        R"(<w:rPr><w:bCs w:val="0"/><w:szCs w:val="22"/></w:rPr></w:style></w:styles>)";
    const std::string body =
        R"(<w:p><w:r><w:t>مرحبا</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:pStyle w:val="Arabi"/></w:pPr><w:r><w:t>كتاب</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:pStyle w:val="Arabi"/></w:pPr><w:r><w:rPr><w:rStyle w:val="Ingichka"/></w:rPr><w:t>قلم</w:t></w:r></w:p>)"
        R"(<w:p><w:r><w:rPr><w:rFonts w:cs="Noto Rashi Hebrew"/><w:iCs/><w:b/><w:bCs w:val="0"/><w:szCs w:val="36"/></w:rPr>)"
        R"(<w:t>שלום</w:t></w:r></w:p>)";
    struct Want {
        const char* font;
        float size;
        bool bold, italic;
    };
    // Sizes are half of those in the file: 32 gives 16, 40 gives 20, 22 gives 11 and 36 gives 18.
    // The third entry keeps the face of Arabi because Ingichka names none. The fourth is not bold
    // although its run has w:b, as complex script follows w:bCs.
    const std::vector<Want> want = {{"Noto Naskh Arabic", 16.0f, false, false},
                                    {"DejaVu Sans", 20.0f, true, false},
                                    {"DejaVu Sans", 11.0f, false, false},
                                    {"Noto Rashi Hebrew", 18.0f, false, true}};
    // Run on the document as read and again on the one read from the save. A fatal assertion in
    // here leaves the lambda but not the test, so the second part still runs after the first has
    // failed.
    auto check = [&](const kd::Document& doc) {
        std::size_t at = 0;
        for (const kd::Block& b : doc.blocks) {
            const auto* p = std::get_if<kd::Paragraph>(&b);
            if (!p) continue;
            // Stops before the list of expected values is read past its end if the document has
            // more paragraphs than it should. The check after the loop catches too few.
            ASSERT_LT(at, want.size());
            ASSERT_EQ(p->runs.size(), 1u);
            SCOPED_TRACE(p->runs[0].text);
            const kd::ComplexScript cs = kd::metrics::run_complex(p->format, p->runs[0].style);
            // All four values have to be resolved through the layers, because the lines below
            // dereference them.
            ASSERT_TRUE(cs.font && cs.size && cs.bold && cs.italic);
            EXPECT_EQ(std::string(cs.font->view()), want[at].font);
            EXPECT_FLOAT_EQ(*cs.size, want[at].size);
            EXPECT_EQ(*cs.bold, want[at].bold);
            EXPECT_EQ(*cs.italic, want[at].italic);
            // The Latin letters beside them keep the Latin face and size.
            EXPECT_EQ(std::string(kd::metrics::run_font(p->format, p->runs[0].style)->view()), "Liberation Serif");
            // The default size of 24 half points, which no style or run here changes. It differs
            // from each complex-script size, so a mix-up of the two would show.
            EXPECT_FLOAT_EQ(kd::metrics::run_size(p->format, p->runs[0].style), 12.0f);
            ++at;
        }
        EXPECT_EQ(at, want.size());
    };
    auto doc = kd::docx::read(package(body, {{"word/styles.xml", styles}}));
    ASSERT_TRUE(doc) << doc.error().display();
    {
        // The braces end this trace before the second check, so a failure there is not labelled as
        // coming from the first reading.
        SCOPED_TRACE("read");
        check(*doc);
    }
    // Adds to the existing runs and makes no new ones, so each paragraph still has the single run
    // that the check asks for, and the expected formatting stays the same.
    for (kd::Block& b : doc->blocks)
        if (auto* p = std::get_if<kd::Paragraph>(&b))
            for (kd::Run& r : p->runs) r.text += " ب";
    auto written = kd::docx::write(*doc);
    ASSERT_TRUE(written) << written.error().display();
    auto again = kd::docx::read(*written);
    ASSERT_TRUE(again) << again.error().display();
    SCOPED_TRACE("saved");
    check(*again);
    EXPECT_NE(part(*written, "word/document.xml").find("ب"), std::string::npos);
}
