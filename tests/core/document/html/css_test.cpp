/*
 * Checks how inline CSS and HTML tags turn into formatting, from the bottom up. The first tests
 * call the value parsers directly: declarations, colours, lengths, font names, page breaks and
 * image data URIs. The later ones run a whole tag through format(), which tokenizes it, parses its
 * style attribute and hands both to element_formatting, with a parent element where inheritance
 * matters. The parsers report a value they cannot use as empty, and the formatting tests rely on
 * this to keep an inherited or unset property.
 */
#include "core/document/html/css.h"
#include "core/document/html/element.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "core/base64.h"

using namespace kavrin_core::document;
using namespace kavrin_core::document::html;

namespace {

// Reads just the first token, and std::get throws if that is not a tag, so the source has to begin
// with one.
Tag tag_of(std::string_view source) {
    Tokenizer t(source);
    return std::get<Tag>(*t.next());
}

// A tag without a style attribute is treated as having an empty one. The parent is only needed for
// tests of inherited values.
Element format(std::string_view source, const Element* parent = nullptr) {
    Tag tag = tag_of(source);
    return element_formatting(tag, parse_css(tag.attr("style").value_or("")), parent);
}

}  // namespace

// Names are trimmed and lowercased, while values keep their case and any "!important". The piece
// without a colon and the empty ones are dropped, leaving three. Both colours stay in the list,
// and lookup picks the later one.
TEST(HtmlCss, SplitsDeclarationsAndTakesTheLast) {
    Declarations d = parse_css(" Color : Red ; junk; font-size:12pt;color:blue !important;;");
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0], (std::pair<std::string, std::string>{"color", "Red"}));
    EXPECT_EQ(lookup(d, "color"), "blue !important");
    EXPECT_FALSE(lookup(d, "junk"));
}

// Short hex doubles each digit, so #F80 is ff, 88, 00 or 255, 136, 0; four digits are refused.
// Numeric channels drop their fraction and are clamped to 0..255, which turns 12.7, 300 and -5
// into 12, 255 and 0. Alpha is ignored. "!important" is not stripped here, so "red !important" is
// no colour.
TEST(HtmlCss, ParsesColours) {
    struct Case {
        std::string_view text;
        std::optional<Rgb> want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"#ff8000", Rgb{255, 128, 0}},
             {" #F80 ", Rgb{255, 136, 0}},
             {"#ff80", std::nullopt},
             {"#gg0000", std::nullopt},
             {"rgb(255,0,0)", Rgb{255, 0, 0}},
             {"rgba(255, 0, 0, 0.5)", Rgb{255, 0, 0}},
             {"RGB( 10 , 20 , 30 )", Rgb{10, 20, 30}},
             {"rgb(12.7,300,-5)", Rgb{12, 255, 0}},
             {"rgb(50%,0,0)", std::nullopt},
             {"rgb(1,2)", std::nullopt},
             {"Teal", Rgb{0, 128, 128}},
             {"grey", Rgb{128, 128, 128}},
             {"red !important", std::nullopt},
             {"", std::nullopt},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_color(c.text), c.want);
    }
}

