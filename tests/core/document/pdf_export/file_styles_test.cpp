// Documents set as their files describe them: document defaults, default and
// named styles, character styles, theme fonts, metric-compatible faces and line
// rules, each fixture against the figures LibreOffice gives for the same file
// (its lines on page 1 and its page count, as pdftotext and pdfinfo read its
// PDF, and its faces as pdffonts lists them).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/document/pdf_export/layout.h"
#include "core/document/rtf/rtf.h"
#include "tests/core/document/pdf_export/shared_layout.h"
#include "tests/core/document/pdf_export/file_fixtures.h"
#include "tests/core/document/pdf_export/office_fixtures.h"

namespace {

using namespace kavrin_core::document;
using namespace kavrin_core::document::pdf_export;
using namespace file_fixtures;
using shared_layout::lay_out;
using shared_layout::lines_on;

// The families of the faces that drew some text.
std::set<std::string> drawn_families(const Laid& laid) {
    std::set<std::size_t> used;
    for (const Page& page : laid.pages)
        for (const Item& it : page)
            if (const auto* t = std::get_if<item::Text>(&it)) used.insert(t->look.face);
    std::set<std::string> out;
    for (std::size_t f : used) out.insert(laid.faces.loaded()[f].face.family);
    return out;
}

TEST(FileStyles, DefaultsStylesAndThemeFonts) {
    struct Case {
        const char* name;
        Document document;
        std::size_t lines, pages;
        std::set<std::string> faces;
    };
    const std::set<std::string> serif{"Liberation Serif"}, sans_mono{"Liberation Mono", "Liberation Sans"};
    for (const Case& c : {
             Case{"docx theme font and document defaults", theme_document(), 56, 7, serif},
             Case{"docx default style, basedOn chain, character style", styled_document(), 37, 5, sans_mono},
             Case{"odt default style", odt_default_document(), 56, 7, serif},
             Case{"odt named styles with parents, text style", odt_named_document(), 23, 7, sans_mono},
             Case{"docx empty paragraphs as tall as their marks", empty_marks_document(), 0, 2, serif},
             Case{"docx paragraphs after tables", after_tables_document(), 46, 3, serif},
             Case{"odt paragraphs after tables", odt_after_tables_document(), 46, 3, serif},
             Case{"docx space before at the top of a page a break began", break_space_document(), 17, 6, serif},
             Case{"odt space before at the top of a page a break began", odt_break_space_document(), 17, 6, serif},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.document.blocks.empty());
        const Laid laid = lay_out(c.document);
        EXPECT_EQ(lines_on(laid.pages.at(0)), c.lines);
        EXPECT_EQ(laid.pages.size(), c.pages);
        EXPECT_EQ(drawn_families(laid), c.faces);
    }
}

// LibreOffice's lines on page 1 under each line rule.
TEST(FileStyles, LineRules) {
    struct Case {
        const char* name;
        Document document;
        std::size_t lines;
    };
    for (const Case& c : {
             Case{"docx single", line_rule_document(R"(w:line="240" w:lineRule="auto")"), 46},
             Case{"docx 1.15", line_rule_document(R"(w:line="276" w:lineRule="auto")"), 41},
             Case{"docx 1.5", line_rule_document(R"(w:line="360" w:lineRule="auto")"), 31},
             Case{"docx exact 20 pt", line_rule_document(R"(w:line="400" w:lineRule="exact")"), 32},
             Case{"docx at least 24 pt", line_rule_document(R"(w:line="480" w:lineRule="atLeast")"), 27},
             Case{"docx at least 5 pt: the face's own", line_rule_document(R"(w:line="100" w:lineRule="atLeast")"), 46},
             Case{"odt 20 pt", odt_line_document(R"( fo:line-height="20pt")"), 32},
             Case{"odt at least 24 pt", odt_line_document(R"( style:line-height-at-least="24pt")"), 27},
             Case{"odt at least 5 pt", odt_line_document(R"( style:line-height-at-least="5pt")"), 46},
             Case{"odt 115 %", odt_line_document(R"( fo:line-height="115%")"), 41},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.document.blocks.empty());
        EXPECT_EQ(lines_on(lay_out(c.document).pages.at(0)), c.lines);
    }
}

TEST(FileStyles, ParagraphStylesAlignTheirParagraphs) {
    const Document d = aligned_styles_document();
    ASSERT_EQ(d.blocks.size(), 3u);
    const Laid laid = lay_out(d);
    ASSERT_EQ(laid.pages.size(), 1u);
    // Each line's first word starts where LibreOffice starts the line.
    std::map<std::string, float> starts;
    for (const Item& it : laid.pages[0])
        if (const auto* t = std::get_if<item::Text>(&it)) starts.try_emplace(t->text.substr(0, t->text.find(' ')), t->x);
    ASSERT_TRUE(starts.contains("Centered") && starts.contains("Left") && starts.contains("Right"));
    EXPECT_NEAR(starts["Centered"], 257.0f, 1.0f);
    EXPECT_NEAR(starts["Left"], 72.0f, 0.5f);
    EXPECT_NEAR(starts["Right"], 425.5f, 1.0f);
}

TEST(FileStyles, TablesTakeTheirOwnGridMarginsAndRules) {
    const Document d = wide_tables_document();
    ASSERT_EQ(d.blocks.size(), 5u);
    const Laid laid = lay_out(d);
    ASSERT_EQ(laid.pages.size(), 1u);
    const Page& page = laid.pages[0];
    std::size_t whole = 0;
    std::optional<float> first_x, second_x, row0, row1;
    for (const Item& it : page) {
        const auto* t = std::get_if<item::Text>(&it);
        if (!t) continue;
        for (std::size_t at = t->text.find("Konstitutsiyasining"); at != std::string::npos;
             at = t->text.find("Konstitutsiyasining", at + 1))
            ++whole;
        if (t->text.starts_with("00") && !row0) {
            row0 = t->y;
            first_x = t->x;
        }
        if (t->text.starts_with("10") && !row1) row1 = t->y;
        if (t->text.starts_with("01") && !second_x) second_x = t->x;
    }
    EXPECT_EQ(whole, 18u) << "a word broken between its letters";
    ASSERT_TRUE(first_x && second_x && row0 && row1);
    EXPECT_NEAR(*first_x, 72.0f, 0.5f);
    EXPECT_NEAR(*second_x, 272.0f, 0.5f);
    EXPECT_NEAR(*row1 - *row0, 41.4f, 0.2f);
    // Rules only where the table has them: the second table's nine cells.
    std::size_t frames = 0;
    for (const Item& it : page) frames += std::holds_alternative<item::Frame>(it) ? 1 : 0;
    EXPECT_EQ(frames, 9u);
}

// A table nested in a cell set as a table, as LibreOffice sets it: its columns
// side by side at their own widths from the cell's text edge, each cell's text
// in its own face and size, its rules drawn.
void expect_nested_table(const Laid& laid) {
    ASSERT_FALSE(laid.pages.empty());
    struct Word {
        std::string_view text;
        float x, size;  // LibreOffice's x
        const char* family;
        std::optional<item::Text> found;
    };
    std::array<Word, 3> words{{{"Bo'lim 1", 77.9f, 14.0f, "Liberation Sans", {}},
                               {"izoh 1", 157.9f, 9.0f, "Liberation Serif", {}},
                               {"The quick", 227.9f, 10.0f, "Liberation Serif", {}}}};
    std::size_t rules = 0;
    for (const Item& it : laid.pages[0]) {
        rules += std::holds_alternative<item::Rule>(it) ? 1 : 0;
        if (const auto* t = std::get_if<item::Text>(&it))
            for (Word& w : words)
                if (!w.found && t->text.starts_with(w.text)) w.found = *t;
    }
    for (const Word& w : words) {
        SCOPED_TRACE(w.text);
        ASSERT_TRUE(w.found) << "not set on page 1 as a word of its own cell";
        EXPECT_NEAR(w.found->x, w.x, 1.0f);
        EXPECT_FLOAT_EQ(w.found->look.size, w.size);
        EXPECT_NEAR(w.found->y, words[0].found->y, 6.0f) << "not on the first row (the next is 23 pt below)";
        EXPECT_EQ(laid.faces.loaded()[w.found->look.face].face.family, w.family);
    }
    EXPECT_TRUE(words[0].found->look.bold || laid.faces.loaded()[words[0].found->look.face].face.bold);
    EXPECT_GT(rules, 4u * 22u) << "the cells' rules are not drawn";
}

TEST(FileStyles, ATableInACellIsSetAsATable) {
    const Laid laid = lay_out(nested_table_document());
    EXPECT_EQ(laid.pages.size(), 2u);
    expect_nested_table(laid);
}

// Words typed beside a nested table in its paragraph stand below it, and the
// table stays a table.
TEST(FileStyles, WordsBesideANestedTableKeepItATable) {
    Document d = nested_table_document();
    ASSERT_EQ(d.blocks.size(), 3u);
    auto& holder = std::get<Table>(d.blocks[1]).rows.at(0).cells.at(0).paragraphs.at(0);
    ASSERT_TRUE(holder.runs.size() == 1 && holder.runs[0].native && holder.runs[0].native->table);
    holder.runs.push_back(Run::text_run("yozildi"));
    const Laid laid = lay_out(d);
    expect_nested_table(laid);
    std::optional<std::pair<std::size_t, float>> typed, last_row;  // (page, baseline)
    for (std::size_t p = 0; p < laid.pages.size(); ++p)
        for (const Item& it : laid.pages[p])
            if (const auto* t = std::get_if<item::Text>(&it)) {
                if (t->text.starts_with("yozildi")) typed = std::pair(p, t->y);
                if (t->text.starts_with("Bo'lim 34")) last_row = std::pair(p, t->y);
            }
    ASSERT_TRUE(typed) << "the typed word is lost";
    ASSERT_TRUE(last_row);
    EXPECT_GT(*typed, *last_row) << "the typed word is not below the table";
}

// An invoice's spreadsheet object whose replacement picture is a StarView
// metafile, which nothing here decodes: its own cells are shown, on page 1
// before the text after it, as LibreOffice shows them.
TEST(FileStyles, AnEmbeddedObjectWithAMetafileShowsItsCells) {
    odt_fixture::Spec spec;
    spec.body =
        R"(<text:p>Invoice 17</text:p><text:p><draw:frame draw:name="Object1" svg:width="6in" svg:height="2in">)"
        R"(<draw:object xlink:href="./Object 1" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/>)"
        R"(<draw:image xlink:href="./ObjectReplacements/Object 1" xlink:type="simple"/></draw:frame></text:p>)"
        R"(<text:p>Thank you</text:p>)";
    spec.parts["ObjectReplacements/Object 1"] = std::string("VCLMTF\x01\x00\x31\x00\x00\x00", 12);
    spec.parts["Object 1/content.xml"] =
        R"(<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
        R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>)"
        R"(<table:table table:name="Items"><table:table-row><table:table-cell><text:p>Paper</text:p></table:table-cell>)"
        R"(<table:table-cell><text:p>12.50</text:p></table:table-cell></table:table-row><table:table-row>)"
        R"(<table:table-cell table:number-columns-repeated="2"/></table:table-row><table:table-row><table:table-cell>)"
        R"(<text:p>Total</text:p></table:table-cell><table:table-cell><text:p>12.50</text:p></table:table-cell>)"
        R"(</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>)";
    auto read = odt_fixture::read_spec(spec);
    ASSERT_TRUE(read) << read.error().display();
    const Laid laid = lay_out(*read);
    ASSERT_EQ(laid.pages.size(), 1u);
    std::string shown;
    for (const Item& it : laid.pages[0])
        if (const auto* t = std::get_if<item::Text>(&it)) shown += t->text + "|";
    for (const char* want : {"Invoice", "Paper", "12.50", "Total", "Thank"})
        EXPECT_NE(shown.find(want), std::string::npos) << want << " in " << shown;
    EXPECT_LT(shown.find("Paper"), shown.find("Total"));
    EXPECT_LT(shown.find("Total"), shown.find("Thank"));
}

}  // namespace

