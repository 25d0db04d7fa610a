/*
 * Checks the HTML writer by building small documents in memory and comparing its output with exact
 * markup, so a changed newline, attribute order or escape fails a test. Most checks go through
 * body(), which cuts the constant head and end off the page; one test compares the head itself
 * through head(). Escaping, paragraph CSS and image data URIs are also checked by calling the
 * writer's own functions directly. The tests share nothing but constants and can run in any order.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "core/document/html/html.h"
#include "tests/core/document/html/helpers.h"

using namespace doc_view;
namespace html = kavrin_core::document::html;

namespace {

// The title's place is marked by the only "{}" in the text. It is filled by a search, not by fmt,
// because the CSS has braces of its own that a format string would take for fields.
const std::string kHead =
    "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>{}</title>\n<style>"
    "body{font-family:sans-serif;line-height:1.4}table{border-collapse:collapse}"
    "td{border:1px solid #999;padding:4px 8px;vertical-align:top}</style>\n</head>\n<body>\n";

std::string head(std::string_view title) {
    std::string h = kHead;
    // The title goes in as given, so a caller passes it already escaped, as in "A&lt;bc".
    h.replace(h.find("{}"), 2, title);
    return h;
}

// The body of the page, head and end cut off.
std::string body(const Document& d) {
    std::string page = html::write(d);
    // 7 is the length of the body tag with its newline. The cut at the end goes by length alone,
    // so the page must end in exactly the two closing tags that body() measures.
    std::size_t start = page.find("<body>\n") + 7;
    return page.substr(start, page.size() - start - std::string_view("</body>\n</html>\n").size());
}

}  // namespace

// The title comes from the heading although a plain paragraph stands before it; the line break and
// the object character inside the heading are dropped. Only the start of the page is compared, cut
// to the length of the expected head.
TEST(HtmlWriter, WritesTheFixedHeadAndTitle) {
    EXPECT_EQ(html::write(Document{}), head("") + "</body>\n</html>\n");
    Document d = Document::from_paragraphs({Paragraph::plain("x"), role("A<b" + kBreak + "c" + kObject, Role::heading(2))});
    EXPECT_EQ(html::write(d).substr(0, head("A&lt;bc").size()), head("A&lt;bc"));
}

// A space is written as a character reference where HTML would drop or merge it: at the
// paragraph's edges, beside a break, or after another space. So "a  b" keeps its first space and
// encodes the second. Quotes stay as they are in text.
TEST(HtmlWriter, EscapesCharactersWithTheirNeighbours) {
    struct Case {
        std::string_view name;
        std::string text, want;
    };
    // The list type is spelled out because nested braces alone give the loop no type to deduce.
    for (const Case& c : std::initializer_list<Case>{
             {"two spaces", "  ", "&#32;&#32;"},
             {"inner double space", "a  b", "a &#32;b"},
             {"space before break", "a " + kBreak + "b", "a&#32;<br>b"},
             {"space after break", "a" + kBreak + " b", "a<br>&#32;b"},
             {"markup", "<a&b>\"", "&lt;a&amp;b&gt;\""},
             {"controls", "a\tb\x7F", "a&#9;b&#127;"},
             {"nbsp", "a\xC2\xA0", "a&nbsp;"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(body(Document::from_paragraphs({Paragraph::plain(c.text)})), "<p>" + c.want + "</p>\n");
    }
    EXPECT_EQ(html::escape_plain(" x "), "&#32;x&#32;");
}

// The level jumps from 0 to 2, so level 1 gets an item with no text that only holds the deeper
// lists. At level 2 the change from bullet to numbered closes one list and opens another inside
// that same item. The heading then returns to the outer list as a sibling of "a".
TEST(HtmlWriter, WritesListsWithWrapperItems) {
    Document d = Document::from_paragraphs({item("a", ListKind::Bullet, 0), item("b", ListKind::Bullet, 2),
                                            item("c", ListKind::Numbered, 2), item("d", ListKind::Bullet, 0, Role::heading(1)),
                                            Paragraph::plain("e")});
    EXPECT_EQ(body(d),
              "<ul>\n<li>a<ul>\n<li><ul>\n<li>b</li></ul>\n<ol>\n<li>c</li></ol>\n</li></ul>\n</li>\n"
              "<li><h1>d</h1></li></ul>\n<p>e</p>\n");

    // A list that starts past 1 (read from another format) says so in its ol.
    Paragraph five = item("f", ListKind::Numbered, 0), six = item("g", ListKind::Numbered, 0);
    // Both items carry the start 5, yet they share one list: the second continues it and does not
    // open another.
    five.format.list->start = six.format.list->start = 5;
    EXPECT_EQ(body(Document::from_paragraphs({five, six})), "<ol start=\"5\">\n<li>f</li>\n<li>g</li></ol>\n");

    // A bullet read with a mark of its own: the kind of list HTML has for it,
    // or the plain list where HTML has none.
    struct Mark {
        std::string_view mark, open;
    };
    for (const Mark& m : {Mark{"\u25AA", "<ul style=\"list-style-type:square\">"}, Mark{"o", "<ul style=\"list-style-type:circle\">"},
                          Mark{"\u2022", "<ul style=\"list-style-type:disc\">"}, Mark{"\u27A2", "<ul>"}}) {
        Paragraph marked = item("h", ListKind::Bullet, 0);
        marked.format.list->label = ListLabel{std::string(m.mark), {}};
        EXPECT_EQ(body(Document::from_paragraphs({marked})), fmt::format("{}\n<li>h</li></ul>\n", m.open)) << m.mark;
    }
}

TEST(HtmlWriter, WritesRolesFormatAndRunStyles) {
    Paragraph p = role("t", Role::Title{});
    p.format.align = Align::Center;
    // A zero that is set is still written, as margin-top:0pt, while a format with nothing set
    // gives no style attribute at all. The CSS text begins with a space so that it can follow a
    // tag name directly.
    p.format.space_before = 0.0f;
    p.format.indent_left = -18.0f;
    p.format.first_line = 0.75f;
    p.format.line_spacing = 1.5f;
    EXPECT_EQ(html::paragraph_css(p.format),
              R"( style="text-align:center;margin-top:0pt;margin-left:-18pt;text-indent:0.75pt;line-height:1.5")");
    EXPECT_EQ(html::paragraph_css(ParagraphFormat{}), "");

    // The link is outermost, then strong, em and the span with colour and font. The page field
    // leaves nothing in the expected output.
    Paragraph runs;
    RunStyle s;
    s.bold = s.italic = true;
    s.color = Rgb{255, 0, 10};
    s.link = Symbol("https://x.org/?a=\"1\"&b");
    s.font = Symbol("Noto \"Sans\"");
    runs.runs.push_back(styled("x", s));
    DocRun del = DocRun::text_run("y");
    del.change = Revision{Symbol("A&B"), RevisionKind::Deletion};
    runs.runs.push_back(del);
    runs.runs.push_back(DocRun::note_run(1));
    runs.runs.push_back(DocRun::field_run(Field::Page));
    Document d = Document::from_paragraphs({role("h", Role::heading(5)), p, role("q", Role::Quote{}),
                                            role("c", Role::Code{}), runs});
    // Note indexes count from 0 and the ids from 1, so note_run(1) links to fn2. The second note
    // is empty but still gets its item, or that link would have no target.
    d.notes = {Note{{Paragraph::plain("n1")}, {}}, Note{{}, {}}};
    EXPECT_EQ(body(d),
              "<h3>h</h3>\n"
              "<h1 class=\"title\" style=\"text-align:center;margin-top:0pt;margin-left:-18pt;text-indent:0.75pt;"
              "line-height:1.5\">t</h1>\n"
              "<blockquote><p>q</p></blockquote>\n<pre>\nc\n</pre>\n"
              "<p><a href=\"https://x.org/?a=&quot;1&quot;&amp;b\"><strong><em><span style=\"color:#ff000a;"
              "font-family:'Noto &quot;Sans&quot;'\">x</span></em></strong></a><del data-author=\"A&amp;B\">y</del>"
              "<sup><a href=\"#fn2\">2</a></sup></p>\n"
              "<ol class=\"footnotes\">\n<li id=\"fn1\"><p>n1</p></li>\n<li id=\"fn2\"></li>\n</ol>\n");
}

TEST(HtmlWriter, WritesTablesBreaksAndImages) {
    Table t;
    t.widths = {30.5f, 40};
    Cell wide{{Paragraph::plain("a")}, 2};
    // Spans of 0 and 1 both come out without a colspan; only the 2 above is written.
    t.rows = {Row{{wide}}, Row{{Cell{{item("l", ListKind::Bullet, 0)}, 0}, Cell{{}, 1}}}};
    Document d;
    // Native content already in HTML passes through unchanged. The RTF one is replaced by its
    // text, escaped, in a paragraph.
    d.blocks = {item("x", ListKind::Numbered, 0), t, PageBreak{}, Rule{}, Native{"<video></video>", "v", DocFormat::Html},
                Native{"{\\rtf}", "r<", DocFormat::Rtf}};
    EXPECT_EQ(body(d),
              "<ol>\n<li>x</li></ol>\n<table>\n<colgroup><col style=\"width:30.5pt\"><col style=\"width:40pt\"></colgroup>\n"
              "<tr><td colspan=\"2\"><p>a</p>\n</td></tr>\n<tr><td><ul>\n<li>l</li></ul>\n</td><td></td></tr>\n</table>\n"
              "<div style=\"page-break-after: always\"></div>\n<hr>\n<video></video>\n<p>r&lt;</p>\n");

    // The leading heading rows make the head; a table of heading rows only is all head.
    for (std::size_t rows : {2u, 1u}) {
        Table headed = Table::grid(rows, 1);
        headed.rows[0].header = true;
        Document h;
        h.blocks = {headed};
        // This local string hides the function head() inside the loop.
        const std::string head = "<tr><th><p></p>\n</th></tr>\n", row = "<tr><td><p></p>\n</td></tr>\n";
        EXPECT_EQ(body(h), rows == 2 ? "<table>\n<thead>\n" + head + "</thead>\n" + row + "</table>\n"
                                     : "<table>\n<thead>\n" + head + "</thead>\n</table>\n");
    }

    // A hostile format text never reaches the attribute.
    struct Case {
        std::string format, subtype;
    };
    // An empty format and one with a quote or a space become png as a whole, with nothing of the
    // text kept. "JPG" is lowered and renamed. The bytes 1, 2, 3 make four base64 characters,
    // AQID, with no padding.
    for (const Case& c : std::initializer_list<Case>{{"", "png"},
                                                     {"JPG", "jpeg"},
                                                     {"svg+xml", "svg+xml"},
                                                     {"png\"><script>", "png"},
                                                     {"x y", "png"}}) {
        SCOPED_TRACE(c.format);
        Image image{{1, 2, 3}, c.format, std::nullopt, 0, 0};
        EXPECT_EQ(html::data_uri(image), "data:image/" + c.subtype + ";base64,AQID");
    }
    Document pic;
    pic.images = {Image{{1, 2, 3}, "", std::nullopt, 0, 0}};
    Paragraph p;
    // The second run points past the only image and must write nothing.
    p.runs = {DocRun::image_run(0), DocRun::image_run(5)};
    pic.blocks = {p};
    EXPECT_EQ(body(pic), "<p><img src=\"data:image/png;base64,AQID\" alt=\"\" style=\"width:0pt;height:0pt\"></p>\n");
}
