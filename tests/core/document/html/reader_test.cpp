/*
 * Feeds short HTML snippets to html::read and checks the document model that comes back, from
 * paragraphs and runs to tables, notes and images. Most tests go through the local read wrapper
 * and compare either the outline, a list of short strings for the blocks, or single fields reached
 * with para and table. Sizes are checked in points, so pixel values from the markup appear
 * multiplied by 0.75. What the model cannot hold is expected as a native run carrying its source
 * markup and its words. The last test calls push_revised directly on a run list, without any HTML.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "core/base64.h"
#include "core/document/html/html.h"
#include "tests/core/document/html/helpers.h"
#include "tests/support/png.h"

using namespace doc_view;
namespace html = kavrin_core::document::html;
using Lines = std::vector<std::string>;

namespace {

Document read(std::string_view text) { return read_ok(html::read, text); }

}  // namespace

TEST(HtmlReader, CollapsesWhiteSpaceAndFindsParagraphs) {
    // The wanted lines are in the form outline gives: a paragraph as its text, and marks such as
    // HR and PB for blocks that are not paragraphs.
    struct Case {
        std::string_view name, input;
        Lines want;
    };
    // In pre, one newline right after the start tag is dropped and the last one only ends its
    // line. So newline, newline, x, newline, newline gives an empty line, x and an empty line. A
    // newline written as a reference does not split the paragraph. A break after one block and a
    // break before the next stay two PB marks.
    for (const Case& c : std::initializer_list<Case>{
             {"two p", "<p>a</p>\n   <p>b</p>\n", {"a", "b"}},
             {"spaces collapse", "<p>  a   b  </p>", {"a b"}},
             {"empty p kept, empty div not", "<p></p><div></div><div> </div>", {""}},
             {"text in body", "<body>one<p>two<p>three</body>", {"one", "two", "three"}},
             {"text after div", "<div>in</div>out<p>next</p>", {"in", "out", "next"}},
             {"stray end p", "<p>a</p></p>", {"a"}},
             {"br", "<p>a <br> b</p>", {"a" + kBreak + "b"}},
             {"pre keeps all", "<pre>\n a  b\r\nc&lt;</pre>", {" a  b", "c<"}},
             {"pre lines", "<pre><code>x\n\n  y\n</code></pre>", {"x", "", "  y"}},
             {"pre blank edges", "<pre>\n\nx\n\n</pre>", {"", "x", ""}},
             {"pre break and reference", "<pre>a<br>b&#10;c</pre>", {"a" + kBreak + "b\nc"}},
             {"empty pre", "<pre></pre>", {""}},
             {"space reference survives", "<p>&#32;a&nbsp;</p>", {" a\xC2\xA0"}},
             {"unknown reference", "<p>a &bogus; &amp</p>", {"a &bogus; &amp"}},
             {"head, script, style, comment", "<html><head><title>T</title><style>p{}</style></head>"
                                              "<body><script>x</script><!-- c --><p>v</p>", {"N", "v"}},
             {"hr and page breaks", "<p>a</p><hr><div style=\"page-break-after:always\">b</div>"
                                    "<p style=\"break-before:page\">c</p>", {"a", "HR", "b", "PB", "PB", "c"}},
             {"dt dd", "<dl><dt>term<dd>def</dl>", {"term", "def"}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outline(read(c.input)), c.want);
    }
}

TEST(HtmlReader, StylesRunsAndKeepsOuterSpacesPlain) {
    Document d = read(R"(<p><b>bold</b> <i>it</i><a href="https://x.org">link</a><ins data-author="Ali">new</ins></p>)");
    const Paragraph& p = para(d, 0);
    // The space between the b and i elements is a run of its own, which makes five runs with the
    // four elements.
    ASSERT_EQ(p.runs.size(), 5u);
    EXPECT_EQ(p.runs[0].text, "bold");
    EXPECT_TRUE(p.runs[0].style->bold);
    EXPECT_EQ(p.runs[1].text, " ");
    EXPECT_FALSE(p.runs[1].style->bold);
    EXPECT_TRUE(p.runs[2].style->italic);
    EXPECT_EQ(p.runs[3].style->link, Symbol("https://x.org"));
    // The ins element becomes a revision on the run, not a style, and data-author supplies its
    // author.
    ASSERT_TRUE(p.runs[4].change);
    EXPECT_EQ(p.runs[4].change->author, Symbol("Ali"));
}

TEST(HtmlReader, ReadsListsRolesAndParagraphFormat) {
    // The items "loose" and "in item" have no list element around them, and both still read as
    // level 0 bullets.
    Document d = read("<ul><li>a<ul><li>b<ol><li>c</ol></ul><li>d</ul><li>loose</li>"
                      "<h2 style=\"text-align:center;margin-bottom:4pt\">H</h2><blockquote><p>q</p></blockquote>"
                      "<li><h3>in item</h3></li>");
    ASSERT_EQ(outline(d), (Lines{"a", "b", "c", "d", "loose", "H", "q", "in item"}));
    struct Want {
        std::optional<ListItem> list;
        Role role;
    };
    // Levels count the lists around an item from 0: a is in one list, b in two, c in three, and d
    // is back in the first. The kind comes from the innermost list, so c is numbered.
    std::vector<Want> want = {{ListItem{ListKind::Bullet, 0}, Role{}},
                              {ListItem{ListKind::Bullet, 1}, Role{}},
                              {ListItem{ListKind::Numbered, 2}, Role{}},
                              {ListItem{ListKind::Bullet, 0}, Role{}},
                              {ListItem{ListKind::Bullet, 0}, Role{}},
                              {std::nullopt, Role::heading(2)},
                              {std::nullopt, Role::Quote{}},
                              {ListItem{ListKind::Bullet, 0}, Role::heading(3)}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(para(d, i).format.list, want[i].list);
        EXPECT_EQ(para(d, i).format.role, want[i].role);
    }
    EXPECT_EQ(para(d, 5).format.align, Align::Center);
    EXPECT_EQ(para(d, 5).format.space_after, 4.0f);
}

TEST(HtmlReader, BuildsTables) {
    Document d = read("<table><colgroup><col width=100><col style=\"width:75pt\" span=2></colgroup>"
                      "<tr><td colspan=2>a<td>b<tr><td>c<td>d<td><table><tr><td>x<td>y</table></td></tr>"
                      "<tr></tr></table>");
    // Each pair of parentheses is a row and the bar parts its cells. The empty tr at the end adds
    // no row.
    ASSERT_EQ(outline(d), (Lines{"T[(a|b)(c|d|" + kObject + ")]"}));
    const Table& t = table(d, 0);
    // The table inside a cell is one object: its words, and its source through its end tag.
    const kavrin_core::document::Run& nested = t.rows[1].cells[2].paragraphs.at(0).runs.at(0);
    ASSERT_TRUE(nested.native);
    EXPECT_EQ(nested.native->text, "x\ny");
    // The source is kept as written, so the tr and td tags left open inside it stay open.
    EXPECT_EQ(nested.native->markup, "<table><tr><td>x<td>y</table>");
    // One its cell or the page ends is closed before what ended it.
    for (auto [page, markup] : {std::pair{"<table><tr><td>a<table><tr><td>x</td></tr></td><td>b</table>",
                                          "<table><tr><td>x</td></tr></table>"},
                                std::pair{"<table><tr><td><table><tr><td>x<td>y", "<table><tr><td>x<td>y</table>"}}) {
        SCOPED_TRACE(page);
        Document cut = read(page);
        ASSERT_EQ(cut.blocks.size(), 1u);
        const Cell& outer = table(cut, 0).rows.at(0).cells.at(0);
        // In the first page the cell's own "a" comes before the object, in the second the object
        // stands alone. Taking the last paragraph fits both.
        ASSERT_FALSE(outer.paragraphs.empty());
        const kavrin_core::document::Run& kept = outer.paragraphs.back().runs.at(0);
        ASSERT_TRUE(kept.native);
        EXPECT_EQ(kept.native->markup, markup);
    }
    EXPECT_EQ(t.rows[0].cells[0].span, 2u);
    // 100 pixels are 75 points, and the second col counts twice through its span, so three widths
    // match the 2 + 1 columns of the first row.
    EXPECT_EQ(t.widths, (std::vector<float>{75, 75, 75}));

    // Widths that do not match the columns are dropped; page breaks inside cells too.
    Document two = read("<table><col width=10><tr><td><div style=\"page-break-after:always\">a</div><td>b</table>"
                        "text<table>junk<tr><td>c</table>");
    // One col gives one width for two columns, so it is dropped. Text placed directly in a table,
    // outside any cell, comes out as a paragraph before that table.
    EXPECT_EQ(outline(two), (Lines{"T[(a|b)]", "text", "junk", "T[(c)]"}));
    EXPECT_TRUE(table(two, 0).widths.empty());

    // Rows of the head are heading rows; those of a table nested in a head cell are not.
    Document head = read("<table><thead><tr><th>h<table><tr><td>in</table></th></tr></thead>"
                         "<tbody><tr><td>b</td></tr></tbody></table>");
    const Table& headed = table(head, 0);
    // The row of the nested table belongs to the object in the head cell, so it is not counted
    // here.
    ASSERT_EQ(headed.rows.size(), 2u);
    EXPECT_TRUE(headed.rows[0].header);
    EXPECT_FALSE(headed.rows[1].header);
    EXPECT_FALSE(table(d, 0).rows[0].header);
}

TEST(HtmlReader, ReadsFootnotes) {
    Document d = read(R"(<p>a<sup><a href="#fn1" id="fnref1">1</a></sup> b<a href="#fnx">9</a><a href="#fnx">9</a></p>)"
                      R"(<section class="footnotes"><hr><ol><li id="fn1"><p>note <a href="#fnref1">↩</a></p></li></ol></section>)");
    ASSERT_EQ(outline(d), (Lines{"a" + kObject + " b" + kObject + kObject}));
    const Paragraph& p = para(d, 0);
    // The two links to fnx share one note. No element has that id, so the note exists but is
    // empty, and the links keep a valid index.
    ASSERT_EQ(d.notes.size(), 2u);
    EXPECT_EQ(p.runs[1].note, 0u);
    EXPECT_EQ(p.runs[3].note, 1u);
    EXPECT_EQ(p.runs[4].note, 1u);
    ASSERT_EQ(d.notes[0].paragraphs.size(), 1u);
    // The link back to the reference is dropped together with the space before it.
    EXPECT_EQ(d.notes[0].paragraphs[0].text(), "note");
    // The li only carries the note's id, so the paragraph inside must not read as a list item.
    EXPECT_FALSE(d.notes[0].paragraphs[0].format.list);
    EXPECT_TRUE(d.notes[1].paragraphs.empty());

    // A note that refers to itself reads as any other.
    Document self = read(R"(<p>x<a href="#fn1">1</a></p><ol class="footnotes"><li id="fn1">see<a href="#fn1">1</a></li></ol>)");
    // The link inside the note body points to the note being read. It must resolve to index 0
    // again, without a second note or an endless descent.
    ASSERT_EQ(self.notes.size(), 1u);
    EXPECT_EQ(self.notes[0].paragraphs.at(0).runs.at(1).note, 0u);
}

TEST(HtmlReader, ReadsImagesAndKeepsOutsideOnes) {
    std::string png = kavrin_test::rgb_png(4, 2, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{1, 2, 3}; });
    std::string uri = "data:image/png;base64," + kavrin_core::base64_encode(std::vector<std::uint8_t>(png.begin(), png.end()));
    Document d = read("<p><img src=\"" + uri + "\"> <img src=\"" + uri + "\" width=40 style=\"height:10pt\">"
                      "<img src=\"https://example.org/a.png\" alt=\"pic\"></p>");
    // Both img elements hold the same data, but their sizes differ, so each gets its own image
    // entry.
    ASSERT_EQ(d.images.size(), 2u);
    EXPECT_EQ(d.images[0].format, "png");
    // With no size given, the pixels decide: 4 by 2 pixels are 3 by 1.5 points. The second image
    // takes 40 pixels as 30 points and its height directly in points.
    EXPECT_EQ(d.images[0].width, 3.0f);
    EXPECT_EQ(d.images[0].height, 1.5f);
    EXPECT_EQ(d.images[1].width, 30.0f);
    EXPECT_EQ(d.images[1].height, 10.0f);
    const Paragraph& p = para(d, 0);
    ASSERT_EQ(p.runs.size(), 4u);
    EXPECT_EQ(p.runs[0].image, 0u);
    EXPECT_EQ(p.runs[2].image, 1u);
    ASSERT_TRUE(p.runs[3].native);
    // An image that is only linked gets no entry in images. Its tag is kept as source and its alt
    // text stands for it as words.
    EXPECT_EQ(p.runs[3].native->markup, R"(<img src="https://example.org/a.png" alt="pic">)");
    EXPECT_EQ(p.runs[3].native->text, "pic");
    EXPECT_EQ(p.runs[3].native->format, DocFormat::Html);
}

TEST(HtmlReader, PushRevisedMergesOnlyEqualMarks) {
    std::vector<DocRun> runs;
    RunStyle bold;
    bold.bold = true;
    Revision ins{Symbol("A"), RevisionKind::Insertion};
    html::push_revised(runs, "a", bold, std::nullopt);
    html::push_revised(runs, "b", bold, std::nullopt);
    html::push_revised(runs, "", {}, std::nullopt);
    html::push_revised(runs, "c", bold, ins);
    html::push_revised(runs, "d", bold, ins);
    html::push_revised(runs, "e", bold, Revision{Symbol("B"), RevisionKind::Insertion});
    // The empty push adds nothing. "c" has the style of "ab" but carries a revision, and "e"
    // differs from "cd" only in its author, so each starts a new run.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, "ab");
    EXPECT_EQ(runs[1].text, "cd");
    EXPECT_EQ(runs[1].change, ins);
    runs.push_back(DocRun::note_run(0));
    html::push_revised(runs, "f", {}, std::nullopt);
    // The note run makes four, and "f" makes five because text never joins a run that holds a note
    // reference.
    EXPECT_EQ(runs.size(), 5u);
}
