// Beside the body: notes, comments, page setup, headers and footers; tables.
#include <gtest/gtest.h>
#include <initializer_list>

#include "core/document/io/io.h"
#include "tests/core/document/docx/fixture.h"

using namespace docx_fixture;

namespace {

// The text goes into the XML unescaped, so callers must pass nothing that needs escaping, such as
// an ampersand or an opening angle bracket. The preserve attribute marks leading and trailing
// spaces as significant.
std::string r(std::string_view text) { return fmt::format("<w:r><w:t xml:space=\"preserve\">{}</w:t></w:r>", text); }
// Takes finished markup rather than plain text, which is why callers wrap words as p(r("x")).
// Several runs can be concatenated into one paragraph.
std::string p(std::string_view inner) { return fmt::format("<w:p>{}</w:p>", inner); }

// Flattens paragraphs to one string each, in order, so a note, header or footer can be compared
// with a plain list. The number of paragraphs is checked along with their text.
std::vector<std::string> texts(const std::vector<Paragraph>& ps) {
    std::vector<std::string> out;
    for (const Paragraph& x : ps) out.push_back(x.text());
    return out;
}

}  // namespace

// Both side parts are reached through the relationships in the spec, and the body refers to their
// entries by id. After reading, a run holds a position in d->notes or d->comments instead of that
// id, so the expectations below depend on the order of entries within each part.
TEST(DocxExtras, FootnotesAndComments) {
    Spec spec;
    spec.rels = {{"rId1", "footnotes", "footnotes.xml"}, {"rId2", "comments", "comments.xml"}};
    spec.parts["word/footnotes.xml"] = part_xml("footnotes", R"(
        <w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>
        <w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>
        <w:footnote w:id="1"><w:p><w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteRef/></w:r><w:r><w:t> One</w:t></w:r></w:p></w:footnote>
        <w:footnote w:id="2"><w:p><w:r><w:t>Two</w:t></w:r></w:p><w:p><w:r><w:footnoteRef/></w:r></w:p></w:footnote>)");
    spec.parts["word/comments.xml"] = part_xml("comments", R"(
        <w:comment w:id="7" w:author="Bo"><w:p><w:r><w:t>Hello</w:t></w:r></w:p><w:p><w:r><w:t>World</w:t></w:r></w:p></w:comment>
        <w:comment w:id="8" w:author="Al" w:date="2024-01-02T03:04:05Z"><w:p><w:r><w:t>a</w:t><w:tab/><w:delText>x</w:delText></w:r></w:p></w:comment>)");
    // The body cites footnote 2 before footnote 1, so citation order differs from the order in the
    // footnotes part and the two cannot be confused. Id 99 matches no footnote.
    spec.body = p(R"(<w:commentRangeStart w:id="7"/>)" + r("see") + R"(<w:commentRangeEnd w:id="7"/>)" +
                  R"(<w:r><w:commentReference w:id="7"/></w:r>)" +
                  R"(<w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteReference w:id="2"/></w:r>)" +
                  R"(<w:r><w:footnoteReference w:id="1"/></w:r><w:r><w:footnoteReference w:id="99"/></w:r>)");
    auto d = read(spec);
    // A fatal assertion is needed here because the lines below dereference d. A failed read then
    // ends the test with the parser's message.
    ASSERT_TRUE(d) << d.error().debug();

    // Four footnote elements go in and two come out: the separator and continuationSeparator
    // entries are not notes.
    ASSERT_EQ(d->notes.size(), 2u);
    // The run with the reference mark is gone from the paragraph, while the space that followed
    // the mark stays at the start of the text.
    EXPECT_EQ(texts(d->notes[0].paragraphs), std::vector<std::string>{" One"});
    // The mark's run is kept here instead, directly under the footnote element and without its
    // paragraph, so its formatting is not lost.
    EXPECT_EQ(d->notes[0].native->markup,
              R"(<w:footnote w:id="1"><w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteRef/></w:r></w:footnote>)");
    // The reference mark outside the first paragraph is not taken out.
    EXPECT_EQ(d->notes[1].native->markup, R"(<w:footnote w:id="2"/>)");
    // The second paragraph still counts although it holds nothing but a reference mark.
    EXPECT_EQ(d->notes[1].paragraphs.size(), 2u);

    ASSERT_EQ(d->comments.size(), 2u);
    EXPECT_EQ(d->comments[0].id, "7");
    EXPECT_EQ(d->comments[0].author, "Bo");
    // A comment is stored as a single string, with its paragraphs joined by a newline.
    EXPECT_EQ(d->comments[0].text, "Hello\nWorld");
    EXPECT_FALSE(d->comments[0].date);
    // The tab element becomes a tab character, and the deleted text "x" is left out.
    EXPECT_EQ(d->comments[1].text, "a\t");
    EXPECT_EQ(d->comments[1].date, "2024-01-02T03:04:05Z");

    const auto& runs = para(*d, 0).runs;
    // One run for the word and four for the references. The two comment range marks add no run, so
    // the indexes below follow the order of the w:r elements.
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].text, "see");
    // Position 0 in d->comments, which is the comment with id 7.
    EXPECT_EQ(runs[1].comment, 0u);
    // The reference has id 2, but the value is 1 because that note is second in d->notes. The next
    // reference, to id 1, gives 0 in the same way.
    EXPECT_EQ(runs[2].note, 1u);
    EXPECT_FALSE(runs[2].properties);  // the canonical reference style is regenerated
    EXPECT_EQ(runs[3].note, 0u);
    EXPECT_EQ(runs[3].properties->markup, "<w:r><w:rPr/></w:r>");  // kept so the writer adds no style
    EXPECT_FALSE(runs[4].note);  // unknown id: kept as markup
    EXPECT_TRUE(runs[4].native);
    // The comment range marks travel in the paragraph's skeleton.
    EXPECT_NE(para(*d, 0).native->markup.find("commentRangeEnd"), std::string::npos);
}