namespace {

// A paragraph of lower-case text set in capitals, long enough to wrap, and one
// in small capitals, Liberation Serif 12 pt on a US Letter page.
Document capitals_document() {
    constexpr std::string_view rpr = R"(<w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif"/>{}<w:sz w:val="24"/>)";
    const std::string body =
        docx_paragraph("The quick brown fox jumps over the lazy dog while the committee reviews every clause of the "
                       "agreement with care and patience, and every word here is typed in lower case letters.",
                       {}, fmt::format(rpr, "<w:caps/>")) +
        docx_paragraph("Small capitals keep Capital letters at full size while lower case ones shrink.", {},
                       fmt::format(rpr, "<w:smallCaps/>"));
    return read_package(docx_package(body, std::string(kNormal)));
}

// The same sentence at 150 % and at 66 % width.
Document scaled_document() {
    constexpr std::string_view rpr = R"(<w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif"/>{}<w:sz w:val="24"/>)";
    constexpr std::string_view text = "The quick brown fox jumps over the lazy dog while the committee reviews every "
                                      "clause of the agreement with care and patience.";
    const std::string body = docx_paragraph(text, {}, fmt::format(rpr, R"(<w:w w:val="150"/>)")) +
                             docx_paragraph(text, {}, fmt::format(rpr, R"(<w:w w:val="66"/>)"));
    return read_package(docx_package(body, std::string(kNormal)));
}

