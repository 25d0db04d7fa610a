/*
 * Builds small documents in memory, writes them as Markdown and compares the result with the exact
 * text expected, final newline included. A helper wraps bare blocks in an otherwise default
 * document; tests that need notes fill a document themselves. The fence and NUL tests also read
 * text back, to show that the form written keeps its meaning.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "core/document/markdown/markdown.h"
#include "tests/core/document/html/helpers.h"

using namespace doc_view;
namespace markdown = kavrin_core::document::markdown;

namespace {

// The document made here has no notes, so a note reference among the blocks is written without a
// definition after it.
std::string write(std::vector<Block> blocks) {
    Document d;
    d.blocks = std::move(blocks);
    return markdown::write(d);
}

}  // namespace

TEST(MarkdownWriter, EscapesWhatWouldReadAsMarkup) {
    struct Case {
        std::string_view name;
        std::string text, want;
    };
    // A dash, hash or number with a dot is escaped where a line starts, and a break starts a line:
    // "2. b" after one becomes "2\. b", while "a 1. b" stays as it is. Spaces and tabs at a line's
    // edge become character references, because Markdown strips plain ones there.
    for (const Case& c : std::initializer_list<Case>{
             {"punctuation", "a*b_c~d`e[f]g<h>i&j\\", "a\\*b\\_c\\~d\\`e\\[f\\]g\\<h\\>i\\&j\\\\"},
             {"line start", "- x", "\\- x"},
             {"heading start", "# x", "\\# x"},
             {"year", "1999. x", "1999\\. x"},
             {"not at start", "a 1. b", "a 1. b"},
             {"edge spaces", " a ", "&#32;a&#32;"},
             {"break", "a " + kBreak + "- b", "a&#32;\\\n\\- b"},
             {"number after a break", "a" + kBreak + "2. b", "a\\\n2\\. b"},
             {"tab at end", "a\t", "a&#9;"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write({Paragraph::plain(c.text)}), c.want + "\n");
    }
}

TEST(MarkdownWriter, WritesMarksAndLinks) {
    RunStyle bold, bold_italic, linked, linked_bold, other;
    bold.bold = true;
    bold_italic.bold = bold_italic.italic = true;
    linked.link = Symbol("http://x.org/a b)c");
    linked_bold = linked;
    linked_bold.bold = true;
    other.link = Symbol("http://y.org");
    Paragraph p;
    // The space ending the first bold run is written after the closing marks, since ** after a
    // space would not close. Neighbouring runs with one target share a link, with bold inside it;
    // another target starts a new one. The space and the lone parenthesis call for the <...> form.
    p.runs = {styled("b ", bold), styled("bi", bold_italic), DocRun::text_run("."), styled("l", linked),
              styled("lb", linked_bold), styled("o", other)};
    EXPECT_EQ(write({p}), "**b** ***bi***.[l**lb**](<http://x.org/a b)c>)[o](http://y.org)\n");

    RunStyle sup, sub, u_strike;
    sup.vertical = VerticalAlign::Superscript;
    sub.vertical = VerticalAlign::Subscript;
    u_strike.underline = u_strike.strike = true;
    Paragraph q;
    // The note reference, index 0 written as 1, has the default style and yet stands inside the
    // marks still open from the run before it. The page field writes nothing.
    q.runs = {styled("2", sup), styled("3", sub), styled("us", u_strike), DocRun::note_run(0),
              DocRun::field_run(Field::Page)};
    EXPECT_EQ(write({q}), "<sup>2</sup><sub>3</sub>~~<u>us[^1]</u>~~\n");
}

TEST(MarkdownWriter, WritesBlocksListsAndNotes) {
    Table t;
    // The second row has three cells, so the first, one cell spanning two, is filled up to three
    // columns. Paragraphs in a cell are joined by <br>, so "- c" starts no line and needs no
    // escape.
    t.rows = {Row{{Cell{{Paragraph::plain("a|b"), Paragraph::plain("- c")}, 2}}},
              Row{{Cell{{}, 1}, Cell{{Paragraph::plain(" x")}, 1}, Cell{{Paragraph::plain("y")}, 1}}}};
    Document d;
    // Numbering runs on at "two" after the nested items, but the bullet ends that list and "three"
    // counts from 1 again. The empty paragraph writes no line and still ends a list, so "again" is
    // 1 too. Native Markdown goes out untouched; native HTML gives way to its fallback text,
    // escaped.
    d.blocks = {role("Title", Role::Title{}),
                role("H", Role::heading(3)),
                item("one", ListKind::Numbered, 0),
                item("sub", ListKind::Numbered, 1),
                item("sub2", ListKind::Numbered, 1, Role::heading(1)),
                item("two", ListKind::Numbered, 0),
                item("bullet", ListKind::Bullet, 0),
                item("three", ListKind::Numbered, 0),
                Paragraph{},
                item("again", ListKind::Numbered, 0),
                role("q" + kBreak + "r", Role::Quote{}),
                item("quoted" + kBreak + "more", ListKind::Bullet, 1, Role::Quote{}),
                t,
                PageBreak{},
                Rule{},
                Native{"![x](http://p)", "", DocFormat::Markdown},
                Native{"<b>", "fall*back", DocFormat::Html}};
    // A note's later lines are indented four spaces to stay part of it, and a note without blocks
    // still gets its label.
    d.notes = {Note{{Paragraph::plain("n" + kBreak + "m"), Paragraph::plain("p2")}, {}}, Note{}};
    EXPECT_EQ(markdown::write(d),
              "# Title\n\n### H\n\n1. one\n    1. sub\n    2. sub2\n2. two\n- bullet\n1. three\n1. again\n\n"
              "> q\\\n> r\n\n"
              ">     - quoted\\\n>         more\n\n"
              "| a\\|b<br>- c |  |  |\n| --- | --- | --- |\n|  |  x | y |\n\n"
              "<div style=\"page-break-after: always\"></div>\n\n---\n\n![x](http://p)\n\nfall\\*back\n\n"
              "[^1]: n\\\n    m\n\n    p2\n\n[^2]:\n");
    EXPECT_EQ(markdown::write(Document{}), "");
}

// A list is written from the number it counts from, as a file of another format
// gives it; items nest as far in as their parent's text begins.
TEST(MarkdownWriter, WritesListsFromTheirStartNumber) {
    auto from = [](std::string text, std::uint8_t level, std::optional<std::uint32_t> start) {
        Paragraph p = item(std::move(text), ListKind::Numbered, level);
        p.format.list->start = start;
        return p;
    };
    auto quoted = [](Paragraph p) {
        p.format.role = Role::Quote{};
        return p;
    };
    // On a list item, the native markup ")" picks the delimiter after the number.
    Paragraph closing = from("a", 0, 5);
    closing.native = Native{")", "", DocFormat::Markdown};
    struct Case {
        std::string_view name;
        std::vector<Block> blocks;
        std::string want;
    };
    // A nested item is indented by its parent's marker width, but at least four: "100. " puts its
    // child 5 in, and "7. " there puts the bullet at 9. A nested list from a number other than 1
    // needs a blank line after the parent's text, as CommonMark lets only a list from 1 interrupt
    // a paragraph. Numbers stop at the nine digits CommonMark allows.
    for (const Case& c : std::initializer_list<Case>{
             {"from three", {from("a", 0, 3), from("b", 0, 3)}, "3. a\n4. b\n"},
             {"from zero", {from("a", 0, 0), from("b", 0, 0)}, "0. a\n1. b\n"},
             {"only the first item's start counts", {from("a", 0, 3), from("b", 0, 8)}, "3. a\n4. b\n"},
             {"parenthesis", {closing, closing}, "5) a\n6) a\n"},
             {"again after text", {from("a", 0, {}), Paragraph::plain("t"), from("b", 0, 2)}, "1. a\n\nt\n\n2. b\n"},
             {"nested", {from("a", 0, 2), from("b", 1, 7), from("c", 1, 7), from("d", 0, 2), from("e", 1, {})},
              "2. a\n\n    7. b\n    8. c\n3. d\n    1. e\n"},
             {"nested past a wide number", {from("a", 0, 100), from("b", 1, 7), item("c", ListKind::Bullet, 2)},
              "100. a\n\n     7. b\n         - c\n"},
             {"nested in a quote", {quoted(from("a", 0, {})), quoted(from("b", 1, 3))},
              "> 1. a\n>\n>     3. b\n"},
             {"after a list further in", {from("a", 0, {}), item("b", ListKind::Bullet, 1), from("c", 1, 4)},
              "1. a\n    - b\n    4. c\n"},
             {"break in a wide item", {from("a" + kBreak + "b", 0, 100)}, "100. a\\\n     b\n"},
             {"nine digits at most", {from("a", 0, 999'999'999), from("b", 0, 999'999'999)},
              "999999999. a\n999999999. b\n"},
             {"past nine digits", {from("a", 0, 4'000'000'000u)}, "999999999. a\n"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write(c.blocks), c.want);
    }
}

TEST(MarkdownWriter, FencesCodeSoNoLineClosesIt) {
    struct Case {
        std::string_view name;
        std::vector<std::string> lines;
        std::string want;
    };
    // Backticks in the code switch the fence to tildes. When the lines hold both, the code is
    // split into neighbouring fences, here one for each line, and reading gives the same three
    // paragraphs.
    for (const Case& c : std::initializer_list<Case>{
             {"plain", {"a", "", "b<*>"}, "```\na\n\nb<*>\n```"},
             {"backticks inside", {"x", "  ```js"}, "~~~\nx\n  ```js\n~~~"},
             {"both", {"```", "~~~", "```"}, "~~~\n```\n~~~\n```\n~~~\n```\n~~~\n```\n~~~"},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<Block> blocks;
        for (const std::string& l : c.lines) {
            Paragraph code = role(l, Role::Code{});
            // An empty line reads back as a paragraph with no runs, which is unequal to one
            // holding an empty run.
            if (l.empty()) code.runs.clear();
            blocks.push_back(code);
        }
        EXPECT_EQ(write(blocks), c.want + "\n");
        auto back = markdown::read(c.want);
        ASSERT_TRUE(back);
        EXPECT_EQ(without_marks(back->blocks), blocks);
    }
    // A break inside a code paragraph writes two lines.
    EXPECT_EQ(write({role("a" + kBreak + "b" + kObject, Role::Code{})}), "```\na\nb\n```\n");
}

// Markdown cannot mark tracked changes: it gets the text they would leave, as the
// plain text does, and a moved text (a deletion here, an insertion there) once.
TEST(MarkdownWriter, WritesTheTextTrackedChangesLeave) {
    DocRun gone = DocRun::text_run("gone ");
    gone.change = Revision{Symbol("A"), RevisionKind::Deletion};
    DocRun added = DocRun::text_run("added");
    added.change = Revision{Symbol("A"), RevisionKind::Insertion};
    DocRun moved_from = DocRun::text_run("moved");
    moved_from.change = Revision{std::nullopt, RevisionKind::Deletion};
    DocRun moved_to = moved_from;
    moved_to.change->kind = RevisionKind::Insertion;
    ParagraphFormat code;
    code.role = Role::Code{};
    Table t;
    t.rows = {Row{{Cell{{with_runs({gone, DocRun::text_run("cell")})}, 1}}}};
    Document d;
    // The paragraph whose whole text moved away leaves no empty block behind. The note is written
    // although no run refers to it.
    d.blocks = {with_runs({DocRun::text_run("keep "), gone, added}), with_runs({moved_from}),
                with_runs({DocRun::text_run("then "), moved_to}), with_runs({DocRun::text_run("x = 1"), gone}, code), t};
    d.notes = {Note{{with_runs({gone, DocRun::text_run("note")})}, {}}};
    EXPECT_EQ(markdown::write(d), "keep added\n\nthen moved\n\n```\nx = 1\n```\n\n| cell |\n| --- |\n\n[^1]: note\n");
}

// A NUL byte would make a short file read as UTF-16; "&#0;" reads as U+FFFD.
TEST(MarkdownWriter, WritesNulAsTheReplacementCharacter) {
    ParagraphFormat code;
    code.role = Role::Code{};
    Document d;
    // The length is passed because a string built from the bare literal would stop at the NUL.
    d.blocks = {with_runs({DocRun::text_run(std::string("a\0b", 3))}),
                with_runs({DocRun::text_run(std::string("c\0", 2))}, code)};
    const std::string text = markdown::write(d);
    // The literal is split after \xBD because a hex escape would take in the b as another digit.
    EXPECT_EQ(text, "a\xEF\xBF\xBD" "b\n\n```\nc\xEF\xBF\xBD\n```\n");
    auto back = markdown::read(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(outline(*back), (std::vector<std::string>{"a\xEF\xBF\xBD" "b", "c\xEF\xBF\xBD"}));
    auto entity = markdown::read("x&#0;y");
    ASSERT_TRUE(entity);
    EXPECT_EQ(outline(*entity), std::vector<std::string>{"x\xEF\xBF\xBD" "y"});
}
