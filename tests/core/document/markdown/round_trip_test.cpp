// read(write(x)) == x for documents within what the Markdown writer keeps.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/document/markdown/markdown.h"
#include "tests/core/document/html/helpers.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using namespace doc_view;
namespace markdown = kavrin_core::document::markdown;

namespace {

ParagraphFormat fmt_of(Role role, std::optional<ListItem> list = std::nullopt) {
    ParagraphFormat f = list ? listed(list->kind, list->level, role) : ParagraphFormat{};
    f.role = role;
    return f;
}

// pandoc's tree of Markdown text read as the dialect `from`.
std::string pandoc_native(const std::string& text, std::string_view from) {
    kavrin_test::TempDir dir;
    const auto file = dir.write("in.md", text);
    std::string out;
    EXPECT_EQ(kavrin_test::run({"pandoc", "-f", std::string(from), "-t", "native", file.string()}, &out), 0);
    return out;
}

// The lists pandoc reads in Markdown text, in document order: "5:2" for a numbered
// list from 5 of two items, "-:3" for a bullet list of three.
std::vector<std::string> pandoc_lists(const std::string& text, std::string_view from) {
    kavrin_test::TempDir dir;
    const auto file = dir.write("in.md", text);
    std::string out;
    EXPECT_EQ(kavrin_test::run({"pandoc", "-f", std::string(from), "-t", "json", file.string()}, &out), 0);
    std::vector<std::string> lists;
    auto walk = [&lists](const nlohmann::json& node, auto& self) -> void {
        if (node.is_object() && node.contains("t")) {
            const std::string t = node["t"];
            if (t == "OrderedList") lists.push_back(fmt::format("{}:{}", node["c"][0][0].get<int>(), node["c"][1].size()));
            if (t == "BulletList") lists.push_back(fmt::format("-:{}", node["c"].size()));
        }
        if (node.is_structured()) {
            for (const auto& child : node) self(child, self);
        }
    };
    walk(nlohmann::json::parse(out, nullptr, false), walk);
    return lists;
}

}  // namespace

TEST(MarkdownRoundTrip, ReadsBackWhatItWrites) {
    RunStyle bold, italic_strike, under, sup, sub, link, link_bold;
    bold.bold = true;
    italic_strike.italic = italic_strike.strike = true;
    under.underline = true;
    sup.vertical = VerticalAlign::Superscript;
    sub.vertical = VerticalAlign::Subscript;
    link.link = Symbol("https://example.org/x_y?a=1&b=[2]");
    link_bold = link;
    link_bold.bold = true;
    DocRun outside = DocRun::text_run(std::string(kObjectReplacement));
    outside.native = Native{"![pic](https://example.org/p.png)", "pic", DocFormat::Markdown};

    Table t;
    t.rows = {Row{{Cell{{with_runs({DocRun::text_run("h|1")})}, 1}, Cell{{with_runs({styled("h2", bold)})}, 1}}},
              Row{{Cell{{with_runs({DocRun::text_run("- a")}), with_runs({DocRun::text_run("b")})}, 1}, Cell{{}, 1}}}};

    Document d;
    d.images = {Image{{1, 2, 3}, "gif", std::nullopt, 0, 0}};
    d.blocks = {
        with_runs({DocRun::text_run("Heading *one*")}, fmt_of(Role::heading(1))),
        with_runs({DocRun::text_run("  lead "), styled("bold end", bold), DocRun::text_run(" snake_case 1. 2) #x "),
           styled("is", italic_strike), styled("u", under), styled("2", sup), styled("3", sub),
           DocRun::text_run(" <tag> & \\ `tick` ~x~ [a](b) | 3. " + kBreak + "- next" + kBreak + "  ")}),
        with_runs({DocRun::text_run("1999. year")}),
        with_runs({styled("link ", link), styled("text", link_bold), DocRun::text_run(" then "), DocRun::image_run(0),
           outside, DocRun::note_run(0)}),
        with_runs({DocRun::text_run("one")}, fmt_of(Role{}, ListItem{ListKind::Numbered, 0})),
        with_runs({DocRun::text_run("two" + kBreak + "lines")}, fmt_of(Role{}, ListItem{ListKind::Numbered, 1})),
        with_runs({DocRun::text_run("b")}, fmt_of(Role{}, ListItem{ListKind::Bullet, 1})),
        with_runs({DocRun::text_run("q item")}, fmt_of(Role::Quote{}, ListItem{ListKind::Bullet, 0})),
        with_runs({DocRun::text_run("quoted" + kBreak + "# not a heading")}, fmt_of(Role::Quote{})),
        with_runs({DocRun::text_run("  code ``` x")}, fmt_of(Role::Code{})),
        with_runs({}, fmt_of(Role::Code{})),
        with_runs({DocRun::text_run("```")}, fmt_of(Role::Code{})),
        with_runs({DocRun::text_run("~~~ tilde")}, fmt_of(Role::Code{})),
        t,
        PageBreak{},
        Rule{},
        with_runs({DocRun::text_run("H3")}, fmt_of(Role::heading(3))),
        with_runs({DocRun::text_run("last"), DocRun::note_run(1)}),
    };
    d.notes = {Note{{with_runs({DocRun::text_run("note "), styled("one", bold)}), with_runs({DocRun::text_run("- second")})}, std::nullopt},
               Note{{with_runs({DocRun::text_run("self"), DocRun::note_run(1)})}, std::nullopt}};

    std::string text = markdown::write(d);
    auto back = markdown::read(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->blocks.size(), d.blocks.size()) << text;
    for (std::size_t i = 0; i < d.blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(without_marks(back->blocks)[i], d.blocks[i]) << text;
    }
    EXPECT_EQ(back->notes, d.notes) << text;
    EXPECT_EQ(without_marks(*back), d) << text;
}