TEST(DocxExtras, PageSetupAndBands) {
    // The whole PageSetup is compared, so a value the markup leaves out must match what the reader
    // falls back to.
    struct Case {
        std::string_view name;
        std::string sect;
        PageSetup want;
    };
    PageSetup letter;
    // Page sizes in the markup are twentieths of a point: 12240 / 20 = 612 and 15840 / 20 = 792.
    // The top margin of -1440 gives 72, its size without the sign.
    letter.width = 612;
    letter.height = 792;
    letter.margins.top = 72;
    PageSetup narrow;
    // In order: top 720 / 20 = 36, right 360 / 20 = 18, bottom, left 1800 / 20 = 90, header 400 /
    // 20 = 20, footer. The markup has no bottom and its footer "x" is not a number, so 72 and 35.4
    // are the fallback values.
    narrow.margins = {36, 18, 72, 90, 20, 35.4f};
    for (const Case& c : std::initializer_list<Case>{
             {"no section", "", PageSetup{}},
             {"letter, negative top", R"(<w:sectPr><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="-1440"/></w:sectPr>)", letter},
             {"the last of several sections", R"(<w:sectPr><w:pgSz w:w="1000" w:h="1000"/></w:sectPr><w:sectPr><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440"/></w:sectPr>)", letter},
             {"margins", R"(<w:sectPr><w:pgMar w:top="720" w:right="360" w:left="1800" w:header="400" w:footer="x"/></w:sectPr>)", narrow},
         }) {
        SCOPED_TRACE(c.name);
        auto d = read_body(p(r("x")) + c.sect);
        ASSERT_TRUE(d) << d.error().debug();
        EXPECT_EQ(d->section.page, c.want);
    }

    Spec spec;
    // The target of rId5 is deliberately given no part below, which sets up a reference that
    // resolves to nothing.
    spec.rels = {{"rId1", "header", "header1.xml"}, {"rId2", "header", "header2.xml"}, {"rId3", "footer", "footer1.xml"},
                 {"rId4", "header", "first.xml"}, {"rId5", "header", "gone.xml"}};
    spec.parts["word/header1.xml"] = part_xml("hdr", p(r("H1")));
    spec.parts["word/header2.xml"] = part_xml("hdr", p(r("H2")) + p(r("H2b")));
    spec.parts["word/footer1.xml"] = part_xml("ftr", p(R"(<w:fldSimple w:instr=" PAGE "><w:r><w:t>1</w:t></w:r></w:fldSimple>)"));
    spec.parts["word/first.xml"] = part_xml("hdr", p(r("F")));
    // Two default headers are listed, and the later one, rId2, wins. The even header that follows
    // must not replace it. The footer reference without a type counts as the default one.
    spec.body = p(r("x")) + R"(<w:sectPr><w:headerReference w:type="default" r:id="rId1"/>)"
                            R"(<w:headerReference w:type="default" r:id="rId2"/><w:headerReference w:type="even" r:id="rId1"/>)"
                            R"(<w:footerReference r:id="rId3"/><w:headerReference w:type="first" r:id="rId4"/>)"
                            R"(<w:footerReference w:type="first" r:id="rId5"/><w:titlePg/></w:sectPr>)";
    auto d = read(spec);
    ASSERT_TRUE(d) << d.error().debug();
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // separate macro arguments.
    EXPECT_EQ(texts(d->section.header_footer.header), (std::vector<std::string>{"H2", "H2b"}));
    ASSERT_EQ(d->section.header_footer.footer.size(), 1u);
    // The simple field becomes a run marked as a page number; the spaces around PAGE in the
    // instruction do not matter.
    EXPECT_EQ(d->section.header_footer.footer[0].runs.at(0).field, Field::Page);
    ASSERT_TRUE(d->section.first_page);
    EXPECT_EQ(texts(d->section.first_page->header), std::vector<std::string>{"F"});
    EXPECT_TRUE(d->section.first_page->footer.empty());  // its part is missing

    // Without the title-page flag the first-page reference is not read.
    spec.body = p(r("x")) + R"(<w:sectPr><w:headerReference w:type="first" r:id="rId4"/><w:titlePg w:val="0"/></w:sectPr>)";
    d = read(spec);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->section.first_page);
}

