// The shared pieces the writer builds on: element order, twips, targets and
// relationships, the style sheet's presets and the numbering with its list flow.
#include <gtest/gtest.h>

#include "core/document/docx/order.h"
#include "core/document/docx/parts.h"
#include "core/document/docx/styles.h"
#include "tests/core/document/docx/fixture.h"

using namespace kavrin_core::document;
using namespace kavrin_core::document::docx;

namespace {

// A failed parse is recorded but not fatal: the caller gets an empty Element, so a text that
// doesn't parse shows up twice, here and in the comparison that follows.
Element parsed(std::string_view text) {
    auto e = xml::parse(text);
    EXPECT_TRUE(e) << text;
    return e ? std::move(*e) : Element();
}

// Joins the names of the direct children with commas, so that one string comparison checks both
// which nodes are there and their order. Names keep their prefix as written. A node that isn't an
// element shows as #raw, as the comment in the sort test does, or else as #text.
std::string child_names(const Element& e) {
    std::string out;
    for (const xml::Node& n : e.children) {
        if (!out.empty()) out += ',';
        out += n.element() ? n.element()->name : (n.raw() ? "#raw" : "#text");
    }
    return out;
}

}  // namespace

// Names listed in the order come first, in that order whatever the input order. Names the order
// doesn't list go behind them and keep their own sequence, which is what makes a stable sort
// necessary.
TEST(DocxOrder, SchemaSortIsStable) {
    struct Case {
        std::string_view xml;
        std::span<const std::string_view> order;
        std::string_view want;
    };
    // In the third row b and i are listed and move to the front; x:one, the comment and x:two stay
    // in the sequence they had, so the comment still stands between the two elements it was
    // written between.
    for (const Case& c : std::initializer_list<Case>{
             {"<pPr><jc/><pStyle/><x:foo/><spacing/></pPr>", PPR_ORDER, "pStyle,spacing,jc,x:foo"},
             {"<rPr><w14:ligatures/><b/></rPr>", RPR_ORDER, "b,w14:ligatures"},
             {"<rPr><b/><x:one/><!--c--><x:two/><i/></rPr>", RPR_ORDER, "b,i,x:one,#raw,x:two"},
             {"<tcPr><vMerge/><tcW/></tcPr>", TCPR_ORDER, "tcW,vMerge"},
             {"<sectPr><footerReference/><headerReference/><pgSz/></sectPr>", SECTPR_ORDER,
              "headerReference,footerReference,pgSz"},
         }) {
        SCOPED_TRACE(c.xml);
        Element e = parsed(c.xml);
        sort_by_schema(e.children, c.order);
        EXPECT_EQ(child_names(e), c.want);
    }
}

