// Locations of paragraphs in tables, sheets, slides, headers and shared strings.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/doc_translate/locate.h"
#include "core/doc_translate/scan.h"
#include "tests/core/doc_translate/packages.h"

namespace kavrin_core::doc_translate {
namespace {

using namespace doc_translate_test;
using locate::Location;
using locate::LocatorSpec;
using locate::Place;
using locate::Section;
using locate::TableCell;

constexpr std::string_view TABLE_NS = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view SHEET_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Builds a locator from the spec, scans the part with it and returns the paragraph locations in
// scan order. A failed scan is recorded as a test failure and yields an empty list.
std::vector<Location> locations(const std::string& part, const scan::Vocabulary& v, const LocatorSpec& spec) {
    auto locator = locate::build(spec);
    auto scanned = scan::scan(part, v, *locator);
    EXPECT_TRUE(scanned) << scanned.error().display();
    std::vector<Location> out;
    if (scanned)
        for (const auto& s : *scanned) out.push_back(s.paragraph.location);
    return out;
}

// Wraps a body in one root that declares the prefixes used by these tests. The styles test uses
// the same wrapper, so its results depend on the inner elements and not on the root's name.
std::string odf(std::string_view office_body) {
    return fmt::format(
        R"(<office:document-content xmlns:office="{}" xmlns:text="{}" xmlns:table="{}" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"><office:body>{}</office:body></office:document-content>)",
        ODF_OFFICE_NS, ODF_TEXT_NS, TABLE_NS, office_body);
}

Location text(Section s) { return {Place::text(), std::move(s)}; }
// The cell is given as table, row and column, each counted from one.
Location cell(TableCell c, Section s = Section::body()) { return {Place::in_table(c), std::move(s)}; }
Location sheet_cell(std::string ref, std::string sheet) {
    return {Place::cell(std::move(ref)), Section::sheet(std::move(sheet))};
}

TEST(Locate, WordTablesCountedFromOne) {
    const std::string p = "<w:p><w:r><w:t>x</w:t></w:r></w:p>";
    // Three tables, the last nested in the second cell of the second, with a plain paragraph
    // between the first two.
    std::string body = "<w:tbl><w:tr><w:tc>" + p + "</w:tc></w:tr></w:tbl>" + p +
                       "<w:tbl><w:tr><w:tc>" + p + "</w:tc><w:tc>" + p + "<w:tbl><w:tr><w:tc>" + p +
                       "</w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>";
    auto got = locations(word_document(body), scan::WORD_VOCABULARY, LocatorSpec::fixed(Section::header(2)));
    // Tables are numbered in the order they open, so the nested one is table 3 and its cells start
    // again at 1, 1. The paragraph outside a table is plain text, and the section from the spec is
    // attached to all of them.
    EXPECT_EQ(got, (std::vector<Location>{cell({1, 1, 1}, Section::header(2)), text(Section::header(2)),
                                          cell({2, 1, 1}, Section::header(2)), cell({2, 1, 2}, Section::header(2)),
                                          cell({3, 1, 1}, Section::header(2))}));
}

TEST(Locate, OdfTextRepeatsAndHugeCounts) {
    const std::string p = "<text:p>x</text:p>";
    // In the first row, two repeated cells and a covered cell fill columns 1 to 3, so the text is
    // in column 4. That row stands for rows 1 to 3, and its text is reported at the first of them;
    // the next row is therefore row 4.
    std::string body = "<office:text><table:table><table:table-row table:number-rows-repeated=\"3\"><table:table-cell table:number-columns-repeated=\"2\"/>"
                       "<table:covered-table-cell/><table:table-cell>" + p + "</table:table-cell></table:table-row>"
                       "<table:table-row><table:table-cell>" + p + "</table:table-cell></table:table-row>"
                       "<table:table-row table:number-rows-repeated=\"18446744073709551615\"><table:table-cell/></table:table-row>"
                       "<table:table-row table:number-rows-repeated=\"18446744073709551615\"><table:table-cell table:number-columns-repeated=\"18446744073709551615\"/>"
                       "<table:table-cell table:number-columns-repeated=\"18446744073709551615\"/><table:table-cell>" + p + "</table:table-cell></table:table-row>"
                       "</table:table></office:text>";
    auto got = locations(odf(body), scan::ODF_VOCABULARY, LocatorSpec::odf_content());
    // The huge counts equal the largest 64-bit value. Adding one to a position must stop at that
    // maximum, since wrapping round would give a small and wrong row or column.
    const uint64_t max = UINT64_MAX;
    EXPECT_EQ(got, (std::vector<Location>{cell({1, 1, 4}), cell({1, 4, 1}), cell({1, max, max})}));
}

TEST(Locate, OdfSpreadsheetsSlidesAndStyles) {
    const std::string p = "<text:p>x</text:p>";
    // Four paragraphs, of which two are reported: the one in a formula cell and the one in a
    // drawing frame are left out. The unnamed second table gives an empty sheet name, and its cell
    // is B1 because the empty cell before it still takes column A.
    std::string sheets = "<office:spreadsheet><table:table table:name=\"Prices\"><table:table-row><table:table-cell>" + p +
                         "</table:table-cell><table:table-cell table:formula=\"of:=1\">" + p +
                         "</table:table-cell></table:table-row></table:table>" + "<draw:frame><draw:text-box>" + p +
                         "</draw:text-box></draw:frame><table:table><table:table-row><table:table-cell/><table:table-cell>" +
                         p + "</table:table-cell></table:table-row></table:table></office:spreadsheet>";
    EXPECT_EQ(locations(odf(sheets), scan::ODF_VOCABULARY, LocatorSpec::odf_content()),
              (std::vector<Location>{sheet_cell("A1", "Prices"), sheet_cell("B1", "")}));

    // The two empty pages count, so the text is on slide 3. Notes carry the number of the slide
    // that contains them.
    std::string slides = "<office:presentation><draw:page/><draw:page/><draw:page><draw:frame><draw:text-box>" + p +
                         "</draw:text-box></draw:frame><presentation:notes><draw:frame><draw:text-box>" + p +
                         "</draw:text-box></draw:frame></presentation:notes></draw:page></office:presentation>";
    EXPECT_EQ(locations(odf(slides), scan::ODF_VOCABULARY, LocatorSpec::odf_content()),
              (std::vector<Location>{text(Section::slide(3)), text(Section::notes(3))}));

    // The number is that of the master page, so both parts of the second one get 2. Left and
    // first-page variants count as ordinary headers and footers, and paragraphs under
    // office:styles are not reported.
    std::string styles = "<office:master-styles><style:master-page><style:header>" + p +
                         "</style:header></style:master-page><style:master-page><style:header-left>" + p +
                         "</style:header-left><style:footer-first>" + p + "</style:footer-first></style:master-page>"
                         "</office:master-styles><office:styles>" + p + "</office:styles>";
    EXPECT_EQ(locations(odf(styles), scan::ODF_VOCABULARY, LocatorSpec::odf_styles()),
              (std::vector<Location>{text(Section::header(1)), text(Section::header(2)), text(Section::footer(2))}));
}

TEST(Locate, WorksheetCellsAndSharedStrings) {
    // Cells without a reference are counted from the row: A5 and B5. The second row has no number
    // and follows row 5, so it is row 6. A written reference is kept as it stands, even in lower
    // case, and the cell after d7 takes the next column, E, but the row from its own row element:
    // E6.
    std::string sheet = fmt::format(
        R"(<worksheet xmlns="{}"><sheetData><row r="5"><c><is><t>a</t></is></c><c><is><t>b</t></is></c></row>)"
        R"(<row><c r="d7"><is><t>c</t></is></c><c><is><t>d</t></is></c></row></sheetData></worksheet>)",
        SHEET_NS);
    EXPECT_EQ(locations(sheet, scan::SHEET_VOCABULARY, LocatorSpec::worksheet("Sheet1")),
              (std::vector<Location>{sheet_cell("A5", "Sheet1"), sheet_cell("B5", "Sheet1"),
                                     sheet_cell("d7", "Sheet1"), sheet_cell("E6", "Sheet1")}));

    std::string sst = fmt::format(R"(<sst xmlns="{}"><si><t>used</t></si><si><t>unused</t></si></sst>)", SHEET_NS);
    // Maps the index of a shared string to a cell that uses it. String 0 is reported at that cell;
    // string 1 has no entry, so it is reported by its zero-based index in the section for shared
    // strings.
    locate::SharedStringCells cells{{0, {"Sheet1", "C3"}}};
    EXPECT_EQ(locations(sst, scan::SHEET_VOCABULARY, LocatorSpec::shared_strings(cells)),
              (std::vector<Location>{sheet_cell("C3", "Sheet1"),
                                     {Place::shared_string(1), Section::shared_strings()}}));
}

TEST(Locate, CellReferences) {
    struct Case {
        uint64_t column, row;
        std::string_view want;
    };
    // Column letters have no zero digit: 26 is Z and 27 is AA. 702 = 26 * 26 + 26 gives ZZ, and
    // 703 is the first with three letters. Column 0 gives no letters, only the row.
    for (const Case& c : std::initializer_list<Case>{
             {1, 1, "A1"}, {26, 3, "Z3"}, {27, 10, "AA10"}, {702, 2, "ZZ2"}, {703, 2, "AAA2"}, {0, 5, "5"}}) {
        EXPECT_EQ(locate::cell_reference(c.column, c.row), c.want);
    }
    // One leading plus is accepted. 2^64 is one more than fits and gives no value instead of
    // wrapping; a lone plus and a minus sign are refused too.
    EXPECT_EQ(locate::parse_unsigned("+7"), std::optional<uint64_t>(7));
    EXPECT_EQ(locate::parse_unsigned("18446744073709551616"), std::nullopt);
    EXPECT_EQ(locate::parse_unsigned("+"), std::nullopt);
    EXPECT_EQ(locate::parse_unsigned("-1"), std::nullopt);
}

}  // namespace
}  // namespace kavrin_core::doc_translate