// The words of a page as drawn, lines top down: a piece's words placed by the
// widths of what comes before them, pieces that touch (a small capital's part
// of a word) joined, and the glyph size each word starts in.
struct Word {
    std::string text;
    float x, end, size;
};

std::vector<std::vector<Word>> drawn_words(Laid& laid) {
    std::map<long, std::vector<Word>> lines;
    for (const Item& it : laid.pages.at(0)) {
        const auto* t = std::get_if<item::Text>(&it);
        if (!t) continue;
        std::vector<Word>& line = lines[std::lround(t->y * 4.0f)];
        auto width = [&](std::string_view text) {
            return laid.faces.width(t->look.face, text, t->look.size) * t->look.scale;
        };
        const std::string_view text = t->text;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find(' ', at), text.size());
            if (end > at) {
                const float x = t->x + width(text.substr(0, at));
                const float right = t->x + width(text.substr(0, end));
                if (!line.empty() && std::abs(x - line.back().end) < 0.05f) {
                    line.back().text += text.substr(at, end - at);
                    line.back().end = right;
                } else {
                    line.push_back({std::string(text.substr(at, end - at)), x, right, t->look.size});
                }
            }
            at = end + 1;
        }
    }
    std::vector<std::vector<Word>> out;
    for (auto& [y, line] : lines) out.push_back(std::move(line));
    return out;
}