TEST(DocxTables, SkippedGridColumnsKeepTheirRoom) {
    // A narrow first column only the heading row uses; the other rows skip it.
    const std::string grid = R"(<w:tblGrid><w:gridCol w:w="284"/><w:gridCol w:w="3969"/><w:gridCol w:w="3969"/></w:tblGrid>)";
    auto cell = [](std::string_view text) {
        return fmt::format(R"(<w:tc><w:tcPr><w:tcW w:w="3969" w:type="dxa"/></w:tcPr>{}</w:tc>)", p(r(text)));
    };
    // Each row accounts for three grid columns: the first with three cells, the second with one
    // skipped column and two cells, the third with two cells and one skipped column.
    const std::string body = "<w:tbl><w:tblPr/>" + grid +
                             R"(<w:tr><w:tc><w:tcPr><w:tcW w:w="284" w:type="dxa"/></w:tcPr>)" + p(r("#")) + "</w:tc>" +
                             cell("Sarlavha") + cell("Qiymat") + "</w:tr>" +
                             R"(<w:tr><w:trPr><w:gridBefore w:val="1"/><w:wBefore w:w="284" w:type="dxa"/></w:trPr>)" +
                             cell("Birinchi ustun") + cell("Ikkinchi ustun") + "</w:tr>" +
                             R"(<w:tr><w:trPr><w:gridAfter w:val="1"/></w:trPr>)" + cell("a") + cell("b") + "</w:tr></w:tbl>";
    auto read = read_body(body);
    ASSERT_TRUE(read) << read.error().display();
    const Document& d = *read;
    const Table& t = std::get<Table>(d.blocks[0]);
    EXPECT_EQ(t.columns(), 3u);
    ASSERT_EQ(t.widths.size(), 3u);
    EXPECT_EQ(t.rows[1].skip_before, 1u);
    EXPECT_EQ(t.rows[1].column_of(0), 1u);  // "Birinchi ustun" sits in the 3969-twip column
    EXPECT_EQ(t.rows[1].cell_at(0), std::nullopt);
    // Grid column 2 less the one skipped column is cell 1. Cell indexes and column indexes differ
    // in any row that skips columns at its start.
    EXPECT_EQ(t.rows[1].cell_at(2), 1u);
    EXPECT_EQ(t.rows[2].skip_after, 1u);
    // The two cells fill columns 0 and 1, so column 2 falls in the skipped part at the end and has
    // no cell.
    EXPECT_EQ(t.rows[2].cell_at(2), std::nullopt);

    // A fresh DOCX says so too.
    Document fresh = d;
    // With source and format cleared, the writer has only the model to work from, so the skipped
    // columns must come from skip_before and skip_after.
    fresh.source.reset();
    fresh.format.reset();
    auto written = kavrin_core::document::write(fresh, DocFormat::Docx);
    ASSERT_TRUE(written) << written.error().display();
    auto again = docx::read(*written);
    ASSERT_TRUE(again) << again.error().display();
    const Table& back = std::get<Table>(again->blocks[0]);
    EXPECT_EQ(back.rows[1].skip_before, 1u);
    EXPECT_EQ(back.rows[2].skip_after, 1u);
    EXPECT_EQ(back.columns(), 3u);

    // Inserting and deleting a column among the skipped ones keeps the cells in their columns.
    Table edited = t;
    // Column 0 lies in the skipped part of row 1, so the insertion raises the skip from 1 to 2 and
    // adds no cell there. Deleting it must bring back the row exactly, which is compared with the
    // untouched t.
    edited.insert_column(0);
    EXPECT_EQ(edited.rows[1].skip_before, 2u);
    EXPECT_TRUE(edited.delete_column(0));
    EXPECT_EQ(edited.rows[1], t.rows[1]);
}

