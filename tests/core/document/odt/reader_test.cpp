// Hand-made packages and flat files, one reading feature each.
#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/document/odt/odt.h"
#include "tests/core/document/odt/fixture.h"
#include "tests/support/png.h"
#include "tests/support/zip_raw.h"

using namespace odt_fixture;

namespace {

// The callback ignores its coordinates, so the picture is one solid colour and the same width and
// height describe the same picture. Tests compare stored image data with these bytes, so they need
// a real PNG rather than filler text.
std::string png(std::uint32_t w, std::uint32_t h) {
    return kavrin_test::rgb_png(w, h, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{0, 0x80, 0}; });
}

// Unwraps a read that is meant to succeed. It uses EXPECT and not ASSERT because gtest's ASSERT
// macros need a function returning void. On failure the error text is reported and the caller goes
// on with an empty Document, so a caller that indexes blocks or runs should assert their count
// first.
Document ok(const kavrin_core::Result<Document>& d) {
    EXPECT_TRUE(d.has_value()) << (d ? "" : d.error().display());
    return d ? *d : Document{};
}

// The layout is named pm1 whatever the arguments, so a master page must refer to pm1 to use it.
// The first argument lands among the attributes of the properties element, the second becomes
// sibling elements after it, which is where header-style and footer-style belong.
std::string page_layout(std::string_view props, std::string_view bands = {}) {
    return fmt::format(R"(<style:page-layout style:name="pm1"><style:page-layout-properties {}/>{}</style:page-layout>)",
                       props, bands);
}

// Reads one small spec in several containers, then checks which inputs are refused and with what
// message.
TEST(OdtRead, FormsAndErrors) {
    Spec spec;
    spec.body = "<text:p>hello</text:p>";
    // Comes from the same spec as the packages below, so both forms must give the same single
    // paragraph.
    const std::string flat = flat_of(spec);

    // Flat XML behind a byte-order mark and blank lines; the source keeps every byte.
    const Bytes flat_bytes = bytes_of("\xEF\xBB\xBF\n \t\r\n" + flat);
    Document d = ok(read_bytes(flat_bytes));
    EXPECT_EQ(shape(d.blocks), "P:hello");
    // The comparison covers the byte-order mark and the blank lines too, so skipping them while
    // parsing must not trim the stored source.
    EXPECT_EQ(d.source, flat_bytes);
    EXPECT_EQ(d.format, DocFormat::Odt);
    EXPECT_EQ(d.section.page, PageSetup{});  // A4 defaults

    // No mimetype, no styles.xml: still a document.
    Document bare = ok(read_bytes(package_raw({{"content.xml", content_xml(spec)}})));
    EXPECT_EQ(shape(bare.blocks), "P:hello");

    // An empty want means that the exact message is not pinned in the table, just its "conversion
    // error: " prefix.
    struct Case {
        std::string_view name;
        Bytes bytes;
        std::string want;
    };
    // A well-formed office document whose body holds a spreadsheet. It is fed both as content.xml
    // in a package and as bare bytes, and both routes must end in the same message.
    const std::string spreadsheet = fmt::format(
        R"(<office:document-content {}><office:body><office:spreadsheet/></office:body></office:document-content>)", kNs);
    // The style element is never closed, so the styles part is malformed while the content stays
    // readable. A reader that ignored style errors would wrongly accept this package.
    Spec broken_styles = spec;
    broken_styles.styles = "<style:style>";
    for (const Case& c : std::initializer_list<Case>{
             {"no content", package_raw({{"styles.xml", styles_xml(spec)}}),
              "conversion error: not an opendocument text: missing content.xml"},
             {"spreadsheet", package_raw({{"content.xml", spreadsheet}}),
              "conversion error: not an opendocument text: missing office:text"},
             {"flat spreadsheet", bytes_of(spreadsheet), "conversion error: not an opendocument text: missing office:text"},
             {"encrypted", package_raw({{"META-INF/manifest.xml",
                                         R"(<manifest:manifest><manifest:file-entry manifest:full-path="content.xml">)"
                                         R"(<manifest:encryption-data/></manifest:file-entry></manifest:manifest>)"},
                                        {"content.xml", "\x8f}M\xf0)"}}),
              "conversion error: the document is protected with a password and cannot be read"},
             {"not a zip", bytes_of("hello"), ""},
             {"empty", Bytes{}, ""},
             {"bad styles first", package_of(broken_styles), ""},
         }) {
        // Names the table row in a failure message, since each row fails on the same source lines.
        SCOPED_TRACE(c.name);
        auto r = read_bytes(c.bytes);
        // The error may be looked at only when the read failed, so this must be an ASSERT. It
        // leaves the whole test, which means that one unexpected success hides the rows after it.
        ASSERT_FALSE(r.has_value());
        if (!c.want.empty()) {
            EXPECT_EQ(r.error().display(), c.want);
        } else {
            EXPECT_TRUE(r.error().display().starts_with("conversion error: ")) << r.error().display();
        }
    }
    // Only a macro library is encrypted: the text opens.
    Document macros = ok(read_bytes(package_raw(
        {{"META-INF/manifest.xml",
          R"(<manifest:manifest><manifest:file-entry manifest:full-path="content.xml"/>)"
          R"(<manifest:file-entry manifest:full-path="Basic/Standard/Module1.xml">)"
          R"(<manifest:encryption-data/></manifest:file-entry></manifest:manifest>)"},
         {"content.xml", content_xml(spec)},
         {"Basic/Standard/Module1.xml", "\x8f}M\xf0)"}})));
    // In this manifest the encryption mark sits in the entry for the macro module, while the entry
    // for content.xml has none. Protection is therefore judged per part and not by whether the
    // mark occurs somewhere in the manifest.
    EXPECT_EQ(shape(macros.blocks), "P:hello");

    // Two of the rows with an empty want are pinned more closely here: bad styles count as
    // malformed xml, and bytes that are no zip as a broken package. The loop above has already
    // established that both reads fail, so error() can be called directly.
    auto r = read_bytes(package_of(broken_styles));
    EXPECT_TRUE(r.error().display().starts_with("conversion error: malformed xml")) << r.error().display();
    EXPECT_TRUE(read_bytes(bytes_of("hello")).error().display().starts_with("conversion error: broken package"));
}