std::vector<std::string> line_texts(const std::vector<std::vector<Word>>& lines) {
    std::vector<std::string> texts;
    for (const auto& line : lines) {
        std::string text;
        for (const Word& w : line) text += (text.empty() ? "" : " ") + w.text;
        texts.push_back(text);
    }
    return texts;
}

}  // namespace

// LibreOffice's PDF of that file, as pdftotext -layout and -bbox read it.
TEST(FileStyles, CapitalsAndSmallCapitalsAreDrawnAsLibreOfficeSetsThem) {
    const Document d = capitals_document();
    ASSERT_EQ(d.blocks.size(), 2u);
    Laid laid = lay_out(d);
    ASSERT_EQ(laid.pages.size(), 1u);
    const auto lines = drawn_words(laid);
    const std::vector<std::string> texts = line_texts(lines);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG WHILE THE COMMITTEE",
                         "REVIEWS EVERY CLAUSE OF THE AGREEMENT WITH CARE AND PATIENCE, AND",
                         "EVERY WORD HERE IS TYPED IN LOWER CASE LETTERS.",
                         "SMALL CAPITALS KEEP CAPITAL LETTERS AT FULL SIZE WHILE LOWER CASE ONES SHRINK.",
                     }));
    // Where LibreOffice's words start and end, and the size of their first
    // glyph: its small capitals are 80 % of the run's 12 pt (boxes 12.48 pt
    // high beside 15.6 pt ones).
    struct Want {
        std::size_t line;
        const char* text;
        float x, end, size;
    };
    for (const Want& w : {Want{0, "COMMITTEE", 447.0f, 518.3f, 12.0f}, Want{1, "AGREEMENT", 263.7f, 337.5f, 12.0f},
                          Want{2, "LETTERS.", 337.7f, 392.0f, 12.0f}, Want{3, "SMALL", 72.1f, 105.9f, 12.0f},
                          Want{3, "KEEP", 157.1f, 181.0f, 9.6f}, Want{3, "LOWER", 371.6f, 405.7f, 9.6f},
                          Want{3, "SHRINK.", 464.4f, 503.1f, 9.6f}}) {
        SCOPED_TRACE(w.text);
        ASSERT_LT(w.line, lines.size());
        const auto& line = lines[w.line];
        auto hit = std::find_if(line.begin(), line.end(), [&](const Word& p) { return p.text == w.text; });
        ASSERT_NE(hit, line.end());
        // A word's own width within half a point (words without kerning pairs:
        // LibreOffice kerns, the export does not); where it starts, within
        // what LibreOffice's rounding of the spaces adds up to along a line.
        EXPECT_NEAR(hit->end - hit->x, w.end - w.x, 0.5f);
        EXPECT_NEAR(hit->x, w.x, 2.5f);
        EXPECT_FLOAT_EQ(hit->size, w.size);
    }
}