// Heading rows marked to repeat are read as such, and written so by a fresh
// DOCX and after the mark is taken off.
TEST(DocxTables, HeadingRowsToRepeatSurviveWriting) {
    auto row = [](std::string_view props, std::string_view text) {
        return fmt::format(R"(<w:tr>{}<w:tc><w:p><w:r><w:t>{}</w:t></w:r></w:p></w:tc></w:tr>)", props, text);
    };
    // The three rows cover the mark switched on, the mark present but switched off with 0, and no
    // mark. Only the first reads as a heading.
    const std::string body = "<w:tbl>" + row(R"(<w:trPr><w:tblHeader/></w:trPr>)", "Sarlavha") +
                             row(R"(<w:trPr><w:tblHeader w:val="0"/></w:trPr>)", "Yo'q") + row("", "Oddiy") + "</w:tbl>";
    auto read = read_body(body);
    ASSERT_TRUE(read) << read.error().display();
    auto heads = [](const Document& d) {
        std::vector<bool> out;
        for (const Row& r : std::get<Table>(d.blocks[0]).rows) out.push_back(r.header);
        return out;
    };
    EXPECT_EQ(heads(*read), (std::vector<bool>{true, false, false}));
    // The first pass keeps the source and format that were read; the second clears them. Both must
    // give the same flags after writing.
    for (bool fresh : {false, true}) {
        SCOPED_TRACE(fresh);
        Document d = *read;
        if (fresh) {
            d.source.reset();
            d.format.reset();
        }
        // Moving the flag from row 0 to row 1 tests both directions: one row must lose its mark,
        // and the other must gain it although its original markup says 0.
        std::get<Table>(d.blocks[0]).rows[1].header = true;
        std::get<Table>(d.blocks[0]).rows[0].header = false;
        auto written = kavrin_core::document::write(d, DocFormat::Docx);
        ASSERT_TRUE(written) << written.error().display();
        auto again = docx::read(*written);
        ASSERT_TRUE(again) << again.error().display();
        EXPECT_EQ(heads(*again), (std::vector<bool>{false, true, false}));
    }
}