// Lengths in mixed units must come out in points, with 72 to the inch, and the room taken by
// header and footer must be added to the page margins. The same spec is then read with its master
// page swapped twice.
TEST(OdtRead, PageGeometryAndBands) {
    Spec spec;
    spec.body = "<text:p>x</text:p>";
    // The header gives a fixed svg:height and the footer just a fo:min-height, so both ways of
    // stating a band's height are covered.
    spec.styles_automatic = page_layout(
        R"(fo:page-width="8.5in" fo:page-height="11in" fo:margin-top="2cm" fo:margin-bottom="0.25in" fo:margin-left="1in" fo:margin-right="1.5in")",
        R"(<style:header-style><style:header-footer-properties svg:height="0.5cm" fo:margin-bottom="0.25cm"/></style:header-style>)"
        R"(<style:footer-style><style:header-footer-properties fo:min-height="0.1cm" fo:margin-top="0.5cm"/></style:footer-style>)");
    spec.masters = R"(<style:master-page style:name="Standard" style:page-layout-name="pm1">)"
                   R"(<style:header><text:p>Head</text:p></style:header>)"
                   R"(<style:footer><text:p>Foot <text:page-number text:select-page="current">1</text:page-number></text:p></style:footer>)"
                   R"(</style:master-page>)";
    Document d = ok(read_spec(spec));
    const PageSetup& page = d.section.page;
    EXPECT_FLOAT_EQ(page.width, 612.0f);
    EXPECT_FLOAT_EQ(page.height, 792.0f);
    // The top margin is the page margin plus the header band and its gap: 2cm + 0.5cm + 0.25cm =
    // 56.69 + 14.17 + 7.09 = 77.95 points. The header distance below is the bare 2cm, because the
    // header starts where the page margin ends.
    EXPECT_FLOAT_EQ(page.margins.top, 77.95276f);
    EXPECT_FLOAT_EQ(page.margins.header, 56.692913f);
    // The same sum at the foot: 0.25in is 18 points, the minimum height of 0.1cm is 2.83 and the
    // gap of 0.5cm is 14.17. The footer distance is the 18 alone.
    EXPECT_FLOAT_EQ(page.margins.bottom, 18.0f + 2.8346457f + 14.173228f);
    EXPECT_FLOAT_EQ(page.margins.footer, 18.0f);
    EXPECT_FLOAT_EQ(page.margins.left, 72.0f);
    EXPECT_FLOAT_EQ(page.margins.right, 108.0f);
    ASSERT_EQ(d.section.header_footer.header.size(), 1u);
    EXPECT_EQ(d.section.header_footer.header[0].text(), "Head");
    ASSERT_EQ(d.section.header_footer.footer.size(), 1u);
    // The page number is the last thing in the footer, after the text "Foot ", and must arrive as
    // a live field rather than as the stored digit 1.
    EXPECT_EQ(d.section.header_footer.footer[0].runs.back().field, Field::Page);
    // A separate first page is present just when the master page declares one; an ordinary header
    // and footer do not create it.
    EXPECT_FALSE(d.section.first_page.has_value());

    // The same in one flat file.
    Document flat = ok(read_bytes(bytes_of(flat_of(spec))));
    // Compares the whole section, geometry and bands together, so a flat file may not differ from
    // the package in any of it.
    EXPECT_EQ(flat.section, d.section);

    // Only a first-page footer, a hidden header; a master page without a layout.
    spec.masters = R"(<style:master-page style:name="Standard" style:page-layout-name="pm1">)"
                   R"(<style:header style:display="false"><text:p>Hidden</text:p></style:header>)"
                   R"(<style:footer-first><text:p>First foot</text:p></style:footer-first></style:master-page>)";
    Document first = ok(read_spec(spec));
    // A header with display set to false is dropped along with its text, both here and from the
    // first page below.
    EXPECT_TRUE(first.section.header_footer.header.empty());
    // The first-page footer must not leak into the footer of the other pages.
    EXPECT_TRUE(first.section.header_footer.footer.empty());
    ASSERT_TRUE(first.section.first_page.has_value());
    EXPECT_TRUE(first.section.first_page->header.empty());
    ASSERT_EQ(first.section.first_page->footer.size(), 1u);
    // With the header hidden, its height and gap no longer count, so the top margin falls back
    // from 77.95 to the plain 2cm, and the header distance is no longer that 2cm.
    EXPECT_FLOAT_EQ(first.section.page.margins.top, 56.692913f);
    EXPECT_FLOAT_EQ(first.section.page.margins.header, 35.4f);
    // The footer band still takes its room although just the first page has a footer, so this sum
    // is the same as before.
    EXPECT_FLOAT_EQ(first.section.page.margins.bottom, 18.0f + 2.8346457f + 14.173228f);

    spec.masters = R"(<style:master-page style:name="Standard"><style:header><text:p>H</text:p></style:header></style:master-page>)";
    Document no_layout = ok(read_spec(spec));
    // The pm1 layout is still defined in the styles, but this master page doesn't name it, so the
    // page keeps its defaults while the header is read all the same.
    EXPECT_EQ(no_layout.section.page, PageSetup{});
    EXPECT_EQ(no_layout.section.header_footer.header.size(), 1u);
}