// LibreOffice's PDF of that file: spaces widen with the glyphs.
TEST(FileStyles, CharacterScaleWidensTheGlyphsAsLibreOfficeDoes) {
    const Document d = scaled_document();
    ASSERT_EQ(d.blocks.size(), 2u);
    Laid laid = lay_out(d);
    ASSERT_EQ(laid.pages.size(), 1u);
    const auto lines = drawn_words(laid);
    EXPECT_EQ(line_texts(lines), (std::vector<std::string>{
                                     "The quick brown fox jumps over the lazy dog while the",
                                     "committee reviews every clause of the agreement with care and",
                                     "patience.",
                                     "The quick brown fox jumps over the lazy dog while the committee reviews every "
                                     "clause of the agreement with care and patience.",
                                 }));
    struct Want {
        std::size_t line;
        const char* text;
        float x, width;
    };
    for (const Want& w : {Want{0, "quick", 104.5f, 40.03f}, Want{1, "agreement", 352.6f, 74.88f},
                          Want{2, "patience.", 72.1f, 64.35f}, Want{3, "committee", 249.4f, 33.30f},
                          Want{3, "patience.", 451.9f, 28.29f}}) {
        SCOPED_TRACE(w.text);
        ASSERT_LT(w.line, lines.size());
        const auto& line = lines[w.line];
        auto hit = std::find_if(line.begin(), line.end(), [&](const Word& p) { return p.text == w.text; });
        ASSERT_NE(hit, line.end());
        EXPECT_NEAR(hit->end - hit->x, w.width, 0.5f);
        EXPECT_NEAR(hit->x, w.x, 2.5f);
    }
}