// A twip is a twentieth of a point: 720 reads as 36 points and 1440.5 as 72.025, so fractions are
// accepted. A value with a unit, such as 12pt, reads as absent, just like a missing attribute.
TEST(DocxOrder, TwipsReadAndWrite) {
    Element e = parsed(R"(<x a="720" b="1440.5" c="12pt" n="-720" m="721"/>)");
    EXPECT_EQ(twips(e, "a"), 36.0f);
    EXPECT_EQ(twips(e, "b"), 72.025f);
    EXPECT_EQ(twips(e, "c"), std::nullopt);
    EXPECT_EQ(twips(e, "missing"), std::nullopt);

    struct Case {
        std::string_view attr;
        float points;
        std::string_view want;
    };
    // The value is rounded to whole twips: 36.004 points is 720.08 twips, which rounds to the 720
    // already stored, so that attribute stays as it was. Where 721 is stored and 720 is wanted, a
    // prefixed w:m is written beside the old one. Halves round away from zero: 0.025 points is 0.5
    // twips and becomes 1, and the negative becomes -1.
    for (const Case& c : std::initializer_list<Case>{{"a", 36.0f, "<x a=\"720\"/>"},
                                                     {"n", 36.0f, "<x n=\"-720\"/>"},
                                                     {"m", 36.0f, "<x m=\"721\" w:m=\"720\"/>"},
                                                     {"a", 36.004f, "<x a=\"720\"/>"},
                                                     {"q", 0.025f, "<x w:q=\"1\"/>"},
                                                     {"q", -0.025f, "<x w:q=\"-1\"/>"}}) {
        SCOPED_TRACE(c.want);
        Element x("x");
        // The q rows start without an attribute, to show what is written on a bare element; the
        // others start from the value that the element above holds.
        if (c.attr != "q") x.set_attr(c.attr, attr_or(e, c.attr));
        set_twips(x, c.attr, c.points);
        EXPECT_EQ(x.to_xml(), c.want);
    }
    // A column with a missing or unreadable width counts as 0 instead of being dropped, so the
    // list keeps one entry per gridCol and positions still match the columns. The first is 2000 /
    // 20 = 100 points.
    EXPECT_EQ(grid_widths(parsed(R"(<tblGrid><gridCol w="2000"/><gridCol/><gridCol w="x"/></tblGrid>)")),
              (std::vector<float>{100, 0, 0}));
    // Pruning takes away the ind that holds nothing and leaves the one that has an attribute, even
    // though both have the same name.
    Element ind = parsed(R"(<pPr><ind/><ind left="1"/></pPr>)");
    prune(ind, "ind");
    EXPECT_EQ(ind.to_xml(), R"(<pPr><ind left="1"/></pPr>)");
    // The entry is looked up by local name, so x:tcPr is taken as the existing tcPr and no second
    // one is added next to it.
    Element tcpr = parsed("<tc><x:tcPr/></tc>");
    child_entry(tcpr, "tcPr");
    EXPECT_EQ(child_names(tcpr), "x:tcPr");
}

TEST(DocxParts, TargetsAndRelationships) {
    struct Case {
        std::string_view base, target, want;
    };
    for (const Case& c : std::initializer_list<Case>{{"word", "media/image1.png", "word/media/image1.png"},
                                                     {"word", "../customXml/item1.xml", "customXml/item1.xml"},
                                                     {"word", "/word/styles.xml", "word/styles.xml"},
                                                     {"word", "../../a.xml", "a.xml"},
                                                     {"", "/word/document.xml", "word/document.xml"},
                                                     {"word", "./document.xml", "word/document.xml"}}) {
        EXPECT_EQ(resolve_target(c.base, c.target), c.want) << c.base << " + " << c.target;
    }

    package::Package p;
    // The ids rIdKv1 and rIdKv3 are taken and rIdKv2 is left free, so the calls below show that a
    // new id fills the gap first and then skips the one in use.
    p.put("word/_rels/document.xml.rels",
          docx_fixture::bytes_of(docx_fixture::rels_xml({{"rIdKv1", "styles", "styles.xml"},
                                                         {"rIdKv3", "hyperlink", "https://a.example/", true},
                                                         {"rId7", "image", "media/x.png"}})));
    auto rels = Relationships::load(p, "word/document.xml");
    ASSERT_TRUE(rels);
    EXPECT_EQ(rels->part, "word/_rels/document.xml.rels");
    EXPECT_EQ(rels->by_type(rel::styles), "word/styles.xml");
    EXPECT_EQ(rels->target("rId7"), "word/media/x.png");
    EXPECT_EQ(rels->target("rIdKv3"), std::nullopt);  // external links name no part
    // A link to a known address gives back the existing id and adds nothing, so the flag checked
    // next must still be false. That check has to stand before the first call that adds a
    // relationship.
    EXPECT_EQ(rels->link("https://a.example/"), "rIdKv3");
    EXPECT_FALSE(rels->changed);
    // The first free number is 2, as 1 and 3 are in use. Asking again for the same address finds
    // the relationship just added, so repeated links share one id.
    EXPECT_EQ(rels->link("https://b.example/"), "rIdKv2");
    EXPECT_EQ(rels->link("https://b.example/"), "rIdKv2");
    // With 1, 2 and 3 taken by now, the next id is rIdKv4.
    EXPECT_EQ(rels->insert(rel::image, "media/y.png", false), "rIdKv4");
    EXPECT_TRUE(rels->changed);

    // An empty part name stands for the package itself, whose relationships are in _rels/.rels.
    // The package here has no such part, and loading still succeeds with an empty root in the
    // right namespace, ready to be filled.
    auto fresh = Relationships::load(p, "");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->part, "_rels/.rels");
    EXPECT_EQ(fresh->root.to_xml(), R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>)");
}