// Lengths come out in points. A bare number counts as pixels, at 0.75 points each: 12 gives 9 and
// 16px gives 12. "inf" needs its own row because common float parsers accept it as a number.
TEST(HtmlCss, ParsesLengthsFontsAndBreaks) {
    struct Case {
        std::string_view text;
        std::optional<float> want;
    };
    for (const Case& c : std::initializer_list<Case>{{"12", 9.0f},
                                                     {"16px", 12.0f},
                                                     {" 10PT ", 10.0f},
                                                     {"-18pt", -18.0f},
                                                     {"+3pt", 3.0f},
                                                     {"1.5em", std::nullopt},
                                                     {"2cm", std::nullopt},
                                                     {"50%", std::nullopt},
                                                     {"auto", std::nullopt},
                                                     {"inf", std::nullopt},
                                                     {"", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_signed_length(c.text), c.want);
    }
    EXPECT_EQ(font_family(R"( "Noto Sans", serif)"), Symbol("Noto Sans"));
    EXPECT_EQ(font_family("'Times'"), Symbol("Times"));
    // An empty first name ends the search; the parser does not move on to serif.
    EXPECT_FALSE(font_family(", serif"));
    EXPECT_FALSE(font_family(" '' "));

    EXPECT_TRUE(has_page_break(parse_css("page-break-after: ALWAYS"), "after"));
    // Either property is enough, so the auto in one does not cancel the page in the other.
    EXPECT_TRUE(has_page_break(parse_css("page-break-after:auto; break-after: page"), "after"));
    EXPECT_FALSE(has_page_break(parse_css("page-break-after: always"), "before"));
    EXPECT_FALSE(has_page_break(parse_css("break-before: column"), "before"));
}

TEST(HtmlCss, ReadsImageDataUris) {
    std::string png = kavrin_core::base64_encode(std::vector<std::uint8_t>{1, 2, 3, 4, 5});
    // Puts a space before the scheme and a line break with a space inside the payload, as wrapped
    // HTML may have; both must be skipped.
    auto uri = parse_data_uri(" data:image/png;base64," + png.substr(0, 3) + "\n " + png.substr(3));
    ASSERT_TRUE(uri);
    EXPECT_EQ(uri->data, (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(uri->format, "png");
    EXPECT_EQ(parse_data_uri("data:image/jpg;base64,AAAA")->format, "jpeg");
    // Only lowercase jpg is mapped to jpeg. Other spellings, and even an empty type, are passed on
    // as written.
    EXPECT_EQ(parse_data_uri("data:image/JPG;base64,AAAA")->format, "JPG");
    EXPECT_EQ(parse_data_uri("data:image/;base64,AAAA")->format, "");
    for (std::string_view bad : {"data:text/plain;base64,AAAA", "data:image/png,AAAA", "DATA:image/png;base64,AAAA",
                                 "data:image/png;base64,AAA", "https://example.org/a.png"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_data_uri(bad));
    }
}

// The tag sets its formatting first and the style attribute then overrides it, so a <b> with
// normal weight is not bold. Among numeric weights 500 is not bold and 600 is.
TEST(HtmlFormatting, AppliesTagsThenStyles) {
    Element b = format(R"(<b style="font-weight: normal">)");
    EXPECT_FALSE(b.style.bold);
    EXPECT_TRUE(format(R"(<span style="font-weight:700">)").style.bold);
    EXPECT_FALSE(format(R"(<span style="font-weight:500">)").style.bold);
    EXPECT_TRUE(format(R"(<span style="font-weight:+600">)").style.bold);

    Element parent = format(R"(<font color="#00f" face="Arial, sans">)");
    EXPECT_EQ(parent.style.color, (Rgb{0, 0, 255}));
    EXPECT_EQ(parent.style.font, Symbol("Arial"));
    Element child = format(R"(<em style="color: red !important; font-size:16px; text-decoration: underline line-through">)", &parent);
    EXPECT_EQ(child.style.color, (Rgb{0, 0, 255})) << "an unparsable colour keeps the inherited one";
    EXPECT_TRUE(child.style.italic);
    EXPECT_EQ(child.style.size, 12.0f);
    EXPECT_TRUE(child.style.underline && child.style.strike);
    // Shows which values clear and which are ignored: "none" removes both inherited decorations,
    // but a font size of 0 is not accepted, so the parent's 12 points remain.
    Element none = format(R"(<span style="text-decoration:none;font-size:0;background:yellow;vertical-align:super">)", &child);
    EXPECT_FALSE(none.style.underline || none.style.strike);
    EXPECT_EQ(none.style.size, 12.0f);
    EXPECT_EQ(none.style.highlight, (Rgb{255, 255, 0}));
    EXPECT_EQ(none.style.vertical, VerticalAlign::Superscript);

    EXPECT_EQ(format(R"(<a href="https://x.org/">)").style.link, Symbol("https://x.org/"));
    // A link to a place inside the page does not become a link style.
    EXPECT_FALSE(format(R"(<a href="#fn1">)").style.link);
    EXPECT_EQ(format("<mark>").style.highlight, (Rgb{255, 255, 0}));
    EXPECT_EQ(format("<sub>").style.vertical, VerticalAlign::Subscript);
}

TEST(HtmlFormatting, TracksChangesAndParagraphProperties) {
    Element ins = format(R"(<ins data-author="Ali">)");
    ASSERT_TRUE(ins.change);
    EXPECT_EQ(ins.change->kind, RevisionKind::Insertion);
    EXPECT_EQ(ins.change->author, Symbol("Ali"));
    Element inside = format("<b>", &ins);
    EXPECT_EQ(inside.change, ins.change);
    // An empty author attribute is stored as no author, not as an empty name.
    EXPECT_EQ(format(R"(<del data-author="">)").change, (Revision{std::nullopt, RevisionKind::Deletion}));

    // Covers the units together: 12px of indent is 9 points, and a line height of 150% becomes the
    // factor 1.5.
    Element p = format(R"(<p align="right" style="margin-left:-18pt;margin-top:6pt;text-indent:12px;line-height:150%;page-break-after:always">)");
    EXPECT_EQ(p.indent_left, -18.0f);
    EXPECT_EQ(p.space_before, 6.0f);
    EXPECT_EQ(p.first_line, 9.0f);
    EXPECT_EQ(p.line_spacing, 1.5f);
    EXPECT_EQ(p.align, Align::Right);
    EXPECT_TRUE(p.break_after);
    EXPECT_FALSE(format(R"(<p style="margin-left:auto;line-height:normal">)").indent_left);
    // Line spacing is a factor, so a height given in pixels leaves it unset.
    EXPECT_FALSE(format(R"(<p style="line-height:18px">)").line_spacing);
    EXPECT_EQ(format(R"(<p style="line-height:1.15">)").line_spacing, 1.15f);
    // As with bold, the style wins over the older align attribute.
    EXPECT_EQ(format(R"(<p align="left" style="text-align:justify">)").align, Align::Justify);
    EXPECT_EQ(format("<center>").align, Align::Center);
    EXPECT_FALSE(format(R"(<p align="middle">)").align);

    struct Case {
        std::string_view tag;
        std::optional<Role> role;
    };
    // Heading levels stop at 3, so h5 becomes heading 3. The class is matched as a whole word: "x
    // title" turns even an h2 into a title, while "subtitle" does not match, and a div is not
    // considered.
    for (const Case& c : std::initializer_list<Case>{{"<h1>", Role::heading(1)},
                                                     {"<h2>", Role::heading(2)},
                                                     {"<h5>", Role::heading(3)},
                                                     {"<pre>", Role::Code{}},
                                                     {"<blockquote>", Role::Quote{}},
                                                     {R"(<h2 class="x title">)", Role::Title{}},
                                                     {R"(<p class="title">)", Role::Title{}},
                                                     {R"(<div class="title">)", std::nullopt},
                                                     {R"(<p class="subtitle">)", std::nullopt},
                                                     {"<p>", std::nullopt}}) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(format(c.tag).role, c.role);
    }
}
