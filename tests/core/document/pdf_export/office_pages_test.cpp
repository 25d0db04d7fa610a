// Small files laid out by the export beside LibreOffice's PDF of the same file:
// what the format means where the file leaves a size or face unsaid, and the
// rules the file gives its paragraphs.
#include <array>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <ranges>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/document/io/io.h"
#include "core/document/metrics/metrics.h"
#include "core/document/package/package.h"
#include "core/document/pdf_export/cells.h"
#include "core/document/pdf_export/layout.h"
#include "tests/core/document/pdf_export/shared_layout.h"
#include "tests/core/document/office_read.h"
#include "tests/core/document/pdf_export/office_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core::document;
using namespace kavrin_core::document::pdf_export;
using namespace file_fixtures;
using namespace office_fixtures;
using shared_layout::lay_out;
using shared_layout::lines_on;

// The family and size of the first text drawn.
std::pair<std::string, float> first_face(const Laid& laid) {
    for (const Page& page : laid.pages)
        for (const Item& it : page)
            if (const auto* t = std::get_if<item::Text>(&it))
                return {laid.faces.loaded()[t->look.face].face.family, t->look.size};
    return {};
}

std::size_t office_lines_on(const office_read::Layout& layout, int page) {
    std::set<long> tops;
    for (const office_read::Word& w : layout.words)
        if (w.page == page) tops.insert(std::lround(w.y * 2.0));
    return tops.size();
}

struct Case {
    const char* name;
    const char* file;
    DocFormat format;
    Bytes bytes;
    const char* family;  // the face LibreOffice draws it in
    float size;
};

// Checks each case's face and size, and its lines on page 1 and page count
// against LibreOffice's PDF of the same file.
void check(const std::vector<Case>& cases) {
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = read(c.bytes, c.format);
        ASSERT_TRUE(doc) << doc.error().display();
        const Laid laid = lay_out(*doc);
        ASSERT_FALSE(laid.pages.empty());
        const auto [family, size] = first_face(laid);
        EXPECT_EQ(family, c.family);
        EXPECT_FLOAT_EQ(size, c.size);
        if (!office) continue;
        const auto file = dir.write(c.file, std::string(c.bytes.begin(), c.bytes.end()));
        auto theirs = office_read::layout(file, dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        EXPECT_EQ(lines_on(laid.pages[0]), office_lines_on(*theirs, 1));
        EXPECT_EQ(static_cast<int>(laid.pages.size()), theirs->pages);
    }
}

TEST(OfficePages, SizesAndFacesTheFileLeavesUnsaid) {
    const std::string text = docx_paragraph(many_sentences(200));
    const std::string odt_text = fmt::format(R"(<text:p text:style-name="Standard">{}</text:p>)", many_sentences(200));
    const std::string no_margins =
        R"(<style:style style:name="Standard" style:family="paragraph"><style:paragraph-properties )"
        R"(fo:margin-top="0in" fo:margin-bottom="0in"/></style:style>)";
    check({
        {"docx run defaults naming neither", "neither.docx", DocFormat::Docx, unsaid_defaults_package(),
         "Liberation Serif", 10.0f},
        {"docx run defaults naming a face only", "face-only.docx", DocFormat::Docx,
         docx_package(text, fmt::format(R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Arial" )"
                                        R"(w:hAnsi="Arial"/></w:rPr></w:rPrDefault>{}</w:docDefaults>{})",
                                        kSingle, kNormal)),
         "Liberation Sans", 10.0f},
        {"docx run defaults naming a size only", "size-only.docx", DocFormat::Docx,
         docx_package(text, fmt::format(R"(<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="24"/></w:rPr>)"
                                        R"(</w:rPrDefault>{}</w:docDefaults>{})",
                                        kSingle, kNormal)),
         "Liberation Serif", 12.0f},
        {"docx the default style's size over unsized defaults", "style-size.docx", DocFormat::Docx,
         docx_package(text, fmt::format(R"(<w:docDefaults><w:rPrDefault><w:rPr/></w:rPrDefault>{}</w:docDefaults>)"
                                        R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name )"
                                        R"(w:val="Normal"/><w:rPr><w:sz w:val="28"/></w:rPr></w:style>)",
                                        kSingle)),
         "Liberation Serif", 14.0f},
        {"docx a sheet without run defaults", "no-run-defaults.docx", DocFormat::Docx,
         docx_package(text, std::string(kNormal)), "Carlito", 11.0f},
        {"docx no styles part", "no-styles.docx", DocFormat::Docx, docx_without_styles(text), "Carlito", 11.0f},
        {"odt without a default style", "no-default.odt", DocFormat::Odt, odt_package(no_margins, odt_text),
         "Liberation Serif", 12.0f},
        {"odt a default style naming its size only", "default-size.odt", DocFormat::Odt,
         odt_package(R"(<style:default-style style:family="paragraph"><style:text-properties fo:font-size="9pt"/>)"
                     R"(</style:default-style>)" + no_margins,
                     odt_text),
         "Liberation Serif", 9.0f},
    });
}

// The distances between the lines of page 1, top to bottom: ours between
// baselines, LibreOffice's between its words' tops (the same in one face and size).
std::vector<float> our_gaps(const Page& page) {
    std::set<long> quarters;
    for (const Item& it : page)
        if (const auto* t = std::get_if<item::Text>(&it)) quarters.insert(std::lround(t->y * 4.0f));
    std::vector<float> out;
    for (auto it = quarters.begin(); it != quarters.end() && std::next(it) != quarters.end(); ++it)
        out.push_back(static_cast<float>(*std::next(it) - *it) / 4.0f);
    return out;
}

std::vector<float> office_gaps(const office_read::Layout& layout) {
    std::set<long> quarters;
    for (const office_read::Word& w : layout.words)
        if (w.page == 1) quarters.insert(std::lround(w.y * 4.0));
    std::vector<float> out;
    for (auto it = quarters.begin(); it != quarters.end() && std::next(it) != quarters.end(); ++it)
        out.push_back(static_cast<float>(*std::next(it) - *it) / 4.0f);
    return out;
}