// The page width reveals which master page was picked: 10cm is 283.46 points through pm1, 20cm is
// 566.93 through pm2.
TEST(OdtRead, MasterPageChoice) {
    Spec spec;
    spec.styles_automatic = page_layout(R"(fo:page-width="10cm")") +
                            R"(<style:page-layout style:name="pm2"><style:page-layout-properties fo:page-width="20cm"/></style:page-layout>)";
    // The master page name sits on the named style Wide. P1 does not repeat it, so it is found
    // only by following P1 to its parent.
    spec.styles = R"(<style:style style:name="Wide" style:family="paragraph" style:master-page-name="Landscape"/>)";
    spec.automatic = R"(<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Wide"/>)";
    const std::string landscape = R"(<style:master-page style:name="Landscape" style:page-layout-name="pm2"/>)";
    const std::string standard = R"(<style:master-page style:name="Standard" style:page-layout-name="pm1"/>)";
    const std::string other = R"(<style:master-page style:name="Other" style:page-layout-name="pm1"/>)";
    struct Case {
        std::string_view name;
        std::string body, masters;
        float width;
    };
    // The paragraph inside the table of contents has no style. Put before P1, it must not settle
    // the choice of master page.
    const std::string toc = R"(<text:table-of-content><text:index-body><text:p>toc</text:p></text:index-body></text:table-of-content>)";
    // Traced for the first row: P1 leads to Wide, Wide to Landscape, Landscape to pm2, hence
    // 566.93, although Other and Standard are declared earlier. In the last row nothing names a
    // master page, and Standard wins over Landscape even though Landscape comes first.
    for (const Case& c : std::initializer_list<Case>{
             {"through the parent", R"(<text:p text:style-name="P1">x</text:p>)", other + standard + landscape, 566.92914f},
             {"after a table of contents", toc + R"(<text:p text:style-name="P1">x</text:p>)", standard + landscape, 566.92914f},
             {"inside a list", R"(<text:list><text:list-item><text:p text:style-name="P1">x</text:p></text:list-item></text:list>)",
              standard + landscape, 566.92914f},
             {"missing falls back to Standard", R"(<text:p text:style-name="P1">x</text:p>)", other + standard, 283.46457f},
             {"else the first", R"(<text:p text:style-name="P1">x</text:p>)", other, 283.46457f},
             {"unstyled", R"(<text:p>x</text:p>)", landscape + standard, 283.46457f},
         }) {
        SCOPED_TRACE(c.name);
        // Each row works on its own copy, keeping the shared styles and replacing just the body
        // and the master pages.
        Spec s = spec;
        s.body = c.body;
        s.masters = c.masters;
        EXPECT_FLOAT_EQ(ok(read_spec(s)).section.page.width, c.width);
    }

    // Without styles.xml the masters come from content.xml itself (a flat-like package).
    Spec content_only;
    // Stops the fixture from relying on a styles part; the package built below holds content.xml
    // alone.
    content_only.with_styles = false;
    content_only.body = "<text:p>x</text:p>";
    std::string content = content_xml(content_only);
    // A replace of length 0 is an insertion in front of the text found. If the fixture stopped
    // writing that tag, find would give npos and replace would throw, so the test can't quietly
    // pass without its master page.
    content.replace(content.find("<office:body>"), 0,
                    R"(<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/></office:master-styles>)");
    // Inserting before the closing tag puts the layout inside the automatic styles. The position
    // is searched afresh because the insertion above may have moved it.
    content.replace(content.find("</office:automatic-styles>"), 0, page_layout(R"(fo:page-height="10in")"));
    // Ten inches are 720 points, which shows that both the master page and its layout were taken
    // from the content part.
    EXPECT_FLOAT_EQ(ok(read_bytes(package_raw({{"content.xml", content}}))).section.page.height, 720.0f);
}

// Runs of white space collapse to one space, and that has to work across element borders. Each row
// lists the texts of the runs expected from one paragraph.
TEST(OdtRead, WhiteSpace) {
    // The views point at string literals, so they stay valid for the whole loop.
    struct Case {
        std::string_view name, body;
        std::vector<std::string> runs;
    };
    // A bold span gives its text a different style, which forces a new run and lets a row show on
    // which side of the border the space ends up.
    const std::string auto_bold = R"(<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>)";
    // Leading white space goes, but a trailing newline stays as one space. In the second row the
    // space after "a" was already written, so the one opening the span is dropped. Spaces from
    // text:s don't absorb a following one: a count of 3 plus the literal space makes four. A count
    // of 0 adds none, and the huge count ends as a single space. Tabs and line breaks keep the
    // space after them, while a soft page break is passed over.
    for (const Case& c : std::initializer_list<Case>{
             {"collapse", "<text:p>\n   hello  world\n</text:p>", {"hello world "}},
             {"across a span", R"(<text:p>a <text:span text:style-name="B"> b</text:span></text:p>)", {"a ", "b"}},
             {"text:s", R"(<text:p>a<text:s text:c="3"/> b</text:p>)", {"a    b"}},
             {"text:s zero", R"(<text:p>a<text:s text:c="0"/> b</text:p>)", {"a b"}},
             {"after a tab", "<text:p>a<text:tab/> b</text:p>", {"a\t b"}},
             {"after a line break", "<text:p>a<text:line-break/> b</text:p>", {"a" + kLs + " b"}},
             {"soft page break", "<text:p>a <text:soft-page-break/> b</text:p>", {"a b"}},
             {"through a link", R"(<text:p>a <text:a xlink:href="https://x/"> b</text:a></text:p>)", {"a ", "b"}},
             {"huge count", R"(<text:p>a<text:s text:c="99999999999"/>b</text:p>)", {"a b"}},
         }) {
        SCOPED_TRACE(c.name);
        Document d = ok(read_body(std::string(c.body), auto_bold));
        // Texts are gathered first and compared as a whole, so a wrong number of runs shows up as
        // a plain difference instead of a bad index.
        std::vector<std::string> got;
        for (const auto& r : para(d, 0).runs) got.push_back(r.text);
        EXPECT_EQ(got, c.runs);
    }
}

// A run keeps its original markup only where the style model can't express all of it. The two
// automatic styles differ in just that: bold is modelled, letter-spacing is not.
TEST(OdtRead, SpansAndLinks) {
    const std::string automatic =
        R"(<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>)"
        R"(<style:style style:name="L" style:family="text"><style:text-properties fo:letter-spacing="1pt" fo:font-style="italic"/></style:style>)";
    Document d = ok(read_body(
        R"(<text:p><text:span text:style-name="B">b<text:span text:style-name="L">bl</text:span></text:span>)"
        R"(<text:span>plain</text:span>)"
        R"(<text:a xlink:type="simple" xlink:href="https://a/">la<text:a>inner</text:a></text:a>)"
        R"(<text:a xlink:href="https://n/" office:name="nm">named</text:a></text:p>)",
        automatic));
    const auto& runs = para(d, 0).runs;
    // Five runs from six pieces of text: "la" and "inner" share one link and one style, so they
    // are joined.
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_TRUE(runs[0].style->bold);
    EXPECT_FALSE(runs[0].properties.has_value());  // fully modelled automatic style
    EXPECT_TRUE(runs[1].style->bold && runs[1].style->italic);
    // The letter-spacing on the inner span makes the markup necessary, and then the whole chain of
    // spans is kept, outermost first and without the text. The run before it, under the bold span
    // alone, needs none.
    EXPECT_EQ(runs[1].properties->markup,
              R"(<text:span text:style-name="B"><text:span text:style-name="L"/></text:span>)");
    EXPECT_EQ(runs[2].text, "plain");
    // A span without a style name adds nothing, and the bold of the span closed before it must not
    // carry over.
    EXPECT_FALSE(runs[2].style->bold);
    EXPECT_EQ(runs[3].text, "lainner");  // the inner link without href keeps the outer one
    EXPECT_EQ(runs[3].style->link, Symbol("https://a/"));
    // The xlink:type attribute on this link is not worth keeping markup for, whereas the
    // office:name on the last link is, as the check on runs[4] shows.
    EXPECT_FALSE(runs[3].properties.has_value());
    EXPECT_EQ(runs[4].style->link, Symbol("https://n/"));
    EXPECT_EQ(runs[4].properties->markup, R"(<text:a xlink:href="https://n/" office:name="nm"/>)");
}

// Text after a nested span or link closes takes the style of the span around it again,
// however many levels were opened and closed before it.
TEST(OdtRead, TextAfterNestedSpansTakesTheStyleAroundIt) {
    const std::string automatic =
        R"(<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>)"
        R"(<style:style style:name="I" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>)"
        R"(<style:style style:name="U" style:family="text"><style:text-properties )"
        R"(style:text-underline-style="solid"/></style:style>)";
    // The nesting is bold, italic, link, underline, from outside to inside, with text placed after
    // each opening and each closing tag except between link and underline.
    Document d = ok(read_body(
        R"(<text:p><text:span text:style-name="B">b<text:span text:style-name="I">bi<text:a xlink:href="https://a/">)"
        R"(<text:span text:style-name="U">biul</text:span>bil</text:a>bi2</text:span>b2</text:span>plain</text:p>)",
        automatic));
    // For the link just its presence is compared; the address is the same throughout.
    struct Want {
        std::string text;
        bool bold, italic, underline, link;
    };
    // Reading down the table, closing the underlined span leaves bold, italic and link for "bil".
    // Closing the link leaves bold and italic for "bi2", closing the italic span leaves bold for
    // "b2", and "plain" has nothing left.
    const std::vector<Want> want{{"b", true, false, false, false},     {"bi", true, true, false, false},
                                 {"biul", true, true, true, true},     {"bil", true, true, false, true},
                                 {"bi2", true, true, false, false},    {"b2", true, false, false, false},
                                 {"plain", false, false, false, false}};
    const auto& runs = para(d, 0).runs;
    // Must stop the test on a wrong count, since the loop indexes runs by the length of want.
    ASSERT_EQ(runs.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].text);
        EXPECT_EQ(runs[i].text, want[i].text);
        EXPECT_EQ(runs[i].style->bold, want[i].bold);
        EXPECT_EQ(runs[i].style->italic, want[i].italic);
        EXPECT_EQ(runs[i].style->underline, want[i].underline);
        EXPECT_EQ(runs[i].style->link.has_value(), want[i].link);
    }
}