// Lookups by id and by link target go through an index of the relationships,
// kept in step with every child added; the first relationship of an id wins,
// as when they were walked one by one (tens of thousands of them made a body's
// every hyperlink walk them all).
TEST(DocxParts, RelationshipLookupsAmongMany) {
    constexpr int count = 20000;
    std::vector<docx_fixture::Rel> list;
    // These are 20,000 external links with distinct ids and addresses, enough for a walk of the
    // whole list at each lookup to be felt in the loop below.
    for (int i = 0; i < count; ++i) list.push_back({fmt::format("rId{}", i), "hyperlink", fmt::format("https://x/{}", i), true});
    list.push_back({"rId5", "image", "media/late.png"});  // an internal one under an external id
    list.push_back({"rId9", "hyperlink", "https://x/9-again", true});
    list.push_back({"rIdKv1", "image", "media/a.png"});
    list.push_back({"rIdKv2", "image", "media/b.png"});
    list.push_back({"rIdKv2", "image", "media/c.png"});
    package::Package p;
    p.put("word/_rels/document.xml.rels", docx_fixture::bytes_of(docx_fixture::rels_xml(list)));
    auto rels = Relationships::load(p, "word/document.xml");
    ASSERT_TRUE(rels);
    // The loop also passes over rId5 and rId9, which are repeated at the end of the list: both
    // must still give the address of their first external entry.
    for (int i = 0; i < count; ++i) ASSERT_EQ(rels->external(fmt::format("rId{}", i)), fmt::format("https://x/{}", i)) << i;
    EXPECT_EQ(rels->external("rId9"), "https://x/9");
    // Internal and external relationships are looked up apart: rId5 names an external link first,
    // yet its target is the later internal image. Among the internal ones the first wins, so
    // rIdKv2 gives b.png and not c.png.
    EXPECT_EQ(rels->target("rId5"), "word/media/late.png");
    EXPECT_EQ(rels->target("rIdKv2"), "word/media/b.png");
    EXPECT_EQ(rels->external("rIdKv2"), std::nullopt);
    EXPECT_EQ(rels->link(fmt::format("https://x/{}", count - 1)), fmt::format("rId{}", count - 1));
    EXPECT_FALSE(rels->changed);

    // rIdKv1 and rIdKv2 belong to images, so the first free id is rIdKv3. The lookups right after
    // it check that the new entry is found by id and by address without loading again.
    EXPECT_EQ(rels->link("https://new/"), "rIdKv3");
    EXPECT_EQ(rels->external("rIdKv3"), "https://new/");
    EXPECT_EQ(rels->link("https://new/"), "rIdKv3");
    EXPECT_EQ(rels->insert(rel::image, "media/d.png", false), "rIdKv4");
    EXPECT_EQ(rels->target("rIdKv4"), "word/media/d.png");

    // A child added straight to the tree is seen too.
    rels->root.push(xml::Element("Relationship").with_attr("Id", "rIdKv5").with_attr("Target", "media/e.png"));
    EXPECT_EQ(rels->target("rIdKv5"), "word/media/e.png");
    // rIdKv5 was put into the tree by hand, so the search for a free id has to notice it too;
    // otherwise this insert would give the same id twice.
    EXPECT_EQ(rels->insert(rel::image, "media/f.png", false), "rIdKv6");
}

