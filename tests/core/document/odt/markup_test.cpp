// Visible text, fields, change regions and style stripping.
#include <gtest/gtest.h>

#include "core/document/odt/markup.h"
#include "core/document/xml/tree.h"
#include "tests/core/document/odt/fixture.h"

using namespace kavrin_core::document;
using namespace kavrin_core::document::odt;
using odt_fixture::kLs;

namespace {

// Checks the markup helpers directly on small parsed trees, with no package or reader in between.
// Each fragment is wrapped in an office:text root that declares the fixture's namespaces, and that
// wrapper is what comes back, so the tests go on to its children or its first element. A fragment
// that does not parse fails the test at this point and gives an empty element.
xml::Element parse_xml(std::string_view inner) {
    auto e = xml::parse(fmt::format(R"(<office:text {}>{}</office:text>)", odt_fixture::kNs, inner));
    EXPECT_TRUE(e.has_value()) << inner;
    return e ? std::move(*e) : xml::Element();
}

TEST(OdtMarkup, VisibleText) {
    struct Case {
        std::string_view name, markup;
        std::string want;
    };
    // Paragraphs in a section are parted by a newline, while list items run together. A note shows
    // its citation but not its body, and an annotation shows nothing.
    for (const Case& c : std::initializer_list<Case>{
             {"inline", R"(<text:p>a<text:s text:c="2"/>b<text:tab/>c<text:line-break/>d</text:p>)",
              "a  b\tc" + kLs + "d"},
             {"section", R"(<text:section><text:p>x</text:p><text:p>y</text:p></text:section>)", "x\ny"},
             {"list", R"(<text:list><text:list-item><text:p>b</text:p></text:list-item>)"
                      R"(<text:list-item><text:p>c</text:p></text:list-item></text:list>)",
              "bc"},
             {"note", R"(<text:p>n<text:note text:note-class="footnote"><text:note-citation>1</text:note-citation>)"
                      R"(<text:note-body><text:p>body</text:p></text:note-body></text:note></text:p>)",
              "n1"},
             {"comment", R"(<text:p>k<office:annotation><text:p>hidden</text:p></office:annotation></text:p>)", "k"},
             {"spaces", R"(<text:p><text:s text:c="+3"/>|<text:s text:c="-1"/>|<text:s text:c="x"/>|<text:s text:c=""/>|)"
                        R"(<text:s text:c="0"/>|<text:s text:c="99999999999"/>|<text:s text:c="10001"/></text:p>)",
              "   | | | || | "},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(visible_text(parse_xml(c.markup)), c.want);
    }
    // The creator is left out and the paragraphs are joined by a newline.
    xml::Element comment = parse_xml(R"(<dc:creator>Ann</dc:creator><text:p>one</text:p><text:p>two</text:p>)");
    EXPECT_EQ(annotation_text(comment.children), "one\ntwo");
}

TEST(OdtMarkup, Fields) {
    struct Case {
        std::string_view markup;
        // The flag is true for the fields here without a style:num-format and false for those with
        // one, even when the format is plain "1". No value means the element is not a field the
        // model has.
        std::optional<std::pair<Field, bool>> want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {R"(<text:page-number text:select-page="current">3</text:page-number>)", std::pair{Field::Page, true}},
             {R"(<text:page-number text:select-page="current" style:num-format="i"/>)", std::pair{Field::Page, false}},
             {R"(<text:page-count>9</text:page-count>)", std::pair{Field::NumPages, true}},
             {R"(<text:page-count style:num-format="1"/>)", std::pair{Field::NumPages, false}},
             {R"(<text:page-continuation text:select-page="next"/>)", std::nullopt},
         }) {
        SCOPED_TRACE(c.markup);
        xml::Element holder = parse_xml(c.markup);
        // The wrapper's first child element is the field under test.
        EXPECT_EQ(field_of(*holder.elements().begin()), c.want);
    }
}

TEST(OdtMarkup, ChangedRegions) {
    xml::Element text = parse_xml(
        R"(<text:tracked-changes>)"
        R"(<text:changed-region text:id="ct1"><text:insertion><office:change-info><dc:creator>X</dc:creator></office:change-info></text:insertion></text:changed-region>)"
        R"(<text:changed-region text:id="ct1"><text:deletion><office:change-info><dc:creator>Ann</dc:creator></office:change-info>)"
        R"(<text:p>p</text:p><text:p>q</text:p></text:deletion></text:changed-region>)"
        R"(<text:changed-region text:id="f"><text:format-change/></text:changed-region>)"
        R"(<text:changed-region><text:insertion/></text:changed-region>)"
        R"(<text:changed-region text:id="empty"/>)"
        R"(</text:tracked-changes>)");
    Regions regions = changed_regions(text.children);
    // Five regions go in and two come out: the repeated ct1 counts once, and both the region
    // without an id and the one without content are dropped.
    ASSERT_EQ(regions.size(), 2u);
    const Region& ct1 = regions.at("ct1");
    // The later of the two ct1 regions wins, so kind and author come from the deletion and not
    // from the insertion by X.
    EXPECT_EQ(ct1.kind, RevisionKind::Deletion);
    EXPECT_EQ(ct1.author, Symbol("Ann"));
    // Deleted paragraphs are joined by U+2028, unlike the newline visible_text puts between
    // paragraphs.
    EXPECT_EQ(ct1.text, "p" + kLs + "q");
    // A format change keeps its entry but has no kind, so its id can still be looked up.
    EXPECT_FALSE(regions.at("f").kind.has_value());
    EXPECT_TRUE(changed_regions(parse_xml("<text:p/>").children).empty());
}

TEST(OdtMarkup, StripModeled) {
    auto stripped = [](std::string_view inner) {
        // The style's own name, family, parent and display name are there to show that they are
        // stripped as well: none of them appears in the results below.
        xml::Element holder = parse_xml(fmt::format(
            R"(<style:style style:name="T1" style:family="text" style:parent-style-name="x" style:display-name="d">{}</style:style>)",
            inner));
        return strip_modeled(*holder.elements().begin()).to_xml();
    };
    // Once its last attribute is gone, the properties element goes too. The officeooo prefix is
    // not declared on the wrapper, so this case also relies on the parser accepting that.
    EXPECT_EQ(stripped(R"(<style:text-properties fo:font-weight="bold" officeooo:rsid="1"/>)"), "<style:style/>");
    // Bold is modeled and goes; letter spacing is not, so it stays and keeps its parent element
    // alive.
    EXPECT_EQ(stripped(R"(<style:text-properties fo:font-weight="bold" fo:letter-spacing="1pt"/>)"),
              R"(<style:style><style:text-properties fo:letter-spacing="1pt"/></style:style>)");
    // Whether an attribute goes depends on its value too: a margin in percent and a "normal" line
    // height stay, while 1cm and 115 % in the next case are removed, even with blanks around the
    // number.
    EXPECT_EQ(stripped(R"(<style:paragraph-properties fo:margin-left="10%" fo:line-height="normal"/>)"),
              R"(<style:style><style:paragraph-properties fo:margin-left="10%" fo:line-height="normal"/></style:style>)");
    EXPECT_EQ(stripped(R"(<style:paragraph-properties fo:margin-left="1cm" fo:line-height=" 115 % "/>)"),
              "<style:style/>");
    // The blank before the properties is a text node and survives, which is why the result is not
    // a self-closing tag.
    EXPECT_EQ(stripped(R"( <style:paragraph-properties fo:text-align="center"/>)"), "<style:style> </style:style>");
    // The prefix is part of the match: the same local name under fo is not modeled.
    EXPECT_TRUE(modeled_text("style:font-name"));
    EXPECT_FALSE(modeled_text("fo:font-name"));
    EXPECT_FALSE(modeled_paragraph("fo:border-bottom", "none"));
}

}  // namespace