namespace {

// Three tables of two 150 pt cells in Times New Roman 12 pt: the first ruled only by its
// cells' own tcBorders, the second without rules, the third of a style whose only look is
// what its basedOn parent gives: rules and 7.2 pt above each cell's text.
Bytes table_looks_package() {
    auto cell = [](std::string_view more, std::string_view text) {
        return fmt::format(R"(<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/>{}</w:tcPr>{}</w:tc>)", more,
                           docx_paragraph(text));
    };
    const std::string own = R"(<w:tcBorders><w:top w:val="single" w:sz="4"/><w:left w:val="single" w:sz="4"/>)"
                            R"(<w:bottom w:val="single" w:sz="4"/><w:right w:val="single" w:sz="4"/></w:tcBorders>)";
    const std::string grid = R"(<w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>)";
    const std::string per_cell = "<w:tbl><w:tblPr><w:tblW w:w=\"6000\" w:type=\"dxa\"/></w:tblPr>" + grid + "<w:tr>" +
                                 cell(own, "C0") + cell(own, "C1") + "</w:tr></w:tbl>";
    const std::string bare = "<w:tbl><w:tblPr><w:tblW w:w=\"6000\" w:type=\"dxa\"/></w:tblPr>" + grid + "<w:tr>" +
                             cell("", "P0") + cell("", "P1") + "</w:tr></w:tbl>";
    const std::string styled = R"(<w:tbl><w:tblPr><w:tblStyle w:val="Jadval"/><w:tblW w:w="6000" w:type="dxa"/></w:tblPr>)" +
                               grid + "<w:tr>" + cell("", "S0") + cell("", "S1") + "</w:tr></w:tbl>";
    const std::string styles =
        R"(<w:style w:type="table" w:styleId="Asos"><w:name w:val="Asos"/><w:tblPr><w:tblBorders>)"
        R"(<w:top w:val="single" w:sz="4"/><w:left w:val="single" w:sz="4"/><w:bottom w:val="single" w:sz="4"/>)"
        R"(<w:right w:val="single" w:sz="4"/><w:insideH w:val="single" w:sz="4"/><w:insideV w:val="single" w:sz="4"/>)"
        R"(</w:tblBorders><w:tblCellMar><w:top w:w="144" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>)"
        R"(<w:style w:type="table" w:styleId="Jadval"><w:name w:val="Jadval"/><w:basedOn w:val="Asos"/></w:style>)";
    return docx_package(docx_paragraph("Birinchi") + per_cell + docx_paragraph("Ikkinchi") + bare +
                            docx_paragraph("Uchinchi") + styled + docx_paragraph("Oxiri"),
                        single_spaced_defaults("Times New Roman", 24) + std::string(kNormal) + styles);
}

// The same tables as LibreOffice sets them: the cells ruled by their own borders and by
// the parent style's framed, the unruled table not; the styled cells' text 7.2 pt lower
// under the parent's top margin.
TEST(FileStyles, TablesTakeCellRulesAndTheirStylesParents) {
    const Document d = read_package(table_looks_package());
    ASSERT_EQ(d.blocks.size(), 7u);
    const Laid laid = lay_out(d);
    ASSERT_EQ(laid.pages.size(), 1u);
    std::map<std::string, item::Text> words;
    for (const Item& it : laid.pages[0])
        if (const auto* t = std::get_if<item::Text>(&it)) words.emplace(t->text.substr(0, t->text.find(' ')), *t);
    for (const char* w : {"Birinchi", "C0", "C1", "Ikkinchi", "P0", "P1", "Uchinchi", "S0", "S1", "Oxiri"})
        ASSERT_TRUE(words.contains(w)) << w;
    // Frames (or rules) drawn in each table's band, between the paragraphs around it.
    auto ruled_between = [&](const char* above, const char* below) {
        std::size_t n = 0;
        const float top = words.at(above).y, bottom = words.at(below).y;
        for (const Item& it : laid.pages[0]) {
            if (const auto* f = std::get_if<item::Frame>(&it)) n += f->y0 > top && f->y0 < bottom;
            if (const auto* r = std::get_if<item::Rule>(&it)) n += r->y0 > top && r->y0 < bottom;
        }
        return n;
    };
    EXPECT_GT(ruled_between("Birinchi", "Ikkinchi"), 0u) << "cells ruled by tcBorders drawn bare";
    EXPECT_EQ(ruled_between("Ikkinchi", "Uchinchi"), 0u);
    EXPECT_GT(ruled_between("Uchinchi", "Oxiri"), 0u) << "the parent style's rules are lost";
    EXPECT_NEAR(words.at("C1").x - words.at("C0").x, 150.0f, 0.5f);
    // Each one-line table row after a one-line paragraph: its text one line below, plus the top margin.
    const float line = words.at("C0").y - words.at("Birinchi").y;
    EXPECT_NEAR(words.at("S0").y - words.at("Uchinchi").y, line + 7.2f, 0.5f);
    EXPECT_NEAR(words.at("P0").y - words.at("Ikkinchi").y, line, 0.5f);
}

}  // namespace