// Covers how the element, its outline level and its style together decide a paragraph's role, and
// when the paragraph must keep its own markup.
TEST(OdtRead, HeadingsRolesAndParagraphMarkup) {
    // P1 and P2 both centre their text. P2 differs by the blank before its closing tag, which is
    // enough to make the reader keep its name.
    const std::string automatic =
        R"(<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Standard">)"
        R"(<style:paragraph-properties fo:text-align="center" fo:margin-top="6pt" fo:line-height="150%"/></style:style>)"
        R"(<style:style style:name="P2" style:family="paragraph" style:parent-style-name="Standard">)"
        R"(<style:paragraph-properties fo:text-align="center"/> </style:style>)"
        R"(<style:style style:name="Q" style:family="paragraph" style:parent-style-name="Quotations"/>)";
    Spec spec;
    spec.automatic = automatic;
    spec.styles = R"(<style:style style:name="Standard" style:family="paragraph"/>)"
                  R"(<style:style style:name="Quotations" style:family="paragraph"/>)"
                  R"(<style:style style:name="Heading_20_1" style:family="paragraph" style:default-outline-level="1"/>)";
    spec.body = R"(<text:h>h0</text:h><text:h text:outline-level="7">h7</text:h><text:h text:outline-level="-1">hn</text:h>)"
                R"(<text:h text:outline-level="300">h300</text:h><text:h text:outline-level="2" text:style-name="Heading_20_1">h2</text:h>)"
                R"(<text:p text:style-name="Heading_20_1">not a heading</text:p><text:p text:style-name="Q">quote</text:p>)"
                R"(<text:p>bare</text:p><text:p text:style-name="P1">centred</text:p><text:p text:style-name="P2">spaced</text:p>)"
                R"(<text:p text:style-name="Standard">named</text:p>)"
                R"(<text:p><text:bookmark text:name="b1"/>marked<text:bookmark-end text:name="b2"/></text:p>)";
    Document d = ok(read_spec(spec));
    // Fixes the count before the checks below address paragraphs by their position in the body.
    ASSERT_EQ(d.blocks.size(), 12u);
    // A missing level is read as 1 and 7 is capped at 3. Both -1 and 300 give 1 instead of being
    // capped, so an unusable number is treated like a missing one.
    EXPECT_EQ(para(d, 0).format.role, Role::heading(1));
    EXPECT_EQ(para(d, 1).format.role, Role::heading(3));
    EXPECT_EQ(para(d, 2).format.role, Role::heading(1));
    EXPECT_EQ(para(d, 3).format.role, Role::heading(1));
    // The heading asks for level 2 under a style whose default is level 1, so both the style name
    // and the level have to be kept to write it back unchanged.
    EXPECT_EQ(para(d, 4).native->markup, R"(<text:h text:style-name="Heading_20_1" text:outline-level="2"/>)");
    // The element decides here: a text:p stays an ordinary paragraph even under a style that has
    // an outline level.
    EXPECT_EQ(para(d, 5).format.role, Role());
    EXPECT_EQ(para(d, 6).format.role, Role(Role::Quote{}));
    EXPECT_FALSE(para(d, 6).native.has_value());  // automatic over the role's own style
    EXPECT_FALSE(para(d, 7).native.has_value());
    const Paragraph& centred = para(d, 8);
    EXPECT_FALSE(centred.native.has_value());
    // Alignment, spacing and line height from P1 all fit the format, which is why no markup is
    // needed. A line height of 150% becomes the factor 1.5.
    EXPECT_EQ(centred.format.align, Align::Center);
    EXPECT_EQ(centred.format.space_before, 6.0f);
    EXPECT_EQ(centred.format.line_spacing, 1.5f);
    // White space inside the style element survives stripping: the name is kept.
    EXPECT_EQ(para(d, 9).native->markup, R"(<text:p text:style-name="P2"/>)");
    // Naming Standard outright is kept, while the bare paragraph three places earlier has no
    // markup, so the two can be told apart when written.
    EXPECT_EQ(para(d, 10).native->markup, R"(<text:p text:style-name="Standard"/>)");
    // The empty span marks where the paragraph's text stood. Without it there would be no telling
    // that b1 comes before the text and b2 after it.
    EXPECT_EQ(para(d, 11).native->markup,
              R"(<text:p><text:bookmark text:name="b1"/><text:span/><text:bookmark-end text:name="b2"/></text:p>)");
    EXPECT_EQ(para(d, 11).text(), "marked");
}

