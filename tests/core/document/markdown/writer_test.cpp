#include <gtest/gtest.h>

#include <initializer_list>

#include "core/document/markdown/markdown.h"
#include "tests/core/document/html/helpers.h"

using namespace doc_view;
namespace markdown = kavrin_core::document::markdown;

namespace {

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
    p.runs = {styled("b ", bold), styled("bi", bold_italic), DocRun::text_run("."), styled("l", linked),
              styled("lb", linked_bold), styled("o", other)};
    EXPECT_EQ(write({p}), "**b&#32;*bi***.[l**lb**](http://x.org/a%20b%29c)[o](http://y.org)\n");

    RunStyle sup, sub, u_strike;
    sup.vertical = VerticalAlign::Superscript;
    sub.vertical = VerticalAlign::Subscript;
    u_strike.underline = u_strike.strike = true;
    Paragraph q;
    q.runs = {styled("2", sup), styled("3", sub), styled("us", u_strike), DocRun::note_run(0),
              DocRun::field_run(Field::Page)};
    EXPECT_EQ(write({q}), "<sup>2</sup><sub>3</sub>~~<u>us[^1]</u>~~\n");
}

TEST(MarkdownWriter, WritesBlocksListsAndNotes) {
    Table t;
    t.rows = {Row{{Cell{{Paragraph::plain("a|b"), Paragraph::plain("- c")}, 2}}},
              Row{{Cell{{}, 1}, Cell{{Paragraph::plain(" x")}, 1}, Cell{{Paragraph::plain("y")}, 1}}}};
    Document d;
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

TEST(MarkdownWriter, FencesCodeSoNoLineClosesIt) {
    struct Case {
        std::string_view name;
        std::vector<std::string> lines;
        std::string want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"plain", {"a", "", "b<*>"}, "```\na\n\nb<*>\n```"},
             {"backticks inside", {"x", "  ```js"}, "~~~\nx\n  ```js\n~~~"},
             {"both", {"```", "~~~", "```"}, "~~~\n```\n~~~\n```\n~~~\n```\n~~~\n```\n~~~"},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<Block> blocks;
        for (const std::string& l : c.lines) {
            Paragraph code = role(l, Role::Code{});
            if (l.empty()) code.runs.clear();
            blocks.push_back(code);
        }
        EXPECT_EQ(write(blocks), c.want + "\n");
        auto back = markdown::read(c.want);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->blocks, blocks);
    }
    // A break inside a code paragraph writes two lines.
    EXPECT_EQ(write({role("a" + kBreak + "b" + kObject, Role::Code{})}), "```\na\nb\n```\n");
}