namespace {

// A table saved from a web page, inside the one cell of a table as wide as the text, in
// Times New Roman 12 pt with 10 pt before each paragraph: its grid one narrow column for
// rows of two cells, the first row's cells asking no width, the second's 80 % each.
Bytes web_nested_package() {
    auto cell = [](std::string_view width, std::string_view text) {
        return fmt::format(R"(<w:tc><w:tcPr>{}</w:tcPr>{}</w:tc>)", width, docx_paragraph(text));
    };
    const std::string pct = R"(<w:tcW w:w="4000" w:type="pct"/>)";
    const std::string inner = R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid>)"
                              R"(<w:gridCol w:w="2000"/></w:tblGrid><w:tr>)" +
                              cell("", "W0") + cell("", "W1") + "</w:tr><w:tr>" + cell(pct, "O0") + cell(pct, "O1") +
                              "</w:tr></w:tbl>";
    const std::string outer = R"(<w:tbl><w:tblPr><w:tblW w:w="9360" w:type="dxa"/></w:tblPr><w:tblGrid>)"
                              R"(<w:gridCol w:w="9360"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w="9360" w:type="dxa"/>)"
                              "</w:tcPr>" + docx_paragraph("Tepada") + inner + docx_paragraph("Pastda") +
                              "</w:tc></w:tr></w:tbl>";
    const std::string defaults =
        R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman"/>)"
        R"(<w:sz w:val="24"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:before="200" w:after="0" w:line="240" )"
        R"(w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)";
    return docx_package(docx_paragraph("Oldin") + outer + docx_paragraph("Keyin"), defaults + std::string(kNormal));
}

TEST(FileStyles, AWebTableInACellSharesItsRoom) {
    const Document d = read_package(web_nested_package());
    const Laid laid = lay_out(d);
    ASSERT_FALSE(laid.pages.empty());
    std::map<std::string, item::Text> words;
    for (const Item& it : laid.pages[0])
        if (const auto* t = std::get_if<item::Text>(&it)) words.emplace(t->text.substr(0, t->text.find(' ')), *t);
    for (const char* w : {"Tepada", "W0", "W1", "O0", "O1", "Pastda", "Keyin"}) ASSERT_TRUE(words.contains(w)) << w;
    // LibreOffice: the cells asking nothing share the room; the 80 % cells shrink to halves.
    EXPECT_NEAR(words.at("W0").x, 77.5f, 0.5f);
    EXPECT_NEAR(words.at("W1").x - words.at("W0").x, 228.6f, 0.5f);
    EXPECT_NEAR(words.at("O1").x - words.at("O0").x, 228.6f, 0.5f);
    EXPECT_FLOAT_EQ(words.at("O0").y, words.at("O1").y);
    // The table itself takes no paragraph spacing: the next paragraph is its own 10 pt and
    // a line below the last row (LibreOffice 23.8 pt), as the one after the outer table.
    EXPECT_NEAR(words.at("Pastda").y - words.at("O0").y, 23.8f, 0.5f);
    EXPECT_NEAR(words.at("Keyin").y - words.at("Pastda").y, 23.8f, 0.5f);
}

