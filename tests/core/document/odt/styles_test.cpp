// The style sheet and the value parsers.
#include <gtest/gtest.h>

#include "core/document/odt/styles.h"
#include "core/document/xml/tree.h"
#include "tests/core/document/odt/fixture.h"

using namespace kavrin_core::document;
using namespace kavrin_core::document::odt;

namespace {

// A failed parse is recorded but does not stop the test: an empty element is returned in place of
// the missing value, so a caller goes on with a sheet or table that holds nothing, and its own
// checks fail after this one. When several failures show, read the first.
xml::Element parse_xml(std::string_view text) {
    auto e = xml::parse(text);
    EXPECT_TRUE(e.has_value());
    return e ? std::move(*e) : xml::Element();
}

// A sheet over one root holding `styles` (office:styles) and `automatic`.
StyleSheet sheet_of(std::string_view styles, std::string_view automatic = {}, std::string_view fonts = {}) {
    // The argument order here follows the markup, not the parameter list: namespaces, then fonts,
    // then styles, then automatic. Swapping two of them still gives well-formed XML, but the
    // styles would land under the wrong parent and change what counts as common.
    xml::Element root = parse_xml(fmt::format(
        R"(<office:document {}><office:font-face-decls>{}</office:font-face-decls><office:styles>{}</office:styles>)"
        R"(<office:automatic-styles>{}</office:automatic-styles></office:document>)",
        odt_fixture::kNs, fonts, styles, automatic));
    // `root` dies when this function returns while the sheet lives on in the test, so the tests
    // rely on the sheet holding nothing that points into the parsed tree.
    const xml::Element* roots[] = {&root};
    return StyleSheet::build(roots);
}

// `inner` becomes the children of the style and `extra` is pasted inside its start tag, so a
// parent name, an outline level or a master page goes into `extra`, and property elements go into
// `inner`. Nothing is escaped, so both must already be valid markup.
std::string style(std::string_view name, std::string_view family, std::string_view inner, std::string_view extra = {}) {
    return fmt::format(R"(<style:style style:name="{}" style:family="{}" {}>{}</style:style>)", name, family, extra,
                       inner);
}

// The attributes go in as written, prefixes included. The prefixes are declared on the root that
// `sheet_of` builds around the styles, so this fragment cannot be parsed alone.
std::string text_props(std::string_view attrs) { return fmt::format("<style:text-properties {}/>", attrs); }
std::string para_props(std::string_view attrs) { return fmt::format("<style:paragraph-properties {}/>", attrs); }

TEST(OdtValues, ParseLength) {
    struct Case {
        std::string_view text;
        std::optional<float> want;
    };
    // Lengths come out in points: 2cm is 2 / 2.54 * 72 = 56.692913, and 16px is 12 because 96 px
    // make an inch. A bare number, a percentage, a unit without a number and an upper-case unit
    // are refused. 1e40 is too large for a float at once, while 3e38 still fits and overflows only
    // when multiplied by 72 for inches, so the range has to be checked after the conversion too.
    for (const Case& c : std::initializer_list<Case>{
             {"2cm", 56.692913f}, {" 12 pt ", 12.0f}, {"1in", 72.0f}, {"16px", 12.0f}, {"1pc", 12.0f},
             {"10mm", 28.346457f}, {"-0.5cm", -14.173228f}, {"120%", std::nullopt}, {"12", std::nullopt},
             {"pt", std::nullopt}, {"1PT", std::nullopt}, {"nanpt", std::nullopt}, {"1e40pt", std::nullopt},
             {"infpt", std::nullopt}, {"3e38in", std::nullopt}, {"", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        auto got = parse_length(c.text);
        // Comparing the two flags first covers both wrong outcomes, a value where none is due and
        // none where one is due. It also makes the dereference of `c.want` below valid, since
        // `got` being set then means `want` is set.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_FLOAT_EQ(*got, *c.want);
        }
    }
}

TEST(OdtValues, ParseColorAndFamily) {
    // Each pair of hex digits is one channel and either case is accepted: 1A is 26, 2b is 43, 3C
    // is 60.
    EXPECT_EQ(parse_color("#1A2b3C"), (Rgb{26, 43, 60}));
    // The form is strict: a hash and exactly six hex digits, with no blank before it. The word
    // "transparent" is no colour for this parser; a background property gives it a meaning of its
    // own, as the highlight checks below show.
    for (std::string_view bad : {"#fff", " #ffffff", "#ffffffff", "transparent", "#gg0000"}) {
        EXPECT_FALSE(parse_color(bad).has_value()) << bad;
    }
    // Of a comma-separated list the first family is taken. Blanks outside the quotes and the
    // quotes themselves, single or double, are dropped, so the result can be compared with a plain
    // font name.
    EXPECT_EQ(family_name("'Liberation Serif', serif"), "Liberation Serif");
    EXPECT_EQ(family_name(" \"DejaVu Sans\" "), "DejaVu Sans");
}

TEST(OdtStyleSheet, TextPropertiesAndInheritance) {
    // The first argument holds the common style Base, the second the automatic styles T1 to T4 and
    // the third the font face. Which argument a style sits in decides the results below, because
    // `span` folds automatic styles and leaves out common ones.
    StyleSheet sheet = sheet_of(
        style("Base", "text", text_props(R"(fo:font-weight="bold" fo:background-color="#ffff00")")),
        style("T1", "text", text_props(R"(fo:background-color="transparent" fo:font-size="14pt")"),
              R"(style:parent-style-name="Base")") +
            style("T2", "text",
                  text_props(R"(style:font-name="Face" fo:color="#102030" style:text-position="super 58%")")) +
            style("T3", "text", text_props(R"(fo:font-weight="500" style:text-position="-33% 100%")"),
                  R"(style:parent-style-name="T2")") +
            style("T4", "text", text_props(R"(style:font-name="" fo:font-family="Other")")),
        R"(<style:font-face style:name="Face" svg:font-family="'Liberation Serif'"/>)");
    // T1 is automatic over a common parent: span() stops at the common style.
    TextProps t1 = sheet.span("T1", {});
    // The highlight is an optional inside an optional: the outer one says whether a style spoke
    // about the background, the inner one holds the colour, if there is one. The outer must be
    // proved set before the next line looks inside it.
    ASSERT_TRUE(t1.highlight.has_value());
    EXPECT_FALSE(t1.highlight->has_value());  // transparent: explicitly none
    EXPECT_EQ(t1.size, 14.0f);
    // Base sets bold, but T1 does not repeat it. Since Base is common, its weight is left unset
    // here and not copied into T1's own properties.
    EXPECT_FALSE(t1.bold.has_value());
    EXPECT_TRUE(sheet.span("Base", {}) == TextProps{});  // common style: base unchanged

    // T3 and its parent T2 are both automatic, so the two are folded together: the font and the
    // colour come from T2, while the weight and the vertical position are T3's own.
    TextProps t3 = sheet.span("T3", {});
    // T2 names the face "Face", not a family. The name is looked up among the font faces and the
    // family found there is used with its quotes removed.
    EXPECT_EQ(t3.font, Symbol("Liberation Serif"));
    EXPECT_EQ(t3.color, (Rgb{0x10, 0x20, 0x30}));
    // A weight of 500 yields an explicit false, which differs from an unset value: an empty
    // optional would not compare equal to false, and a bold parent could then show through.
    EXPECT_EQ(t3.bold, false);
    // Position 2 is lowered and 1 is raised. T3's "-33% 100%" is a negative offset and so reads as
    // lowered, replacing the "super" that T2 alone gives on the next line.
    EXPECT_EQ(t3.vertical, 2);
    EXPECT_EQ(sheet.span("T2", {}).vertical, 1);
    EXPECT_FALSE(sheet.span("T4", {}).font.has_value());  // empty face name leaves the font unset

    // Numeric weights turn bold somewhere above 500 and at the latest at 600, and the word "bold"
    // counts as well. "bolder" is read as not bold. Every row expects a set value, so an unset one
    // fails the "normal" row too.
    for (auto [weight, bold] : std::initializer_list<std::pair<std::string_view, bool>>{
             {"600", true}, {"700", true}, {"500", false}, {"bolder", false}, {"bold", true}, {"normal", false}}) {
        StyleSheet s = sheet_of({}, style("W", "text", text_props(fmt::format(R"(fo:font-weight="{}")", weight))));
        EXPECT_EQ(s.span("W", {}).bold, bold) << weight;
    }
}

TEST(OdtStyleSheet, ParagraphPropertiesChainsAndRoles) {
    StyleSheet sheet = sheet_of(
        style("Quotations", "paragraph", para_props(R"(fo:margin-left="1cm")")) +
            style("Heading_20_2", "paragraph", {}, R"(style:default-outline-level="2")") +
            style("Alt", "paragraph", {}, R"(style:default-outline-level="3")"),
        style("P1", "paragraph", para_props(R"(fo:line-height="150%" fo:text-align="end")"),
              R"(style:parent-style-name="Quotations")") +
            style("P2", "paragraph", para_props(R"(fo:line-height="0.5cm" fo:text-align="start")"),
                  R"(style:parent-style-name="P3")") +
            style("P3", "paragraph", para_props(R"(fo:margin-top="6pt")"), R"(style:parent-style-name="P2")"));
    StyleProps p1 = sheet.resolve_with("P1", false);
    // A percentage line height becomes a factor, 150% giving 1.5. P2 below has a height of 0.5cm
    // instead, a fixed length that no factor can express, so its spacing stays unset.
    EXPECT_EQ(p1.paragraph.line_spacing, 1.5f);
    // "end" is read as right and "start" as left, with no regard to the writing direction; P2
    // below covers the other side.
    EXPECT_EQ(p1.paragraph.align, Align::Right);
    EXPECT_FALSE(p1.paragraph.indent_left.has_value());  // the common parent is not folded
    // With true the walk goes on into the common styles, so the 1cm margin of Quotations arrives
    // as 28.346457 points. With false, as above, it stops before them.
    EXPECT_EQ(sheet.resolve_with("P1", true).paragraph.indent_left, 28.346457f);
    // Quotations is itself a common style, so with false nothing is folded at all, not even what
    // the style sets directly.
    EXPECT_TRUE(sheet.resolve_with("Quotations", false).paragraph == ParagraphProps{});

    // A parent cycle ends after 16 entries.
    EXPECT_EQ(sheet.chain("paragraph", "P2", true).size(), kMaxChain);
    // P2 and P3 name each other as parents, so this call returns only because the chain is cut.
    // Repeated entries do no harm, as the nearest style's value is the one that stays.
    StyleProps p2 = sheet.resolve_with("P2", false);
    EXPECT_FALSE(p2.paragraph.line_spacing.has_value());
    EXPECT_EQ(p2.paragraph.align, Align::Left);

    // P1 has no role of its own. It gets one through its parent, whose name Quotations is the one
    // that stands for a quote.
    EXPECT_EQ(sheet.role_of("P1"), Role(Role::Quote{}));
    // Neither P2 nor P3 names or implies a role, and the cycle between them ends in no role
    // instead of an endless search.
    EXPECT_FALSE(sheet.role_of("P2").has_value());
    EXPECT_EQ(sheet.role_style(Role::heading(2)), "Heading_20_2");
    // The outline level is enough to find a style: Alt has nothing of a heading in its name, but
    // it declares level 3. Level 1 below has no style in the sheet, so its built-in name is
    // returned, in which _20_ stands for a space.
    EXPECT_EQ(sheet.role_style(Role::heading(3)), "Alt");
    EXPECT_EQ(sheet.role_style(Role::heading(1)), "Heading_20_1");
    EXPECT_EQ(sheet.role_style(Role(Role::Code{})), "Preformatted_20_Text");
}

// Down a chain of parents the nearest style's value wins: a child that takes back its
// parent's border or colour shows its own.
TEST(OdtStyleSheet, AChildOverridesItsParents) {
    const std::string parent_attrs = R"(fo:color="#ff0000" fo:background-color="#ffff00")";
    // Ruled is the one common style and everything after it is automatic. Mid repeats the border
    // and the colours of Ruled, so Child has to win over two ancestors when the whole chain is
    // folded and over one when the fold stops at the common style.
    StyleSheet sheet = sheet_of(
        style("Ruled", "paragraph", para_props(R"(fo:border-bottom="0.5pt solid #000000")") + text_props(parent_attrs)),
        style("Mid", "paragraph", para_props(R"(fo:border-bottom="0.5pt solid #000000" fo:margin-top="6pt")") +
                                      text_props(parent_attrs),
              R"(style:parent-style-name="Ruled")") +
            style("Child", "paragraph",
                  para_props(R"(fo:border-bottom="none")") +
                      text_props(R"(fo:color="#0000ff" fo:background-color="transparent")"),
              R"(style:parent-style-name="Mid")") +
            style("TMid", "text", text_props(parent_attrs)) +
            style("TChild", "text", text_props(R"(fo:color="#0000ff" fo:background-color="transparent")"),
                  R"(style:parent-style-name="TMid")"));
    // Both ways of resolving must agree here. False folds Child and Mid, true adds Ruled; a fold
    // in the wrong order would let the red colour or the border of a farther parent come back in
    // one of them.
    for (bool all : {false, true}) {
        SCOPED_TRACE(all);
        const StyleProps child = sheet.resolve_with("Child", all);
        // "none" has to read as an explicit false. Were it left unset, the border of Mid would be
        // taken as inherited.
        EXPECT_EQ(child.paragraph.border_bottom, false);
        EXPECT_EQ(child.paragraph.space_before, 6.0f);  // what the child leaves alone is inherited
        EXPECT_EQ(child.text.color, (Rgb{0, 0, 255}));
        ASSERT_TRUE(child.text.highlight.has_value());
        EXPECT_FALSE(child.text.highlight->has_value());
        // Mid's border is its own as well as its parent's, so it shows in both modes. This proves
        // that Child's false above comes from Child and not from borders being ignored.
        EXPECT_EQ(sheet.resolve_with("Mid", all).paragraph.border_bottom, true);
    }
    const TextProps span = sheet.span("TChild", {});
    EXPECT_EQ(span.color, (Rgb{0, 0, 255}));
    ASSERT_TRUE(span.highlight.has_value());
    EXPECT_FALSE(span.highlight->has_value());

    // Read from a file: the paragraph under the child is neither ruled nor red.
    odt_fixture::Spec spec;
    spec.styles = style("Ruled", "paragraph", para_props(R"(fo:border-bottom="0.5pt solid #000000")"));
    spec.automatic = style("Mid", "paragraph", para_props(R"(fo:border-bottom="0.5pt solid #000000")") +
                                                   text_props(parent_attrs),
                           R"(style:parent-style-name="Ruled")") +
                     style("Child", "paragraph", para_props(R"(fo:border-bottom="none")") +
                                                     text_props(R"(fo:color="#0000ff")"),
                           R"(style:parent-style-name="Mid")");
    // The first and third paragraphs are empty on purpose: an empty paragraph with a bottom border
    // is read as a horizontal rule. The two differ just in their style, so what they become
    // depends on whether Child's "none" beats the border of Mid.
    spec.body = R"(<text:p text:style-name="Child"/><text:p text:style-name="Child">blue</text:p>)"
                R"(<text:p text:style-name="Mid"/>)";
    auto d = read(odt_fixture::package_of(spec), DocFormat::Odt);
    ASSERT_TRUE(d) << d.error().display();
    ASSERT_EQ(d->blocks.size(), 3u);
    // Had the border of Mid leaked through, this block would be a Rule and the paragraph would
    // have vanished from the document.
    EXPECT_TRUE(std::holds_alternative<Paragraph>(d->blocks[0])) << "a child without a border is no rule";
    EXPECT_EQ(std::get<Paragraph>(d->blocks[1]).runs.at(0).style->color, (Rgb{0, 0, 255}));
    EXPECT_TRUE(std::holds_alternative<Rule>(d->blocks[2]));
}

TEST(OdtStyleSheet, RegistrationRules) {
    // None of these four may be registered as a named style: a default style has no name, a page
    // layout is another kind of element, and the two last lack either the family or the name under
    // which a style is stored.
    StyleSheet sheet = sheet_of(
        R"(<style:default-style style:family="paragraph"/><style:page-layout style:name="pm"/>)"
        R"(<style:style style:name="NoFamily"/><style:style style:family="paragraph"/>)",
        R"(<text:list-style style:name="L1"><text:list-level-style-number text:level="3"/>)"
        R"(<text:list-level-style-number text:level="11"/></text:list-style>)"
        R"(<text:list-style style:name="L2"><text:list-level-style-number text:level="x"/></text:list-style>)");
    EXPECT_TRUE(sheet.styles.empty());
    // Levels that a list style does not mention count as bullets, so the expected value starts as
    // all bullets. Level 3 sets index 2, since the file counts from 1, and level 11 lies past the
    // end and changes nothing.
    ListKinds l1;
    l1.fill(ListKind::Bullet);
    l1[2] = ListKind::Numbered;
    EXPECT_EQ(sheet.lists.at("L1"), l1);
    // A level that is not a number is taken as the first, so the numbered kind lands at index 0
    // and the entry is not dropped.
    EXPECT_EQ(sheet.lists.at("L2")[0], ListKind::Numbered);

    // Two roots: content (the later) wins, and a face of one serves the other.
    xml::Element styles_root = parse_xml(fmt::format(
        R"(<office:document-styles {}><office:automatic-styles>{}</office:automatic-styles></office:document-styles>)",
        odt_fixture::kNs,
        style("P1", "paragraph", para_props(R"(fo:text-align="center")")) +
            style("S", "text", text_props(R"(style:font-name="F")"))));
    xml::Element content_root = parse_xml(fmt::format(
        R"(<office:document-content {}><office:font-face-decls><style:font-face style:name="F" svg:font-family="Fam"/>)"
        R"(</office:font-face-decls><office:automatic-styles>{}</office:automatic-styles></office:document-content>)",
        odt_fixture::kNs, style("P1", "paragraph", para_props(R"(fo:text-align="justify")"))));
    // The order of the roots matters: both define P1, and the one in the later root replaces the
    // earlier, which gives justify and not center. Swapping the two pointers would turn the result
    // round.
    const xml::Element* roots[] = {&styles_root, &content_root};
    StyleSheet two = StyleSheet::build(roots);
    EXPECT_EQ(two.resolve_with("P1", false).paragraph.align, Align::Justify);
    // Style S is in the first root and its face F in the second, so a name cannot be resolved
    // against the root of its style alone.
    EXPECT_EQ(two.span("S", {}).font, Symbol("Fam"));
}

TEST(OdtStyleSheet, ColumnWidthsAndMasterPage) {
    auto col = [](std::string_view name, std::string_view width) {
        return style(name, "table-column",
                     fmt::format(R"(<style:table-column-properties style:column-width="{}"/>)", width));
    };
    // Named is common and has a master page; A, B and Empty are automatic. Empty has Named as its
    // parent, yet gives an empty master page name itself, which the end of the test depends on.
    StyleSheet sheet =
        sheet_of(style("Named", "paragraph", {}, R"(style:master-page-name="Landscape")"),
                 col("A", "1in") + col("B", "2in") +
                     style("Empty", "paragraph", {}, R"(style:master-page-name="" style:parent-style-name="Named")"));
    // The columns are wrapped in a table of their own and handed over as `column_elements`
    // collects them, so repeats and header groups are tested as a real table would present them.
    auto widths = [&](std::string_view columns) {
        xml::Element table = parse_xml(fmt::format(R"(<table:table {}>{}</table:table>)", odt_fixture::kNs, columns));
        return sheet.column_widths(column_elements(table));
    };
    // A repeated column counts as many times as it says, and a column inside a header group is
    // taken in its place in the row: three of 72 points, then one of 144.
    EXPECT_EQ(widths(R"(<table:table-column table:style-name="A" table:number-columns-repeated="3"/>)"
                     R"(<table:table-header-columns><table:table-column table:style-name="B"/></table:table-header-columns>)"),
              (std::vector<float>{72, 72, 72, 144}));
    // One column without a known width makes the whole list empty, for a partial list would pair
    // widths with the wrong columns.
    EXPECT_TRUE(widths(R"(<table:table-column table:style-name="A"/><table:table-column/>)").empty());
    // A repeat count of zero means no column at all, not one, so just the width of B is left.
    EXPECT_EQ(widths(R"(<table:table-column table:style-name="A" table:number-columns-repeated="0"/>)"
                     R"(<table:table-column table:style-name="B"/>)"),
              (std::vector<float>{144}));
    // Past the column limit the widths are given up, not allocated.
    EXPECT_TRUE(widths(R"(<table:table-column table:style-name="A" table:number-columns-repeated="4000000000"/>)")
                    .empty());
    EXPECT_TRUE(widths(R"(<table:table-column table:style-name="A" table:number-columns-repeated="1025"/>)").empty());
    // The limit is inclusive: 1024 columns are still given widths, while 1025 above gives none.
    EXPECT_EQ(widths(R"(<table:table-column table:style-name="A" table:number-columns-repeated="1024"/>)").size(),
              1024u);

    xml::Element p = parse_xml(fmt::format(R"(<text:p {} text:style-name="Empty"/>)", odt_fixture::kNs));
    EXPECT_FALSE(sheet.master_page(&p).has_value());  // empty name on the style itself wins over its parent
    p.set_attr("text:style-name", "Named");
    // The same element now names the parent style directly, and the page is found. This shows that
    // the empty result before came from the empty name and not from a failing lookup.
    EXPECT_EQ(sheet.master_page(&p), "Landscape");
}

}  // namespace