TEST(DocxTables, SpansWidthsAndSkeleton) {
    auto cell = [](std::string_view tcpr, std::string_view text) {
        return fmt::format("<w:tc><w:tcPr>{}</w:tcPr>{}</w:tc>", tcpr, p(r(text)));
    };
    // The second row sits inside a content control and a bookmark stands between rows, so rows are
    // not all direct neighbours under the table. The last cell holds a nested table followed by an
    // empty paragraph.
    std::string body =
        R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid><w:gridCol w:w="2000"/><w:gridCol/><w:gridCol w:w="bad"/></w:tblGrid>)"
        "<w:tr><w:trPr><w:cantSplit/></w:trPr>" +
        cell(R"(<w:tcW w:w="2000" w:type="dxa"/><w:gridSpan w:val="3"/>)", "a") +
        "</w:tr><w:bookmarkStart w:id=\"1\" w:name=\"m\"/>"
        "<w:sdt><w:sdtContent><w:tr>" +
        cell(R"(<w:gridSpan w:val="0"/><w:vMerge w:val="restart"/>)", "b") + cell(R"(<w:gridSpan w:val="-2"/>)", "c") +
        cell("", "d") +
        "</w:tr></w:sdtContent></w:sdt>"
        "<w:tr>" +
        cell(R"(<w:vMerge/>)", "") +
        R"(<w:tc><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p/></w:tc></w:tr></w:tbl>)";
    auto d = read_body(body);
    ASSERT_TRUE(d) << d.error().debug();
    ASSERT_EQ(shape(d->blocks), "T");
    const Table& t = std::get<Table>(d->blocks[0]);
    // The row inside the content control counts, while the row of the nested table does not.
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0].cells.at(0).span, 3u);
    ASSERT_EQ(t.rows[1].cells.size(), 3u);
    // Spans of 0 and -2 and a missing span all read as 1.
    for (const Cell& c : t.rows[1].cells) EXPECT_EQ(c.span, 1u);
    EXPECT_EQ(t.rows[1].cells[1].text(), "c");
    // 2000 / 20 = 100. A grid column with no width or an unreadable one gives 0 and keeps its
    // place, so later widths do not shift.
    EXPECT_EQ(t.widths, (std::vector<float>{100, 0, 0}));
    // A nested table reaches its cell as one atomic paragraph.
    const Cell& nested = t.rows[2].cells.at(1);
    // The nested table is the first paragraph and the empty paragraph after it is the second.
    ASSERT_EQ(nested.paragraphs.size(), 2u);
    ASSERT_EQ(nested.paragraphs[0].runs.size(), 1u);
    EXPECT_TRUE(nested.paragraphs[0].runs[0].native->markup.starts_with("<w:tbl>"));
    // The skeleton: table properties and grid, row properties, cell properties, the content
    // control around the second row; no markers.
    const std::string& sk = t.native->markup;
    EXPECT_TRUE(sk.starts_with(R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid>)")) << sk;
    EXPECT_NE(sk.find("<w:tr><w:trPr><w:cantSplit/></w:trPr><w:tc><w:tcPr>"), std::string::npos);
    EXPECT_NE(sk.find("<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr></w:tc><w:tc/></w:tr>"), std::string::npos) << sk;
    // The skeleton keeps the span of 0 as it was written, although the model reads that cell as 1.
    EXPECT_NE(sk.find("<w:sdt><w:sdtContent><w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"0\"/>"), std::string::npos) << sk;
    EXPECT_EQ(sk.find("bookmark"), std::string::npos);

    // Spans take a row to 1024 columns at most; one past that counts as 1, so a
    // tiny file cannot ask the writer and the layout for billions of columns.
    struct SpanCase {
        std::vector<std::string_view> spans;
        std::vector<std::size_t> want;
    };
    // The limit applies to the running total: 1000 + 24 = 1024 is accepted, and the next span of 2
    // would pass it, so it becomes 1. An empty value also counts as 1, so 1023 and 1 reach 1024
    // before the 5 is refused. The second value is 2^64 + 1, too large for 64 bits.
    for (const SpanCase& c : std::initializer_list<SpanCase>{
             {{"2000000000"}, {1}},
             {{"18446744073709551617"}, {1}},
             {{"1024"}, {1024}},
             {{"1025"}, {1}},
             {{"1000", "24", "2"}, {1000, 24, 1}},
             {{"1023", "", "5"}, {1023, 1, 1}},
         }) {
        std::string row;
        for (std::string_view v : c.spans) row += cell(fmt::format(R"(<w:gridSpan w:val="{}"/>)", v), "s");
        d = read_body("<w:tbl><w:tr>" + row + "</w:tr></w:tbl>");
        ASSERT_TRUE(d) << d.error().debug();
        std::vector<std::size_t> got;
        for (const Cell& k : std::get<Table>(d->blocks[0]).rows[0].cells) got.push_back(k.span);
        EXPECT_EQ(got, c.want) << c.spans[0];
    }

    // Widths in percent give none.
    d = read_body(R"(<w:tbl><w:tblGrid><w:gridCol w:w="2000"/></w:tblGrid><w:tr>)" + cell(R"(<w:tcW w:w="50" w:type="pct"/>)", "x") +
                  "</w:tr></w:tbl>");
    ASSERT_TRUE(d);
    // The grid does give a width of 2000, but the cell's percentage width keeps it from being
    // used.
    EXPECT_TRUE(std::get<Table>(d->blocks[0]).widths.empty());
}