// Rows as tall as the file asks, their cells' text at the top, middle or bottom,
// in each format, at LibreOffice's places; a row of no height of its own stays
// as tall as its text.
TEST(FileStyles, RowsTakeTheirHeightAndCellsTheirAlignment) {
    for (auto& [format, document] : office_fixtures::row_heights_documents()) {
        SCOPED_TRACE(format);
        ASSERT_EQ(document.blocks.size(), 3u);
        const Laid laid = lay_out(document);
        ASSERT_EQ(laid.pages.size(), 1u);
        std::map<std::string, float> y;
        for (const Item& it : laid.pages[0])
            if (const auto* t = std::get_if<item::Text>(&it)) y.emplace(t->text, t->y);
        for (const char* w : {"Boshi", "Tepa", "Orta", "Past", "Aniq", "Oddiy", "Oxiri"})
            ASSERT_TRUE(y.contains(w)) << w;
        const float top = y.at("Tepa");
        EXPECT_NEAR(y.at("Orta") - top, 27.75f, 0.8f);
        EXPECT_NEAR(y.at("Past") - top, 55.45f, 0.8f);
        EXPECT_NEAR(y.at("Aniq") - top, 70.0f, 0.8f);
        EXPECT_NEAR(y.at("Oddiy") - top, 100.0f, 0.8f);
        EXPECT_NEAR(y.at("Oxiri") - y.at("Oddiy"), 14.3f, 0.8f);
    }
    // The space before a centred cell's text is centred with it, inside the row.
    const Laid spaced = lay_out(read_package(office_fixtures::row_heights_docx(true)));
    ASSERT_FALSE(spaced.pages.empty());
    std::map<std::string, float> y;
    for (const Item& it : spaced.pages[0])
        if (const auto* t = std::get_if<item::Text>(&it)) y.emplace(t->text, t->y);
    ASSERT_TRUE(y.contains("Tepa") && y.contains("Orta"));
    EXPECT_NEAR(y.at("Orta") - y.at("Tepa"), 33.9f, 0.8f);
}

// An RTF file's lines are single unless it says otherwise (LibreOffice: 13.8 pt
// apart in Times New Roman 12 pt); \sl without \slmult1 fixes a line's height
// (negative) or its least height (positive): 24 + 18 + 13.8 + 13.8 pt from
// "Ikki" down to "Olti".
TEST(FileStyles, RtfLinesAreSingleUnlessTheFileSaysOtherwise) {
    const std::string text =
        R"({\rtf1\ansi\deff0{\fonttbl{\f0 Times New Roman;}}\paperw12240\paperh15840\margl1440\margr1440)"
        R"(\margt1440\margb1440 \pard\f0\fs24 Bir\par Ikki\par \pard\sl-480 Uch\par \pard\sl360 Tort\par )"
        R"(\pard\sl120 Besh\par \pard Olti\par})";
    auto read = rtf::read(Bytes(text.begin(), text.end()));
    ASSERT_TRUE(read);
    const Laid laid = lay_out(*read);
    ASSERT_EQ(laid.pages.size(), 1u);
    std::map<std::string, float> y;
    for (const Item& it : laid.pages[0])
        if (const auto* t = std::get_if<item::Text>(&it)) y.emplace(t->text, t->y);
    ASSERT_TRUE(y.contains("Bir") && y.contains("Ikki") && y.contains("Olti"));
    EXPECT_NEAR(y.at("Ikki") - y.at("Bir"), 13.8f, 0.3f);
    EXPECT_NEAR(y.at("Olti") - y.at("Ikki"), 69.6f, 0.6f);
}

}  // namespace
