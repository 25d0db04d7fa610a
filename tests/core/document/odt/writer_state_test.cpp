// The writer's naming, style registration, change regions, page-break
// carrying and white-space encoding.
#include <gtest/gtest.h>

#include "core/document/numbers.h"
#include "core/document/odt/writer.h"
#include "tests/core/document/odt/fixture.h"

using namespace kavrin_core::document;
using namespace kavrin_core::document::odt;

namespace {

// Nodes are serialised inside a holder whose tags are then cut off: `<x>` is 3 characters and
// `</x>` is 4, hence 3 and 7. No nodes must be handled first, because an element without children
// is written as `<x/>`, just 4 characters long, and the subtraction would wrap below zero.
std::string nodes_xml(const std::vector<xml::Node>& nodes) {
    if (nodes.empty()) return {};
    xml::Element holder("x");
    holder.children = nodes;
    std::string out = holder.to_xml();
    return out.substr(3, out.size() - 7);  // the children only
}

TEST(OdtNumbers, ShortestDecimal) {
    struct Case {
        float value;
        std::string_view want;
    };
    // The text is the shortest that reads back as the same float where a fraction is involved: 7 *
    // 0.635f is not 4.445 in a float and is written 4.4449997. No exponent appears, however small
    // or large the value; 3e10f is written with the digits the float holds, 30000001024, and minus
    // zero loses its sign.
    for (const Case& c : std::initializer_list<Case>{{7 * 0.635f, "4.4449997"}, {100.0f, "100"}, {85.5f, "85.5"},
                                                     {0.5f, "0.5"}, {-18.0f, "-18"}, {-0.0f, "0"},
                                                     {1e-7f, "0.0000001"}, {3e10f, "30000001024"}}) {
        EXPECT_EQ(format_decimal(c.value), c.want) << c.value;
    }
    EXPECT_EQ(points(12.0f), "12pt");
    // Writing and reading must be exact inverses, so the comparison has no tolerance. The ten
    // values are the multiples of 0.635 that serve as the positions of the ten list levels in a
    // generated list style.
    for (int i = 0; i < 10; ++i) {
        const float x = static_cast<float>(i + 1) * 0.635f;
        EXPECT_EQ(parse_decimal(format_decimal(x)), x);
    }
}

TEST(OdtWriterState, UniqueNamesAndRegistration) {
    Document d;
    // The third argument holds names the source already uses. KvP1 and KvP3 leave a gap at 2, so
    // the first two calls below show that the gap is filled and that taken numbers are passed
    // over: 2, then 4.
    Writer w(d, StyleSheet{}, {"KvP1", "KvP3", "Pictures/x.png"});
    EXPECT_EQ(w.unique("KvP"), "KvP2");
    EXPECT_EQ(w.unique("KvP"), "KvP4");
    EXPECT_EQ(w.unique("KvT"), "KvT1");
    // A name is recorded as it is handed out. Without that, two calls in a row would give the same
    // one.
    EXPECT_TRUE(w.used_names.contains("KvT1"));
    w.used_names.insert("Pictures/kavrin_image1.png");
    // The suffix belongs to the name that is checked: image1.png is taken, so the number moves on
    // to 2, while image1.jpg is still free.
    EXPECT_EQ(w.unique("Pictures/kavrin_image", ".png"), "Pictures/kavrin_image2.png");
    EXPECT_EQ(w.unique("Pictures/kavrin_image", ".jpg"), "Pictures/kavrin_image1.jpg");

    // The values are fixed and the two attribute names come in the order given, so two styles can
    // hold the same attributes and differ in nothing but their order.
    auto style = [](std::string_view a, std::string_view b) {
        return xml::Element("style:style").with_attr(a, "x").with_attr(b, "y");
    };
    const std::string first = w.register_style(style("style:family", "style:parent-style-name"), "KvP");
    // Numbers 1 to 4 are used up by the names above, so the first registered style becomes KvP5.
    // Registering the same content again gives this name back and adds nothing, which is why the
    // part holds two styles at the end and not three.
    EXPECT_EQ(first, "KvP5");
    EXPECT_EQ(w.register_style(style("style:family", "style:parent-style-name"), "KvP"), first);
    EXPECT_NE(w.register_style(style("style:parent-style-name", "style:family"), "KvP"), first);  // order matters
    ASSERT_EQ(w.content_part.styles.size(), 2u);
    // The name is put before the attributes the caller gave. It is no part of what makes two
    // styles equal, since it is known only after the lookup.
    EXPECT_EQ(w.content_part.styles[0].attrs.front(), (std::pair<std::string, std::string>{"style:name", "KvP5"}));

    // The same style in the styles part of a package is a style of its own.
    w.in_styles = true;
    // Names written into one part of a package cannot point at automatic styles of the other, so
    // the earlier match in the content part must not be reused here.
    EXPECT_NE(w.register_style(style("style:family", "style:parent-style-name"), "KvP"), first);
    EXPECT_EQ(w.styles_part.styles.size(), 1u);
    // A flat document has one part.
    w.flat = true;
    // `in_styles` is still true, but in a flat document it no longer selects a part: the style
    // registered in the content part is found again.
    EXPECT_EQ(w.register_style(style("style:family", "style:parent-style-name"), "KvP"), first);
}

TEST(OdtWriterState, PartStylesSeedFromTheRoot) {
    auto root = xml::parse(fmt::format(
        R"(<office:document-content {}><office:font-face-decls><style:font-face style:name="F1" svg:font-family="'Liberation Serif'"/>)"
        R"(</office:font-face-decls><office:automatic-styles><style:style style:name="P1" style:family="paragraph"/>)"
        R"(</office:automatic-styles></office:document-content>)",
        odt_fixture::kNs));
    ASSERT_TRUE(root);
    PartStyles part = PartStyles::of(root->children);
    // The key is the markup of the style without its name, mapped to that name. A style generated
    // later with the same content then reuses P1 and does not add a twin.
    EXPECT_EQ(part.keys.at(R"(<style:style style:family="paragraph"/>)"), "P1");
    // Fonts are looked up the other way round, from the family without its quotes to the name of
    // the face, so a run's font finds the declaration that is already there.
    EXPECT_EQ(part.font_names.at("Liberation Serif"), "F1");
}

TEST(OdtWriterState, TextNodes) {
    struct Case {
        std::string_view name;
        std::string text;
        bool after_space;
        std::string want;
        bool after;
    };
    // A reader drops a space that follows another space or opens a paragraph, so such a space has
    // to be an element. "word   x" keeps one plain space and writes the other two as one element
    // with a count. Tab and the three line-break characters become elements, and the object
    // character is left out, as its object is written separately. The literals are split after
    // some escapes because a letter such as e would otherwise be read as another hex digit.
    for (const Case& c : std::initializer_list<Case>{
             {"leading and doubled", " a  b", true, "<text:s/>a <text:s/>b", false},
             {"three after a word", "word   x", true, "word <text:s text:c=\"2\"/>x", false},
             {"space after a space of the previous run", " b", true, "<text:s/>b", false},
             {"space after an object", " b", false, " b", false},
             {"trailing", "a ", true, "a ", true},
             {"tab, breaks, object", "a\tb\nc\vd\xE2\x80\xA8" "e\xEF\xBF\xBC" "f", true,
              "a<text:tab/>b<text:line-break/>c<text:line-break/>d<text:line-break/>ef", false},
             {"object only", "\xEF\xBF\xBC", true, "", true},
         }) {
        SCOPED_TRACE(c.name);
        bool after_space = c.after_space;
        // The flag is both input and output: it says on entry whether the text before ended in a
        // space, and afterwards whether this text did. It has to be a variable of its own, since
        // consecutive runs pass it on, and it may be compared only after this call.
        EXPECT_EQ(nodes_xml(text_nodes(c.text, after_space)), c.want);
        EXPECT_EQ(after_space, c.after);
    }
    EXPECT_EQ(text_paragraph("a  b").to_xml(), "<text:p>a <text:s/>b</text:p>");
    EXPECT_EQ(change_mark("change-start", "ct1").to_xml(), R"(<text:change-start text:change-id="ct1"/>)");
}

TEST(OdtWriterState, ChangeRegions) {
    using namespace std::chrono;
    // The time is written in UTC without a zone mark. A moment before 1970, as on the next line,
    // is raised to the epoch and so gives no negative date.
    EXPECT_EQ(change_date(system_clock::time_point(seconds(1772701622))), "2026-03-05T09:07:02");
    EXPECT_EQ(change_date(system_clock::time_point(seconds(-5))), "1970-01-01T00:00:00");

    Document d;
    Writer w(d, StyleSheet{}, {"ct1"});
    // The clock is replaced so that the dates in the markup below are known. It must be set before
    // the regions are made, since each takes its date then.
    w.now = [] { return system_clock::time_point(seconds(1772701622)); };
    EXPECT_EQ(w.new_region(true, Symbol("Ann"), "gone  text"), "ct2");
    // The first argument separates a deletion from an insertion. A missing author leaves out the
    // creator element, and an insertion has no text of its own, because what was added stands in
    // the body. ct1 was given as taken, so the ids run from ct2.
    EXPECT_EQ(w.new_region(false, std::nullopt, std::nullopt), "ct3");
    ASSERT_EQ(w.regions.size(), 2u);
    // The id is written under two attributes with the same value, and the removed text goes
    // through the same space encoding as body text, so its doubled space becomes an element.
    EXPECT_EQ(w.regions[0].to_xml(),
              R"(<text:changed-region text:id="ct2" xml:id="ct2"><text:deletion><office:change-info>)"
              R"(<dc:creator>Ann</dc:creator><dc:date>2026-03-05T09:07:02</dc:date></office:change-info>)"
              R"(<text:p>gone <text:s/>text</text:p></text:deletion></text:changed-region>)");
    EXPECT_EQ(w.regions[1].to_xml(),
              R"(<text:changed-region text:id="ct3" xml:id="ct3"><text:insertion><office:change-info>)"
              R"(<dc:date>2026-03-05T09:07:02</dc:date></office:change-info></text:insertion></text:changed-region>)");
}

TEST(OdtWriterState, PageBreaksAndKeptMarkup) {
    auto sheet_root = xml::parse(fmt::format(
        R"(<office:document {}><office:automatic-styles><style:style style:name="BA" style:family="paragraph">)"
        R"(<style:paragraph-properties fo:break-after="page"/></style:style></office:automatic-styles></office:document>)",
        odt_fixture::kNs));
    ASSERT_TRUE(sheet_root);
    const xml::Element* roots[] = {&*sheet_root};
    Document d;
    Writer w(d, StyleSheet::build(roots), {});
    // Markup kept from the source counts only while writing back. Without this switch the break in
    // style BA would go unseen and the second expectation below would fail.
    w.write_back = true;
    Paragraph a = Paragraph::plain("a");
    Paragraph b = Paragraph::plain("b");
    Paragraph breaking = Paragraph::plain("c");
    breaking.native = Native{R"(<text:p text:style-name="BA"/>)", {}, DocFormat::Odt};
    Table t;
    // Each item becomes one letter: b for a break before it, a for a break after it, s for a break
    // that needs a paragraph of its own, and a dash for none. A dash under a PageBreak means that
    // a neighbour carries it.
    auto flags_of = [&](std::vector<Item> items) {
        BreakFlags f = w.break_flags(items);
        std::string out;
        for (std::size_t i = 0; i < items.size(); ++i) {
            out += f.before[i] ? "b" : f.after[i] ? "a" : f.standalone[i] ? "s" : "-";
        }
        return out;
    };
    // A single break goes to the paragraph after it, as a break before.
    EXPECT_EQ(flags_of({{&a}, {PageBreak{}}, {&b}}), "--b");
    // The first paragraph already breaks after itself through its kept style, so it carries the
    // break and the next one must not add a second.
    EXPECT_EQ(flags_of({{&breaking}, {PageBreak{}}, {&b}}), "a--");
    // Of three breaks in a row the first is carried by the paragraph before and the last by the
    // paragraph after. The middle one has no neighbour left to carry it and stands alone; dropping
    // it would lose an empty page.
    EXPECT_EQ(flags_of({{&a}, {PageBreak{}}, {PageBreak{}}, {PageBreak{}}, {&b}}), "a-s-b");
    EXPECT_EQ(flags_of({{PageBreak{}}}), "s");
    // Tables carry no break in either direction here, so between two of them the break stands
    // alone. A break at the very end, as below, goes to the paragraph before it.
    EXPECT_EQ(flags_of({{&t}, {PageBreak{}}, {&t}}), "-s-");
    EXPECT_EQ(flags_of({{&a}, {PageBreak{}}}), "a-");
    EXPECT_EQ(flags_of({}), "");

    Paragraph kept = Paragraph::plain("k");
    kept.native = Native{R"(<text:h text:style-name="H" text:outline-level="2"><text:list text:style-name="L"/>)"
                         R"(<text:bookmark text:name="x"/><text:span/><text:bookmark-end text:name="y"/></text:h>)",
                         {}, DocFormat::Odt};
    // The kept markup is taken apart into what the writer can use again: the style name, the role
    // that the heading element and its outline level imply, the list wrapper stored inside it, and
    // the markers.
    NativeParagraph n = w.paragraph_native(kept);
    EXPECT_EQ(n.style_name, "H");
    EXPECT_EQ(n.role, Role::heading(2));
    ASSERT_TRUE(n.list);
    EXPECT_EQ(n.list->to_xml(), R"(<text:list text:style-name="L"/>)");
    // The empty span marks where the text stood. The bookmark before it and the bookmark end after
    // it must go back on their own sides, or the bookmark would no longer enclose the text.
    ASSERT_EQ(n.markers.before.size(), 1u);
    ASSERT_EQ(n.markers.after.size(), 1u);
    w.write_back = false;
    // In a fresh package the style named H does not exist, so the kept name must not be used
    // there.
    EXPECT_FALSE(w.paragraph_native(kept).style_name.has_value());

    Paragraph object;
    // A block object is a paragraph whose text is the single object character and whose run keeps
    // the markup it came from.
    object.runs.push_back(Run::text_run(std::string(kObjectReplacement)));
    object.runs[0].native = Native{"<text:section><text:p/></text:section>", "", DocFormat::Odt};
    EXPECT_FALSE(w.block_object(object.runs).has_value());
    w.write_back = true;
    EXPECT_TRUE(w.block_object(object.runs).has_value());
    object.runs[0].native->markup = "<draw:frame/>";
    // A frame belongs inside a paragraph, so it is not taken as a block although the text and the
    // switch are the same as for the section above.
    EXPECT_FALSE(w.block_object(object.runs).has_value());
}

}  // namespace