// An empty paragraph with a bottom border becomes a rule, and breaks stated in styles become
// blocks of their own, but just at the top level of the body.
TEST(OdtRead, RulesAndPageBreaks) {
    const std::string automatic =
        R"(<style:style style:name="HR" style:family="paragraph" style:parent-style-name="Line"/>)"
        R"(<style:style style:name="BB" style:family="paragraph"><style:paragraph-properties fo:break-before="page" fo:break-after="page"/></style:style>)";
    Spec spec;
    spec.automatic = automatic;
    // The border belongs to the parent style Line, so HR counts as a rule only if properties are
    // looked up through the parent.
    spec.styles = R"(<style:style style:name="Line" style:family="paragraph"><style:paragraph-properties fo:border-bottom="0.5pt solid #000000"/></style:style>)"
                  R"(<style:style style:name="NB" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style>)";
    // The bookmark in the second paragraph makes it more than an empty line. Turning it into a
    // rule would lose the bookmark, so it stays a paragraph.
    spec.body = R"(<text:p text:style-name="HR"/><text:p text:style-name="HR"><text:bookmark text:name="m"/></text:p>)"
                R"(<text:p text:style-name="BB">a</text:p><text:p text:style-name="NB">b</text:p>)"
                R"(<table:table><table:table-row><table:table-cell><text:p text:style-name="HR"/></table:table-cell></table:table-row></table:table>)"
                R"(<text:list><text:list-item><text:p text:style-name="HR"/></text:list-item></text:list>)";
    spec.masters = R"(<style:master-page style:name="Standard"><style:header><text:p text:style-name="HR"/></style:header></style:master-page>)";
    Document d = ok(read_spec(spec));
    // The break after "a" and the break before "b" fall at the same place and give one B, not two.
    // The bordered paragraph in the list stays a P, like those in the table cell and the header,
    // which are checked below.
    EXPECT_EQ(shape(d.blocks), "R|P:|B|P:a|B|P:b|T|P:");
    // Index 6 is the T in the shape above; std::get throws if the block there is something else.
    const Table& t = std::get<Table>(d.blocks[6]);
    EXPECT_EQ(t.rows[0].cells[0].paragraphs.size(), 1u);
    EXPECT_EQ(d.section.header_footer.header.size(), 1u);
}

