// read(write(x)) == x for documents within what the HTML writer keeps.
#include <gtest/gtest.h>

#include "core/document/html/html.h"
#include "tests/core/document/html/helpers.h"
#include "tests/support/png.h"

using namespace doc_view;
namespace html = kavrin_core::document::html;

namespace {

// Builds one document that mixes run styles, revisions, notes, an image, lists, a table and block
// roles. ReadsBackWhatItWrites compares it with ==, so anything added here is checked without a
// further assertion, but its values must be ones that HTML can carry without loss.
Document sample() {
    RunStyle bold, mixed, sup, link;
    bold.bold = true;
    mixed.italic = mixed.underline = mixed.strike = true;
    mixed.color = Rgb{10, 20, 30};
    mixed.highlight = Rgb{255, 255, 0};
    mixed.size = 10.5f;
    mixed.font = Symbol("Noto Serif");
    sup.vertical = VerticalAlign::Superscript;
    // The ampersand and the double quotes have to be escaped inside the written attribute and
    // decoded again on reading, or the link comes back changed.
    link.link = Symbol("https://example.org/a?b=1&c=\"2\"");
    DocRun ins = DocRun::text_run("new", bold);
    ins.change = Revision{Symbol("Ali"), RevisionKind::Insertion};
    DocRun del = DocRun::text_run("old");
    // One revision carries a name and this one has nullopt, so the reader must keep a missing name
    // apart from a present one.
    del.change = Revision{std::nullopt, RevisionKind::Deletion};
    DocRun outside = DocRun::text_run(std::string(kObjectReplacement));
    // The run's own text is just the placeholder character; the markup lives in native. The
    // picture is not in d.images, so a reader that added it there would fail the images
    // comparison.
    outside.native = Native{R"(<img src="https://example.org/a.png" alt="pic">)", "pic", DocFormat::Html};

    ParagraphFormat title;
    title.role = Role::Title{};
    title.align = Align::Center;
    ParagraphFormat spaced;
    spaced.space_before = 6;
    spaced.space_after = 0;
    spaced.indent_left = 36;
    spaced.indent_right = 1.25f;
    spaced.first_line = -18;
    // 1.15f has no exact binary form, so equality holds only if the decimal in the page parses
    // back to the same float.
    spaced.line_spacing = 1.15f;
    spaced.align = Align::Justify;
    ParagraphFormat h2, quote, code;
    h2.role = Role::heading(2);
    quote.role = Role::Quote{};
    code.role = Role::Code{};

    Table t;
    // Spans fill the same three columns in both rows, 2 + 1 and then 1 + 1 + 1, matching the three
    // widths. A cell with no blocks and a cell holding one empty list paragraph must stay
    // different after reading.
    t.rows = {Row{{Cell{{Paragraph::plain("wide")}, 2}, Cell{{}, 1}}},
              Row{{Cell{{Paragraph::plain("a"), Paragraph::plain("b")}, 1}, Cell{{with_runs({}, listed(ListKind::Bullet, 1))}, 1},
                   Cell{{Paragraph::plain("c")}, 1}}}};
    t.widths = {40, 60.5f, 20};

    Document d;
    // The four bytes are not a real PNG, so the round trip has to carry image data as it is,
    // without decoding it. image_run(0) refers to this entry by index.
    d.images = {Image{{1, 2, 3, 4}, "png", std::nullopt, 12, 7.5f}};
    // HTML collapses ordinary white space, so leading, trailing and doubled spaces, the tab and
    // the no-break space test how the writer protects them. The bullet list jumps from level 0 to
    // 2 with no level 1 between, and empty paragraphs, headings and list items must not vanish.
    d.blocks = {
        with_runs({DocRun::text_run("Title & <more>")}, title),
        with_runs({DocRun::text_run("  lead, "), styled("bold", bold), DocRun::text_run(" "), styled("mixed  text", mixed),
           styled("2", sup), DocRun::text_run("\xC2\xA0tab\there" + kBreak + " after break ")}),
        with_runs({styled("link  again", link), ins, del, DocRun::note_run(0), DocRun::image_run(0), outside}, spaced),
        with_runs({}),
        with_runs({DocRun::text_run("one")}, listed(ListKind::Bullet, 0)),
        with_runs({DocRun::text_run("three")}, listed(ListKind::Bullet, 2)),
        with_runs({DocRun::text_run("numbered")}, listed(ListKind::Numbered, 2)),
        with_runs({}, listed(ListKind::Numbered, 2)),
        with_runs({DocRun::text_run("heading item")}, listed(ListKind::Numbered, 0, Role::heading(1))),
        with_runs({DocRun::text_run("quote item")}, listed(ListKind::Bullet, 1, Role::Quote{})),
        with_runs({DocRun::text_run("H")}, h2),
        with_runs({}, h2),
        with_runs({DocRun::text_run("q")}, quote),
        with_runs({DocRun::text_run(" code  x<y" + kBreak + "next")}, code),
        t,
        PageBreak{},
        Rule{},
        with_runs({DocRun::text_run("end"), DocRun::note_run(1)}),
    };
    // Note 0 refers to note 1 from its own body, and the last paragraph refers to note 1 again, so
    // one note has two references. Note 1 has no blocks at all.
    d.notes = {Note{{with_runs({styled("note", bold), DocRun::note_run(1)}), Paragraph::plain("second")}, std::nullopt},
               Note{{}, std::nullopt}};
    return d;
}

}  // namespace

TEST(HtmlRoundTrip, ReadsBackWhatItWrites) {
    Document d = sample();
    std::string page = html::write(d);
    auto back = html::read(page);
    ASSERT_TRUE(back);
    // Stops the test on a size mismatch, because the loop below indexes both block lists with the
    // same i.
    ASSERT_EQ(back->blocks.size(), d.blocks.size()) << page;
    for (std::size_t i = 0; i < d.blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back->blocks[i], d.blocks[i]) << page;
    }
    EXPECT_EQ(back->images, d.images);
    EXPECT_EQ(back->notes, d.notes);
    EXPECT_EQ(*back, d);
}

