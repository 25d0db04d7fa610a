/*
 * Feeds short Markdown strings to the reader and compares the resulting document with one spelled
 * out by hand. The block tests first reduce the document to shapes, to list labels or to an
 * outline string, so that a table of cases can hold each wanted result in a line or two. The
 * inline tests look at the runs of a single paragraph instead. A run refers to a note or an image
 * by its index in the same document, so those tests check the runs and the stored notes or images
 * together.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "core/base64.h"
#include "core/document/list_numbering.h"
#include "core/document/markdown/markdown.h"
#include "core/document/markdown/rows.h"
#include "tests/core/document/html/helpers.h"

using namespace doc_view;
namespace markdown = kavrin_core::document::markdown;
using Lines = std::vector<std::string>;

namespace {

Document read(std::string_view text) { return read_ok(markdown::read, text); }

// A block cut down to what the tests compare. A block that is not a paragraph has the default role
// and no list here, so its text alone tells it apart.
struct Shape {
    std::string text;
    Role role;
    std::optional<ListItem> list;
    bool operator==(const Shape&) const = default;
};

// GoogleTest prints a failed comparison through this operator. The casts to int matter for the
// list level, an eight-bit number that a stream would otherwise write as a character.
std::ostream& operator<<(std::ostream& out, const Shape& s) {
    out << "{" << s.text << ", role " << s.role.kind.index();
    if (auto l = s.role.heading_level()) out << "/" << int(*l);
    if (s.list) out << ", list " << int(s.list->kind) << "/" << int(s.list->level);
    if (s.list && s.list->start) out << " from " << *s.list->start;
    return out << "}";
}

std::vector<Shape> shapes(const Document& d) {
    std::vector<Shape> out;
    for (const Block& b : d.blocks) {
        // A block of another kind is wrapped in a document of its own, so that outline() gives
        // exactly one entry for it, such as "HR" for a rule or "PB" for a page break.
        if (auto* p = std::get_if<Paragraph>(&b)) out.push_back({p->text(), p->format.role, p->format.list});
        else out.push_back({outline(Document{{b}, {}, {}, {}, {}, {}, {}, {}}).at(0), Role{}, std::nullopt});
    }
    return out;
}

const Role kNormal{};
ListItem bullet(std::uint8_t level) { return {ListKind::Bullet, level}; }
// With no start given, the wanted item holds no number of its own. An item written "1." is
// expected that way, while "2)" is expected with a start of 2.
ListItem numbered(std::uint8_t level, std::optional<std::uint32_t> start = {}) {
    return {ListKind::Numbered, level, start};
}

// Each paragraph as the editor labels it: its number, "-" for a bullet, then its text.
Lines labelled(const Document& d) {
    kavrin_core::document::ListCounter counter;
    Lines out;
    for (const Block& b : d.blocks) {
        const auto* p = std::get_if<Paragraph>(&b);
        if (!p) {
            // The counter has to see blocks that are not paragraphs too, passed as no list item,
            // because what stands between two items can affect the numbering that follows.
            counter.next(std::nullopt);
            out.push_back("block");
            continue;
        }
        // Call this once for each block and in document order, since the counter carries its state
        // from one call to the next.
        auto number = counter.next(p->format.list);
        // A bullet item has a list but gets no number, so the number is tested first and the list
        // second. A paragraph outside a list gets an empty label.
        std::string label = number ? std::to_string(*number) + " " : p->format.list ? "- " : "";
        out.push_back(label + p->text());
    }
    return out;
}

}  // namespace

TEST(MarkdownReader, ClassifiesLinesInOrder) {
    struct Case {
        std::string_view name, input;
        std::vector<Shape> want;
    };
    // Several cases turn on a single character. "3.c" has no space after its dot, so it is no item
    // and joins the text of "2) b"; "#x" stays text for the same reason. In "# Glued#" the last
    // mark touches the word and is kept, while the spaced "##" after "Closed" is dropped. Code
    // keeps a paragraph for each line, blank ones included, so two blank lines between two
    // indented ones give two empty code paragraphs. A fence closes only on a run of its own
    // character at least as long as the opening one.
    for (const Case& c : std::initializer_list<Case>{
             {"setext 2", "Head\n---\n", {{"Head", Role::heading(2), {}}}},
             {"setext 1", "Head\n=\n", {{"Head", Role::heading(1), {}}}},
             {"rule after blank", "a\n\n---\n", {{"a", kNormal, {}}, {"HR", kNormal, {}}}},
             {"spaced rule under text", "a\n- - -\n", {{"a", kNormal, {}}, {"HR", kNormal, {}}}},
             {"stars rule", "***\n", {{"HR", kNormal, {}}}},
             {"atx", "#### Four\n#x\n# Closed ##\n# Glued#\n#\n",
              {{"Four", Role::heading(3), {}}, {"#x", kNormal, {}}, {"Closed", Role::heading(1), {}},
               {"Glued#", Role::heading(1), {}}, {"", Role::heading(1), {}}}},
             {"list levels", "- a\n  - b\n- c\n",
              {{"a", kNormal, bullet(0)}, {"b", kNormal, bullet(1)}, {"c", kNormal, bullet(0)}}},
             {"numbered markers", "1. a\n2) b\n3.c\n",
              {{"a", kNormal, numbered(0)}, {"b 3.c", kNormal, numbered(0, 2)}}},
             {"empty item", "-\n", {{"", kNormal, bullet(0)}}},
             {"quote lazy line", "> a\nb\n", {{"a b", Role::Quote{}, {}}}},
             {"quoted item", "> - a\n", {{"a", Role::Quote{}, bullet(0)}}},
             {"double quote marker", "> > a\n", {{"> a", Role::Quote{}, {}}}},
             {"quote ends text", "a\n> b\n", {{"a", kNormal, {}}, {"b", Role::Quote{}, {}}}},
             {"hard breaks", "a  \nb\\\nc\\\\\nd\n", {{"a" + kBreak + "b" + kBreak + "c\\ d", kNormal, {}}}},
             {"one trailing space is no break", "a \nb\n", {{"a b", kNormal, {}}}},
             {"long fence holds a shorter one", "````\n```\n~~~~\n`````\n", {{"```", Role::Code{}, {}}, {"~~~~", Role::Code{}, {}}}},
             {"fence", "```js\n  x\n\n~~~\n```\n", {{"  x", Role::Code{}, {}}, {"", Role::Code{}, {}}, {"~~~", Role::Code{}, {}}}},
             {"unclosed fence", "~~~\na\n# b\n", {{"a", Role::Code{}, {}}, {"# b", Role::Code{}, {}}}},
             {"page breaks", "\\pagebreak\n<div style=\"page-break-after: always\"></div>\n", {{"PB", kNormal, {}}, {"PB", kNormal, {}}}},
             {"indented is code", "    code\n\n\n\tmore\n  text\n", {{"code", Role::Code{}, {}}, {"", Role::Code{}, {}},
                                                                       {"", Role::Code{}, {}}, {"more", Role::Code{}, {}},
                                                                       {"text", kNormal, {}}}},
             {"indented continues a paragraph", "a\n    b\n", {{"a b", kNormal, {}}}},
             {"indented continues an item", "- a\n\n    b\n", {{"a", kNormal, bullet(0)}, {"b", kNormal, {}}}},
             {"unindented text ends lists", "- a\n\ntext\n  - b\n", {{"a", kNormal, bullet(0)}, {"text", kNormal, {}}, {"b", kNormal, bullet(0)}}},
             {"crlf", "a\r\nb\r\n", {{"a b", kNormal, {}}}},
         }) {
        SCOPED_TRACE(c.name);
        // Comparing the whole list also catches a block too many or in the wrong place, not only
        // one that was read wrongly.
        EXPECT_EQ(shapes(read(c.input)), c.want);
    }
}

// A list counts from its first item's number, as pandoc reads it; the numbers
// of the items after it do not count.
TEST(MarkdownReader, NumbersListsFromTheirFirstItem) {
    struct Case {
        std::string_view name, input;
        Lines want;
    };
    // In the nested case the inner list runs 7, 8 and the outer one then goes on with 3, so each
    // level keeps its own count. The marker "100. " is five characters wide, which is why its
    // nested item is indented by five spaces and not three. An item that follows text without a
    // blank line starts a list only when its number is 1; "5. a" there is joined to the paragraph.
    for (const Case& c : std::initializer_list<Case>{
             {"from five", "5. a\n6. b\n", {"5 a", "6 b"}},
             {"later numbers ignored", "5. a\n1. b\n9. c\n", {"5 a", "6 b", "7 c"}},
             {"from zero", "0. a\n1. b\n", {"0 a", "1 b"}},
             {"parenthesis", "5) a\n6) b\n", {"5 a", "6 b"}},
             {"leading zeros", "003. a\n", {"3 a"}},
             {"nine digits", "123456789. a\n", {"123456789 a"}},
             {"ten digits are text", "1234567890. a\n", {"1234567890. a"}},
             {"loose list", "4. a\n\n5. b\n", {"4 a", "5 b"}},
             {"continued after text", "1. a\n\ntext\n\n2. b\n3. c\n", {"1 a", "text", "2 b", "3 c"}},
             {"continued after the item's own paragraph", "1. a\n\n   more\n\n2. b\n", {"1 a", "more", "2 b"}},
             {"nested", "2. a\n\n   7. b\n   8. c\n3. d\n   1. e\n", {"2 a", "7 b", "8 c", "3 d", "1 e"}},
             {"nested past a wide number", "100. a\n\n     7. b\n", {"100 a", "7 b"}},
             {"after a bullet list", "- a\n\n5. b\n", {"- a", "5 b"}},
             {"after a heading", "2. a\n\n# H\n\n4. b\n", {"2 a", "H", "4 b"}},
             {"quoted", "> 5. a\n> 6. b\n", {"5 a", "6 b"}},
             {"only one interrupts a paragraph", "text\n5. a\n\ntext\n1. b\n", {"text 5. a", "text", "1 b"}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(labelled(read(c.input)), c.want);
    }
    // A note's list counts as one in the body does.
    Document note = read("x[^1]\n\n[^1]: n\n\n    3. a\n    4. b\n");
    ASSERT_EQ(note.notes.size(), 1u);
    ASSERT_EQ(note.notes[0].paragraphs.size(), 3u);
    // The four spaces belong to the note and not to the list, so the item is at level 0. It is
    // paragraph 1 because the note's own text "n" comes first.
    EXPECT_EQ(note.notes[0].paragraphs[1].format.list, numbered(0, 3));
}

TEST(MarkdownReader, ReadsPipeTables) {
    // The escaped bar stays inside its cell, so the header has two cells, "a" and "b|c", although
    // the outline shows three parts. The row with only "z" is kept with one cell and not filled
    // up, and the line without a bar ends the table.
    Document d = read("| a | b\\|c |\n|:--|--:|\n| <BR>x<br/>y<br /> | |\n| z |\nafter\n");
    EXPECT_EQ(outline(d), (Lines{"T[(a|b|c)(\nx\ny|)(z)]", "after"}));
    const Table& t = table(d, 0);
    EXPECT_EQ(t.rows[1].cells[0].paragraphs.size(), 3u) << "a tag at the start gives an empty paragraph, at the end none";
    // An empty cell holds no paragraph at all, not one with empty text.
    EXPECT_TRUE(t.rows[1].cells[1].paragraphs.empty());
    EXPECT_TRUE(t.widths.empty());
    // The second line is no delimiter row, because its last cell is "x" and not dashes. Both lines
    // then make one ordinary paragraph.
    EXPECT_EQ(outline(read("a | b\n--- | x\n")), (Lines{"a | b --- | x"}));

    // A lone bar still gives one empty cell. In the next row the outer bar and the spaces around
    // the cells go, but an escaped bar keeps its backslash and does not split or close the row, so
    // removing the backslash is left to a later step.
    EXPECT_EQ(markdown::split_row("|"), (std::vector<std::string>{""}));
    EXPECT_EQ(markdown::split_row(" |a\\|b| c \\|"), (std::vector<std::string>{"a\\|b", "c \\|"}));
}

TEST(MarkdownReader, ReadsFootnotes) {
    // Notes are numbered by the order of their definitions, not of their references: "a" is 0 and
    // "b" is 1 though "b" is referred to first. "none" has no definition and comes after them as
    // 2, with no paragraphs. The second definition of "a" does not replace the first but adds its
    // text to the same note as a third paragraph.
    Document d = read("x[^b] y[^a] z[^none]\n\n[^a]: first\n    more\n\n    second para\n[^b]:\n    b text\n\n[^a]: again\nafter\n");
    ASSERT_EQ(d.notes.size(), 3u);
    EXPECT_EQ(outline(d), (Lines{"x" + kObject + " y" + kObject + " z" + kObject}));
    const Paragraph& p = para(d, 0);
    // Text runs and note runs take turns here, so the three references are at the odd indexes.
    EXPECT_EQ(p.runs[1].note, 1u);
    EXPECT_EQ(p.runs[3].note, 0u);
    EXPECT_EQ(p.runs[5].note, 2u);
    ASSERT_EQ(d.notes[0].paragraphs.size(), 3u);
    EXPECT_EQ(d.notes[0].paragraphs[0].text(), "first more");
    EXPECT_EQ(d.notes[0].paragraphs[1].text(), "second para");
    EXPECT_EQ(d.notes[0].paragraphs[2].text(), "again after");
    EXPECT_EQ(d.notes[1].paragraphs.at(0).text(), "b text");
    EXPECT_TRUE(d.notes[2].paragraphs.empty());

    // A note may refer to itself. The reference is only an index, here 0, so reading it does not
    // expand the note again. The note is also kept although the body has no reference to it.
    Document self = read("[^1]: see [^1]\n");
    ASSERT_EQ(self.notes.size(), 1u);
    EXPECT_EQ(self.notes[0].paragraphs.at(0).runs.at(1).note, 0u);
}

TEST(MarkdownInline, ParsesMarksLinksAndEscapes) {
    struct Want {
        std::string text;
        bool bold = false, italic = false, strike = false, underline = false;
        VerticalAlign vertical = VerticalAlign::Baseline;
        std::optional<std::string> link;
        bool code = false;  // in the code face
    };
    const Want code_x{"`x`", false, false, false, false, {}, {}, true};
    struct Case {
        std::string_view name, input;
        std::vector<Want> want;
    };
    // Marks need text right against them, so "* a*" and "*a *" stay as written. A code span loses
    // one space at each end, which lets it hold backticks, but a span of nothing but spaces keeps
    // them both. An unknown escape or entity, such as "\q" or "&bad;", is left in full. With an
    // empty target the label remains as plain text and merges with what follows, giving the single
    // run "a b".
    for (const Case& c : std::initializer_list<Case>{
             {"snake stays", "snake_case_name", {{"snake_case_name"}}},
             {"underscores italic", "_it_ x", {{"it", false, true}, {" x"}}},
             {"stars bold", "**b** x", {{"b", true}, {" x"}}},
             {"underscore bold", "__b__", {{"b", true}}},
             {"tilde strike", "~~s~~ ~t~", {{"s", false, false, true}, {" ~t~"}}},
             {"opener before space", "x * a*", {{"x * a*"}}},
             {"closer after space", "*a *", {{"*a *"}}},
             {"bold italic", "***x***", {{"x", true, true}}},
             {"code span", "a `` `x` `` b", {{"a "}, code_x, {" b"}}},
             {"code span two spaces", "`  `", {{"  ", false, false, false, false, {}, {}, true}}},
             {"code holds marks", "`*a*`", {{"*a*", false, false, false, false, {}, {}, true}}},
             {"unmatched backticks", "``a`", {{"``a`"}}},
             {"escapes", "\\*a\\* \\q", {{"*a* \\q"}}},
             {"entities", "&lt;&#x41;&bad;", {{"<A&bad;"}}},
             {"html tags", "<U>u</u><sup>2</sup><sub>3</SUB><br />x<b>",
              {{"u", false, false, false, true}, {"2", false, false, false, false, VerticalAlign::Superscript},
               {"3", false, false, false, false, VerticalAlign::Subscript}, {kBreak + "x"}, {kObject}}},
             {"link", "[a **b**](<http://x.org/p> \"t\") c", {{"a ", false, false, false, false, {}, "http://x.org/p"},
                                                              {"b", true, false, false, false, {}, "http://x.org/p"},
                                                              {" c"}}},
             {"empty target", "[a]() b", {{"a b"}}},
             {"not a link", "[a] (b)", {{"[a] (b)"}}},
         }) {
        SCOPED_TRACE(c.name);
        Document d = read(c.input);
        ASSERT_EQ(d.blocks.size(), 1u);
        const Paragraph& p = para(d, 0);
        // The count must match before the loop starts, because the loop takes indexes from the
        // wanted runs and uses them on the parsed ones.
        ASSERT_EQ(p.runs.size(), c.want.size());
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            SCOPED_TRACE(i);
            const Want& w = c.want[i];
            const RunStyle& s = p.runs[i].style;
            EXPECT_EQ(p.runs[i].text, w.text);
            EXPECT_EQ(s.bold, w.bold);
            EXPECT_EQ(s.italic, w.italic);
            EXPECT_EQ(s.strike, w.strike);
            EXPECT_EQ(s.underline, w.underline);
            EXPECT_EQ(s.vertical, w.vertical);
            EXPECT_EQ(s.link ? std::optional<std::string>(std::string(s.link->view())) : std::nullopt, w.link);
            // The font is checked only for being set, so the case does not depend on which face
            // code is shown in.
            EXPECT_EQ(s.font.has_value(), w.code);
        }
    }
}

TEST(MarkdownInline, ReadsImages) {
    // These three bytes are no real image, so the format "gif" can come only from the media type
    // in the address.
    std::string uri = "data:image/gif;base64," + kavrin_core::base64_encode(std::vector<std::uint8_t>{7, 8, 9});
    Document d = read("a ![alt](" + uri + " \"t\") ![pic](https://example.org/p.png) ![broken](x");
    ASSERT_EQ(d.images.size(), 1u);
    EXPECT_EQ(d.images[0].data, (Bytes{7, 8, 9}));
    EXPECT_EQ(d.images[0].format, "gif");
    const Paragraph& p = para(d, 0);
    // The runs are "a ", the embedded image, a space, the linked picture and the unfinished one as
    // text.
    ASSERT_EQ(p.runs.size(), 5u);
    EXPECT_EQ(p.runs[1].image, 0u);
    // A picture at a web address adds nothing to the document's images. Its run keeps the exact
    // source markup, with the alternative text as what is shown.
    ASSERT_TRUE(p.runs[3].native);
    EXPECT_EQ(p.runs[3].native->markup, "![pic](https://example.org/p.png)");
    EXPECT_EQ(p.runs[3].native->text, "pic");
    EXPECT_EQ(p.runs[3].native->format, DocFormat::Markdown);
    EXPECT_EQ(p.runs[4].text, " ![broken](x");
}