// Checks level and kind of each list paragraph, and when the list's markup must be kept with it.
TEST(OdtRead, Lists) {
    Spec spec;
    // L1 changes kind by level: numbers on 1, bullets on 2, numbers on 3 and 10. The two other
    // styles have the same single numbered level and differ in nothing but their name.
    spec.automatic =
        R"(<text:list-style style:name="L1"><text:list-level-style-number text:level="1"/>)"
        R"(<text:list-level-style-bullet text:level="2"/><text:list-level-style-number text:level="3"/>)"
        R"(<text:list-level-style-number text:level="10"/></text:list-style>)"
        R"(<text:list-style style:name="KvLNBBBBBBBBB"><text:list-level-style-number text:level="1"/></text:list-style>)"
        R"(<text:list-style style:name="KvLBBBBBBBBBB"><text:list-level-style-number text:level="1"/></text:list-style>)";
    // The nested lists carry no style name, so "two" and "three" get their kind from L1 on the
    // outer list.
    spec.body =
        R"(<text:list text:style-name="L1"><text:list-header><text:p>head</text:p></text:list-header>)"
        R"(<text:list-item><text:p>one</text:p><text:p>one more</text:p><text:list><text:list-item><text:p>two</text:p>)"
        R"(<text:list><text:list-item><text:p>three</text:p></text:list-item></text:list></text:list-item></text:list></text:list-item></text:list>)"
        R"(<text:list text:style-name="KvLNBBBBBBBBB"><text:list-item><text:p>gen</text:p></text:list-item></text:list>)"
        R"(<text:list text:style-name="KvLBBBBBBBBBB"><text:list-item><text:p>mismatch</text:p></text:list-item></text:list>)"
        R"(<text:list text:style-name="KvLNBBBBBBBBB" text:continue-numbering="true"><text:list-item><text:p>cont</text:p></text:list-item></text:list>)"
        R"(<text:list><text:list-item><text:p>unstyled</text:p></text:list-item></text:list>)";
    Document d = ok(read_spec(spec));
    ASSERT_EQ(shape(d.blocks), "P:head|P:one|P:one more|P:two|P:three|P:gen|P:mismatch|P:cont|P:unstyled");
    // A paragraph in a list-header belongs to the list in the file but bears no number or bullet,
    // so it is read as an ordinary paragraph.
    EXPECT_FALSE(para(d, 0).format.list.has_value());
    EXPECT_FALSE(para(d, 0).native.has_value());
    // Levels count from 0 here and from 1 in the markup, so text:level 1 is level 0. The second
    // paragraph of the same item has the same membership as the first.
    EXPECT_EQ(membership(para(d, 1).format.list), (ListItem{ListKind::Numbered, 0}));
    EXPECT_EQ(membership(para(d, 2).format.list), (ListItem{ListKind::Numbered, 0}));
    // One level down, L1 defines a bullet, and on the next level numbers again, so the kind has to
    // be looked up for each level.
    EXPECT_EQ(para(d, 3).format.list, (ListItem{ListKind::Bullet, 1}));
    EXPECT_EQ(membership(para(d, 4).format.list), (ListItem{ListKind::Numbered, 2}));
    EXPECT_EQ(para(d, 1).native->markup, R"(<text:p><text:list text:style-name="L1"/></text:p>)");
    // The kept list names L1 although the list directly around "three" has no name; the name comes
    // from the outermost list.
    EXPECT_EQ(para(d, 4).native->markup, R"(<text:p><text:list text:style-name="L1"/></text:p>)");
    // These two lists differ only in the name of their style, yet the first needs no markup and
    // the second does. The same first style keeps its markup again once continue-numbering is set.
    EXPECT_FALSE(para(d, 5).native.has_value());
    EXPECT_TRUE(para(d, 6).native.has_value());
    EXPECT_EQ(para(d, 7).native->markup,
              R"(<text:p><text:list text:style-name="KvLNBBBBBBBBB" text:continue-numbering="true"/></text:p>)");
    // A list with no style at all is read as bullets.
    EXPECT_EQ(para(d, 8).format.list, (ListItem{ListKind::Bullet, 0}));

    // Level 12 takes the tenth level's kind; a style defining only levels 1-2 gives bullets deeper.
    std::string deep;
    for (int i = 0; i < 13; ++i) deep += R"(<text:list><text:list-item>)";
    deep += "<text:p>deep</text:p>";
    for (int i = 0; i < 13; ++i) deep += R"(</text:list-item></text:list>)";
    // The first ten characters are exactly "<text:list", so this gives the outermost of the 13
    // lists its style name and leaves the closing bracket in place.
    deep.replace(0, 10, R"(<text:list text:style-name="L1")");
    spec.body = deep;
    Document dd = ok(read_spec(spec));
    // Thirteen lists deep is level 12 counted from 0, and L1 has no definition that far down.
    EXPECT_EQ(para(dd, 0).format.list, (ListItem{ListKind::Numbered, 12}));
}

// Reads one table holding a repeated column, header rows, spans, covered cells and a nested table,
// then checks the modelled cells and the kept markup apart.
TEST(OdtRead, Tables) {
    Spec spec;
    spec.automatic =
        R"(<style:style style:name="C1" style:family="table-column"><style:table-column-properties style:column-width="1in"/></style:style>)";
    spec.body =
        R"(<table:table table:name="T"><table:table-column table:style-name="C1" table:number-columns-repeated="3"/>)"
        R"(<table:table-header-rows><table:table-row><table:table-cell><text:p>h</text:p></table:table-cell></table:table-row></table:table-header-rows>)"
        R"(<table:table-row><table:table-cell table:number-columns-spanned="3"><text:p>span</text:p></table:table-cell>)"
        R"(<table:covered-table-cell/><table:covered-table-cell/><table:table-cell><text:p>d</text:p></table:table-cell></table:table-row>)"
        R"(<table:table-rows><table:table-row><table:table-cell/><table:covered-table-cell/></table:table-row></table:table-rows>)"
        R"(<table:table-row><table:table-cell table:number-columns-spanned="2000000000"><table:table><table:table-row>)"
        R"(<table:table-cell><text:p>inner</text:p></table:table-cell></table:table-row></table:table></table:table-cell>)"
        R"(<table:table-cell table:number-columns-spanned="0"/></table:table-row>)"
        R"(</table:table>)";
    Document d = ok(read_spec(spec));
    ASSERT_EQ(shape(d.blocks), "T");
    const Table& t = std::get<Table>(d.blocks[0]);
    // One column element repeated three times gives three widths, each 1in or 72 points.
    EXPECT_EQ(t.widths, (std::vector<float>{72, 72, 72}));
    ASSERT_EQ(t.rows.size(), 4u);
    EXPECT_EQ(t.rows[0].cells.size(), 1u);
    EXPECT_TRUE(t.rows[0].header);  // repeated on each page the table runs onto
    EXPECT_FALSE(t.rows[1].header);
    // The two covered cells after the span of 3 are part of the spanning cell and vanish, leaving
    // that cell and "d".
    ASSERT_EQ(t.rows[1].cells.size(), 2u);
    EXPECT_EQ(t.rows[1].cells[0].span, 3u);
    EXPECT_EQ(t.rows[1].cells[1].text(), "d");
    EXPECT_EQ(t.rows[2].cells.size(), 2u);  // a covered cell after a cell without span is a cell
    // A span of 2000000000 and a span of 0 are both read as 1, so an absurd number can't shape the
    // grid. The numbers as written survive in the table's markup below.
    EXPECT_EQ(t.rows[3].cells[0].span, 1u);
    EXPECT_EQ(t.rows[3].cells[1].span, 1u);
    ASSERT_EQ(t.rows[3].cells[0].paragraphs.size(), 1u);
    // Cells hold paragraphs, so a table inside a cell becomes a run that carries the table as
    // markup and its words as plain text.
    const auto& inner = t.rows[3].cells[0].paragraphs[0].runs.at(0);
    ASSERT_TRUE(inner.native.has_value());
    EXPECT_TRUE(inner.native->markup.starts_with("<table:table>"));
    EXPECT_EQ(inner.native->text, "inner");
    // This markup is an outline of the table: cell contents are gone because the cells hold them.
    // The header rows keep their wrapper, the table-rows wrapper is dissolved, and the repeated
    // column stays one element. Covered cells behind the span of 3 are left out, but the one in
    // the third row remains, as it was read as a cell.
    EXPECT_EQ(t.native->markup,
              R"(<table:table table:name="T"><table:table-column table:style-name="C1" table:number-columns-repeated="3"/>)"
              R"(<table:table-header-rows><table:table-row><table:table-cell/></table:table-row></table:table-header-rows>)"
              R"(<table:table-row><table:table-cell table:number-columns-spanned="3"/><table:table-cell/></table:table-row>)"
              R"(<table:table-row><table:table-cell/><table:covered-table-cell/></table:table-row>)"
              R"(<table:table-row><table:table-cell table:number-columns-spanned="2000000000"/><table:table-cell table:number-columns-spanned="0"/></table:table-row></table:table>)");
}