// Percentage widths are fiftieths of a percent, or "NN%": each becomes the cell's share of
// the table; a share past the whole is the whole; nothing usable gives none.
TEST(DocxTables, PercentWidthsAreSharesOfTheTable) {
    // A plain number is divided by 5000, so 1000 gives 0.2, and 7000 would give 1.4 but is held at
    // 1. A value with a percent sign is divided by 100, so 12.5% gives 0.125.
    const struct {
        const char* w;
        std::optional<float> share;
    } cases[] = {{"1000", 0.2f}, {"2500", 0.5f}, {"5000", 1.0f}, {"25%", 0.25f}, {"12.5%", 0.125f},
                 {"7000", 1.0f}, {"0", std::nullopt}, {"-50", std::nullopt}, {"half", std::nullopt}};
    std::string row;
    // All cases share one row, so cell i belongs to case i. The size assertion below protects that
    // pairing before the loop indexes both.
    for (const auto& c : cases)
        row += fmt::format(R"(<w:tc><w:tcPr><w:tcW w:w="{}" w:type="pct"/></w:tcPr>{}</w:tc>)", c.w, p(r(c.w)));
    auto d = read_body("<w:tbl><w:tr>" + row + "</w:tr></w:tbl>");
    ASSERT_TRUE(d) << d.error().debug();
    const Table& t = std::get<Table>(d->blocks.at(0));
    ASSERT_EQ(t.rows.at(0).cells.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].w);
        const Cell& cell = t.rows[0].cells[i];
        // A percentage never fills the absolute width; it is held in share alone.
        EXPECT_FALSE(cell.width);
        // Fatal, so that when the next line finds a share in the cell, the expected value is known
        // to exist before it is dereferenced.
        ASSERT_EQ(cell.share.has_value(), cases[i].share.has_value());
        if (cell.share) EXPECT_FLOAT_EQ(*cell.share, *cases[i].share);
    }
}