// Text as people write it reads, writes and reads back to the same document,
// and writing that again gives the same text (nothing grows on every save).
TEST(MarkdownRoundTrip, OutsideTextKeepsItsMeaning) {
    RunStyle to_u, to_x;
    to_u.link = Symbol("u");
    to_x.link = Symbol("/x");
    DocRun badge = DocRun::text_run(std::string(kObjectReplacement), to_x);
    badge.native = Native{"![a](m.jpg)", "a", DocFormat::Markdown};
    struct Case {
        std::string_view name, input;
        Paragraph want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"bracket before a link", "[1] Smith, see [x](u) and more",
              with_runs({DocRun::text_run("[1] Smith, see "), styled("x", to_u), DocRun::text_run(" and more")})},
             {"badge", "[![a](m.jpg)](/x)", with_runs({badge})},
             {"nested brackets in link text", "[a [b] c](u)", with_runs({styled("a [b] c", to_u)})},
             {"four-backtick fence", "````\n```\n````", with_runs({DocRun::text_run("```")}, fmt_of(Role::Code{}))},
             {"heading ending in an escaped hash", "# Price in \\#",
              with_runs({DocRun::text_run("Price in #")}, fmt_of(Role::heading(1)))},
             {"digits after a break", "a\\\n2\\. b", with_runs({DocRun::text_run("a" + kBreak + "2. b")})},
             {"info string inside a fence", "```\n```js\n```", with_runs({DocRun::text_run("```js")}, fmt_of(Role::Code{}))},
             {"escaped bracket ending link text", "[a\\]](u)", with_runs({styled("a]", to_u)})},
             {"link target in angle brackets", "[x](<u>)", with_runs({styled("x", to_u)})},
         }) {
        SCOPED_TRACE(c.name);
        auto first = markdown::read(c.input);
        ASSERT_TRUE(first);
        ASSERT_EQ(first->blocks.size(), 1u);
        EXPECT_EQ(std::get<Paragraph>(without_marks(*first).blocks.at(0)), c.want);
        std::string written = markdown::write(*first);
        auto back = markdown::read(written);
        ASSERT_TRUE(back);
        EXPECT_EQ(without_marks(*back), without_marks(*first)) << written;
        EXPECT_EQ(markdown::write(*back), written);
    }
}

// Targets that the plain form cannot hold go in <...>: read, write, read keeps them.
TEST(MarkdownRoundTrip, LinkTargetsKeepEveryCharacter) {
    for (std::string_view target : {"C:\\dir\\", "a>", "<a", "my file.docx", "f(1)", "a)b(", "x[1]", "\\<>\\",
                                    "https://x.org/?q=a%20b", "plain"}) {
        SCOPED_TRACE(target);
        RunStyle linked;
        linked.link = Symbol(target);
        Document d = Document::from_paragraphs({with_runs({DocRun::text_run("see "), styled("this", linked)})});
        const std::string written = markdown::write(d);
        auto back = markdown::read(written);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, d) << written;
        EXPECT_EQ(markdown::write(*back), written);
    }
}

// A heading's "#"s at its end are escaped even when an object that writes
// nothing follows them, or they would read as its closing sequence.
TEST(MarkdownRoundTrip, HeadingEndingInAHashBeforeAnObject) {
    DocRun anchor = DocRun::text_run(std::string(kObjectReplacement));
    anchor.comment = 0;
    for (const DocRun& object : {anchor, DocRun::field_run(Field::Page)}) {
        Document d = Document::from_paragraphs({with_runs({DocRun::text_run("C #"), object}, fmt_of(Role::heading(2)))});
        d.comments = {Comment{"0", "A", std::nullopt, "c"}};
        const std::string written = markdown::write(d);
        auto back = markdown::read(written);
        ASSERT_TRUE(back);
        EXPECT_EQ(outline(*back), std::vector<std::string>{"C #"}) << written;
    }
}