// Shows which elements of the body become blocks. Declarations and a soft page break yield none, a
// section is dissolved into its paragraphs, and a table of contents or a loose frame is kept whole
// as native markup.
TEST(OdtRead, BodyOddments) {
    Document d = ok(read_body(
        R"(<text:sequence-decls><text:sequence-decl text:name="x"/></text:sequence-decls>)"
        R"(<text:section text:name="s"><text:p>in section</text:p></text:section><text:soft-page-break/>)"
        R"(<text:table-of-content><text:index-body><text:p>e1</text:p><text:p>e2</text:p></text:index-body></text:table-of-content>)"
        R"(<draw:frame/>)"));
    ASSERT_EQ(shape(d.blocks), "P:in section|N|N");
    const Native& toc = std::get<Native>(d.blocks[1]);
    // The plain text of a native block joins its paragraphs with newlines.
    EXPECT_EQ(toc.text, "e1\ne2");
    EXPECT_EQ(toc.format, DocFormat::Odt);
    EXPECT_TRUE(toc.markup.starts_with("<text:table-of-content>"));
}

// Notes and comments are collected in lists on the document, and a run refers to them by index.
TEST(OdtRead, NotesAndComments) {
    Document d = ok(read_body(
        R"(<text:p>a<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation>)"
        R"(<text:note-body><text:p>first</text:p><text:p>second<text:note text:note-class="footnote"><text:note-body><text:p>nested</text:p></text:note-body></text:note></text:p></text:note-body></text:note>)"
        R"(<text:note text:note-class="endnote"><text:note-citation>i</text:note-citation><text:note-body><text:p>end</text:p></text:note-body></text:note></text:p>)"
        R"(<text:p><office:annotation office:name="a1"><dc:creator>Ann</dc:creator><dc:date>2024-05-02T11:00:00</dc:date>)"
        R"(<text:p>one</text:p><text:p>two</text:p></office:annotation>word<office:annotation-end office:name="a1"/>)"
        R"(<office:annotation><text:p>undated</text:p></office:annotation></text:p>)"));
    // A note joins the list once its own body has been read, so the nested one comes first: nested
    // is 0, the footnote around it 1, the endnote 2.
    ASSERT_EQ(d.notes.size(), 3u);
    EXPECT_EQ(d.notes[0].paragraphs.size(), 1u);  // the nested note, read first
    ASSERT_EQ(d.notes[1].paragraphs.size(), 2u);
    // Citation and body are kept as empty elements, because the text of the note lives in its
    // paragraphs.
    EXPECT_EQ(d.notes[1].native->markup,
              R"(<text:note text:id="n1" text:note-class="footnote"><text:note-citation/><text:note-body/></text:note>)");
    const auto& runs = para(d, 0).runs;
    // The text "a" and one run per note. The citation characters 1 and i do not appear as text of
    // the paragraph.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].note, 1u);
    EXPECT_EQ(runs[1].text, kFfc);
    EXPECT_EQ(runs[2].note, 2u);  // an endnote is a note too, marked so
    EXPECT_TRUE(d.notes[2].endnote);
    EXPECT_FALSE(d.notes[1].endnote);
    ASSERT_EQ(d.notes[2].paragraphs.size(), 1u);
    EXPECT_EQ(d.notes[2].paragraphs[0].text(), "end");
    // The second paragraph of the outer footnote ends in the reference to the nested note, which
    // holds index 0.
    EXPECT_EQ(d.notes[1].paragraphs[1].runs.back().note, 0u);

    ASSERT_EQ(d.comments.size(), 2u);
    EXPECT_EQ(d.comments[0], (Comment{"a1", "Ann", "2024-05-02T11:00:00", "one\ntwo"}));
    // A missing name or author is an empty string, but a missing date is nullopt, so it can be
    // told from a date that is present.
    EXPECT_EQ(d.comments[1], (Comment{"", "", std::nullopt, "undated"}));
    const auto& second = para(d, 1).runs;
    // Four runs: the first annotation, "word", the end mark and the second annotation.
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[0].comment, 0u);
    // The words of a comment must not show up in the text of the paragraph, so the run's text is
    // empty and they are found through the index alone.
    EXPECT_EQ(second[0].native->text, "");
    EXPECT_EQ(second[1].text, "word");
    EXPECT_TRUE(second[2].native->markup.starts_with("<office:annotation-end"));
    EXPECT_EQ(second[3].comment, 1u);
}