// A code block is one pre element; its blank lines, first and last included, come back.
TEST(HtmlRoundTrip, CodeBlocksKeepTheirBlankLines) {
    ParagraphFormat code, indented;
    code.role = indented.role = Role::Code{};
    indented.indent_left = 18;
    // Empty text gives a paragraph with no runs, not one with an empty run, since == would tell
    // those two apart.
    auto line = [](std::string text, const ParagraphFormat& f) {
        return with_runs(text.empty() ? std::vector<DocRun>{} : std::vector<DocRun>{DocRun::text_run(text)}, f);
    };
    Table t;
    t.rows = {Row{{Cell{{line("x", code), line("", code), line("y", code)}, 1}}}};
    Document d;
    d.blocks = {
        Paragraph::plain("before"), line("", code), line("  first", code), line("", code), line("", code),
        line("last" + kBreak + "half", code), line("", code), line("other", indented), line("", indented),
        with_runs({DocRun::text_run("item")}, listed(ListKind::Bullet, 0)), line("", code), t,
        Paragraph::plain("after"),
    };
    const std::string page = html::write(d);
    std::size_t pres = 0;
    for (std::size_t at = page.find("<pre"); at != std::string::npos; at = page.find("<pre", at + 1)) ++pres;
    // Neighbouring code paragraphs of equal format share one pre: the six lines from the first
    // blank to the blank after "half" make one, the two indented lines a second, the blank line
    // after the list item a third, and the three lines in the table cell a fourth.
    EXPECT_EQ(pres, 4u) << page;
    auto back = html::read(page);
    ASSERT_TRUE(back);
    EXPECT_EQ(outline(*back), outline(d)) << page;
    EXPECT_EQ(*back, d) << page;
}

// This round trip is not an identity: "JPG" is read back as "jpeg". Fields are therefore checked
// one by one and not with == on the whole document.
TEST(HtmlRoundTrip, NormalisesImageFormats) {
    Document d;
    d.images = {Image{{9}, "JPG", std::nullopt, 1, 2}, Image{{8}, "", std::nullopt, 3, 4}};
    d.blocks = {with_runs({DocRun::image_run(0), DocRun::image_run(1)})};
    auto back = html::read(html::write(d));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->images.size(), 2u);
    EXPECT_EQ(back->images[0].format, "jpeg");
    EXPECT_EQ(back->images[1].format, "png");
    EXPECT_EQ(back->images[1].width, 3.0f);
}

// A page cut off in its head (inside an attribute value, a title, a comment) is
// saved the same each time: nothing is added per save.
TEST(HtmlRoundTrip, CutOffHeadsDoNotGrow) {
    for (const std::string page : {
             std::string("<html><head><title>T</title><meta name=\"a\" content=\"cut"),
             std::string("<html><head><title>T</title><meta name='a' content='cut"),
             std::string("<html><head><title>Cut off"),
             std::string("<html><head><style>p { color: red"),
             std::string("<html><head><!-- open comment"),
             std::string("<html><head><title>T</title></head><body><p>Matn</p></body></html>"),
         }) {
        SCOPED_TRACE(page);
        // As a file is opened: the head's elements are kept for writing back.
        auto open = [](std::string_view text) {
            auto d = html::read(text);
            if (d) d->html_head = html::kept_head(text).value_or(std::string());
            return d;
        };
        auto first = open(page);
        ASSERT_TRUE(first);
        // The baseline is the first save and not the input page, because the first write may
        // already close what was cut off.
        std::string saved = html::write(*first);
        // Each round reopens the previous save, so a single tag or character added per save shows
        // up as a difference from the text it was read from.
        for (int save = 0; save < 3; ++save) {
            auto again = open(saved);
            ASSERT_TRUE(again);
            EXPECT_EQ(again->plain_text(), first->plain_text());
            const std::string next = html::write(*again);
            EXPECT_EQ(next, saved) << "save " << save;
            saved = next;
        }
    }
}