// LibreOffice's first page of the file: its line gaps are ours (0.3 pt), and
// it has as many pages as we laid out.
void expect_gaps_as_libreoffice(const Bytes& bytes, const char* name, kavrin_test::TempDir& dir,
                                const std::vector<float>& ours, std::size_t pages) {
    const auto file = dir.write(name, std::string(bytes.begin(), bytes.end()));
    auto theirs = office_read::layout(file, dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    const std::vector<float> office = office_gaps(*theirs);
    ASSERT_EQ(ours.size(), office.size());
    for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_NEAR(ours[i], office[i], 0.3f) << "gap " << i;
    EXPECT_EQ(static_cast<int>(pages), theirs->pages);
}

// Each case's gaps between the lines of page 1, and its page count, as
// LibreOffice sets the same file; without LibreOffice, the gaps it gave.
struct SpacingCase {
    const char* name;
    const char* file;
    DocFormat format;
    Bytes bytes;
    std::vector<float> leading;  // LibreOffice's first gaps, where the rule shows
};

void check_spacing(const std::vector<SpacingCase>& cases) {
    kavrin_test::TempDir dir;
    for (const SpacingCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = read(c.bytes, c.format);
        ASSERT_TRUE(doc) << doc.error().display();
        const Laid laid = lay_out(*doc);
        ASSERT_FALSE(laid.pages.empty());
        const std::vector<float> ours = our_gaps(laid.pages[0]);
        ASSERT_GE(ours.size(), c.leading.size());
        for (std::size_t i = 0; i < c.leading.size(); ++i) EXPECT_NEAR(ours[i], c.leading[i], 0.3f) << "gap " << i;
        if (!office_read::available()) continue;
        expect_gaps_as_libreoffice(c.bytes, c.file, dir, ours, laid.pages.size());
    }
}

// Paragraphs of one style with contextual spacing leave out the space between
// them; beside a paragraph of another style they keep it. Times New Roman 12 pt
// single lines are 13.8 pt apart; 10 pt after each paragraph.
TEST(OfficePages, ContextualSpacingBetweenParagraphsOfOneStyle) {
    check_spacing({
        {"docx List Paragraph", "contextual.docx", DocFormat::Docx, contextual_docx_package(),
         {23.8f, 13.8f, 13.8f}},
        {"odt contextual-spacing", "contextual.odt", DocFormat::Odt, contextual_odt_package(),
         {23.8f, 13.8f, 13.8f}},
    });
}

// Automatic spacing, as pages made into documents write it beside lengths it stands over.
TEST(OfficePages, AutomaticSpacingIsFourteenPoints) {
    check_spacing({{"docx autospacing", "auto.docx", DocFormat::Docx, autospacing_package(), {}}});
}

// A DOCX with document settings takes the larger of two facing spaces, one
// without them (or with settings that switch HTML autospacing off) their sum:
// line to line on page 1, and the pages the difference adds up to.
TEST(OfficePages, FacingSpacesOfADocxWithSettingsTakeTheLarger) {
    check_spacing({
        {"settings", "larger.docx", DocFormat::Docx, facing_spaces_package(true), {33.8f, 23.8f, 23.8f, 33.8f, 23.8f}},
        {"no settings", "sum.docx", DocFormat::Docx, facing_spaces_package(false), {43.8f, 28.8f, 23.8f, 43.8f, 23.8f}},
        {"settings without HTML autospacing", "compat.docx", DocFormat::Docx,
         facing_spaces_package(true, "<w:compat><w:doNotUseHTMLParagraphAutoSpacing/></w:compat>"),
         {43.8f, 28.8f, 23.8f, 43.8f, 23.8f}},
    });
}

// A cell's first space before and last space after make its row taller.
TEST(OfficePages, ACellsOuterSpacesLieInsideItsRow) {
    check_spacing({
        {"docx", "cells.docx", DocFormat::Docx, spaced_cells_docx_package(), {23.8f, 23.8f, 10.0f, 23.8f, 23.8f}},
        {"odt", "cells.odt", DocFormat::Odt, spaced_cells_odt_package(), {23.8f, 23.8f, 10.0f, 23.8f, 23.8f}},
        {"docx table style", "styled.docx", DocFormat::Docx, table_style_spacing_package(), {23.8f, 23.8f, 13.8f, 13.8f}},
    });
}

// An automatic table's columns are its grid's, as LibreOffice sets them.
TEST(OfficePages, AnAutomaticTableTakesItsGrid) {
    const Bytes bytes = auto_table_package(false);
    auto doc = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(doc);
    const Laid laid = lay_out(*doc);
    std::optional<float> second;
    for (const Item& it : laid.pages.at(0))
        if (const auto* t = std::get_if<item::Text>(&it); t && t->text.starts_with("Fuqarolarning") && !second)
            second = t->x;
    ASSERT_TRUE(second);
    EXPECT_NEAR(*second, 123.2f, 0.5f);
    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    auto theirs = office_read::layout(dir.write("auto.docx", std::string(bytes.begin(), bytes.end())), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    const auto word = theirs->find("Fuqarolarning");
    ASSERT_TRUE(word);
    EXPECT_NEAR(*second, word->x, 0.5f);
    EXPECT_EQ(lines_on(laid.pages[0]), office_lines_on(*theirs, 1));
    EXPECT_EQ(static_cast<int>(laid.pages.size()), theirs->pages);
}

// A ruled table's rows are taller by the rule across them, and the table by one
// more below its last row: 0.5 pt rules make 13.8 pt rows 14.3 pt apart.
TEST(OfficePages, RulesAcrossATableAddTheirWidthToItsRows) {
    check_spacing({
        {"docx 0.5 pt rules", "ruled.docx", DocFormat::Docx, auto_table_package(true), {14.3f, 14.3f, 14.3f}},
        {"docx no rules", "unruled.docx", DocFormat::Docx, auto_table_package(false), {13.8f, 13.8f, 13.8f}},
        // Rows that fill three pages unruled and run onto a fourth ruled.
        {"docx 0.5 pt rules over pages", "ruled-pages.docx", DocFormat::Docx, auto_table_package(true, 134), {}},
    });
}

// Each line across a table adds the widest border meeting there, at the width
// LibreOffice draws its style: a frame only above the first row and below the
// last, rules between rows only between them, and cells' own borders
// (three-dimensional, double, thick) at two or three times their width.
TEST(OfficePages, EachLineAcrossATableAddsItsWidestBorder) {
    check_spacing({
        // One page at the frame's width, two if each row took it.
        {"frame only", "frame.docx", DocFormat::Docx, bordered_rows_package("frame", "single", 12, 44),
         {15.3f, 13.8f, 13.8f}},
        {"between rows only", "between.docx", DocFormat::Docx, bordered_rows_package("between", "single", 12),
         {13.8f, 15.3f, 15.3f}},
        // Two pages at twice the width, one at the width alone.
        {"cells outset", "outset.docx", DocFormat::Docx, bordered_rows_package("cells", "outset", 6, 42),
         {15.35f, 15.35f, 15.35f}},
        {"cells double", "double.docx", DocFormat::Docx, bordered_rows_package("cells", "double", 6),
         {16.05f, 16.05f, 16.05f}},
        {"cells thick", "thick.docx", DocFormat::Docx, bordered_rows_package("cells", "thick", 6),
         {15.3f, 15.3f, 15.3f}},
        {"cells single", "single.docx", DocFormat::Docx, bordered_rows_package("cells", "single", 6),
         {14.55f, 14.55f, 14.55f}},
        // Unlined rows beside lined ones stay 13.8 pt: ten pages, eleven if every row took the widest line.
        {"cells lined unlike", "unlike.docx", DocFormat::Docx, mixed_borders_package(14),
         {13.8f, 13.8f, 13.8f, 13.8f, 13.8f, 13.8f, 14.55f, 14.55f, 14.55f, 14.55f, 14.55f, 14.55f, 15.3f, 15.3f}},
    });
}

// A cell merged down stands over the rows it covers: they keep their own
// heights, a merged text taller than they are together grows the last, its
// alignment takes the whole span, and its lines go on at the next page's top
// where the rows do. Every cell's word on the page and at the height
// LibreOffice gives it, within a point.
TEST(OfficePages, AMergedCellStandsOverTheRowsItCovers) {
    struct MergeCase {
        const char* name;
        const char* file;
        DocFormat format;
        Bytes bytes;
        bool words = true;  // each word's place too, else the pages only
    };
    const std::vector<Merge> shapes{{"a", 2, 1, ""},       {"b", 3, 1, ""},       {"c", 2, 5, ""}, {"d", 3, 6, ""},
                                    {"e", 3, 1, "center"}, {"f", 3, 1, "bottom"}, {"g", 2, 5, "center"}};
    // The same on one page, for the formats whose rows the page's end cuts otherwise.
    const std::vector<Merge> page(shapes.begin(), shapes.end() - 1);
    const std::vector<MergeCase> cases{
        {"docx short and tall, top, center and bottom", "merged.docx", DocFormat::Docx, merged_rows_package(0, shapes)},
        {"docx rows over the page's end", "rows-over.docx", DocFormat::Docx, merged_rows_package(43, {{"m", 4, 3, ""}})},
        {"docx text over the page's end", "text-over.docx", DocFormat::Docx, merged_rows_package(39, {{"k", 4, 12, ""}})},
        {"docx many merges over pages", "many.docx", DocFormat::Docx, merged_rows_package(0, many_merges())},
        // Split by the page's end, a merge stands at its top whatever its alignment.
        {"docx centred text over the page's end", "centred-over.docx", DocFormat::Docx,
         merged_rows_package(43, {{"n", 4, 3, "center"}})},
        {"docx bottom line over the page's end", "bottom-over.docx", DocFormat::Docx,
         merged_rows_package(42, {{"b", 6, 1, "bottom"}})},
        {"docx centred line on one page", "centred-one.docx", DocFormat::Docx,
         merged_rows_package(30, {{"c", 6, 1, "center"}})},
        {"odt short and tall, top, center and bottom", "merged.odt", DocFormat::Odt, merged_rows_odt_package(page)},
        {"rtf short and tall, top, center and bottom", "merged.rtf", DocFormat::Rtf, merged_rows_rtf_package(page)},
        {"odt many merges over pages", "many.odt", DocFormat::Odt, merged_rows_odt_package(many_merges()), false},
        {"rtf many merges over pages", "many.rtf", DocFormat::Rtf, merged_rows_rtf_package(many_merges()), false},
    };
    // A cell's word: its tag's small letters, then L, M, R or X and a number.
    const auto cell_word = [](std::string_view text) {
        const std::size_t tag = text.find_first_not_of("abcdefghijklmnopqrstuvwxyz");
        return tag != 0 && tag + 1 < text.size() && std::string_view("LMRX").contains(text[tag]) &&
               std::isdigit(static_cast<unsigned char>(text[tag + 1]));
    };
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = read(c.bytes, c.format);
        ASSERT_TRUE(doc) << doc.error().display();
        const Laid laid = lay_out(*doc);
        // Each cell's word, once, with its page and baseline.
        std::map<std::string, std::pair<int, float>> ours;
        std::map<std::string, int> times;
        for (std::size_t p = 0; p < laid.pages.size(); ++p)
            for (const Item& it : laid.pages[p])
                if (const auto* t = std::get_if<item::Text>(&it)) {
                    ours[t->text] = {static_cast<int>(p) + 1, t->y};
                    ++times[t->text];
                }
        for (const auto& [text, n] : times)
            if (cell_word(text)) EXPECT_EQ(n, 1) << text;
        if (!office) continue;
        auto theirs = office_read::layout(dir.write(c.file, std::string(c.bytes.begin(), c.bytes.end())), dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        EXPECT_EQ(static_cast<int>(laid.pages.size()), theirs->pages);
        if (!c.words) continue;
        ASSERT_TRUE(ours.contains("Start"));
        const auto start = theirs->find("Start");
        ASSERT_TRUE(start);
        // Our baseline against their box's top, the same for every line of the face.
        const double shift = ours["Start"].second - start->y;
        std::size_t cells = 0;
        for (const office_read::Word& w : theirs->words) {
            if (!cell_word(w.text)) continue;
            SCOPED_TRACE(w.text);
            ++cells;
            const auto it = ours.find(w.text);
            ASSERT_NE(it, ours.end());
            EXPECT_EQ(it->second.first, w.page);
            EXPECT_NEAR(it->second.second - w.y, shift, 1.0);
        }
        EXPECT_GT(cells, 10u);
    }
}

// The cells merged down per row of a document's first table.
std::vector<std::vector<bool>> merges_of(const Document& d) {
    std::vector<std::vector<bool>> out;
    for (const Block& b : d.blocks)
        if (const auto* t = std::get_if<Table>(&b)) {
            for (const Row& row : t->rows) {
                out.emplace_back();
                for (const Cell& cell : row.cells) out.back().push_back(cell.merged_above);
            }
            break;
        }
    return out;
}

// A save keeps the merge, into its own format and the others: read back, the
// same cells go on with the ones above and the pages are laid out alike.
TEST(OfficePages, AMergedCellKeepsItsRowsThroughASave) {
    const std::vector<Merge> merges{{"a", 3, 6, ""}, {"b", 2, 1, "center"}};
    const std::vector<std::pair<DocFormat, Bytes>> sources{{DocFormat::Docx, merged_rows_package(0, merges)},
                                                           {DocFormat::Odt, merged_rows_odt_package(merges)},
                                                           {DocFormat::Rtf, merged_rows_rtf_package(merges)}};
    for (const auto& [from, bytes] : sources) {
        auto doc = read(bytes, from);
        ASSERT_TRUE(doc) << doc.error().display();
        const std::vector<std::vector<bool>> before = merges_of(*doc);
        ASSERT_EQ(before.size(), 4u);
        EXPECT_EQ(before[1], (std::vector<bool>{false, true, false}));
        EXPECT_EQ(before[2], (std::vector<bool>{false, true, false}));
        for (const DocFormat to : {DocFormat::Docx, DocFormat::Odt, DocFormat::Rtf}) {
            SCOPED_TRACE(fmt::format("{} to {}", static_cast<int>(from), static_cast<int>(to)));
            auto written = write(*doc, to);
            ASSERT_TRUE(written) << written.error().display();
            auto back = read(*written, to);
            ASSERT_TRUE(back) << back.error().display();
            EXPECT_EQ(merges_of(*back), before);
            // The merged text over its rows: the second row one line below the first, not below all six.
            const Laid laid = lay_out(*back);
            const auto y_of = [&](std::string_view text) {
                for (const Item& it : laid.pages.at(0))
                    if (const auto* t = std::get_if<item::Text>(&it); t && t->text == text) return t->y;
                ADD_FAILURE() << text << " not laid out";
                return 0.0f;
            };
            EXPECT_LT(y_of("aL1") - y_of("aL0"), 2.0f * (y_of("aM1") - y_of("aM0")));
            EXPECT_GT(y_of("aL3"), y_of("aM5"));
        }
    }
}

// An RTF row adds the widest line where it meets the row above (its cells'
// tops, that row's bottoms), as LibreOffice lays it out: a double line is
// three of its width, \brdrw left out 0.75 pt; row borders (\trbrdr) and a
// thick line take no room there.
TEST(OfficePages, EachRtfRowAddsItsWidestBorder) {
    const auto sides = [](std::string_view which, std::string_view line) {
        std::string out;
        for (char side : which) out += fmt::format("\\clbrdr{}{}", side, line);
        return out;
    };
    check_spacing({
        {"single", "single.rtf", DocFormat::Rtf, bordered_rows_rtf(sides("tlbr", "\\brdrs\\brdrw10")), {14.3f, 14.3f}},
        {"bottoms only", "bottoms.rtf", DocFormat::Rtf, bordered_rows_rtf(sides("b", "\\brdrs\\brdrw10")),
         {13.8f, 14.3f, 14.3f}},
        {"wide", "wide.rtf", DocFormat::Rtf, bordered_rows_rtf(sides("tb", "\\brdrs\\brdrw30"), 36), {15.3f, 15.3f}},
        {"double", "double.rtf", DocFormat::Rtf, bordered_rows_rtf(sides("tlbr", "\\brdrdb\\brdrw10")), {15.3f, 15.3f}},
        {"no width", "bare.rtf", DocFormat::Rtf, bordered_rows_rtf(sides("tb", "\\brdrs"), 20), {14.55f, 14.55f}},
        {"padded", "padded.rtf", DocFormat::Rtf,
         bordered_rows_rtf(sides("tlbr", "\\brdrs\\brdrw10"), 36, "\\trpaddt60\\trpaddft3\\trpaddb60\\trpaddfb3"),
         {17.3f, 20.3f, 20.3f}},
        {"none", "none.rtf", DocFormat::Rtf, bordered_rows_rtf(sides("tlbr", "\\brdrnone\\brdrw10")), {13.8f, 13.8f}},
        {"thick", "thick.rtf", DocFormat::Rtf, bordered_rows_rtf(sides("tb", "\\brdrth\\brdrw10")), {13.8f, 13.8f}},
        {"row borders", "row.rtf", DocFormat::Rtf,
         bordered_rows_rtf("", 40, "\\trbrdrt\\brdrs\\brdrw10\\trbrdrb\\brdrs\\brdrw10\\trbrdrh\\brdrs\\brdrw10"),
         {13.8f, 13.8f}},
    });
}

// An ODT cell's top and bottom lines both stand inside its row where the
// table's borders are separate (its style's table:border-model, else the
// default table style's, else separate), so where two rows meet the upper's
// bottom and the lower's top add up; collapsing borders give the wider of the
// two. Times New Roman 12 pt rows are 13.8 pt apart without lines.
TEST(OfficePages, OdtRowsHoldTheirCellsLines) {
    const auto all = [](std::string_view width) { return fmt::format(R"(fo:padding="0pt" fo:border="{} solid #000000")", width); };
    const std::string half = all("0.5pt"), two = all("2pt"), hair = all("0.05pt");
    constexpr std::string_view kPadded = R"(fo:padding="0.097cm" fo:border-left="0.5pt solid #000000" )"
                                         R"(fo:border-right="0.5pt solid #000000" fo:border-bottom="0.5pt solid #000000")";
    const std::string double_line =
        R"(fo:padding="0pt" fo:border="1.1pt double #000000" style:border-line-width="0.4pt 0.3pt 0.4pt")";
    check_spacing({
        {"0.5 pt separate", "half.odt", DocFormat::Odt, bordered_rows_odt(half, half), {14.3f, 14.8f, 14.8f}},
        {"0.5 pt collapsing", "collapsing.odt", DocFormat::Odt, bordered_rows_odt(half, half, 40, "collapsing"),
         {14.3f, 14.3f, 14.3f}},
        {"collapsing by the default table style", "default.odt", DocFormat::Odt,
         bordered_rows_odt(half, half, 40, {}, "collapsing"), {14.3f, 14.3f, 14.3f}},
        {"the table's own model over the default", "own.odt", DocFormat::Odt,
         bordered_rows_odt(half, half, 40, "separating", "collapsing"), {14.3f, 14.8f, 14.8f}},
        {"0.05 pt separate", "hair.odt", DocFormat::Odt, bordered_rows_odt(hair, hair), {13.85f, 13.9f, 13.9f}},
        {"2 pt separate", "two.odt", DocFormat::Odt, bordered_rows_odt(two, two, 34), {15.8f, 17.8f, 17.8f}},
        {"2 pt collapsing", "two-collapsing.odt", DocFormat::Odt, bordered_rows_odt(two, two, 38, "collapsing"),
         {15.8f, 15.8f, 15.8f}},
        {"bottoms only", "bottoms.odt", DocFormat::Odt,
         bordered_rows_odt(R"(fo:padding="0pt" fo:border-bottom="0.5pt solid #000000")",
                           R"(fo:padding="0pt" fo:border-bottom="0.5pt solid #000000")"),
         {13.8f, 14.3f, 14.3f}},
        // As LibreOffice writes a ruled table: the later rows without a top line.
        {"as written", "written.odt", DocFormat::Odt,
         bordered_rows_odt(std::string(kPadded) + R"( fo:border-top="0.5pt solid #000000")",
                           std::string(kPadded) + R"( fo:border-top="none")", 32),
         {17.1f, 19.8f, 19.8f}},
        {"double", "double.odt", DocFormat::Odt, bordered_rows_odt(double_line, double_line, 36),
         {14.9f, 16.0f, 16.0f}},
        {"unruled", "unruled.odt", DocFormat::Odt, bordered_rows_odt(R"(fo:padding="0pt")", R"(fo:padding="0pt")"),
         {13.8f, 13.8f, 13.8f}},
        // One page collapsing, two if the lines were separate.
        {"collapsing by default over a page", "default-page.odt", DocFormat::Odt,
         bordered_rows_odt(half, half, 43, {}, "collapsing"), {}},
    });
}

// Pictures set as characters take the height and place LibreOffice gives
// them: a line of pictures alone is their height (an ODT's not even its text's
// least), one with words grows by what a centred or hanging picture passes the
// words' line, one seated on the line is at least the picture's height. The
// gaps between lines against LibreOffice's PDF; the pictures' tops from the
// baseline of "Before" as LibreOffice's PDF shows them (rendered at 4 px a point).
TEST(OfficePages, InlinePicturesSitWhereLibreOfficeSitsThem) {
    struct PictureCase {
        const char* name;
        const char* file;
        DocFormat format;
        Bytes bytes;
        std::vector<float> gaps;  // LibreOffice's, page 1
        std::vector<float> tops;  // LibreOffice's; empty: not compared
    };
    constexpr float kTop = 2.86f, kHung = 13.8f;  // the line's top; the words' baseline
    const auto odt = [](std::string_view words, std::vector<SeatedPicture> pictures) {
        return seated_pictures_odt(words, pictures);
    };
    const SeatedPicture none{"", ""}, from_top{"from-top", ""};
    const std::vector<PictureCase> cases{
        {"standing alone", "stand.odt", DocFormat::Odt, odt("", {none}), {38.1f}, {kTop}},
        {"standing beside words", "stand-words.odt", DocFormat::Odt, odt("Word ", {none}), {26.9f, 13.8f}, {kTop}},
        {"top of the baseline beside words", "top-base.odt", DocFormat::Odt, odt("Word ", {{"top", "baseline"}}),
         {26.9f, 13.8f}, {kTop}},
        {"from the top alone", "hang.odt", DocFormat::Odt, odt("", {from_top}), {38.1f}, {kTop}},
        {"from the top beside words", "hang-words.odt", DocFormat::Odt, odt("Word ", {from_top}), {13.8f, 35.5f},
         {kHung}},
        {"from the top of the line beside words", "hang-line.odt", DocFormat::Odt,
         odt("Word ", {{"from-top", "line"}}), {13.8f, 35.5f}, {kHung}},
        {"bottom of the baseline beside words", "bottom-base.odt", DocFormat::Odt,
         odt("Word ", {{"bottom", "baseline"}}), {13.8f, 35.5f}, {kHung}},
        {"two heights from the top alone", "hang-two.odt", DocFormat::Odt,
         odt("", {from_top, {"from-top", "", 12.0f}}), {38.1f}, {kTop, kTop}},
        {"two heights from the top beside words", "hang-two-words.odt", DocFormat::Odt,
         odt("Word ", {from_top, {"from-top", "", 12.0f}}), {13.8f, 35.5f}, {kHung, kHung}},
        {"5 pt from the top alone", "hang-down.odt", DocFormat::Odt, odt("", {{"from-top", "", 24.3f, 5.0f}}),
         {43.1f}, {kTop + 5.0f}},
        {"a small one from the top beside words", "hang-small.odt", DocFormat::Odt,
         odt("Word ", {{"from-top", "", 6.0f}}), {13.8f, 17.3f}, {kHung}},
        {"a small one alone", "small.odt", DocFormat::Odt, odt("", {{"", "", 6.0f}}), {19.9f}, {kTop}},
        {"middle of the baseline beside words", "middle-base.odt", DocFormat::Odt,
         odt("Word ", {{"middle", "baseline"}}), {14.8f, 23.3f}, {kTop}},
        {"middle of the character beside words", "middle-char.odt", DocFormat::Odt,
         odt("Word ", {{"middle", "char"}}), {14.8f, 23.3f}, {kTop}},
        {"top of the line beside words", "top-line.odt", DocFormat::Odt, odt("Word ", {{"top", "line"}}),
         {13.8f, 24.3f}, {kTop}},
        {"middle of the line beside words", "middle-line.odt", DocFormat::Odt, odt("Word ", {{"middle", "line"}}),
         {19.1f, 19.0f}, {kTop}},
        {"bottom of the line beside words", "bottom-line.odt", DocFormat::Odt, odt("Word ", {{"bottom", "line"}}),
         {24.3f, 13.8f}, {kTop}},
        {"docx alone", "alone.docx", DocFormat::Docx, inline_pictures_docx("", {24.3f}), {38.1f}, {kTop}},
        {"docx beside words", "words.docx", DocFormat::Docx, inline_pictures_docx("Word ", {24.3f}), {26.9f, 13.8f},
         {kTop}},
        {"docx two heights alone", "two.docx", DocFormat::Docx, inline_pictures_docx("", {24.3f, 12.0f}), {38.1f}, {}},
        {"docx a small one alone: a line of its words' height", "small.docx", DocFormat::Docx,
         inline_pictures_docx("", {6.0f}), {27.6f}, {}},
    };
    kavrin_test::TempDir dir;
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = read(c.bytes, c.format);
        ASSERT_TRUE(doc) << doc.error().display();
        const Laid laid = lay_out(*doc);
        ASSERT_FALSE(laid.pages.empty());
        const std::vector<float> ours = our_gaps(laid.pages[0]);
        ASSERT_EQ(ours.size(), c.gaps.size());
        for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_NEAR(ours[i], c.gaps[i], 0.3f) << "gap " << i;
        std::optional<float> before;
        std::vector<float> tops;
        for (const Item& it : laid.pages[0]) {
            if (const auto* t = std::get_if<item::Text>(&it); t && t->text == "Before") before = t->y;
            if (const auto* im = std::get_if<item::Image>(&it)) tops.push_back(im->y0);
        }
        ASSERT_TRUE(before);
        if (!c.tops.empty()) {
            ASSERT_EQ(tops.size(), c.tops.size());
            for (std::size_t i = 0; i < tops.size(); ++i)
                EXPECT_NEAR(tops[i] - *before, c.tops[i], 0.5f) << "picture " << i;
        }
        if (!office_read::available()) continue;
        expect_gaps_as_libreoffice(c.bytes, c.file, dir, ours, laid.pages.size());
    }
}

// A table inside an ODT cell is set as a table, each of its words where
// LibreOffice puts it; an empty paragraph ending the cell right after it
// takes no room there, one with a word or a second empty one does.
TEST(OfficePages, AnOdtTableInACellIsSetAsATable) {
    struct NestCase {
        const char* name;
        const char* file;
        std::string after;
    };
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const NestCase& c : std::vector<NestCase>{
             {"an empty paragraph after it", "empty.odt", "<text:p/>"},
             {"nothing after it", "none.odt", ""},
             {"a word after it", "word.odt", "<text:p>Tail</text:p>"},
             {"two empty paragraphs after it", "two.odt", "<text:p/><text:p/>"},
         }) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = nested_cells_odt_package(c.after);
        auto doc = read(bytes, DocFormat::Odt);
        ASSERT_TRUE(doc) << doc.error().display();
        const auto* outer = std::get_if<Table>(&doc->blocks.at(1));
        ASSERT_TRUE(outer);
        const std::vector<Paragraph>& cell = outer->rows.at(0).cells.at(0).paragraphs;
        ASSERT_GE(cell.size(), 2u);
        const Table* inner = nested_table(cell[1]);
        ASSERT_TRUE(inner);
        ASSERT_EQ(inner->rows.size(), 2u);
        EXPECT_EQ(inner->rows[1].cells.at(1).text(), "J0b");
        const Laid laid = lay_out(*doc);
        ASSERT_EQ(laid.pages.size(), 1u);
        std::map<std::string, std::pair<float, float>> ours;  // (x, baseline)
        for (const Item& it : laid.pages[0])
            if (const auto* t = std::get_if<item::Text>(&it)) ours[t->text] = {t->x, t->y};
        // The table's rows one under the other, not its words on one line.
        ASSERT_TRUE(ours.contains("I0a") && ours.contains("J0a") && ours.contains("After"));
        EXPECT_NEAR(ours["J0a"].second - ours["I0a"].second, 13.8f, 0.3f);
        if (!office) continue;
        auto theirs = office_read::layout(dir.write(c.file, std::string(bytes.begin(), bytes.end())), dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        const auto before = theirs->find("Before");
        ASSERT_TRUE(before);
        const float shift = ours["Before"].second - static_cast<float>(before->y);
        for (const char* word : {"T0", "I0a", "I0b", "J0a", "J0b", "S0", "After"}) {
            SCOPED_TRACE(word);
            const auto w = theirs->find(word);
            ASSERT_TRUE(w);
            EXPECT_NEAR(ours[word].first, w->x, 0.5f);
            EXPECT_NEAR(ours[word].second - w->y, shift, 0.5f);
        }
    }
    // Rows of such cells over a page: one page with the empty paragraphs, two with words.
    check_spacing({
        {"empty paragraphs after them", "empty-rows.odt", DocFormat::Odt, nested_cells_odt_package("<text:p/>", 14), {}},
        {"words after them", "word-rows.odt", DocFormat::Odt, nested_cells_odt_package("<text:p>Tail</text:p>", 14), {}},
    });
}

// A table inside an ODT cell goes through an ODT save as a table inside the
// cell, and through DOCX and RTF saves with each of its words once.
TEST(OfficePages, AnOdtTableInACellGoesThroughSaves) {
    auto doc = read(nested_cells_odt_package("<text:p/>", 2), DocFormat::Odt);
    ASSERT_TRUE(doc) << doc.error().display();
    const auto count = [](const std::string& text, std::string_view word) {
        std::size_t n = 0;
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
        return n;
    };
    for (const DocFormat to : {DocFormat::Odt, DocFormat::Docx, DocFormat::Rtf}) {
        SCOPED_TRACE(static_cast<int>(to));
        auto written = write(*doc, to);
        ASSERT_TRUE(written) << written.error().display();
        auto back = read(*written, to);
        ASSERT_TRUE(back) << back.error().display();
        const std::string text = back->plain_text();
        for (const char* word : {"T0", "I0a", "I0b", "J0a", "J0b", "S0", "I1a", "J1b", "S1", "After"})
            EXPECT_EQ(count(text, word), 1u) << word << " in " << text;
        if (to != DocFormat::Odt) continue;
        const auto* outer = std::get_if<Table>(&back->blocks.at(1));
        ASSERT_TRUE(outer);
        ASSERT_EQ(outer->rows.size(), 2u);
        for (const Row& row : outer->rows) {
            const std::vector<Paragraph>& cell = row.cells.at(0).paragraphs;
            ASSERT_EQ(cell.size(), 3u);
            const Table* inner = nested_table(cell[1]);
            ASSERT_TRUE(inner);
            EXPECT_EQ(inner->rows.size(), 2u);
        }
        EXPECT_EQ(lay_out(*back).pages.size(), lay_out(*doc).pages.size());
    }
}

// Margins every cell gives alike are the room inside its cells: the second
// column's text where LibreOffice puts it, its lines breaking where they
// break there, and the rows as tall.
TEST(OfficePages, MarginsEveryCellGivesAreItsCellsRoom) {
    const Bytes bytes = cell_margins_package();
    auto doc = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(doc);
    const Laid laid = lay_out(*doc);
    std::optional<float> second;
    for (const Item& it : laid.pages.at(0))
        if (const auto* t = std::get_if<item::Text>(&it); t && t->text.starts_with("The") && !second) second = t->x;
    ASSERT_TRUE(second);
    // The grid's first column (51.1 pt) from the table's edge, 0.75 pt out of the margin, and 7.5 pt in.
    EXPECT_NEAR(*second, 72.0f - 0.75f + 51.1f + 7.5f, 0.5f);
    check_spacing({{"own margins", "margins.docx", DocFormat::Docx, bytes, {}}});
    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    auto theirs = office_read::layout(dir.write("margins.docx", std::string(bytes.begin(), bytes.end())), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    const auto word = theirs->find("The");
    ASSERT_TRUE(word);
    EXPECT_NEAR(*second, word->x, 0.5f);
}

// A header or footer distance past the page's margin moves the body only where
// a band stands there: page 1's lines and the pages, as LibreOffice sets them.
TEST(OfficePages, OnlyABandPushesTheBodyPastTheMargins) {
    kavrin_test::TempDir dir;
    for (const auto [bands, lines] : {std::pair{false, 53u}, std::pair{true, 50u}}) {
        SCOPED_TRACE(bands ? "bands" : "no bands");
        const Bytes bytes = band_distance_package(159, bands);
        auto doc = read(bytes, DocFormat::Docx);
        ASSERT_TRUE(doc) << doc.error().display();
        const Laid laid = lay_out(*doc);
        ASSERT_FALSE(laid.pages.empty());
        // The body's lines; the bands' own two lines beside them.
        EXPECT_EQ(lines_on(laid.pages[0]), lines + (bands ? 2u : 0u));
        if (!office_read::available()) continue;
        auto theirs = office_read::layout(dir.write(bands ? "bands.docx" : "none.docx", std::string(bytes.begin(), bytes.end())),
                                          dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        EXPECT_EQ(lines_on(laid.pages[0]), office_lines_on(*theirs, 1));
        EXPECT_EQ(static_cast<int>(laid.pages.size()), theirs->pages);
    }
}

// A footer whose lines sit in a content control (a page-number gallery's) is
// as tall as its lines: page 1's lines, the pages, and the footer's line below
// the body's first, as LibreOffice sets them; the same after a save of an
// edited footer, which keeps the control and its marks around its paragraphs.
TEST(OfficePages, AFootersContentControlIsItsParagraphs) {
    const auto place = [](const Laid& laid, std::string_view text) -> std::optional<float> {
        for (const Item& it : laid.pages[0])
            if (const auto* t = std::get_if<item::Text>(&it); t && t->text.starts_with(text)) return t->y;
        return std::nullopt;
    };
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited and saved" : "as read");
        const Bytes bytes = footer_control_package(100, "Quyi");
        auto doc = read(bytes, DocFormat::Docx);
        ASSERT_TRUE(doc) << doc.error().display();
        Bytes file = bytes;
        if (edited) {
            auto& footer = doc->section.header_footer.footer;
            ASSERT_EQ(footer.size(), 3u);
            footer.back().push_text("Oxirgi", footer.front().runs.front().style);
            auto saved = write(*doc, DocFormat::Docx);
            ASSERT_TRUE(saved) << saved.error().display();
            auto package = package::Package::open(*saved);
            ASSERT_TRUE(package);
            auto part = package->read("word/footer1.xml");
            ASSERT_TRUE(part && *part);
            const std::string xml((*part)->begin(), (*part)->end());
            // Both paragraphs inside the control, the last after it; every mark kept once.
            const auto control = xml.find("<w:sdtContent>"), end = xml.find("</w:sdtContent>");
            ASSERT_NE(control, std::string::npos);
            ASSERT_NE(end, std::string::npos);
            EXPECT_NE(xml.find("Page Numbers (Bottom of Page)"), std::string::npos);
            const auto quyi = xml.find("Quyi"), oxirgi = xml.find("Oxirgi");
            EXPECT_TRUE(control < quyi && quyi < end) << xml;
            EXPECT_GT(oxirgi, end) << xml;
            for (const char* mark : {"customXmlInsRangeStart w:id=\"1\"", "customXmlInsRangeEnd w:id=\"1\"",
                                     "customXmlInsRangeStart w:id=\"2\"", "customXmlInsRangeEnd w:id=\"2\""}) {
                const auto at = xml.find(mark);
                EXPECT_NE(at, std::string::npos) << mark;
                EXPECT_EQ(xml.find(mark, at + 1), std::string::npos) << mark;
            }
            file = *saved;
            doc = read(file, DocFormat::Docx);
            ASSERT_TRUE(doc) << doc.error().display();
        }
        const Laid laid = lay_out(*doc);
        ASSERT_FALSE(laid.pages.empty());
        // 46 body lines and the footer's lines of words.
        EXPECT_EQ(lines_on(laid.pages[0]), edited ? 48u : 47u);
        const auto first = place(laid, "Qator 1"), footer = place(laid, "Quyi");
        ASSERT_TRUE(first && footer);
        if (!office) continue;
        auto theirs = office_read::layout(dir.write(edited ? "edited.docx" : "footer.docx", std::string(file.begin(), file.end())),
                                          dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        EXPECT_EQ(lines_on(laid.pages[0]), office_lines_on(*theirs, 1));
        EXPECT_EQ(static_cast<int>(laid.pages.size()), theirs->pages);
        const auto their_first = theirs->find("Qator"), their_footer = theirs->find("Quyi");
        ASSERT_TRUE(their_first && their_footer);
        EXPECT_NEAR(*footer - *first, their_footer->y - their_first->y, 1.0);
    }
}

// Each line's last word on the pages, top to bottom: ours, and LibreOffice's.
std::vector<std::string> our_line_ends(const Laid& laid) {
    std::vector<std::string> out;
    for (const Page& page : laid.pages) {
        std::map<long, std::pair<float, std::string>> lines;  // baseline: rightmost text
        for (const Item& it : page)
            if (const auto* t = std::get_if<item::Text>(&it)) {
                auto [at, fresh] = lines.try_emplace(std::lround(t->y * 2.0f), t->x, t->text);
                if (!fresh && t->x > at->second.first) at->second = {t->x, t->text};
            }
        for (auto& [_, line] : lines) {
            std::string text = line.second;
            while (!text.empty() && text.back() == ' ') text.pop_back();
            out.push_back(text.substr(text.rfind(' ') == std::string::npos ? 0 : text.rfind(' ') + 1));
        }
    }
    return out;
}

std::vector<std::string> office_line_ends(const office_read::Layout& layout) {
    std::map<std::pair<int, long>, std::pair<double, std::string>> lines;
    for (const office_read::Word& w : layout.words) {
        auto [at, fresh] = lines.try_emplace({w.page, std::lround(w.y * 2.0)}, w.x, w.text);
        if (!fresh && w.x > at->second.first) at->second = {w.x, w.text};
    }
    std::vector<std::string> out;
    for (const auto& [_, line] : lines) out.push_back(line.second);
    return out;
}

// A line ends after a hyphen inside a word that does not fit, in paragraphs and
// in a narrow cell, and a word wider than the line starts a line of its own:
// every line ends with LibreOffice's word, and the pages are as many.
TEST(OfficePages, LinesBreakAfterAHyphenInsideAWord) {
    const Bytes bytes = hyphenated_words_package(40);
    auto doc = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(doc) << doc.error().display();
    const Laid laid = lay_out(*doc);
    const std::vector<std::string> ours = our_line_ends(laid);
    // The narrow cell's code, and lines of the paragraphs, end after a hyphen.
    EXPECT_NE(std::ranges::find(ours, "ФЕР10-08-"), ours.end());
    EXPECT_NE(std::ranges::find(ours, "С2000-"), ours.end());
    EXPECT_GT(std::ranges::count_if(ours, [](const std::string& w) { return w.ends_with('-'); }), 20);
    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    auto theirs = office_read::layout(dir.write("hyphens.docx", std::string(bytes.begin(), bytes.end())), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    EXPECT_EQ(ours, office_line_ends(*theirs));
    EXPECT_EQ(static_cast<int>(laid.pages.size()), theirs->pages);
}

// A soft hyphen inside a line is drawn as nothing; a line breaking at one ends
// with a drawn hyphen, in paragraphs and in a narrow cell: every line ends with
// LibreOffice's word. An RTF's optional hyphens (\-) are soft hyphens, kept
// through a save.
TEST(OfficePages, SoftHyphensBreakLinesAndHideInside) {
    const Bytes rtf = soft_hyphen_words_rtf(8);
    auto rtf_doc = read(rtf, DocFormat::Rtf);
    ASSERT_TRUE(rtf_doc) << rtf_doc.error().display();
    auto saved = write(*rtf_doc, DocFormat::Rtf);
    ASSERT_TRUE(saved) << saved.error().display();
    struct Case {
        const char* file;
        Bytes bytes;
        DocFormat format;
    };
    for (const Case& c : {Case{"soft.docx", soft_hyphen_words_package(12), DocFormat::Docx},
                          Case{"soft.rtf", rtf, DocFormat::Rtf}, Case{"saved.rtf", *saved, DocFormat::Rtf}}) {
        SCOPED_TRACE(c.file);
        auto doc = read(c.bytes, c.format);
        ASSERT_TRUE(doc) << doc.error().display();
        const Laid laid = lay_out(*doc);
        const std::vector<std::string> ours = our_line_ends(laid);
        for (const Page& page : laid.pages)
            for (const Item& it : page)
                if (const auto* t = std::get_if<item::Text>(&it)) EXPECT_EQ(t->text.find("\u00AD"), std::string::npos) << t->text;
        EXPECT_GT(std::ranges::count_if(ours, [](const std::string& w) { return w.ends_with('-'); }), 3);
        EXPECT_NE(std::ranges::find(ours, "hamkor-"), ours.end());
        if (!office_read::available()) continue;
        kavrin_test::TempDir dir;
        auto theirs = office_read::layout(dir.write(c.file, std::string(c.bytes.begin(), c.bytes.end())), dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        EXPECT_EQ(ours, office_line_ends(*theirs));
    }
}

// A word whose tail after a soft hyphen is narrower than a hyphen: where the
// hyphen does not fit, the word starts the next line, even where the whole word
// would fit, as LibreOffice sets it; where it fits, the word ends the line whole.
TEST(OfficePages, ASoftHyphensWordNeedsTheHyphensRoomAtTheLinesEnd) {
    const Bytes bytes = soft_hyphen_short_tails_package();
    auto doc = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(doc) << doc.error().display();
    const std::vector<std::string> ours = our_line_ends(lay_out(*doc));
    EXPECT_EQ(ours, (std::vector<std::string>{"xo", "a", "i", "a", "xo", "a", "kori", "a", "kori", "a"}));
    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    auto theirs = office_read::layout(dir.write("tails.docx", std::string(bytes.begin(), bytes.end())), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    EXPECT_EQ(ours, office_line_ends(*theirs));
}

// Each line's last word with the pieces before it joined, so that a word drawn
// in two looks reads whole.
std::vector<std::string> our_joined_line_ends(const Laid& laid) {
    std::vector<std::string> out;
    for (const Page& page : laid.pages) {
        std::map<long, std::map<float, std::string>> lines;  // baseline: texts by left edge
        for (const Item& it : page)
            if (const auto* t = std::get_if<item::Text>(&it)) lines[std::lround(t->y * 2.0f)][t->x] += t->text;
        for (const auto& [_, pieces] : lines) {
            std::string text;
            for (const auto& [x, piece] : pieces) text += piece;
            while (!text.empty() && text.back() == ' ') text.pop_back();
            out.push_back(text.substr(text.rfind(' ') == std::string::npos ? 0 : text.rfind(' ') + 1));
        }
    }
    return out;
}

// A word whose look changes inside it ("**rivoj**lanish") breaks only where its
// text allows, never between its looks, in paragraphs, a footnote, a header and
// a narrow cell: every line down to "Oxiri" and its note's number ends with
// LibreOffice's word (the footnote below is set in LibreOffice's own note size).
TEST(OfficePages, AWordInTwoLooksStaysWhole) {
    const Bytes bytes = mixed_format_words_package(6);
    auto doc = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(doc) << doc.error().display();
    const std::vector<std::string> ours = our_joined_line_ends(lay_out(*doc));
    for (const char* whole : {"rivojlanish", "mahsulot", "yo\u2018nalishida"})
        EXPECT_NE(std::ranges::find(ours, whole), ours.end()) << whole;
    for (const char* head : {"rivoj", "mah", "yo\u2018nali", "ham", "bo\u2018yi", "iqtisod"})
        EXPECT_EQ(std::ranges::find(ours, std::string(head)), ours.end()) << head;
    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    auto theirs = office_read::layout(dir.write("mixed.docx", std::string(bytes.begin(), bytes.end())), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    const auto body = [](std::vector<std::string> ends) {
        ends.erase(std::ranges::find_if(ends, [](const std::string& w) { return w == "1" || w.starts_with("Oxiri"); }), ends.end());
        return ends;
    };
    EXPECT_GT(body(ours).size(), 30u);
    EXPECT_EQ(body(ours), body(office_line_ends(*theirs)));
}

// A cell's own margins over the table's: each cell's first word where
// LibreOffice sets it (x of Alpha, Bravo, Charlie by the file), the first
// cell's words wrapping in its narrower room, Bravo below the row's largest
// top margin (`row_top`) or its own, and the next row below the first's lines.
void check_own_cell_margins(const Bytes& bytes, DocFormat format, const std::string& file, std::array<float, 3> xs,
                            bool row_top) {
    auto doc = read(bytes, format);
    ASSERT_TRUE(doc) << doc.error().display();
    const Laid laid = lay_out(*doc);
    ASSERT_FALSE(laid.pages.empty());
    std::map<std::string, std::pair<float, float>> ours;  // first word: left, baseline
    for (const Item& it : laid.pages[0])
        if (const auto* t = std::get_if<item::Text>(&it)) {
            const std::string word = t->text.substr(0, t->text.find(' '));
            if (!ours.contains(word)) ours[word] = {t->x, t->y};
        }
    for (const char* word : {"Alpha", "Bravo", "Charlie", "Delta"}) ASSERT_TRUE(ours.contains(word)) << word;
    EXPECT_NEAR(ours["Alpha"].first, xs[0], 0.5f);
    EXPECT_NEAR(ours["Bravo"].first, xs[1], 0.5f);
    EXPECT_NEAR(ours["Charlie"].first, xs[2], 0.5f);
    // DOCX and RTF: the row's largest top margin lowers every cell's text in it, as LibreOffice
    // sets them; ODT: each cell's text at its own top.
    EXPECT_GT(ours["Alpha"].second - ours["Before"].second, (row_top ? 13.5f : 12.0f) + 36.0f);
    if (row_top) EXPECT_FLOAT_EQ(ours["Alpha"].second, ours["Bravo"].second);
    else EXPECT_LT(ours["Bravo"].second - ours["Before"].second, 20.0f);
    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    auto theirs = office_read::layout(dir.write(file, std::string(bytes.begin(), bytes.end())), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    // LibreOffice's word tops: compare the steps between rows and cells, and each left edge.
    const auto before = theirs->find("Before");
    ASSERT_TRUE(before);
    const float ours_before = [&] {
        for (const Item& it : laid.pages[0])
            if (const auto* t = std::get_if<item::Text>(&it); t && t->text.starts_with("Before")) return t->y;
        return 0.0f;
    }();
    for (const char* word : {"Alpha", "Bravo", "Charlie", "Delta", "After"}) {
        SCOPED_TRACE(word);
        const auto w = theirs->find(word);
        ASSERT_TRUE(w);
        float x = 0.0f, y = 0.0f;
        for (const Item& it : laid.pages[0])
            if (const auto* t = std::get_if<item::Text>(&it); t && t->text.starts_with(word)) {
                x = t->x, y = t->y;
                break;
            }
        EXPECT_NEAR(x, w->x, 0.75f);
        EXPECT_NEAR(y - ours_before, w->y - before->y, 1.0f);
    }
}

TEST(OfficePages, CellsTakeTheirOwnMargins) {
    {
        SCOPED_TRACE("docx");
        // The table stands 5.4 pt out of the margin; Alpha 72 pt in, Bravo at its cell's edge.
        check_own_cell_margins(own_cell_margins_package(), DocFormat::Docx, "own.docx",
                               {72.0f - 5.4f + 72.0f, 72.0f - 5.4f + 225.0f, 72.0f}, true);
    }
    {
        SCOPED_TRACE("odt");
        // The table at the margin; each cell's text at its own padding.
        check_own_cell_margins(own_cell_padding_odt_package(), DocFormat::Odt, "own.odt",
                               {72.0f + 72.0f, 72.0f + 225.0f, 72.0f + 5.4f}, false);
    }
    {
        // The edges 5.4 pt out of their places; each cell's text at its own room or the row's.
        SCOPED_TRACE("rtf");
        const Bytes rtf = own_cell_padding_rtf_package();
        check_own_cell_margins(rtf, DocFormat::Rtf, "own.rtf", {61.2f + 72.0f, 61.2f + 225.0f, 61.2f + 5.4f}, true);
        // Our save gives the cells their room back.
        auto doc = read(rtf, DocFormat::Rtf);
        ASSERT_TRUE(doc) << doc.error().display();
        auto saved = write(*doc, DocFormat::Rtf);
        ASSERT_TRUE(saved) << saved.error().display();
        SCOPED_TRACE("saved");
        check_own_cell_margins(*saved, DocFormat::Rtf, "saved.rtf", {61.2f + 72.0f, 61.2f + 225.0f, 61.2f + 5.4f}, true);
    }
}

// A table made elsewhere (the RTF of own_cell_padding_rtf_package) saved as ODT:
// each cell's room read back as it was laid out (its own, else the row's), and
// LibreOffice sets each cell's first word by it.
TEST(OfficePages, AnOdtSaveKeepsEachCellsRoom) {
    auto doc = read(own_cell_padding_rtf_package(), DocFormat::Rtf);
    ASSERT_TRUE(doc) << doc.error().display();
    auto saved = write(*doc, DocFormat::Odt);
    ASSERT_TRUE(saved) << saved.error().display();
    auto back = read(*saved, DocFormat::Odt);
    ASSERT_TRUE(back) << back.error().display();
    const auto table_of = [](const Document& d) {
        for (const Block& b : d.blocks)
            if (const auto* t = std::get_if<Table>(&b)) return t;
        return static_cast<const Table*>(nullptr);
    };
    const Table* was = table_of(*doc);
    const Table* now = table_of(*back);
    ASSERT_TRUE(was && now);
    ASSERT_EQ(now->rows.size(), 2u);
    for (std::size_t r = 0; r < 2; ++r)
        for (std::size_t c = 0; c < 2; ++c) {
            SCOPED_TRACE(::testing::Message() << r << " " << c);
            const Cell& a = was->rows[r].cells[c];
            const Cell& b = now->rows[r].cells[c];
            EXPECT_FLOAT_EQ(b.inset_left.value_or(-1.0f), a.inset_left.value_or(*was->look.inset_left));
            EXPECT_FLOAT_EQ(b.inset_right.value_or(-1.0f), a.inset_right.value_or(*was->look.inset_right));
            EXPECT_FLOAT_EQ(b.inset_top.value_or(-1.0f), a.inset_top.value_or(*was->look.inset_top));
            EXPECT_FLOAT_EQ(b.inset_bottom.value_or(-1.0f), a.inset_bottom.value_or(*was->look.inset_bottom));
        }
    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    auto theirs = office_read::layout(dir.write("saved.odt", std::string(saved->begin(), saved->end())), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    // The table at the margin: Alpha 72 pt in, Bravo at its cell's edge, Charlie at the row's room.
    for (const auto& [word, x] : {std::pair{"Alpha", 144.0f}, {"Bravo", 297.0f}, {"Charlie", 77.4f}}) {
        const auto w = theirs->find(word);
        ASSERT_TRUE(w) << word;
        EXPECT_NEAR(w->x, x, 0.75f) << word;
    }
}

// A floating text box the text goes above and below keeps its room: its words
// in it, the text after it below it, on LibreOffice's lines and pages.
TEST(OfficePages, AFloatingTextBoxKeepsItsRoom) {
    check_spacing({
        {"above and below", "box.docx", DocFormat::Docx, text_box_package(0.0f, "wrapTopAndBottom"),
         {17.4f, 210.3f, 13.8f}},
        // Its paragraph's 18.4 pt line does not fit the 15.7 pt above the box: it goes below.
        {"square, lower", "square.docx", DocFormat::Docx, text_box_package(15.7f, "wrapSquare", 32),
         {33.1f, 214.9f, 13.8f}},
        // A line pushed below the box starts lower by its paragraph's space above
        // again and by its own and the line before it's share of a spacing above single.
        {"pushed, 10 pt after", "after.docx", DocFormat::Docx, text_box_package(15.7f, "wrapTopAndBottom", 32, 240, 200),
         {43.1f, 234.9f, 23.8f}},
        {"pushed, 1.15 lines", "multiple.docx", DocFormat::Docx,
         text_box_package(15.7f, "wrapTopAndBottom", 32, 276, 0), {35.2f, 222.4f, 15.8f}},
        {"pushed, both", "both.docx", DocFormat::Docx, text_box_package(15.7f, "wrapTopAndBottom", 32, 276, 200),
         {45.2f, 242.4f, 25.8f}},
    });
}

// A row whose line does not fit the page's end with the space above it and the
// rule below it starts the next page whole, with its cells' space before and
// after, as LibreOffice sets it: each page's first rows as far below its top as page 1's first line
// is below page 1's, and page 2 starting with LibreOffice's row.
TEST(OfficePages, ARowMovedToTheNextPageKeepsItsCellsSpaces) {
    const auto tops = [](const Page& page) {
        std::map<long, std::string> quarters;  // a line's quarter points to its first word
        for (const Item& it : page)
            if (const auto* t = std::get_if<item::Text>(&it)) quarters.try_emplace(std::lround(t->y * 4.0f), t->text);
        std::vector<std::pair<float, std::string>> out;
        for (const auto& [q, word] : quarters) out.emplace_back(static_cast<float>(q) / 4.0f, word);
        return out;
    };
    const struct {
        int lower;
        const char* second;  // page 2's first word
    } cases[] = {{0, "R24"}, {20, "R23"}, {17, "R23"}};  // 17: only with the rule below it R23 does not fit
    kavrin_test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} pt lower", c.lower));
        const Bytes bytes = spaced_rows_package(c.lower);
        auto doc = read(bytes, DocFormat::Docx);
        ASSERT_TRUE(doc);
        const Laid laid = lay_out(*doc);
        ASSERT_GE(laid.pages.size(), 3u);
        const float top = tops(laid.pages[0]).at(0).first - static_cast<float>(c.lower);
        for (std::size_t p = 1; p < laid.pages.size(); ++p) {
            SCOPED_TRACE(fmt::format("page {}", p + 1));
            const auto lines = tops(laid.pages[p]);
            ASSERT_GE(lines.size(), 2u);
            EXPECT_NEAR(lines[0].first - top, 6.8f, 0.3f);
            EXPECT_NEAR(lines[1].first - lines[0].first, 25.9f, 0.3f);
        }
        EXPECT_EQ(tops(laid.pages[1]).at(0).second, c.second);
        EXPECT_EQ(laid.pages.size(), 4u);
        if (!office_read::available()) continue;
        auto theirs = office_read::layout(
            dir.write(fmt::format("rows{}.docx", c.lower), std::string(bytes.begin(), bytes.end())), dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        std::map<int, const office_read::Word*> first;  // page to its first word
        for (const office_read::Word& w : theirs->words)
            if (!first.contains(w.page) || w.y < first[w.page]->y) first[w.page] = &w;
        ASSERT_EQ(static_cast<std::size_t>(theirs->pages), laid.pages.size());
        EXPECT_EQ(first[2]->text, c.second);
        for (int p = 2; p <= theirs->pages; ++p)
            EXPECT_NEAR(first[p]->y - first[1]->y + c.lower,
                        tops(laid.pages[static_cast<std::size_t>(p - 1)]).at(0).first - top, 0.3f) << p;
    }
}

// Cell spacing (web-made tables) leaves a table as LibreOffice lays it out and
// draws it: the words and lines where they stand without it, and a DOCX save
// keeps the spacing in the table's and each row's properties.
TEST(OfficePages, CellSpacingLeavesATableAsLibreOfficeLaysItOut) {
    using Spot = std::pair<long, long>;  // quarter points
    const auto quarter = [](double v) { return std::lround(v * 4.0); };
    const auto words = [&](const Page& page) {
        std::map<std::string, Spot> out;
        for (const Item& it : page)
            if (const auto* t = std::get_if<item::Text>(&it)) out.try_emplace(t->text, quarter(t->x), quarter(t->y));
        return out;
    };
    const auto rules = [&](const Page& page) {  // lines and boxes
        std::set<std::array<long, 4>> out;
        for (const Item& it : page)
            if (const auto* r = std::get_if<item::Rule>(&it))
                out.insert({quarter(r->x0), quarter(r->y0), quarter(r->x1), quarter(r->y1)});
            else if (const auto* f = std::get_if<item::Frame>(&it))
                out.insert({quarter(f->x0), quarter(f->y0), quarter(f->x1), quarter(f->y1)});
        return out;
    };
    const auto theirs_of = [](const office_read::Layout& layout) {
        std::map<std::string, std::pair<double, double>> out;
        for (const office_read::Word& w : layout.words) out.try_emplace(w.text, w.x, w.y);
        return out;
    };
    kavrin_test::TempDir dir;
    for (const bool framed : {true, false}) {
        const Bytes plain_bytes = cell_spacing_package(0, framed);
        auto plain = read(plain_bytes, DocFormat::Docx);
        ASSERT_TRUE(plain);
        const Laid plain_laid = lay_out(*plain);
        ASSERT_EQ(plain_laid.pages.size(), 1u);
        const auto plain_words = words(plain_laid.pages[0]);
        ASSERT_EQ(plain_words.size(), 6u);
        ASSERT_GE(rules(plain_laid.pages[0]).size(), 4u);
        // Common case: the second row 14.3 pt below the first (13.8 and the rule), as LibreOffice sets it.
        EXPECT_NEAR((plain_words.at("Katak10").second - plain_words.at("Katak00").second) / 4.0, 14.3, 0.3);
        std::optional<std::map<std::string, std::pair<double, double>>> plain_theirs;
        if (office_read::available()) {
            auto laid = office_read::layout(
                dir.write(fmt::format("plain{}.docx", framed), std::string(plain_bytes.begin(), plain_bytes.end())),
                dir.path());
            ASSERT_TRUE(laid) << laid.error();
            plain_theirs = theirs_of(*laid);
        }
        for (const int spacing : {40, 200}) {
            SCOPED_TRACE(fmt::format("{} twips, {}", spacing, framed ? "framed" : "cells only"));
            const Bytes bytes = cell_spacing_package(spacing, framed);
            auto doc = read(bytes, DocFormat::Docx);
            ASSERT_TRUE(doc);
            const Laid laid = lay_out(*doc);
            ASSERT_EQ(laid.pages.size(), 1u);
            EXPECT_EQ(words(laid.pages[0]), plain_words);
            EXPECT_EQ(rules(laid.pages[0]), rules(plain_laid.pages[0]));

            auto saved = write(*doc, DocFormat::Docx);
            ASSERT_TRUE(saved) << saved.error().display();
            auto package = package::Package::open(*saved);
            ASSERT_TRUE(package);
            auto part = package->read("word/document.xml");
            ASSERT_TRUE(part && *part);
            const std::string xml((*part)->begin(), (*part)->end());
            const std::string mark = fmt::format(R"(<w:tblCellSpacing w:w="{}" w:type="dxa"/>)", spacing);
            std::size_t kept = 0;
            for (auto at = xml.find(mark); at != std::string::npos; at = xml.find(mark, at + 1)) ++kept;
            EXPECT_EQ(kept, 3u);  // the table's and both rows'

            if (!plain_theirs) continue;
            auto theirs = office_read::layout(
                dir.write(fmt::format("spaced{}{}.docx", spacing, framed), std::string(bytes.begin(), bytes.end())),
                dir.path());
            ASSERT_TRUE(theirs) << theirs.error();
            ASSERT_EQ(theirs->pages, 1);
            const auto spots = theirs_of(*theirs);
            ASSERT_EQ(spots.size(), plain_theirs->size());
            // LibreOffice too: every word where it stands without the spacing.
            for (const auto& [text, at] : spots) {
                SCOPED_TRACE(text);
                ASSERT_TRUE(plain_theirs->contains(text));
                EXPECT_NEAR(at.first, plain_theirs->at(text).first, 0.1);
                EXPECT_NEAR(at.second, plain_theirs->at(text).second, 0.1);
            }
            // Ours beside theirs, from the first paragraph's word.
            const auto& [ox, oy] = plain_words.at("Boshi");
            const auto& [tx, ty] = spots.at("Boshi");
            for (const auto& [text, at] : plain_words) {
                SCOPED_TRACE(text);
                ASSERT_TRUE(spots.contains(text));
                EXPECT_NEAR((at.first - ox) / 4.0, spots.at(text).first - tx, 0.5);
                EXPECT_NEAR((at.second - oy) / 4.0, spots.at(text).second - ty, 0.5);
            }
        }
    }
}

// A face the machine lacks whose name says Gothic is set in the sans face, as
// LibreOffice sets it: the lines as far apart and the same pages. (LibreOffice
// keeps a paragraph's two lines together, so its page 1 may hold a line fewer.)
TEST(OfficePages, AMissingGothicFaceIsSetInTheSansFace) {
    const Bytes bytes = unknown_gothic_package();
    auto doc = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(doc);
    const Laid laid = lay_out(*doc);
    ASSERT_FALSE(laid.pages.empty());
    EXPECT_EQ(laid.pages.size(), 3u);
    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    auto theirs = office_read::layout(dir.write("gothic.docx", std::string(bytes.begin(), bytes.end())), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    EXPECT_EQ(static_cast<int>(laid.pages.size()), theirs->pages);
    const std::vector<float> ours = our_gaps(laid.pages[0]), office = office_gaps(*theirs);
    ASSERT_GE(ours.size(), office.size());
    for (std::size_t i = 0; i < office.size(); ++i) EXPECT_NEAR(ours[i], office[i], 0.3f) << "gap " << i;
}

// Letters the face's metric twin lacks (Cyrillic beside Cambria's Caladea) keep
// the face's kind: each word in the face LibreOffice sets it in, the serif
// built-in face in its weight and slant, Latin words and punctuation in the twin.
TEST(OfficePages, LettersTheTwinLacksKeepTheFacesKind) {
    const Bytes bytes = cyrillic_in_latin_twin_package();
    auto doc = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(doc);
    const Laid laid = lay_out(*doc);
    ASSERT_FALSE(laid.pages.empty());
    // Each word drawn, as "Family-Style" in the PDF's way: "NotoSerif-Bold".
    std::map<std::string, std::string> ours;
    for (const Item& it : laid.pages[0])
        if (const auto* t = std::get_if<item::Text>(&it)) {
            const kavrin_core::fonts::Face& face = laid.faces.loaded()[t->look.face].face;
            std::string name = face.family;
            std::erase(name, ' ');
            const bool bold = face.bold || t->look.bold;
            name += bold && face.italic ? "-BoldItalic" : bold ? "-Bold" : face.italic ? "-Italic" : "-Regular";
            std::string word;
            for (const char c : t->text + ' ') {
                if (c != ' ') { word += c; continue; }
                if (!word.empty()) ours.emplace(word, name);
                word.clear();
            }
        }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"English", "Caladea-Regular"},   {"Русский", "NotoSerif-Regular"}, {"шрифте", "NotoSerif-Regular"},
        {".", "Caladea-Regular"},         {"Жирный", "NotoSerif-Bold"},     {"Курсивный", "NotoSerif-Italic"},
        {"ўқиш", "NotoSerif-Regular"},    {"ҳаёт", "NotoSerif-Regular"},    {"Қарақалпақша", "NotoSerif-Regular"},
        {"әдеп", "NotoSerif-Regular"},    {"өнер", "NotoSerif-Regular"},    {"үй", "NotoSerif-Regular"},
        {"аң", "NotoSerif-Regular"},      {",", "Caladea-Regular"}};
    for (const auto& [word, face] : expected) EXPECT_EQ(ours[word], face) << word;
    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    auto theirs = office_read::word_faces(dir.write("twin.docx", std::string(bytes.begin(), bytes.end())), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    for (const auto& [word, face] : expected) {
        ASSERT_TRUE(theirs->contains(word)) << word;
        const std::string& font = theirs->at(word).font;
        EXPECT_EQ(font.substr(font.find('+') + 1), face) << word;
    }
}

// A DOCX numbering level's own indents and bullet mark: each line of page 1
// starts where LibreOffice starts it (the mark at the first line's indent, the
// text at the left indent, a paragraph's own w:ind over its level's), with
// LibreOffice's mark.
TEST(OfficePages, ListLevelsTakeTheirOwnIndentsAndMarks) {
    const Bytes bytes = list_levels_package();
    auto doc = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(doc);
    const Laid laid = lay_out(*doc);
    ASSERT_FALSE(laid.pages.empty());
    // Each line's pieces by baseline, left to right; a leading space is no word.
    std::map<long, std::vector<std::pair<float, std::string>>> ours;
    for (const Item& it : laid.pages[0])
        if (const auto* t = std::get_if<item::Text>(&it)) {
            if (t->text.find_first_not_of(' ') == std::string::npos) continue;
            const float x = t->x + (t->text.starts_with(' ') ? 3.0f : 0.0f);
            ours[std::lround(t->y)].emplace_back(x, t->text);
        }
    struct Line {
        float left;
        std::string first;
        float second;  // the next word's left end; 0 where there is none
    };
    std::vector<Line> mine;
    for (auto& [y, pieces] : ours) {
        std::sort(pieces.begin(), pieces.end());
        const std::string head = pieces.front().second.substr(0, pieces.front().second.find(' '));
        mine.push_back({pieces.front().first, head, pieces.size() > 1 ? pieces[1].first : 0.0f});
    }
    // By our own reading: the first item's mark and text, its level 1 item's.
    ASSERT_GE(mine.size(), 4u);
    EXPECT_EQ(mine[1].first, "\u25CF");
    EXPECT_NEAR(mine[1].left, 90.0f, 1.0f);
    EXPECT_NEAR(mine[1].second, 108.0f, 1.0f);
    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    auto theirs = office_read::layout(dir.write("levels.docx", std::string(bytes.begin(), bytes.end())), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    std::vector<std::pair<double, std::vector<office_read::Word>>> office;  // (top, words)
    for (const office_read::Word& w : theirs->words) {
        if (w.page != 1) continue;
        auto line = std::find_if(office.begin(), office.end(), [&](const auto& l) { return std::abs(l.first - w.y) < 5.0; });
        if (line == office.end()) office.push_back({w.y, {w}});
        else line->second.push_back(w);
    }
    std::sort(office.begin(), office.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ASSERT_EQ(mine.size(), office.size());
    for (std::size_t i = 0; i < office.size(); ++i) {
        auto& words = office[i].second;
        std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
        SCOPED_TRACE(fmt::format("line {}: {}", i, words.front().text));
        EXPECT_NEAR(mine[i].left, words.front().x, 1.5f);
        const bool mark = words.front().text == "\u25CF" || words.front().text == "o";
        if (mark) {
            EXPECT_EQ(mine[i].first, words.front().text);
            ASSERT_GT(words.size(), 1u);
            EXPECT_NEAR(mine[i].second, words[1].x, 1.5f);
        }
    }
}

// A paragraph's lines run and align in the direction the file gives it: each
// line's leftmost word where LibreOffice puts it.
TEST(OfficePages, ParagraphsTakeTheFilesDirection) {
    const Bytes bytes = directions_package();
    auto doc = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(doc);
    const Laid laid = lay_out(*doc);
    ASSERT_FALSE(laid.pages.empty());
    std::map<long, float> ours;  // baseline to the line's left end
    for (const Item& it : laid.pages[0])
        if (const auto* t = std::get_if<item::Text>(&it)) {
            const float left = t->x + (t->text.starts_with(' ') ? 3.0f : 0.0f);  // a leading space is no word
            auto [at, fresh] = ours.try_emplace(std::lround(t->y), left);
            if (!fresh) at->second = std::min(at->second, left);
        }
    ASSERT_EQ(ours.size(), 3u);
    std::vector<float> lefts;
    for (const auto& [y, left] : ours) lefts.push_back(left);
    EXPECT_NEAR(lefts[0], 72.0f, 1.5f) << "a paragraph marked left-to-right starts at the left";
    EXPECT_NEAR(lefts[1], 72.0f, 1.5f) << "a paragraph without a direction is left-to-right";
    EXPECT_GT(lefts[2], 300.0f) << "a right-to-left paragraph's line starts at the right";
    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    auto theirs = office_read::layout(dir.write("dir.docx", std::string(bytes.begin(), bytes.end())), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    // Lines by their words' tops: a word of another face sits a little higher or lower.
    std::vector<std::pair<double, double>> office;  // (top, left end)
    for (const office_read::Word& w : theirs->words) {
        if (w.page != 1 || w.text.size() <= 2) continue;  // a lone mark sits above its letter
        auto line = std::find_if(office.begin(), office.end(), [&](const auto& l) { return std::abs(l.first - w.y) < 5.0; });
        if (line == office.end()) office.emplace_back(w.y, w.x);
        else line->second = std::min(line->second, w.x);
    }
    std::sort(office.begin(), office.end());
    ASSERT_EQ(office.size(), 3u);
    std::size_t i = 0;
    for (const auto& [y, left] : office) EXPECT_NEAR(lefts[i++], left, 1.5f) << "line " << i;
}

// Lines of a script another face draws are as far apart as the paragraph's own face sets them.
// (The letters' widths are the other face's, so the lines may break elsewhere:
// only the pitch is compared.)
TEST(OfficePages, LinesInAnotherScriptsFaceKeepTheirPitch) {
    const Bytes bytes = arabic_lines_package();
    auto doc = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(doc);
    const std::vector<float> ours = our_gaps(lay_out(*doc).pages.at(0));
    ASSERT_GE(ours.size(), 3u);
    for (float gap : ours) EXPECT_NEAR(gap, 13.8f, 0.3f);
    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    auto theirs = office_read::layout(dir.write("arabic.docx", std::string(bytes.begin(), bytes.end())), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    // Each line's highest word top (words of one line stand a little apart; marks
    // above letters are left out), and the mean pitch from the first line to the last.
    std::vector<double> tops;
    for (const office_read::Word& w : theirs->words) {
        if (w.page != 1 || w.text.size() <= 2) continue;
        if (tops.empty() || w.y - tops.back() > 5.0) tops.push_back(w.y);
        else tops.back() = std::min(tops.back(), w.y);
    }
    ASSERT_GE(tops.size(), 3u);
    EXPECT_NEAR((tops.back() - tops.front()) / static_cast<double>(tops.size() - 1), ours[0], 0.3);
}

// Each word's place below the first against LibreOffice's tops of the same
// words: the figures measured before, and LibreOffice's PDF of the file where it runs.
void expect_tops(const Bytes& bytes, std::span<const std::pair<std::string_view, float>> tops) {
    auto doc = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(doc) << doc.error().display();
    const Laid laid = lay_out(*doc);
    ASSERT_FALSE(laid.pages.empty());
    const auto y_of = [&](std::string_view word) {
        for (const Item& it : laid.pages[0])
            if (const auto* t = std::get_if<item::Text>(&it); t && t->text == word) return t->y;
        return -1.0f;
    };
    const float first = y_of(tops[0].first);
    for (const auto& [word, top] : tops) EXPECT_NEAR(y_of(word) - first, top - tops[0].second, 0.5f) << word;
    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    auto theirs = office_read::layout(dir.write("tops.docx", std::string(bytes.begin(), bytes.end())), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    const auto their_first = theirs->find(tops[0].first);
    ASSERT_TRUE(their_first);
    for (const auto& [word, top] : tops) {
        const auto w = theirs->find(word);
        ASSERT_TRUE(w) << word;
        EXPECT_NEAR(y_of(word) - first, w->y - their_first->y, 0.5f) << word;
    }
}

// Spaces leave a line's height to its text, and a paragraph of spaces alone
// stands in its own face (see the fixture), in the body and in a cell.
TEST(OfficePages, SpacesLeaveALinesHeightToItsText) { expect_tops(blank_lines_package(), kBlankLinesTops); }

// Bordered paragraphs share a box where their left edges meet, the first line's
// hanging indent counted (see the fixture): a list item and the paragraph under
// its label take no box lines between them.
TEST(OfficePages, ParagraphsShareABoxWhereTheirEdgesMeet) { expect_tops(box_edges_package(), kBoxEdgeTops); }

// Code paragraphs whose style names Courier New: sixty lines of it are one page
// in LibreOffice, set in Courier New's metric twin.
TEST(OfficePages, CodeInANamedFaceTakesThatFacesTwin) {
    for (const Bytes& b : {code_docx_package("HTML Preformatted"), code_docx_package("Source Code")}) {
        const auto doc = read(b, DocFormat::Docx);
        ASSERT_TRUE(doc);
        ASSERT_TRUE(std::get<Paragraph>(doc->blocks.at(0)).format.role.is<Role::Code>());
    }
    check({
        {"docx HTML Preformatted", "pre.docx", DocFormat::Docx, code_docx_package("HTML Preformatted"),
         "Liberation Mono", 10.0f},
        {"docx Source Code", "source.docx", DocFormat::Docx, code_docx_package("Source Code"),
         "Liberation Mono", 10.0f},
        {"odt Preformatted Text", "pre.odt", DocFormat::Odt, code_odt_package(), "Liberation Mono",
         10.0f},
    });
    // Code that names no face, as the program makes it, keeps the built-in mono face.
    Document made;
    Paragraph code = Paragraph::plain("int x = 0;");
    code.format.role = Role::Code{};
    made.blocks.push_back(std::move(code));
    EXPECT_EQ(first_face(lay_out(made)).first, "Noto Sans Mono");
}

// The documents the program makes keep its own 11 pt face when saved and read back.
TEST(OfficePages, ANewDocumentReadsBackInTheProgramsFaceAndSize) {
    Document made;
    made.blocks.push_back(Paragraph::plain("Yangi hujjat matni"));
    for (DocFormat format : {DocFormat::Docx, DocFormat::Odt}) {
        SCOPED_TRACE(static_cast<int>(format));
        auto bytes = write(made, format);
        ASSERT_TRUE(bytes) << bytes.error().display();
        auto back = read(*bytes, format);
        ASSERT_TRUE(back) << back.error().display();
        const auto& p = std::get<Paragraph>(back->blocks.at(0));
        ASSERT_FALSE(p.runs.empty());
        EXPECT_FLOAT_EQ(metrics::run_size(p.format, p.runs[0].style), 11.0f);
        EXPECT_EQ(first_face(lay_out(*back)), first_face(lay_out(made)));
    }
}

// The first word of each page, top to bottom then left to right.
std::vector<std::string> our_page_starts(const Laid& laid) {
    std::vector<std::string> out;
    for (const Page& page : laid.pages) {
        const item::Text* first = nullptr;
        for (const Item& it : page)
            if (const auto* t = std::get_if<item::Text>(&it))
                if (!first || t->y < first->y - 0.5f || (std::abs(t->y - first->y) <= 0.5f && t->x < first->x)) first = t;
        out.push_back(first ? first->text.substr(0, first->text.find(' ')) : std::string());
    }
    return out;
}

std::vector<std::string> office_page_starts(const office_read::Layout& layout) {
    std::vector<std::string> out(static_cast<std::size_t>(layout.pages));
    std::vector<const office_read::Word*> first(out.size(), nullptr);
    for (const office_read::Word& w : layout.words) {
        const auto at = static_cast<std::size_t>(w.page - 1);
        if (at >= out.size()) continue;
        const office_read::Word* f = first[at];
        if (!f || w.y < f->y - 0.5 || (std::abs(w.y - f->y) <= 0.5 && w.x < f->x)) first[at] = &w;
    }
    for (std::size_t i = 0; i < out.size(); ++i)
        if (first[i]) out[i] = first[i]->text;
    return out;
}

// Breaks a paragraph's named style asks for, through its parents and under an
// automatic style, start their pages as in LibreOffice; the same after a save.
TEST(OfficePages, PageBreaksOfNamedStylesStartTheirPages) {
    const Bytes bytes = odt_style_breaks_package();
    auto doc = read(bytes, DocFormat::Odt);
    ASSERT_TRUE(doc) << doc.error().display();
    const std::vector<std::string> expected = {"Alfa", "Bravo", "Charlie", "Delta", "Foxtrot"};
    EXPECT_EQ(our_page_starts(lay_out(*doc)), expected);

    auto saved = write(*doc, DocFormat::Odt);
    ASSERT_TRUE(saved) << saved.error().display();
    auto again = read(*saved, DocFormat::Odt);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(our_page_starts(lay_out(*again)), expected);

    // The break before Bravo taken out: the saved file no longer asks for it.
    Document unbroken = *doc;
    auto first_break = std::ranges::find_if(unbroken.blocks, [](const Block& b) { return std::holds_alternative<PageBreak>(b); });
    ASSERT_NE(first_break, unbroken.blocks.end());
    unbroken.blocks.erase(first_break);
    auto unbroken_saved = write(unbroken, DocFormat::Odt);
    ASSERT_TRUE(unbroken_saved) << unbroken_saved.error().display();
    auto unbroken_again = read(*unbroken_saved, DocFormat::Odt);
    ASSERT_TRUE(unbroken_again) << unbroken_again.error().display();
    const std::vector<std::string> unbroken_expected = {"Alfa", "Charlie", "Delta", "Foxtrot"};
    EXPECT_EQ(our_page_starts(lay_out(*unbroken_again)), unbroken_expected);

    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    auto theirs = office_read::layout(dir.write("breaks.odt", std::string(bytes.begin(), bytes.end())), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    EXPECT_EQ(office_page_starts(*theirs), expected);
    auto theirs_saved =
        office_read::layout(dir.write("breaks-saved.odt", std::string(saved->begin(), saved->end())), dir.path());
    ASSERT_TRUE(theirs_saved) << theirs_saved.error();
    EXPECT_EQ(office_page_starts(*theirs_saved), expected);
    auto theirs_unbroken = office_read::layout(
        dir.write("unbroken.odt", std::string(unbroken_saved->begin(), unbroken_saved->end())), dir.path());
    ASSERT_TRUE(theirs_unbroken) << theirs_unbroken.error();
    EXPECT_EQ(office_page_starts(*theirs_unbroken), unbroken_expected);
}

// A paragraph holding nothing but a page break keeps its empty line on the page
// before the break, as LibreOffice sets it: the next paragraph starts the next
// page at its top, and a full page pushes the empty line onto a page of its own.
// The same after a save.
TEST(OfficePages, AnEmptyParagraphsPageBreakLeavesItsLineBehind) {
    struct Starts {
        const char* name;
        int lines;
        std::vector<std::string> starts;
    };
    const std::vector<Starts> cases = {
        {"short page", 1, {"line1", "Table"}},
        {"full page", 46, {"line1", "", "Table"}},
    };
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    auto top_of = [](const Page& page, std::string_view word) -> std::optional<float> {
        for (const Item& it : page)
            if (const auto* t = std::get_if<item::Text>(&it); t && t->text.starts_with(word)) return t->y;
        return std::nullopt;
    };
    for (const Starts& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = page_break_paragraph_package(c.lines);
        auto doc = read(bytes, DocFormat::Docx);
        ASSERT_TRUE(doc) << doc.error().display();
        auto saved = write(*doc, DocFormat::Docx);
        ASSERT_TRUE(saved) << saved.error().display();
        auto again = read(*saved, DocFormat::Docx);
        ASSERT_TRUE(again) << again.error().display();
        for (const Document* d : {&*doc, &*again}) {
            const Laid laid = lay_out(*d);
            EXPECT_EQ(our_page_starts(laid), c.starts);
            ASSERT_EQ(laid.pages.size(), c.starts.size());
            // "Table" stands where a page's first line stands.
            const auto first = top_of(laid.pages.front(), "line1"), table = top_of(laid.pages.back(), "Table");
            ASSERT_TRUE(first && table);
            EXPECT_NEAR(*table, *first, 0.3f);
        }
        if (!office) continue;
        auto theirs = office_read::layout(dir.write("break.docx", std::string(bytes.begin(), bytes.end())), dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        EXPECT_EQ(office_page_starts(*theirs), c.starts);
        const auto line = theirs->find("line1"), table = theirs->find("Table");
        ASSERT_TRUE(line && table);
        EXPECT_NEAR(table->y, line->y, 0.3);
        auto theirs_saved =
            office_read::layout(dir.write("break-saved.docx", std::string(saved->begin(), saved->end())), dir.path());
        ASSERT_TRUE(theirs_saved) << theirs_saved.error();
        EXPECT_EQ(office_page_starts(*theirs_saved), c.starts);
    }
}

// Tracked changes are drawn as LibreOffice draws them: the deleted words too,
// struck through, and the inserted ones underlined, so lines and pages match.
TEST(OfficePages, TrackedChangesShowStruckAndUnderlined) {
    const Bytes bytes = tracked_changes_package();
    check({{"docx tracked changes", "tracked.docx", DocFormat::Docx, bytes, "Liberation Serif", 12.0f}});
    auto doc = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(doc);
    const Laid laid = lay_out(*doc);
    std::optional<Look> deleted, inserted, kept;
    for (const Item& it : laid.pages.at(0))
        if (const auto* t = std::get_if<item::Text>(&it)) {
            if (t->text.find("tashlangan") != std::string::npos && !deleted) deleted = t->look;
            if (t->text.find("shilgan") != std::string::npos && !inserted) inserted = t->look;
            if (t->text.find("agreement") != std::string::npos && !kept) kept = t->look;
        }
    ASSERT_TRUE(deleted && inserted && kept);
    EXPECT_TRUE(deleted->strike);
    EXPECT_FALSE(deleted->underline);
    EXPECT_TRUE(inserted->underline);
    EXPECT_FALSE(inserted->strike);
    EXPECT_FALSE(kept->strike || kept->underline);
    EXPECT_NE(deleted->color, kept->color);
    EXPECT_NE(inserted->color, kept->color);
}

// Each section is set on pages of its own size, orientation and margins: every
// page's size and first word are LibreOffice's.
TEST(OfficePages, SectionsKeepTheirOwnPageSetup) {
    const Bytes bytes = mixed_sections_package();
    auto doc = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(doc);
    const Laid laid = lay_out(*doc);
    ASSERT_EQ(laid.setups.size(), laid.pages.size());
    std::vector<std::string> starts;
    for (std::size_t p = 0; p < laid.pages.size(); ++p) {
        const item::Text* first = nullptr;
        for (const Item& it : laid.pages[p])
            if (const auto* t = std::get_if<item::Text>(&it);
                t && (!first || t->y < first->y - 0.1f || (std::fabs(t->y - first->y) <= 0.1f && t->x < first->x)))
                first = t;
        starts.push_back(first ? first->text.substr(0, first->text.find(' ')) : std::string());
    }
    const std::vector<std::string> expected{"s1p0w0", "s1p28w0", "s2p0w0", "s2p39w0", "s3p0w0"};
    EXPECT_EQ(starts, expected);
    const std::vector<std::pair<float, float>> sizes{{612, 792}, {612, 792}, {792, 612}, {792, 612}, {612, 792}};
    ASSERT_EQ(laid.setups.size(), sizes.size());
    for (std::size_t p = 0; p < sizes.size(); ++p) {
        EXPECT_NEAR(laid.setups[p].width, sizes[p].first, 0.5f) << p;
        EXPECT_NEAR(laid.setups[p].height, sizes[p].second, 0.5f) << p;
    }
    // A landscape page's text starts at its own half-inch margin.
    for (const Item& it : laid.pages[2])
        if (const auto* t = std::get_if<item::Text>(&it)) EXPECT_GE(t->x, 35.9f);
    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    auto theirs = office_read::layout(dir.write("sections.docx", std::string(bytes.begin(), bytes.end())), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    ASSERT_EQ(theirs->sizes.size(), sizes.size());
    for (std::size_t p = 0; p < sizes.size(); ++p) {
        EXPECT_NEAR(theirs->sizes[p].first, sizes[p].first, 0.5f) << p;
        EXPECT_NEAR(theirs->sizes[p].second, sizes[p].second, 0.5f) << p;
        const office_read::Word* top = nullptr;
        for (const office_read::Word& w : theirs->words)
            if (w.page == static_cast<int>(p + 1) && (!top || w.y < top->y - 0.1 || (std::fabs(w.y - top->y) <= 0.1 && w.x < top->x)))
                top = &w;
        ASSERT_TRUE(top) << p;
        EXPECT_EQ(top->text, expected[p]) << p;
    }
}

// Each page as "first body word | its bands' words", top to bottom: body words
// are the fixture's "s<section>p<line>".
bool body_word(std::string_view w) { return w.size() > 1 && w[0] == 's' && w[1] >= '0' && w[1] <= '9'; }

std::string page_summary(std::vector<std::tuple<double, double, std::string>> words) {
    std::ranges::sort(words);
    std::string first, bands;
    for (const auto& [y, x, text] : words) {
        if (body_word(text)) {
            if (first.empty()) first = text;
        } else {
            bands += (bands.empty() ? "" : " ") + text;
        }
    }
    return first + " | " + bands;
}

std::vector<std::string> page_summaries(const Laid& laid) {
    std::vector<std::string> out;
    for (const Page& page : laid.pages) {
        std::vector<std::tuple<double, double, std::string>> words;
        for (const Item& it : page)
            if (const auto* t = std::get_if<item::Text>(&it)) words.emplace_back(t->y, t->x, t->text);
        out.push_back(page_summary(std::move(words)));
    }
    return out;
}

std::vector<std::string> page_summaries(const office_read::Layout& layout) {
    std::vector<std::string> out;
    for (int p = 1; p <= layout.pages; ++p) {
        std::vector<std::tuple<double, double, std::string>> words;
        for (const office_read::Word& w : layout.words)
            if (w.page == p) words.emplace_back(w.y, w.x, w.text);
        out.push_back(page_summary(std::move(words)));
    }
    return out;
}

// Each section's pages show its own header and footer, or those it keeps from
// the section before; a section's first page its own where it asks for one.
// The first section's tall footer raises its body's end, and a tall first-page
// footer that page's alone. The same after a save.
TEST(OfficePages, EachSectionShowsItsOwnBands) {
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const bool tall_title : {false, true}) {
        SCOPED_TRACE(tall_title ? "tall first-page footer" : "first-page footer of one line");
        const Bytes bytes = section_bands_package(tall_title);
        // LibreOffice's pages.
        const std::vector<std::string> expected =
            tall_title ? std::vector<std::string>{"s1p0 | f1a f1b f1c f1d", "s1p45 | f1a f1b f1c f1d",
                                                  "s2p0 | t1 t2 t3 t4", "s2p45 | f2", "s3p0 | yuqori f2"}
                       : std::vector<std::string>{"s1p0 | f1a f1b f1c f1d", "s1p45 | f1a f1b f1c f1d", "s2p0 | titul",
                                                  "s2p46 | f2", "s3p0 | yuqori f2"};
        auto doc = read(bytes, DocFormat::Docx);
        ASSERT_TRUE(doc) << doc.error().display();
        EXPECT_EQ(page_summaries(lay_out(*doc)), expected);
        auto saved = write(*doc, DocFormat::Docx);
        ASSERT_TRUE(saved) << saved.error().display();
        auto again = read(*saved, DocFormat::Docx);
        ASSERT_TRUE(again) << again.error().display();
        EXPECT_EQ(page_summaries(lay_out(*again)), expected);
        if (!office) continue;
        for (const auto& [name, file] : {std::pair{"bands.docx", bytes}, std::pair{"saved.docx", *saved}}) {
            SCOPED_TRACE(name);
            auto theirs = office_read::layout(dir.write(name, std::string(file.begin(), file.end())), dir.path());
            ASSERT_TRUE(theirs) << theirs.error();
            EXPECT_EQ(page_summaries(*theirs), expected);
        }
    }
}

// A save writes each section's bands as the model holds them: an edited
// section's band goes to a part of its own, and a later section that kept the
// old one from it keeps it. LibreOffice shows the saved file's pages so too;
// an unchanged save adds no part.
TEST(OfficePages, AnEditedSectionsBandsAreSavedForItAlone) {
    struct Case {
        const char* name;
        std::function<void(Document&)> edit;
        std::vector<std::string> pages;
        std::size_t band_parts;  // in the saved package: a part only the last section names is written over
    };
    const auto break_bands = [](Document& d, std::size_t section) -> SectionBands& {
        std::size_t k = 0;
        for (Block& b : d.blocks)
            if (auto* br = std::get_if<PageBreak>(&b); br && br->closes && k++ == section) return *br->bands;
        throw std::logic_error("no such section");
    };
    const std::vector<Case> cases{
        {"unchanged", [](Document&) {},
         {"s1p0 | f1a f1b f1c f1d", "s1p45 | f1a f1b f1c f1d", "s2p0 | titul", "s2p46 | f2", "s3p0 | yuqori f2"}, 4},
        {"the second section's footer",
         [&](Document& d) { break_bands(d, 1).header_footer.footer = {Paragraph::plain("yangi")}; },
         {"s1p0 | f1a f1b f1c f1d", "s1p45 | f1a f1b f1c f1d", "s2p0 | titul", "s2p46 | yangi", "s3p0 | yuqori f2"}, 6},
        {"the first section's footer, the second's first page's",
         [&](Document& d) {
             break_bands(d, 0).header_footer.footer = {Paragraph::plain("bir")};
             break_bands(d, 1).first_page->footer = {Paragraph::plain("ikki")};
         },
         {"s1p0 | bir", "s1p46 | bir", "s2p0 | ikki", "s2p46 | f2", "s3p0 | yuqori f2"}, 6},
        {"the last section's header and footer",
         [](Document& d) {
             d.section.header_footer.header = {Paragraph::plain("uch")};
             d.section.header_footer.footer = {Paragraph::plain("oxir")};
         },
         {"s1p0 | f1a f1b f1c f1d", "s1p45 | f1a f1b f1c f1d", "s2p0 | titul", "s2p46 | f2", "s3p0 | uch oxir"}, 5},
    };
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = read(section_bands_package(), DocFormat::Docx);
        ASSERT_TRUE(doc) << doc.error().display();
        c.edit(*doc);
        auto saved = write(*doc, DocFormat::Docx);
        ASSERT_TRUE(saved) << saved.error().display();
        auto again = read(*saved, DocFormat::Docx);
        ASSERT_TRUE(again) << again.error().display();
        EXPECT_EQ(page_summaries(lay_out(*again)), c.pages);
        auto package = package::Package::open(*saved);
        ASSERT_TRUE(package);
        EXPECT_EQ(std::ranges::count_if(package->entries(),
                                        [](const std::string& e) {
                                            return e.starts_with("word/header") || e.starts_with("word/footer");
                                        }),
                  static_cast<std::ptrdiff_t>(c.band_parts));
        if (!office) continue;
        auto theirs = office_read::layout(dir.write("edited.docx", std::string(saved->begin(), saved->end())), dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        EXPECT_EQ(page_summaries(*theirs), c.pages);
    }
}

// Where the settings switch them on, even pages show their section's even-page
// bands (none where it names none of a kind), a section's first page its
// first-page bands; elsewhere the even bands are ignored. So after a save, an
// unchanged one adding no part, and after one of edited even bands.
TEST(OfficePages, EvenPagesShowTheirOwnBands) {
    struct Case {
        const char* name;
        bool even_and_odd;
        std::function<void(Document&)> edit;
        std::vector<std::string> pages;  // LibreOffice's
    };
    const auto first_section = [](Document& d) -> SectionBands& {
        for (Block& b : d.blocks)
            if (auto* br = std::get_if<PageBreak>(&b); br && br->closes && br->bands) return *br->bands;
        throw std::logic_error("no closing break");
    };
    const std::vector<Case> cases{
        {"even and odd", true, {},
         {"s1p0 | toq past", "s1p46 | juft", "s1p92 | toq past", "s2p0 | titul", "s2p46 | toq past",
          "s2p92 | juft pastjuft"}},
        {"every page alike", false, {},
         {"s1p0 | toq past", "s1p46 | toq past", "s1p92 | toq past", "s2p0 | titul", "s2p46 | toq past",
          "s2p92 | toq past"}},
        {"even bands edited", true,
         [&](Document& d) {
             first_section(d).even_page->header = {Paragraph::plain("yangi")};
             d.section.even_page->footer = {Paragraph::plain("oxir")};
         },
         {"s1p0 | toq past", "s1p46 | yangi", "s1p92 | toq past", "s2p0 | titul", "s2p46 | toq past",
          "s2p92 | juft oxir"}},
    };
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = even_bands_package(c.even_and_odd);
        auto doc = read(bytes, DocFormat::Docx);
        ASSERT_TRUE(doc) << doc.error().display();
        if (!c.edit) EXPECT_EQ(page_summaries(lay_out(*doc)), c.pages);
        if (c.edit) c.edit(*doc);
        auto saved = write(*doc, DocFormat::Docx);
        ASSERT_TRUE(saved) << saved.error().display();
        auto again = read(*saved, DocFormat::Docx);
        ASSERT_TRUE(again) << again.error().display();
        EXPECT_EQ(page_summaries(lay_out(*again)), c.pages);
        auto package = package::Package::open(*saved);
        ASSERT_TRUE(package);
        const auto parts = std::ranges::count_if(package->entries(), [](const std::string& e) {
            return e.starts_with("word/header") || e.starts_with("word/footer");
        });
        if (!c.edit) EXPECT_EQ(parts, 5);
        if (!office) continue;
        for (const auto& [name, file] : {std::pair{"even.docx", bytes}, std::pair{"saved.docx", *saved}}) {
            if (c.edit && name == std::string_view("even.docx")) continue;
            SCOPED_TRACE(name);
            auto theirs = office_read::layout(dir.write(name, std::string(file.begin(), file.end())), dir.path());
            ASSERT_TRUE(theirs) << theirs.error();
            EXPECT_EQ(page_summaries(*theirs), c.pages);
        }
    }
}

// Each page's band words alone (after the summary's " | ").
std::vector<std::string> page_bands(const std::vector<std::string>& summaries) {
    std::vector<std::string> out;
    for (const std::string& s : summaries) {
        const auto at = s.find(" | ");
        out.push_back(at == std::string::npos ? std::string() : s.substr(at + 3));
    }
    return out;
}

// A section that starts no page shows no bands of its own: its pages show those
// of the section that started them, as LibreOffice draws them; an unchanged save
// keeps it so and adds no part.
TEST(OfficePages, AContinuousSectionKeepsItsPagesBands) {
    struct Case {
        const char* name;
        bool last_continuous;
        std::vector<std::string> bands;  // LibreOffice's, page by page
    };
    const std::vector<Case> cases{
        {"the last section starts a page", false, {"bir", "bir", "bir", "uch", "uch"}},
        {"the last section starts none", true, {"bir", "bir", "bir", "bir", "bir"}},
    };
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = continuous_sections_package(c.last_continuous);
        auto doc = read(bytes, DocFormat::Docx);
        ASSERT_TRUE(doc) << doc.error().display();
        EXPECT_EQ(page_bands(page_summaries(lay_out(*doc))), c.bands);
        auto saved = write(*doc, DocFormat::Docx);
        ASSERT_TRUE(saved) << saved.error().display();
        auto again = read(*saved, DocFormat::Docx);
        ASSERT_TRUE(again) << again.error().display();
        EXPECT_EQ(page_bands(page_summaries(lay_out(*again))), c.bands);
        auto package = package::Package::open(*saved);
        ASSERT_TRUE(package);
        EXPECT_EQ(std::ranges::count_if(package->entries(),
                                        [](const std::string& e) { return e.starts_with("word/header"); }),
                  3);
        if (!office) continue;
        for (const auto& [name, file] : {std::pair{"continuous.docx", bytes}, std::pair{"saved.docx", *saved}}) {
            SCOPED_TRACE(name);
            auto theirs = office_read::layout(dir.write(name, std::string(file.begin(), file.end())), dir.path());
            ASSERT_TRUE(theirs) << theirs.error();
            EXPECT_EQ(page_bands(page_summaries(*theirs)), c.bands);
        }
    }
}

// An RTF with facing pages (\facingp) shows its left pages' bands (\headerl,
// \footerl) on even pages, its own (\header, \footer) on the others, as
// LibreOffice does; so after our RTF save.
TEST(OfficePages, AnRtfWithFacingPagesShowsItsEvenBands) {
    std::string rtf =
        R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}}\paperw12240\paperh15840\margl1440)"
        R"(\margr1440\margt1440\margb1440\facingp\sectd\headery720\footery720)"
        R"({\header\pard\plain\f0\fs24 toq\par}{\footer\pard\plain\f0\fs24 past\par})"
        R"({\headerl\pard\plain\f0\fs24 juft\par})";
    for (int i = 0; i < 100; ++i) rtf += fmt::format("\\pard\\plain\\f0\\fs24 s1p{}\\par\n", i);
    rtf += "}";
    const Bytes bytes(rtf.begin(), rtf.end());
    const std::vector<std::string> expected{"toq past", "juft", "toq past"};
    auto doc = read(bytes, DocFormat::Rtf);
    ASSERT_TRUE(doc) << doc.error().display();
    EXPECT_EQ(page_bands(page_summaries(lay_out(*doc))), expected);
    auto saved = write(*doc, DocFormat::Rtf);
    ASSERT_TRUE(saved) << saved.error().display();
    auto again = read(*saved, DocFormat::Rtf);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(page_bands(page_summaries(lay_out(*again))), expected);
    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    for (const auto& [name, file] : {std::pair{"facing.rtf", bytes}, std::pair{"saved.rtf", *saved}}) {
        SCOPED_TRACE(name);
        auto theirs = office_read::layout(dir.write(name, std::string(file.begin(), file.end())), dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        EXPECT_EQ(page_bands(page_summaries(*theirs)), expected);
    }
}

// Each page's summary with its band words split and joined by one space, as
// LibreOffice's text gives them.
std::vector<std::string> spaced(std::vector<std::string> pages) {
    for (std::string& page : pages) {
        std::string out;
        for (auto word : std::views::split(page, ' '))
            if (!std::ranges::empty(word)) out += (out.empty() ? "" : " ") + std::string(word.begin(), word.end());
        page = out;
    }
    return pages;
}

// A section's page numbers count from its own start in its own format where it
// restarts, and go on from the section before where it does not; the page count
// stays the document's, written as the page's number is (as LibreOffice writes
// it). So after a save, and after a changed numbering is saved.
TEST(OfficePages, ASectionCountsItsPagesFromItsOwnStart) {
    struct Case {
        const char* name;
        std::string_view last;  // the last section's numbering
        std::function<void(Document&)> edit;
        std::vector<std::string> pages;  // LibreOffice's
    };
    const std::vector<std::string> going_on{"s1p0 | bet 1 / 6", "s1p46 | bet 2 / 6", "s2p0 | bet i / vi",
                                            "s2p46 | bet ii / vi", "s3p0 | bet 3 / 6", "s3p46 | bet 4 / 6"};
    const std::vector<Case> cases{
        {"the last section goes on", {}, [](Document&) {}, going_on},
        {"the last section restarts",
         R"(<w:pgNumType w:fmt="upperRoman" w:start="7"/>)",
         [](Document&) {},
         {"s1p0 | bet 1 / 6", "s1p46 | bet 2 / 6", "s2p0 | bet i / vi", "s2p46 | bet ii / vi", "s3p0 | bet VII / VI",
          "s3p46 | bet VIII / VI"}},
        {"the last section's numbering changed",
         {},
         [](Document& d) {
             d.section.page.number_start = 3;
             d.section.page.number_format = NumberFormat::UpperLetter;
         },
         {"s1p0 | bet 1 / 6", "s1p46 | bet 2 / 6", "s2p0 | bet i / vi", "s2p46 | bet ii / vi", "s3p0 | bet C / F",
          "s3p46 | bet D / F"}},
    };
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = restarting_numbers_package(c.last);
        auto doc = read(bytes, DocFormat::Docx);
        ASSERT_TRUE(doc) << doc.error().display();
        const std::vector<std::string> read_pages = spaced(page_summaries(lay_out(*doc)));
        c.edit(*doc);
        auto saved = write(*doc, DocFormat::Docx);
        ASSERT_TRUE(saved) << saved.error().display();
        auto again = read(*saved, DocFormat::Docx);
        ASSERT_TRUE(again) << again.error().display();
        EXPECT_EQ(spaced(page_summaries(lay_out(*again))), c.pages);
        if (c.last.empty()) EXPECT_EQ(read_pages, going_on);
        if (!c.last.empty()) EXPECT_EQ(read_pages, c.pages);
        if (!office) continue;
        for (const auto& [name, file] : {std::pair{"numbers.docx", bytes}, std::pair{"saved.docx", *saved}}) {
            SCOPED_TRACE(name);
            auto theirs = office_read::layout(dir.write(name, std::string(file.begin(), file.end())), dir.path());
            ASSERT_TRUE(theirs) << theirs.error();
            EXPECT_EQ(spaced(page_summaries(*theirs)), name == std::string_view("numbers.docx") && c.last.empty()
                                                           ? going_on
                                                           : c.pages);
        }
    }
}

// An ODT paragraph whose style names another master page starts a page in that
// master's size, margins and bands; a style's page number restarts the count
// there, on a new master or after a plain page break. As LibreOffice lays it out,
// also after an ODT save.
TEST(OfficePages, AnOdtParagraphsMasterPageStartsItsPages) {
    struct Case {
        const char* name;
        int restart, sections;
        std::vector<std::string> pages;  // LibreOffice's
    };
    const std::vector<Case> cases{
        {"numbers go on", 0, 4,
         {"s1p0 | toq bet 1", "s1p49 | toq bet 2", "s2p0 | keng kpast 3", "s2p36 | keng kpast 4", "s3p0 | toq bet 5",
          "s4p0 | toq bet 10"}},
        {"the landscape section restarts", 1, 4,
         {"s1p0 | toq bet 1", "s1p49 | toq bet 2", "s2p0 | keng kpast 1", "s2p36 | keng kpast 2", "s3p0 | toq bet 3",
          "s4p0 | toq bet 10"}},
        // The save keeps the first master the first section's, not the last one's.
        {"ending on the landscape master", 0, 2,
         {"s1p0 | toq bet 1", "s1p49 | toq bet 2", "s2p0 | keng kpast 3", "s2p36 | keng kpast 4"}},
    };
    const std::vector<std::pair<float, float>> all_sizes{{612, 792}, {612, 792}, {792, 612}, {792, 612},
                                                         {612, 792}, {612, 792}};
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = master_pages_odt_package(c.restart, c.sections);
        const std::vector<std::pair<float, float>> sizes(all_sizes.begin(), all_sizes.begin() + c.pages.size());
        auto doc = read(bytes, DocFormat::Odt);
        ASSERT_TRUE(doc) << doc.error().display();
        const Laid laid = lay_out(*doc);
        EXPECT_EQ(spaced(page_summaries(laid)), c.pages);
        std::vector<std::pair<float, float>> ours;
        for (const PageSetup& setup : laid.setups) ours.emplace_back(setup.width, setup.height);
        EXPECT_EQ(ours, sizes);
        auto saved = write(*doc, DocFormat::Odt);
        ASSERT_TRUE(saved) << saved.error().display();
        auto again = read(*saved, DocFormat::Odt);
        ASSERT_TRUE(again) << again.error().display();
        EXPECT_EQ(spaced(page_summaries(lay_out(*again))), c.pages);
        if (!office) continue;
        for (const auto& [name, file] : {std::pair{"masters", bytes}, std::pair{"saved", *saved}}) {
            SCOPED_TRACE(name);
            auto theirs = office_read::layout(
                dir.write(fmt::format("{}{}{}.odt", name, c.restart, c.sections), std::string(file.begin(), file.end())),
                dir.path());
            ASSERT_TRUE(theirs) << theirs.error();
            EXPECT_EQ(spaced(page_summaries(*theirs)), c.pages);
            std::vector<std::pair<float, float>> their_sizes;
            for (const auto& [w, h] : theirs->sizes) their_sizes.emplace_back(std::round(w), std::round(h));
            EXPECT_EQ(their_sizes, sizes);
        }
    }
}

// RTF sections: each \sect starts a page in the next section's own size,
// margins, bands and numbers (a first page of its own, a restart, roman numbers)
// but where it starts none (\sbknone); a section naming no bands keeps those
// before it. As LibreOffice lays it out, also after our RTF save.
TEST(OfficePages, RtfSectionsSetTheirOwnPages) {
    struct Case {
        const char* name;
        std::string_view restart;
        std::vector<std::string> pages;  // LibreOffice's
    };
    const std::vector<Case> cases{
        {"restarting", "\\pgnrestart",
         {"s1p0 | toq bet 1", "s1p46 | toq bet 2", "s2p0 | titul", "s2p39 | keng kpast 2", "s4p0 | keng kpast 3",
          "s5p0 | keng kpast 4"}},
        {"restarting in roman", "\\pgnrestart\\pgnucrm",
         {"s1p0 | toq bet 1", "s1p46 | toq bet 2", "s2p0 | titul", "s2p39 | keng kpast II", "s4p0 | keng kpast 3",
          "s5p0 | keng kpast 4"}},
        {"going on", "",
         {"s1p0 | toq bet 1", "s1p46 | toq bet 2", "s2p0 | titul", "s2p39 | keng kpast 4", "s4p0 | keng kpast 5",
          "s5p0 | keng kpast 6"}},
    };
    const std::vector<std::pair<float, float>> sizes{{612, 792}, {612, 792}, {792, 612},
                                                     {792, 612}, {612, 792}, {612, 792}};
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = rtf_sections_package(c.restart);
        auto doc = read(bytes, DocFormat::Rtf);
        ASSERT_TRUE(doc) << doc.error().display();
        auto saved = write(*doc, DocFormat::Rtf);
        ASSERT_TRUE(saved) << saved.error().display();
        auto again = read(*saved, DocFormat::Rtf);
        ASSERT_TRUE(again) << again.error().display();
        for (const Document* d : {&*doc, &*again}) {
            SCOPED_TRACE(d == &*doc ? "read" : "saved");
            const Laid laid = lay_out(*d);
            EXPECT_EQ(spaced(page_summaries(laid)), c.pages);
            std::vector<std::pair<float, float>> ours;
            for (const PageSetup& setup : laid.setups) ours.emplace_back(std::round(setup.width), std::round(setup.height));
            EXPECT_EQ(ours, sizes);
        }
        if (!office) continue;
        for (const auto& [name, file] : {std::pair{"sections", bytes}, std::pair{"saved", *saved}}) {
            SCOPED_TRACE(name);
            auto theirs = office_read::layout(
                dir.write(fmt::format("{}{}.rtf", name, c.restart.size()), std::string(file.begin(), file.end())),
                dir.path());
            ASSERT_TRUE(theirs) << theirs.error();
            EXPECT_EQ(spaced(page_summaries(*theirs)), c.pages);
            std::vector<std::pair<float, float>> their_sizes;
            for (const auto& [w, h] : theirs->sizes) their_sizes.emplace_back(std::round(w), std::round(h));
            EXPECT_EQ(their_sizes, sizes);
        }
    }
}

// A section kept to odd or even pages starts on the next page of its side, a
// blank page before it where the next is of the other, counted in the numbers
// and showing no bands, as LibreOffice lays it out (its PDF export leaves blank
// pages out unless asked to keep them); the sides go by the document's pages, a
// restarted number aside. The same after a save in the file's format.
TEST(OfficePages, ASectionKeptToOneSideStartsOnThatSide) {
    struct Case {
        const char* name;
        DocFormat format;
        Bytes file;
        std::vector<std::string> pages;  // LibreOffice's, blank pages kept
    };
    const std::vector<std::string> sided{"s1p0 | bet 1", "|", "s2p0 | bet 3", "s3p0 | bet 4", "|", "s4p0 | bet 6"};
    const std::vector<std::string> restarted{"s1p0 | bet 1", "|", "s2p0 | bet 1", "|", "s3p0 | bet 3", "|",
                                             "s4p0 | bet 5"};
    const std::vector<Case> cases{
        {"docx", DocFormat::Docx, sided_sections_docx(false), sided},
        {"docx restarting", DocFormat::Docx, sided_sections_docx(true), restarted},
        {"rtf", DocFormat::Rtf, sided_sections_rtf(false), sided},
        {"rtf restarting", DocFormat::Rtf, sided_sections_rtf(true), restarted},
    };
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = read(c.file, c.format);
        ASSERT_TRUE(doc) << doc.error().display();
        auto saved = write(*doc, c.format);
        ASSERT_TRUE(saved) << saved.error().display();
        auto again = read(*saved, c.format);
        ASSERT_TRUE(again) << again.error().display();
        EXPECT_EQ(spaced(page_summaries(lay_out(*doc))), c.pages);
        EXPECT_EQ(spaced(page_summaries(lay_out(*again))), c.pages) << "saved";
        if (!office) continue;
        const std::string ext = c.format == DocFormat::Docx ? "docx" : "rtf";
        for (const auto& [name, file] : {std::pair{"file", c.file}, std::pair{"saved", *saved}}) {
            SCOPED_TRACE(name);
            const auto path = dir.write(fmt::format("sided{}{}.{}", n++, name, ext), std::string(file.begin(), file.end()));
            auto kept = office_read::layout(path, dir.path(), {},
                                            R"(pdf:writer_pdf_Export:{"IsSkipEmptyPages":{"type":"boolean","value":"false"}})");
            ASSERT_TRUE(kept) << kept.error();
            EXPECT_EQ(spaced(page_summaries(*kept)), c.pages);
            auto plain = office_read::layout(path, dir.path());
            ASSERT_TRUE(plain) << plain.error();
            std::vector<std::string> shown = c.pages;
            std::erase(shown, "|");
            EXPECT_EQ(spaced(page_summaries(*plain)), shown) << "blank pages left out";
        }
    }
}

// A DOCX whose text takes its face and size from the document's defaults, saved
// as ODT: the save's default style names them, so our reader and LibreOffice set
// the save's lines as the file's (before, LibreOffice set Noto Sans 11 pt).
TEST(OfficePages, ADocxSavedAsOdtKeepsItsDefaultFace) {
    struct Case {
        const char* face;
        int half_points;
    };
    kavrin_test::TempDir dir;
    for (const Case& c : {Case{"Times New Roman", 24}, Case{"Arial", 20}}) {
        SCOPED_TRACE(c.face);
        std::string body;
        for (int i = 0; i < 70; ++i) body += docx_paragraph(fmt::format("s1p{} matn qatori", i));
        const Bytes file = docx_package(body, single_spaced_defaults(c.face, c.half_points) + std::string(kNormal));
        auto doc = read(file, DocFormat::Docx);
        ASSERT_TRUE(doc) << doc.error().display();
        auto saved = write(*doc, DocFormat::Odt);
        ASSERT_TRUE(saved) << saved.error().display();
        auto again = read(*saved, DocFormat::Odt);
        ASSERT_TRUE(again) << again.error().display();
        const auto* first = std::get_if<Paragraph>(&again->blocks.front());
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->format.resolved->font);
        EXPECT_EQ(first->format.resolved->font->view(), c.face);
        EXPECT_EQ(first->format.resolved->size, c.half_points / 2.0f);
        EXPECT_EQ(spaced(page_summaries(lay_out(*again))), spaced(page_summaries(lay_out(*doc))));
        if (!office_read::available()) continue;
        auto theirs = office_read::layout(dir.write(fmt::format("face{}.docx", c.half_points), std::string(file.begin(), file.end())), dir.path());
        auto of_save = office_read::layout(
            dir.write(fmt::format("face{}.odt", c.half_points), std::string(saved->begin(), saved->end())), dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        ASSERT_TRUE(of_save) << of_save.error();
        EXPECT_EQ(office_gaps(*of_save), office_gaps(*theirs));
        EXPECT_EQ(of_save->pages, theirs->pages);
    }
}

// A DOCX or RTF of several sections saved as ODT: each section's page and
// bands go to a master page of its own, opened by the section's first
// paragraph, so our reader and LibreOffice give the save the pages and bands
// they give the file (before, every page took the first section's).
TEST(OfficePages, SectionsSavedAsOdtKeepTheirPagesAndBands) {
    struct Case {
        const char* name;
        DocFormat format;
        Bytes file;
        std::vector<std::string> pages;  // LibreOffice's, of the file (its own tests hold the others)
    };
    const std::vector<Case> cases{
        {"docx bands", DocFormat::Docx, section_bands_package(false),
         {"s1p0 | f1a f1b f1c f1d", "s1p45 | f1a f1b f1c f1d", "s2p0 | titul", "s2p46 | f2", "s3p0 | yuqori f2"}},
        {"docx page sizes", DocFormat::Docx, mixed_sections_package(), {}},
        {"docx restarting numbers", DocFormat::Docx, restarting_numbers_package(), {}},
        {"rtf sections", DocFormat::Rtf, rtf_sections_package(),
         {"s1p0 | toq bet 1", "s1p46 | toq bet 2", "s2p0 | titul", "s2p39 | keng kpast 2", "s4p0 | keng kpast 3",
          "s5p0 | keng kpast 4"}},
    };
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = read(c.file, c.format);
        ASSERT_TRUE(doc) << doc.error().display();
        const Laid before = lay_out(*doc);
        auto saved = write(*doc, DocFormat::Odt);
        ASSERT_TRUE(saved) << saved.error().display();
        auto again = read(*saved, DocFormat::Odt);
        ASSERT_TRUE(again) << again.error().display();
        const Laid after = lay_out(*again);
        const auto sizes = [](const auto& setups) {
            std::vector<std::pair<float, float>> out;
            for (const auto& s : setups) out.emplace_back(std::round(s.width), std::round(s.height));
            return out;
        };
        // A page's first word and its bands' words (the export sets a line as one text).
        const auto firsts = [](std::vector<std::string> pages) {
            for (std::string& page : pages) {
                const std::size_t bar = page.find(" |");
                page = page.substr(0, std::min(page.find(' '), bar)) + page.substr(bar == std::string::npos ? page.size() : bar);
            }
            return pages;
        };
        const std::vector<std::string> ours = spaced(page_summaries(before));
        if (!c.pages.empty()) EXPECT_EQ(ours, c.pages);
        EXPECT_EQ(spaced(page_summaries(after)), ours) << "read back";
        EXPECT_EQ(sizes(after.setups), sizes(before.setups)) << "read back";
        if (!office) continue;
        const auto path = dir.write(fmt::format("sections{}.odt", n++), std::string(saved->begin(), saved->end()));
        auto theirs = office_read::layout(path, dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        EXPECT_EQ(firsts(spaced(page_summaries(*theirs))), firsts(ours)) << "LibreOffice";
        std::vector<std::pair<float, float>> their_sizes;
        for (const auto& [w, h] : theirs->sizes) their_sizes.emplace_back(std::round(w), std::round(h));
        EXPECT_EQ(their_sizes, sizes(before.setups)) << "LibreOffice";
    }
}

// An ODT's landscape section (master "Wide") whose footer is edited, saved as
// ODT: the edit goes into the master its first paragraph names, so our reader
// and LibreOffice show it on that section's pages, the others as they were
// (before, the save kept the old footer there).
TEST(OfficePages, ABandEditedInALaterOdtSectionIsSaved) {
    auto doc = read(master_pages_odt_package(1), DocFormat::Odt);
    ASSERT_TRUE(doc) << doc.error().display();
    std::size_t k = 0;
    for (Block& b : doc->blocks)
        if (auto* br = std::get_if<PageBreak>(&b); br && br->closes && k++ == 1)
            br->bands->header_footer.footer = {Paragraph::plain("yangi")};
    const std::vector<std::string> expected{"s1p0 | toq bet 1", "s1p49 | toq bet 2", "s2p0 | keng yangi",
                                            "s2p36 | keng yangi",  "s3p0 | toq bet 3",  "s4p0 | toq bet 10"};
    ASSERT_EQ(spaced(page_summaries(lay_out(*doc))), expected);
    auto saved = write(*doc, DocFormat::Odt);
    ASSERT_TRUE(saved) << saved.error().display();
    auto again = read(*saved, DocFormat::Odt);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(spaced(page_summaries(lay_out(*again))), expected);
    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    auto theirs = office_read::layout(dir.write("edited.odt", std::string(saved->begin(), saved->end())), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    EXPECT_EQ(spaced(page_summaries(*theirs)), expected);
}

// Even pages' own bands read from an ODT master's left bands, and kept by an
// ODT save (to the left bands) and a DOCX save (with the settings' switch), of
// the ODT and of an RTF with facing pages, whose even pages show no footer:
// each page's bands are LibreOffice's.
TEST(OfficePages, EvenBandsGoThroughAnOdtOrDocxSave) {
    struct Case {
        const char* name;
        Bytes file;
        DocFormat format;
        std::vector<std::string> bands;  // LibreOffice's, page by page
    };
    const std::vector<Case> cases{
        {"odt", even_bands_odt_package(), DocFormat::Odt, {"toq past", "juft past", "toq past"}},
        {"rtf", even_bands_rtf_package(), DocFormat::Rtf, {"toq past", "juft", "toq past"}},
    };
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = read(c.file, c.format);
        ASSERT_TRUE(doc) << doc.error().display();
        EXPECT_EQ(page_bands(page_summaries(lay_out(*doc))), c.bands);
        std::vector<std::pair<std::string, Bytes>> files;
        if (c.format == DocFormat::Odt) files.emplace_back("even.odt", c.file);
        for (const DocFormat target : {DocFormat::Odt, DocFormat::Docx}) {
            const char* ext = target == DocFormat::Odt ? "odt" : "docx";
            SCOPED_TRACE(ext);
            auto saved = write(*doc, target);
            ASSERT_TRUE(saved) << saved.error().display();
            auto again = read(*saved, target);
            ASSERT_TRUE(again) << again.error().display();
            EXPECT_EQ(page_bands(page_summaries(lay_out(*again))), c.bands);
            files.emplace_back(fmt::format("saved-{}.{}", c.name, ext), *saved);
        }
        if (!office) continue;
        for (const auto& [name, file] : files) {
            SCOPED_TRACE(name);
            auto theirs = office_read::layout(dir.write(name, std::string(file.begin(), file.end())), dir.path());
            ASSERT_TRUE(theirs) << theirs.error();
            EXPECT_EQ(page_bands(page_summaries(*theirs)), c.bands);
        }
    }
}

// A \page before a \sect: after a paragraph's end it is the section's own
// break; inside a paragraph the paragraph's empty rest takes the new page and
// the section starts on the next one, as LibreOffice lays it out (and as our
// RTF save reads back).
TEST(OfficePages, AnRtfPageBreakBeforeASectionBreak) {
    const std::string rtf = R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}}\paperw12240\paperh15840)"
                            R"(\sectd\pard\plain s1p0\par\page\sect\sectd\pard\plain s2p0\par\sect\sectd\pard\plain )"
                            R"(s3p0\page\sect\sectd\pard\plain s4p0\par})";
    const Bytes bytes(rtf.begin(), rtf.end());
    const std::vector<std::string> expected{"s1p0 | ", "s2p0 | ", "s3p0 | ", " | ", "s4p0 | "};
    auto doc = read(bytes, DocFormat::Rtf);
    ASSERT_TRUE(doc) << doc.error().display();
    EXPECT_EQ(page_summaries(lay_out(*doc)), expected);
    auto saved = write(*doc, DocFormat::Rtf);
    ASSERT_TRUE(saved) << saved.error().display();
    auto again = read(*saved, DocFormat::Rtf);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(page_summaries(lay_out(*again)), expected);
    if (!office_read::available()) return;
    kavrin_test::TempDir dir;
    auto theirs = office_read::layout(dir.write("breaks.rtf", rtf), dir.path());
    ASSERT_TRUE(theirs) << theirs.error();
    EXPECT_EQ(page_summaries(*theirs), expected);
}

// A table a share of the text wide lays its grid out scaled to that share, as
// LibreOffice does: each column's words at LibreOffice's x, its lines and pages.
TEST(OfficePages, ATableOfAShareOfTheWidthScalesItsGrid) {
    struct Case {
        const char* name;
        int share;
    };
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const Case& c : {Case{"full width", 5000}, Case{"four fifths", 4000}}) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = share_table_package(c.share);
        auto doc = read(bytes, DocFormat::Docx);
        ASSERT_TRUE(doc);
        const Laid laid = lay_out(*doc);
        const auto x_of = [&](std::string_view word) -> std::optional<float> {
            for (const Item& it : laid.pages.at(0))
                if (const auto* t = std::get_if<item::Text>(&it); t && t->text.starts_with(word)) return t->x;
            return std::nullopt;
        };
        const auto middle = x_of("Fuqarolarning"), last = x_of("Oxiri0");
        ASSERT_TRUE(middle && last);
        // The grid's 1 : 3 : 1 of the table's width.
        const float width = 468.0f * static_cast<float>(c.share) / 5000.0f;
        EXPECT_NEAR(*last - *middle, width * 3.0f / 5.0f, 1.0f);
        if (!office) continue;
        auto theirs = office_read::layout(
            dir.write(fmt::format("share{}.docx", c.share), std::string(bytes.begin(), bytes.end())), dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        const auto their_middle = theirs->find("Fuqarolarning"), their_last = theirs->find("Oxiri0");
        ASSERT_TRUE(their_middle && their_last);
        EXPECT_NEAR(*middle, their_middle->x, 0.6f);
        EXPECT_NEAR(*last, their_last->x, 0.6f);
        EXPECT_EQ(lines_on(laid.pages[0]), office_lines_on(*theirs, 1));
        EXPECT_EQ(static_cast<int>(laid.pages.size()), theirs->pages);
    }
}

// A row that does not fit the room left on the page breaks over its end, as
// LibreOffice breaks it; one the file keeps whole starts the next page. Each
// page's first word and the page count are LibreOffice's.
TEST(OfficePages, RowsBreakOverThePagesEnd) {
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept whole" : "free to break");
        const Bytes bytes = tall_rows_package(keep);
        auto doc = read(bytes, DocFormat::Docx);
        ASSERT_TRUE(doc);
        const Laid laid = lay_out(*doc);
        std::vector<std::string> starts;
        for (const Page& page : laid.pages) {
            const item::Text* first = nullptr;
            for (const Item& it : page)
                if (const auto* t = std::get_if<item::Text>(&it); t && (!first || t->y < first->y - 0.1f)) first = t;
            starts.push_back(first ? first->text : std::string());
        }
        const std::vector<std::string> expected =
            keep ? std::vector<std::string>{"oldin", "r1satr0", "r2satr0"} : std::vector<std::string>{"oldin", "r1satr15"};
        EXPECT_EQ(starts, expected);
        if (!office) continue;
        auto theirs = office_read::layout(dir.write(keep ? "kept.docx" : "free.docx", std::string(bytes.begin(), bytes.end())),
                                          dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        ASSERT_EQ(theirs->pages, static_cast<int>(expected.size()));
        for (std::size_t p = 0; p < expected.size(); ++p) {
            const office_read::Word* top = nullptr;
            for (const office_read::Word& w : theirs->words)
                if (w.page == static_cast<int>(p + 1) && (!top || w.y < top->y - 0.1)) top = &w;
            ASSERT_TRUE(top);
            EXPECT_EQ(top->text, expected[p]) << p;
        }
    }
}

// A paragraph ending with a line break keeps the empty line after it, in the
// body and in cells: each page starts where LibreOffice's does.
TEST(OfficePages, ALineBreakEndingAParagraphLeavesItsLine) {
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const bool cells : {false, true}) {
        SCOPED_TRACE(cells ? "cells" : "body");
        const Bytes bytes = line_break_ending_package(cells);
        auto doc = read(bytes, DocFormat::Docx);
        ASSERT_TRUE(doc) << doc.error().display();
        const Laid laid = lay_out(*doc);
        const std::vector<std::string> ours = our_page_starts(laid);
        if (!cells) {
            EXPECT_EQ(ours, (std::vector<std::string>{"satr0", "satr23"}));
            std::optional<float> first, second;
            for (const Item& it : laid.pages.front())
                if (const auto* t = std::get_if<item::Text>(&it)) {
                    if (t->text == "satr0") first = t->y;
                    if (t->text == "satr1") second = t->y;
                }
            ASSERT_TRUE(first && second);
            EXPECT_NEAR(*second - *first, 27.6f, 0.1f);
        }
        if (!office) continue;
        auto theirs = office_read::layout(dir.write(cells ? "cells.docx" : "body.docx",
                                                    std::string(bytes.begin(), bytes.end())),
                                          dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        EXPECT_EQ(office_page_starts(*theirs), ours);
    }
}

// A paragraph kept with the next one goes to the next page with the next one's
// first lines, a chain of them too, unless the chain is more than a page; its
// lines kept together go whole. Each page starts where LibreOffice starts it.
TEST(OfficePages, ParagraphsKeptWithTheNextShareItsPage) {
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const KeepCase& c : keep_next_cases()) {
        SCOPED_TRACE(c.name);
        const bool odt = std::string_view(c.name) == "odt";
        auto doc = read(c.bytes, odt ? DocFormat::Odt : DocFormat::Docx);
        ASSERT_TRUE(doc) << doc.error().display();
        EXPECT_EQ(our_page_starts(lay_out(*doc)), c.starts);
        if (!office) continue;
        auto theirs = office_read::layout(dir.write(odt ? "keep.odt" : "keep.docx",
                                                    std::string(c.bytes.begin(), c.bytes.end())),
                                          dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        EXPECT_EQ(office_page_starts(*theirs), c.starts);
    }
}

// A page break right before a section's new page or the document's end opens
// no page of its own where LibreOffice opens none; the empty paragraph stays.
TEST(OfficePages, ABreakBeforeASectionsNewPageOrTheEndOpensNoPage) {
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const ClosingBreak& c : closing_break_cases()) {
        SCOPED_TRACE(c.name);
        auto doc = read(c.bytes, c.format);
        ASSERT_TRUE(doc) << doc.error().display();
        const Laid laid = lay_out(*doc);
        EXPECT_EQ(our_page_starts(laid), c.starts);
        if (!office) continue;
        const char* name = c.format == DocFormat::Rtf ? "closing.rtf" : "closing.docx";
        auto theirs = office_read::layout(dir.write(name, std::string(c.bytes.begin(), c.bytes.end())), dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        EXPECT_EQ(office_page_starts(*theirs), c.starts);
    }
}

TEST(OfficePages, AParagraphKeepsItsOrphansAndWidows) {
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const KeepCase& c : lone_line_cases()) {
        SCOPED_TRACE(c.name);
        auto doc = read(c.bytes, c.odt ? DocFormat::Odt : DocFormat::Docx);
        ASSERT_TRUE(doc) << doc.error().display();
        EXPECT_EQ(our_page_starts(lay_out(*doc)), c.starts);
        if (!office) continue;
        auto theirs = office_read::layout(dir.write(c.odt ? "lone.odt" : "lone.docx",
                                                    std::string(c.bytes.begin(), c.bytes.end())),
                                          dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        EXPECT_EQ(office_page_starts(*theirs), c.starts);
    }
}

}  // namespace