// The regions at the top tell who changed what; the marks in the paragraphs refer to them by id.
TEST(OdtRead, TrackedChanges) {
    // The insertion holds no text of its own, since inserted text stays in the paragraphs. The
    // deletion carries the removed paragraphs with it.
    const std::string regions =
        R"(<text:tracked-changes>)"
        R"(<text:changed-region text:id="ins"><text:insertion><office:change-info><dc:creator>Ann</dc:creator></office:change-info></text:insertion></text:changed-region>)"
        R"(<text:changed-region text:id="del"><text:deletion><office:change-info><dc:creator>Bob</dc:creator></office:change-info>)"
        R"(<text:p>gone one</text:p><text:p>gone two</text:p></text:deletion></text:changed-region>)"
        R"(<text:changed-region text:id="fmt"><text:format-change><office:change-info/></text:format-change></text:changed-region>)"
        R"(</text:tracked-changes>)";
    // The insertion starts in the first paragraph and ends in the second, so the change in effect
    // must outlive the end of a paragraph.
    Document d = ok(read_body(regions +
                              R"(<text:p>a<text:change-start text:change-id="ins"/>b</text:p>)"
                              R"(<text:p>c<text:change text:change-id="fmt"/><text:change text:change-id="none"/>d<text:change-end text:change-id="ins"/>e</text:p>)"
                              R"(<text:p>x<text:change text:change-id="del"/>y</text:p>)"));
    const Revision ann{Symbol("Ann"), RevisionKind::Insertion};
    const auto& first = para(d, 0).runs;
    ASSERT_EQ(first.size(), 3u);
    EXPECT_FALSE(first[0].change.has_value());
    EXPECT_FALSE(first[1].change.has_value());  // the mark itself
    EXPECT_TRUE(first[1].native.has_value());
    EXPECT_EQ(first[2].change, ann);
    const auto& second = para(d, 1).runs;
    // Six runs: "c", two marks, "d", the end mark and "e". The id "none" matches no region, yet
    // its mark is kept as a run like the others.
    ASSERT_EQ(second.size(), 6u);
    EXPECT_EQ(second[0].text, "c");
    EXPECT_EQ(second[0].change, ann);
    EXPECT_EQ(second[3].text, "d");
    EXPECT_EQ(second[3].change, ann);  // marks inside the insertion leave it in effect
    // Text after the end mark is free of the change again.
    EXPECT_FALSE(second[5].change.has_value());
    const auto& third = para(d, 2).runs;
    ASSERT_EQ(third.size(), 4u);
    // Deleted text is put back at the place of its mark. Both removed paragraphs have to fit into
    // one run, so a line separator stands between them.
    EXPECT_EQ(third[2].text, "gone one" + kLs + "gone two");
    EXPECT_EQ(third[2].change, (Revision{Symbol("Bob"), RevisionKind::Deletion}));
}

// One paragraph with eight inline elements, each giving one run, so the run indexes below follow
// the order in which the body is put together.
TEST(OdtRead, FramesAndFields) {
    const std::string picture = png(4, 2);
    // The braces take the href. Because the pattern is an ordinary string, fmt needs it wrapped in
    // fmt::runtime.
    const std::string frame = R"(<draw:frame svg:width="2cm" svg:height="1in"><draw:image xlink:href="{}"/></draw:frame>)";
    Spec spec;
    // The part has no leading "./" while the href does, so the path must be normalised before the
    // lookup. The upper-case extension must still give the format "png".
    spec.parts["Pictures/a.PNG"] = picture;
    std::string b64 = kavrin_core::base64_encode(bytes_of(picture));
    // Line breaks and blanks are put inside the Base64 text, which the reader has to skip to get
    // back the same bytes.
    b64.insert(10, "\n  ");
    b64.insert(30, "\r\n");
    spec.body = "<text:p>" + fmt::format(fmt::runtime(frame), "./Pictures/a.PNG") +
                fmt::format(fmt::runtime(frame), "https://example.org/a.png") +
                fmt::format(fmt::runtime(frame), "Pictures/missing.png") +
                R"(<draw:frame><draw:image><office:binary-data>)" + b64 + R"(</office:binary-data></draw:image></draw:frame>)" +
                R"(<draw:frame><draw:image><office:binary-data>!!notbase64</office:binary-data></draw:image></draw:frame>)" +
                R"(<text:page-number text:select-page="current">3</text:page-number>)"
                R"(<text:page-number text:select-page="current" style:num-format="i">iii</text:page-number>)"
                R"(<text:page-count>9</text:page-count></text:p>)";
    Document d = ok(read_spec(spec));
    // Just two of the five frames become images: the package part and the embedded data.
    ASSERT_EQ(d.images.size(), 2u);
    EXPECT_EQ(d.images[0].format, "png");
    EXPECT_EQ(d.images[0].data, bytes_of(picture));
    // Width and height come from the frame, 2cm and 1in in points, and not from the 4 by 2 pixels
    // of the picture.
    EXPECT_FLOAT_EQ(d.images[0].width, 56.692913f);
    EXPECT_FLOAT_EQ(d.images[0].height, 72.0f);
    EXPECT_TRUE(d.images[0].native->markup.starts_with("<draw:frame"));
    EXPECT_EQ(d.images[1].data, bytes_of(picture));
    // Embedded data comes with no file name, and the format is still found to be png. Its frame
    // states no size, so the width stays 0.
    EXPECT_EQ(d.images[1].format, "png");
    EXPECT_EQ(d.images[1].width, 0.0f);
    const auto& runs = para(d, 0).runs;
    ASSERT_EQ(runs.size(), 8u);
    EXPECT_EQ(runs[0].image, 0u);
    EXPECT_TRUE(runs[1].native.has_value() && !runs[1].image);  // external: never fetched
    EXPECT_TRUE(runs[2].native.has_value() && !runs[2].image);  // missing part
    EXPECT_EQ(runs[3].image, 1u);
    EXPECT_TRUE(runs[4].native.has_value() && !runs[4].image);  // bad Base64
    EXPECT_EQ(runs[5].field, Field::Page);
    EXPECT_FALSE(runs[5].native.has_value());
    EXPECT_EQ(runs[6].field, Field::Page);
    // The num-format attribute goes beyond a plain page field, so the markup is kept together with
    // the displayed text. The field before it needs none.
    EXPECT_EQ(runs[6].native->text, "iii");
    EXPECT_EQ(runs[7].field, Field::NumPages);
    EXPECT_FALSE(runs[7].native.has_value());

    // In a flat file a package href has nowhere to come from.
    Document flat = ok(read_bytes(bytes_of(flat_of(spec))));
    // What remains is the picture embedded as Base64.
    EXPECT_EQ(flat.images.size(), 1u);
}

// A picture that is absent leaves its frame as markup and the read goes on, but one that is
// present and can't be read makes the whole read fail.
TEST(OdtRead, UnreadablePicturePartFailsTheRead) {
    Spec spec;
    spec.body = R"(<text:p><draw:frame><draw:image xlink:href="Pictures/p.png"/></draw:frame></text:p>)";
    std::vector<zip_raw::Written> entries = {zip_raw::deflated("content.xml", content_xml(spec)),
                                             zip_raw::deflated("Pictures/p.png", png(2, 2))};
    // The first flag bit in a zip entry declares it encrypted. It is set on the picture alone, so
    // content.xml opens normally and the failure comes from following the href.
    entries[1].flags = 1;  // encrypted
    auto r = read_bytes(zip_raw::build(entries));
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().display().starts_with("conversion error: broken package")) << r.error().display();
}

}  // namespace
