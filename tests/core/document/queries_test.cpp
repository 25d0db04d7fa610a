/*
 * Checks the queries of the document model on small documents built in memory. Two helpers turn
 * strings into cells and blocks into documents, and the tests then ask for plain text, for the
 * paragraphs inside a block, or whether a target format would lose something. The loss tests start
 * from content a format can hold and add one feature at a time, so the changed answer points at
 * that feature. The last tests cover how runs merge when text is pushed and how characters are
 * counted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/document/model.h"

namespace kavrin_core::document {
namespace {

// Each string becomes a paragraph of its own, so {"p", "q"} is one cell with two paragraphs, not
// two cells.
Cell cell_of(std::vector<std::string> texts) {
    Cell c;
    for (auto& t : texts) c.paragraphs.push_back(Paragraph::plain(t));
    return c;
}

// Section, notes and images keep their defaults, so a loss reported for such a document comes from
// its blocks.
Document doc_of(std::vector<Block> blocks) {
    Document d;
    d.blocks = std::move(blocks);
    return d;
}

TEST(Queries, PlainTextOfEveryBlockKind) {
    Table t;
    t.rows.push_back(Row{{cell_of({"x"}), cell_of({"y"})}});
    t.rows.push_back(Row{{cell_of({"z"})}});
    Document d = doc_of({Paragraph::plain("a"), PageBreak{}, Rule{}, t});
    // Blocks are joined by a newline: "a", a form feed for the page break, an empty string for the
    // rule, then the table with tabs between cells and newlines between rows.
    EXPECT_EQ(d.plain_text(), "a\n\f\n\nx\ty\nz");

    Table multi;
    multi.rows.push_back(Row{{cell_of({"p", "q"}), cell_of({"r"})}});
    EXPECT_EQ(doc_of({multi}).plain_text(), "p\nq\tr");

    Paragraph pic = Paragraph::plain("see ");
    pic.runs.push_back(document::Run::image_run(0));
    pic.runs.push_back(document::Run::text_run(" here"));
    // The image run adds no text, which leaves two spaces in a row. The native block gives its
    // fallback text, and the table without rows adds not even a separator, unlike the rule above.
    EXPECT_EQ(doc_of({pic, Native{"<x/>", "kept", DocFormat::Html}, Table{}}).plain_text(), "see  here\nkept");
    EXPECT_EQ(Document{}.plain_text(), "");
}

TEST(Queries, BlockParagraphsWalkCellsRowByRow) {
    Table t;
    t.rows.push_back(Row{{cell_of({"a", "b"}), Cell{}, cell_of({"c"})}});
    // A cell without paragraphs and a row without cells both lie in the path, and the walk has to
    // step over them to reach "d".
    t.rows.push_back(Row{});
    t.rows.push_back(Row{{cell_of({"d"})}});
    Block table = t;
    std::string seen;
    for (const Paragraph& p : Document::block_paragraphs(table)) seen += p.text();
    EXPECT_EQ(seen, "abcd");
    Block para = Paragraph::plain("one");
    int n = 0;
    for (const Paragraph& p : Document::block_paragraphs(para)) n += p.text() == "one";
    EXPECT_EQ(n, 1);
    Block rule = Rule{};
    EXPECT_EQ(Document::block_paragraphs(rule).begin(), Document::block_paragraphs(rule).end());
}

TEST(Queries, LossyAsText) {
    Document plain = doc_of({Paragraph::plain("a"), PageBreak{}, Rule{}});
    // No run refers to this image or note, and their presence alone does not count as a loss.
    plain.images.push_back(Image{});
    plain.notes.push_back(Note{});
    EXPECT_FALSE(plain.is_lossy_as(DocFormat::Text));

    Document bold = plain;
    std::get<Paragraph>(bold.blocks[0]).runs[0].style.edit().bold = true;
    EXPECT_TRUE(bold.is_lossy_as(DocFormat::Text));

    Document centred = plain;
    std::get<Paragraph>(centred.blocks[0]).format.align = Align::Center;
    EXPECT_TRUE(centred.is_lossy_as(DocFormat::Text));

    Document revised = plain;
    // A tracked change and native run properties leave the answer at false, although bold or
    // centring turns it to true.
    std::get<Paragraph>(revised.blocks[0]).runs[0].change = Revision{};
    std::get<Paragraph>(revised.blocks[0]).runs[0].properties = Native{"<w:rPr/>", "", DocFormat::Docx};
    EXPECT_FALSE(revised.is_lossy_as(DocFormat::Text));

    Document banded = plain;
    // A first-page band counts as soon as it is set, even with nothing in it.
    banded.section.first_page = HeaderFooter{};
    EXPECT_TRUE(banded.is_lossy_as(DocFormat::Text));
    EXPECT_TRUE(doc_of({Table::grid(1, 1)}).is_lossy_as(DocFormat::Text));
}

TEST(Queries, LossyAsHtmlAndMarkdown) {
    Document d = doc_of({Paragraph::plain("a")});
    EXPECT_FALSE(d.is_lossy_as(DocFormat::Html));
    d.section.page.margins.left = 71.9f;
    EXPECT_TRUE(d.is_lossy_as(DocFormat::Html));

    Document heading = doc_of({Paragraph::plain("h"), Paragraph::plain("1")});
    std::get<Paragraph>(heading.blocks[0]).format.role = Role::heading(1);
    std::get<Paragraph>(heading.blocks[1]).format.list = ListItem{ListKind::Numbered, 0};
    EXPECT_FALSE(heading.is_lossy_as(DocFormat::Markdown));

    Table t = Table::grid(1, 2);
    EXPECT_FALSE(doc_of({t}).is_lossy_as(DocFormat::Markdown));
    // One width for each of the two columns. Markdown loses them and HTML keeps them, while the
    // same grid without widths passes as Markdown.
    t.widths = {100.0f, 100.0f};
    EXPECT_TRUE(doc_of({t}).is_lossy_as(DocFormat::Markdown));
    EXPECT_FALSE(doc_of({t}).is_lossy_as(DocFormat::Html));

    // The body paragraph is empty and the page field sits in a note, so the query must search the
    // notes as well as the blocks.
    Document field = doc_of({Paragraph{}});
    Note note;
    note.paragraphs.push_back(Paragraph{{document::Run::field_run(Field::Page)}, {}, {}});
    field.notes.push_back(note);
    EXPECT_TRUE(field.is_lossy_as(DocFormat::Html));
}

TEST(Queries, ForeignPartsDecideOfficeFormats) {
    Paragraph p = Paragraph::plain("x");
    // A native part belongs to the format named in it: saving to that format keeps it, and each of
    // the others tried below loses it.
    p.native = Native{"<w:pPr/>", "", DocFormat::Docx};
    Document d = doc_of({p});
    EXPECT_FALSE(d.is_lossy_as(DocFormat::Docx));
    for (DocFormat f : {DocFormat::Odt, DocFormat::Rtf, DocFormat::Html, DocFormat::Markdown}) {
        SCOPED_TRACE(static_cast<int>(f));
        EXPECT_TRUE(d.is_lossy_as(f));
    }
    // Here the native part hangs on a run inside a table cell, so the search has to go down
    // through rows, cells and paragraphs.
    Table t = Table::grid(1, 1);
    t.rows[0].cells[0].paragraphs[0].runs.push_back(document::Run::text_run("y"));
    t.rows[0].cells[0].paragraphs[0].runs[0].native = Native{"<draw/>", "", DocFormat::Odt};
    EXPECT_TRUE(doc_of({t}).has_foreign_parts(DocFormat::Docx));
    EXPECT_FALSE(doc_of({t}).has_foreign_parts(DocFormat::Odt));
}

TEST(Queries, PushTextExtendsOnlyEqualPlainRuns) {
    Paragraph p = Paragraph::plain("a");
    p.push_text("b", RunStyle{});
    ASSERT_EQ(p.runs.size(), 1u);
    EXPECT_EQ(p.runs[0].text, "ab");
    p.push_text("", RunStyle{});
    EXPECT_EQ(p.runs.size(), 1u);

    RunStyle bold;
    bold.bold = true;
    p.push_text("c", bold);
    EXPECT_EQ(p.runs.size(), 2u);

    Paragraph revised = Paragraph::plain("a");
    // Text joined to this run would become part of the deletion, so equal style is not enough to
    // merge.
    revised.runs[0].change = Revision{std::nullopt, RevisionKind::Deletion};
    revised.push_text("b", RunStyle{});
    EXPECT_EQ(revised.runs.size(), 2u);

    Paragraph marked = Paragraph::plain("a");
    // Even a default Native blocks the merge: what counts is that properties are set, not what
    // they hold.
    marked.runs[0].properties = Native{};
    marked.push_text("b", RunStyle{});
    EXPECT_EQ(marked.runs.size(), 2u);
}

TEST(Queries, CharLenCountsCharactersAndAtoms) {
    // Three bytes but two characters, since \xC4\x9F is one letter in UTF-8. The note run counts
    // as one and "x" as one, which makes 4.
    Paragraph p = Paragraph::plain("a\xC4\x9F");
    p.runs.push_back(document::Run::note_run(0));
    p.runs.push_back(document::Run::text_run("x"));
    EXPECT_EQ(p.char_len(), 4u);
    EXPECT_TRUE(p.has_atomic());
    EXPECT_FALSE(Paragraph::plain("x").has_atomic());
    EXPECT_EQ(cell_of({"a", "b"}).text(), "a\nb");
}

}  // namespace
}  // namespace kavrin_core::document