// What users write every day comes back as pandoc read it in the source: code
// spans, a fence's info string, fences side by side, headings past level 3, a list
// started by another bullet character or number delimiter; and saving it again asks
// about no loss.
TEST(MarkdownRoundTrip, PandocReadsTheSaveAsTheSource) {
    if (!kavrin_test::on_path("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    const std::string source =
        "Run `x = 1` and ``a`b`` and **`bold code`**.\n\n"
        "```python\nprint(1)\n```\n"
        "```\nsecond\n```\n\n"
        "~~~ js {.numberLines}\nlet a;\n~~~\n\n"
        "#### Four\n\n###### Six\n\n### Three\n\n"
        "- a\n- b\n* c\n* d\n+ e\n\n"
        "1. f\n2. g\n1) h\n    1. i\n    1) j\n2) k\n";
    auto read = markdown::read(source);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->is_lossy_as(kavrin_core::document::DocFormat::Markdown));
    const std::string written = markdown::write(*read);
    EXPECT_EQ(pandoc_native(written, "commonmark"), pandoc_native(source, "commonmark")) << written;
}

// A list's first number, and so every item's, is read back by pandoc from the
// save as from the source, in CommonMark and in pandoc's own dialect.
TEST(MarkdownRoundTrip, PandocNumbersTheSavedListsAsTheSource) {
    if (!kavrin_test::on_path("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    for (const std::string source : {
             "5. a\n6. b\n",
             "5. a\n1. b\n9. c\n",
             "0. a\n1. b\n",
             "5) a\n6) b\n",
             "4. a\n\n5. b\n",
             "1. a\n2) b\n",
             "1. a\n\ntext\n\n2. b\n3. c\n",
             "2. a\n\n   7. b\n   8. c\n3. d\n   1. e\n",
             "1. a\n   - b\n   4. c\n",
             "100. a\n\n     7. b\n",
             "- a\n\n5. b\n",
             "> 5. a\n> 6. b\n",
             "text\n5. a\n",
         }) {
        SCOPED_TRACE(source);
        auto read = markdown::read(source);
        ASSERT_TRUE(read);
        const std::string written = markdown::write(*read);
        for (std::string_view from : {"commonmark", "markdown"})
            EXPECT_EQ(pandoc_lists(written, from), pandoc_lists(source, from)) << from << ":\n" << written;
        auto again = markdown::read(written);
        ASSERT_TRUE(again);
        EXPECT_EQ(markdown::write(*again), written);
    }
}

namespace {

// pandoc's whole tree, metadata included, of Markdown text read as `from`.
std::string pandoc_json(const std::string& text, std::string_view from) {
    kavrin_test::TempDir dir;
    const auto file = dir.write("in.md", text);
    std::string out;
    EXPECT_EQ(kavrin_test::run({"pandoc", "-f", std::string(from), "-t", "json", file.string()}, &out), 0);
    return out;
}

}  // namespace

// What the model does not read (front matter, reference links and their
// definitions, HTML blocks, inline HTML and comments) is saved as written: pandoc
// reads the save as the source, and the saves do not drift.
TEST(MarkdownRoundTrip, UnmodelledMarkupIsSavedAsWritten) {
    if (!kavrin_test::on_path("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    for (const std::string source : {
             "---\ntitle: Hisobot\nauthor: Ali\n---\n\n# Boshi\n\nMatn.\n",
             "See [the site][site] and [Other] or [this][].\n\n[site]: https://example.org/a \"Title\"\n[other]: /b\n"
             "[this]: </c d>\n",
             "Before.\n\n<div class=\"note\">\n<p>Raw <b>block</b></p>\n</div>\n\nAfter.\n",
             "Text with <span class=\"k\">inline</span> HTML and <kbd>Ctrl</kbd>.\n",
             "A <!-- hidden --> comment.\n\n<!--\nblock comment\n-->\n\nEnd.\n",
             "Plain [brackets] and a * star stay text.\n",
         }) {
        SCOPED_TRACE(source);
        auto read = markdown::read(source);
        ASSERT_TRUE(read);
        const std::string written = markdown::write(*read);
        for (std::string_view from : {"markdown", "commonmark"})
            EXPECT_EQ(pandoc_json(written, from), pandoc_json(source, from)) << from << ":\n" << written;
        auto again = markdown::read(written);
        ASSERT_TRUE(again);
        EXPECT_EQ(markdown::write(*again), written);
    }
}

// A code span inside what looks like link text is code, not a link, and the
// save does not grow.
TEST(MarkdownRoundTrip, CodeSpanInsideBracketsStaysCode) {
    if (!kavrin_test::on_path("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    const std::string source = "[not a `link](/foo`)\n";
    auto read = markdown::read(source);
    ASSERT_TRUE(read);
    std::string written = markdown::write(*read);
    EXPECT_EQ(pandoc_json(written, "commonmark"), pandoc_json(source, "commonmark")) << written;
    for (int save = 0; save < 3; ++save) {
        auto again = markdown::read(written);
        ASSERT_TRUE(again);
        EXPECT_EQ(markdown::write(*again), written) << "save " << save;
        written = markdown::write(*again);
    }
}