TEST(DocxStyles, KeysPresetsAndCanonicalIds) {
    // Keys are lower case with the spaces taken out, including the no-break space, and the
    // lowering works beyond ASCII, as the Cyrillic name shows. Localized style names can thus be
    // compared as keys.
    EXPECT_EQ(style_key("Heading 1"), "heading1");
    EXPECT_EQ(style_key("HTML\u00A0Preformatted"), "htmlpreformatted");
    EXPECT_EQ(style_key("ЗАГОЛОВОК 1"), "заголовок1");
    // A heading deeper than 3 falls back to level 3, and a plus sign before the number is
    // accepted.
    EXPECT_EQ(Preset::of_key("heading4"), Preset::role(Role::heading(3)));
    EXPECT_EQ(Preset::of_key("heading+2"), Preset::role(Role::heading(2)));
    // Zero, no number at all, a negative number and trailing letters are refused. So is 256, one
    // more than a byte can hold, although 4 above is merely lowered to 3.
    for (std::string_view none : {"heading0", "heading", "heading-1", "heading256", "heading1x"}) {
        EXPECT_EQ(Preset::of_key(none), std::nullopt) << none;
    }

    // The styles are chosen to mislead: Heading1 has the id of a heading but another name, Titre2
    // has a foreign id but the name of heading 2, and Hyperlink is a paragraph style where a
    // character style is usual.
    Styles sheet = Styles::make("word/styles.xml", xml::parse(R"(<w:styles xmlns:w="x">
        <w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="Something"/></w:style>
        <w:style w:type="paragraph" w:styleId="Titre2"><w:name w:val="heading 2"/></w:style>
        <w:style w:type="paragraph" w:styleId="Hyperlink"><w:name w:val="Hyperlink"/></w:style>
        <w:style w:type="character" w:styleId="Emph"><w:name w:val="Emph"/><w:basedOn w:val="Titre2"/></w:style>
        <w:style w:type="paragraph" w:styleId="Listed"><w:name w:val="L"/><w:pPr><w:numPr><w:numId w:val="0"/></w:numPr></w:pPr></w:style>
        <w:style w:type="paragraph" w:styleId="NoVal"><w:name w:val="N"/><w:pPr><w:numPr><w:numId/></w:numPr></w:pPr></w:style>
        <w:style w:type="table" w:styleId="Grid"/></w:styles>)").value());
    // The sheet has seven styles and six definitions, since the table style isn't taken in.
    EXPECT_EQ(sheet.defs.size(), 6u);
    // A preset is matched by the style's name and not by its id. Titre2 therefore serves as
    // heading 2, while the id Heading1 doesn't help heading 1, which gets an id of its own with
    // the Kv prefix.
    EXPECT_EQ(Styles::canonical(sheet.defs, Preset::role(Role::heading(2))), "Titre2");
    EXPECT_EQ(Styles::canonical(sheet.defs, Preset::role(Role::heading(1))), "KvHeading1");
    EXPECT_EQ(Styles::canonical(sheet.defs, Preset::hyperlink()), "KvHyperlink");
    EXPECT_EQ(Styles::role(sheet.defs, "Emph"), Role::heading(2));  // the walk skips the character style
    // A numId of 0 is handed on as it stands, and a missing ilvl means level 0. Without a value on
    // numId, as in the next line, there is no list at all.
    EXPECT_EQ(Styles::list(sheet.defs, "Listed"), (std::pair<std::string, std::uint8_t>{"0", 0}));
    EXPECT_EQ(Styles::list(sheet.defs, "NoVal"), std::nullopt);

    // Finding a style that is already there must leave the sheet unmarked; the flag turns true
    // only with the heading 1 that has to be added.
    EXPECT_EQ(sheet.ensure(Preset::role(Role::heading(2))), "Titre2");
    EXPECT_FALSE(sheet.changed);
    EXPECT_EQ(sheet.ensure(Preset::role(Role::heading(1))), "KvHeading1");
    EXPECT_TRUE(sheet.changed);
    // Asking for the same preset again must find the style just added, so the number of
    // definitions taken here may not grow.
    std::size_t count = sheet.defs.size();
    EXPECT_EQ(sheet.ensure(Preset::role(Role::heading(1))), "KvHeading1");
    EXPECT_EQ(sheet.defs.size(), count);
    const Element* added = nullptr;
    // The loop leaves the pointer on the last element of the root, which is where a new style is
    // appended.
    for (const Element& e : sheet.root.elements()) added = &e;
    EXPECT_EQ(added->to_xml(),
              R"(<w:style w:type="paragraph" w:styleId="KvHeading1"><w:name w:val="heading 1"/><w:next w:val="Normal"/><w:qFormat/>)"
              R"(<w:pPr><w:keepNext/><w:spacing w:before="240" w:after="60"/><w:outlineLvl w:val="0"/></w:pPr>)"
              R"(<w:rPr><w:b/><w:sz w:val="32"/></w:rPr></w:style>)");

    // A cycle ends after 16 entries.
    Styles loop = Styles::make({}, xml::parse(R"(<styles><style styleId="A"><basedOn val="B"/></style><style styleId="B"><basedOn val="A"/></style></styles>)").value());
    // Each of the two styles is based on the other, so the walk goes A, B, A, B and stops only
    // because its length is capped.
    EXPECT_EQ(Styles::chain(loop.defs, "A").size(), 16u);
}

// Lookups by id and by kind go through the index built with the nums: a
// repeated id keeps its first num's kind, and a part with tens of thousands of
// nums (which made each list paragraph scan them all, twice over) still
// answers for the last of them.
TEST(DocxNumbering, RepeatedIdsAndManyNums) {
    Numbering twice = Numbering::make({}, xml::parse(R"(<w:numbering xmlns:w="x">
        <w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>
        <w:abstractNum w:abstractNumId="2"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>
        <w:num w:numId="5"><w:abstractNumId w:val="1"/></w:num>
        <w:num w:numId="5"><w:abstractNumId w:val="2"/></w:num></w:numbering>)").value());
    EXPECT_EQ(twice.kind("5", 0), ListKind::Bullet);
    // The second num with id 5 points to a decimal abstract, but being a repeat it doesn't count
    // for its kind either, so no numbered list is found.
    EXPECT_EQ(twice.first_of_kind(ListKind::Numbered), nullptr);
    ASSERT_NE(twice.first_of_kind(ListKind::Bullet), nullptr);
    EXPECT_EQ(twice.first_of_kind(ListKind::Bullet), &twice.nums[0]);

    constexpr int count = 20000;
    std::string xml = R"(<w:numbering xmlns:w="x">)"
                      R"(<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>)"
                      R"(<w:abstractNum w:abstractNumId="2"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>)";
    // The single decimal num is the very last, so a search for the numbered kind that went one by
    // one would have to pass all the bullets before it.
    for (int i = 1; i <= count; ++i) {
        xml += fmt::format(R"(<w:num w:numId="{}"><w:abstractNumId w:val="{}"/></w:num>)", i, i == count ? 2 : 1);
    }
    Numbering many = Numbering::make({}, xml::parse(xml + "</w:numbering>").value());
    ASSERT_NE(many.first_of_kind(ListKind::Numbered), nullptr);
    EXPECT_EQ(many.first_of_kind(ListKind::Numbered)->id, fmt::format("{}", count));
    EXPECT_EQ(many.first_of_kind(ListKind::Bullet)->id, "1");
    for (int i = 1; i <= count; ++i) {
        ASSERT_EQ(many.kind(fmt::format("{}", i), 0), i == count ? ListKind::Numbered : ListKind::Bullet) << i;
    }
    // The new id is one above the highest in use, 20001 here. The num is found by id at once, but
    // the earlier num 20000 stays the first of its kind.
    EXPECT_EQ(many.add_num("2", false), fmt::format("{}", count + 1));
    EXPECT_EQ(many.kind(fmt::format("{}", count + 1), 0), ListKind::Numbered);
    EXPECT_EQ(many.first_of_kind(ListKind::Numbered)->id, fmt::format("{}", count));
}

TEST(DocxNumbering, IndexEnsureAndFlow) {
    // The nums stand in the order x, 10, 9. Level 0 of their shared abstract is unnumbered and
    // level 1 is ordinal, and num 10 alone overrides level 0 with decimal.
    Numbering n = Numbering::make("word/numbering.xml", xml::parse(R"(<w:numbering xmlns:w="x">
        <w:abstractNum w:abstractNumId="4"><w:lvl w:ilvl="0"><w:numFmt w:val="none"/></w:lvl><w:lvl w:ilvl="1"><w:numFmt w:val="ordinal"/></w:lvl></w:abstractNum>
        <w:num w:numId="x"><w:abstractNumId w:val="4"/></w:num>
        <w:num w:numId="10"><w:abstractNumId w:val="4"/><w:lvlOverride w:ilvl="0"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl></w:lvlOverride></w:num>
        <w:num w:numId="9"><w:abstractNumId w:val="4"/></w:num>
        <w:numIdMacAtCleanup w:val="1"/></w:numbering>)").value());
    ASSERT_EQ(n.nums.size(), 3u);
    // Ids are sorted as numbers, so 9 comes before 10, which a comparison as text would turn
    // round; an id that isn't a number goes last.
    EXPECT_EQ(n.nums[0].id, "9");
    EXPECT_EQ(n.nums[1].id, "10");
    EXPECT_EQ(n.nums[2].id, "x");
    // A format of none counts as a bullet and ordinal as numbered. Level 5 isn't defined in the
    // abstract and still gets an answer, whereas an unknown num such as 77 gives none.
    EXPECT_EQ(n.kind("9", 0), ListKind::Bullet);
    EXPECT_EQ(n.kind("9", 1), ListKind::Numbered);
    EXPECT_EQ(n.kind("9", 5), ListKind::Bullet);
    EXPECT_EQ(n.kind("10", 0), ListKind::Numbered);
    // Levels past the ninth are treated as the ninth, whose index is 8.
    EXPECT_EQ(n.kind("9", 12), n.kind("9", 8));
    EXPECT_EQ(n.kind("77", 0), std::nullopt);

    // Three numbered items, a break in the list, two more: the second run restarts.
    ListFlow flow;
    // Taking the wrong alternative out of the variant throws, so a plan that restarts or misses
    // its list fails the test here instead of comparing a stale id.
    auto use = [](const ListPlan& p) { return std::get<ListPlan::Use>(p.value).num_id; };
    for (int i = 0; i < 3; ++i) {
        ListPlan plan = flow.plan(ListKind::Numbered, 0, n);
        EXPECT_EQ(use(plan), "10");
        // The plan is only a proposal; the commit is what tells the flow which num was used, and
        // the restart below depends on it.
        flow.commit(ListKind::Numbered, "10");
    }
    flow.reset();
    // Num 10 was used by the run that the reset closed, and using it again would go on counting
    // from 4. The plan therefore asks for a restart, for which no spare num exists until one is
    // added.
    EXPECT_TRUE(std::holds_alternative<ListPlan::Restart>(flow.plan(ListKind::Numbered, 0, n).value));
    EXPECT_EQ(n.restart_candidate(ListKind::Numbered, flow.used), std::nullopt);
    std::string restarted = n.add_num(n.nums[1].abstract_id, true);
    // The highest numeric id is 10, so the new one is 11; the id x plays no part in that. As 11
    // hasn't been committed yet, it is offered for the restart.
    EXPECT_EQ(restarted, "11");
    EXPECT_EQ(n.restart_candidate(ListKind::Numbered, flow.used), "11");
    // Bullets never restart.
    flow.commit(ListKind::Bullet, "9");
    flow.reset();
    EXPECT_EQ(use(flow.plan(ListKind::Bullet, 0, n)), "9");

    // A missing kind is added before the first num; new nums go before numIdMacAtCleanup.
    Numbering fresh = Numbering::make({}, {});
    EXPECT_TRUE(std::holds_alternative<ListPlan::Missing>(ListFlow{}.plan(ListKind::Numbered, 0, fresh).value));
    // The first call creates an abstract and a num, the second does so for bullets, and the third
    // finds the numbered one again.
    EXPECT_EQ(fresh.ensure(ListKind::Numbered), "1");
    EXPECT_EQ(fresh.ensure(ListKind::Bullet), "2");
    EXPECT_EQ(fresh.ensure(ListKind::Numbered), "1");
    EXPECT_TRUE(fresh.changed);
    // The schema wants all abstracts before the nums, so the second abstract had to go in front of
    // the num that was already there, not at the end.
    EXPECT_EQ(child_names(fresh.root), "w:abstractNum,w:abstractNum,w:num,w:num");
    EXPECT_EQ(n.ensure(ListKind::Numbered), "10");
    EXPECT_EQ(n.root.elements().back().local(), "numIdMacAtCleanup");
    EXPECT_EQ(num_pr("3", 2).to_xml(), R"(<w:numPr><w:ilvl w:val="2"/><w:numId w:val="3"/></w:numPr>)");
}

// Two nums share an abstract (with its nsid), a third has one of its own. A level without
// numFmt counts in decimals in the labels that show it; a start set on one sharing num goes
// to a copy of the abstract (without the nsid, so Word keeps them apart), leaving the other
// num as it was; on the num with its own abstract, the start is set in place.
TEST(DocxNumbering, StartsOnSharedAbstractsAndLevelsWithoutAFormat) {
    Numbering n = Numbering::make("word/numbering.xml", xml::parse(R"X(<w:numbering xmlns:w="x">
        <w:abstractNum w:abstractNumId="1"><w:nsid w:val="1A2B3C4D"/>
          <w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="upperRoman"/><w:lvlText w:val="%1."/></w:lvl>
          <w:lvl w:ilvl="1"><w:start w:val="1"/><w:lvlText w:val="%1.%2)"/></w:lvl></w:abstractNum>
        <w:abstractNum w:abstractNumId="2"><w:nsid w:val="55667788"/>
          <w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl></w:abstractNum>
        <w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num>
        <w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>
        <w:num w:numId="3"><w:abstractNumId w:val="2"/></w:num></w:numbering>)X").value());
    // In the label text each %n placeholder has become a byte with the value n, so %1.%2) reads as
    // byte 1, a dot, byte 2 and a bracket. The formats are indexed by level from 0.
    const auto label = n.label("1", 1);
    ASSERT_TRUE(label) << "a level without numFmt is decimal, not unknown";
    EXPECT_EQ(label->text, "\x01.\x02)");
    EXPECT_EQ(label->formats[0], NumberFormat::UpperRoman);
    EXPECT_EQ(label->formats[1], NumberFormat::Decimal);

    // The list is collected anew at each call because it holds pointers into the tree, which may
    // not outlast the adding of an abstract.
    auto abstracts = [&] {
        std::vector<const Element*> out;
        for (const Element& e : n.root.elements())
            if (e.is("abstractNum")) out.push_back(&e);
        return out;
    };
    ASSERT_TRUE(n.set_level_start("2", 0, 5));
    EXPECT_EQ(n.start("2", 0), 5u);
    // No value means the default start of 1, even though the abstract spells that 1 out.
    EXPECT_EQ(n.start("1", 0), std::nullopt) << "the other num sharing the abstract starts at 1 still";
    EXPECT_EQ(n.abstract_of("1"), "1");
    const std::string copy = n.abstract_of("2");
    EXPECT_NE(copy, "1");
    ASSERT_EQ(abstracts().size(), 3u);
    for (const Element* a : abstracts()) {
        SCOPED_TRACE(std::string(a->attr("abstractNumId").value_or("?")));
        // Both sides are truth values: an abstract has an nsid exactly when it isn't the copy.
        EXPECT_EQ(a->child("nsid") != nullptr, a->attr("abstractNumId") != copy) << "only the copy goes without an nsid";
    }
    // The copy keeps the other levels and their labels.
    const auto copied = n.label("2", 1);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text, label->text);
    EXPECT_EQ(copied->formats, label->formats);

    ASSERT_TRUE(n.set_level_start("3", 0, 7));
    EXPECT_EQ(n.start("3", 0), 7u);
    EXPECT_EQ(n.abstract_of("3"), "2");
    EXPECT_EQ(abstracts().size(), 3u) << "an abstract of one num is changed in place";
}
