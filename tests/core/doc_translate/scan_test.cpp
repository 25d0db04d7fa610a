// The paragraph scanner and the markup edits, on parts written inline.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/doc_translate/markup.h"
#include "core/doc_translate/scan.h"
#include "tests/core/doc_translate/packages.h"

namespace kavrin_core::doc_translate {
namespace {

using namespace doc_translate_test;
using locate::LocatorSpec;
using locate::Section;

// Keeps the scanned bytes next to the paragraphs found in them, because edits are byte ranges into
// exactly this text. Paragraphs must not be combined with another part.
struct Scan {
    std::string part;
    std::vector<scan::Scanned> paragraphs;

    // Span texts and "<obj>" for inline objects, joined by "|".
    std::vector<std::string> spans() const {
        std::vector<std::string> out;
        for (const auto& s : paragraphs) {
            std::string line;
            for (size_t i = 0; i < s.paragraph.items.size(); ++i) {
                if (i) line += '|';
                line += std::holds_alternative<markup::Opaque>(s.paragraph.items[i]) ? "<obj>" : s.paragraph.item_text(i);
            }
            out.push_back(line);
        }
        return out;
    }
    std::vector<std::string> tagged() const {
        std::vector<std::string> out;
        for (const auto& s : paragraphs) out.push_back(s.paragraph.tagged());
        return out;
    }
    // The part after writing `translation` into paragraph `index`.
    std::pair<std::string, bool> write(size_t index, std::string_view translation,
                                       const markup::WriteRules& rules) const {
        // Tokens of the translation become edits, and the edits are spliced into a new string. The
        // stored part stays as it was, so a test can compare before and after; the flag tells
        // whether the tags had to be given up.
        auto tokens = tags::tokenize(translation);
        auto [edits, simplified] = paragraphs[index].paragraph.restore(part, tokens, rules);
        return {markup::splice(part, std::move(edits)), simplified};
    }
};

// A failed scan is recorded as a test failure and yields no paragraphs, so callers check the count
// before they index. The part is moved only after the scan has read it.
Scan scan_part(std::string part, const scan::Vocabulary& vocabulary, const LocatorSpec& spec) {
    auto locator = locate::build(spec);
    auto result = scan::scan(part, vocabulary, *locator);
    EXPECT_TRUE(result) << result.error().display();
    return {std::move(part), result ? std::move(*result) : std::vector<scan::Scanned>{}};
}

// The flag lets a write add xml:space to a text element. The two names are the space element and
// its count attribute; Word leaves them empty because its blanks stay in the text.
const markup::WriteRules WORD_RULES{true, {}, {}};
const markup::WriteRules ODF_RULES{false, "text:s", "text:c"};

Scan word(std::string_view body) {
    return scan_part(word_document(body), scan::WORD_VOCABULARY, LocatorSpec::fixed(Section::body()));
}

Scan odf(std::string_view text) {
    return scan_part(odf_content(text), scan::ODF_VOCABULARY, LocatorSpec::odf_content());
}

// Neighbouring runs are joined when their formatting keys are equal, and the tagged text shows
// where the keys differ. An inline object stands in it as a numbered placeholder.
TEST(Scanner, WordRunsAndTheirKeys) {
    struct Case {
        std::string name, body;
        std::vector<std::string> tagged;
    };
    // In the first case language, proofing, font hint and revision attributes do not count, so
    // "Hel" and "lo" become one span. In the hyperlink case both keys have eight characters, "See
    // " plus " now" against "the site"; the first one met becomes the base and stays untagged, and
    // the link gets the tag.
    std::vector<Case> cases{
        {"volatile properties only",
         R"(<w:p><w:r w:rsidR="00A1"><w:rPr><w:lang w:val="en-US"/><w:rFonts w:ascii="Arial" w:hint="eastAsia"/></w:rPr><w:t>Hel</w:t></w:r>)"
         R"(<w:r w:rsidR="00B2"><w:rPr><w:noProof/><w:rFonts w:ascii="Arial" w:rsidR="1"/></w:rPr><w:t>lo</w:t></w:r></w:p>)",
         {"Hello"}},
        {"attribute order and quotes",
         R"(<w:p><w:r><w:rPr><w:rFonts w:ascii="A" w:hAnsi="B"/></w:rPr><w:t>one </w:t></w:r>)"
         R"(<w:r><w:rPr><w:rFonts w:hAnsi='B'   w:ascii="A"/></w:rPr><w:t>two</w:t></w:r></w:p>)",
         {"one two"}},
        {"tab between equal runs", R"(<w:p><w:r><w:t>Name</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>Value</w:t></w:r></w:p>)",
         {"Name<x1/>Value"}},
        {"opaque items at the ends",
         R"(<w:p><w:r><w:tab/><w:t>Text</w:t><w:br/></w:r></w:p>)", {"Text"}},
        {"fields, deletions and fallbacks",
         R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>)"
         R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>Shown</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)"
         R"(<w:del><w:r><w:delText>gone</w:delText></w:r></w:del>)"
         R"(<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"><mc:Fallback><w:t>old</w:t></mc:Fallback></mc:AlternateContent></w:p>)",
         {"Shown"}},
        {"hyperlink in base formatting",
         R"(<w:p><w:r><w:t xml:space="preserve">See </w:t></w:r><w:hyperlink r:id="rId9"><w:r><w:t>the site</w:t></w:r></w:hyperlink><w:r><w:t xml:space="preserve"> now</w:t></w:r></w:p>)",
         {"See <1>the site</1> now"}},
        {"text box paragraph after its outer paragraph",
         R"(<w:p><w:r><w:t>Outer</w:t></w:r><w:r><w:drawing><w:txbxContent><w:p><w:r><w:t>Inner</w:t></w:r></w:p></w:txbxContent></w:drawing></w:r><w:r><w:t>tail</w:t></w:r></w:p>)",
         {"Outer<x1/>tail", "Inner"}},
        {"unknown entity stays as written", R"(<w:p><w:r><w:t>a&nbsp;b &amp; c&#x41;</w:t></w:r></w:p>)",
         {"a&nbsp;b & cA"}},
        {"no letters, empty paragraph", R"(<w:p><w:r><w:t>12.5 %</w:t></w:r></w:p><w:p/><w:p><w:r><w:drawing/></w:r></w:p>)",
         {}},
        {"other prefix", R"(<x:p xmlns:x="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><x:r><x:t>Prefixed</x:t></x:r></x:p>)",
         {"Prefixed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole list is compared, so an empty expectation means that no paragraph may be
        // reported at all, as for numbers only or a lone drawing.
        EXPECT_EQ(word(c.body).tagged(), c.tagged);
    }
}

// The base formatting is the key with the most characters, the first met on a
// tie; a paragraph of thousands of hyperlinks (a key each) scans at once.
TEST(Markup, BaseKeyIsTheLongestFirstMetKey) {
    // Builds a span with a single piece of text, so the cases can state wrappers and properties
    // directly without scanning any markup.
    auto span = [](std::vector<uint64_t> wrappers, std::string properties, std::string text) {
        markup::Piece piece;
        piece.text = std::move(text);
        return markup::Item(markup::Span{markup::SpanKey{std::move(wrappers), std::move(properties)}, {piece}});
    };
    struct Case {
        std::string name;
        std::vector<markup::Item> items;
        std::optional<markup::SpanKey> want;
    };
    // In the second case key "b" wins with 3 + 2 = 5 characters against 4, though its longest
    // single span is shorter. The two Cyrillic letters take four bytes but count as two
    // characters, which ties with "ab" and leaves the first key in place. In the last case the
    // wrappers 4, 1 with "i" collect 1 + 2 = 3 against 2 for each of the others.
    std::vector<Case> cases{
        {"none", {markup::Opaque{}}, std::nullopt},
        {"most characters over all spans of a key",
         {span({}, "b", "abc"), span({7}, "", "abcd"), span({}, "b", "xy")},
         markup::SpanKey{{}, "b"}},
        {"tie goes to the first met", {span({9}, "", "ab"), span({3}, "", "cd"), span({1}, "", "ef")},
         markup::SpanKey{{9}, ""}},
        {"characters, not bytes", {span({}, "", "ab"), span({2}, "", "жё")}, markup::SpanKey{{}, ""}},
        {"wrappers and properties both tell keys apart",
         {span({4, 1}, "i", "a"), span({4}, "i", "bc"), span({4, 1}, "", "de"), span({4, 1}, "i", "fg")},
         markup::SpanKey{{4, 1}, "i"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(markup::base_key(c.items), c.want);
    }

    std::string links;
    // The links share a relationship id and still get a key each, so nothing merges and 30000
    // items remain. All keys tie at one character, hence the first link is the base and the
    // numbering starts at the second.
    for (int i = 0; i < 30000; ++i) links += R"(<w:hyperlink r:id="rId9"><w:r><w:t>x</w:t></w:r></w:hyperlink>)";
    auto scanned = word("<w:p>" + links + "</w:p>");
    ASSERT_EQ(scanned.paragraphs.size(), 1u);
    EXPECT_EQ(scanned.paragraphs[0].paragraph.items.size(), 30000u);
    EXPECT_TRUE(scanned.tagged()[0].starts_with("x<1>x</1><2>x</2>")) << scanned.tagged()[0].substr(0, 40);
}

TEST(Scanner, OdfSpacesAndLooseText) {
    struct Case {
        std::string name, text, plain;
    };
    // The count is a decimal number with an optional plus sign. Zero gives no space, while a
    // missing, unreadable or too large count falls back to one space.
    std::vector<Case> cases{
        {"count 3", R"(<text:p>a<text:s text:c="3"/>b</text:p>)", "a   b"},
        {"no count", R"(<text:p>a<text:s/>b</text:p>)", "a b"},
        {"not a number", R"(<text:p>a<text:s text:c="x"/>b</text:p>)", "a b"},
        {"plus sign", R"(<text:p>a<text:s text:c="+2"/>b</text:p>)", "a  b"},
        {"zero", R"(<text:p>a<text:s text:c="0"/>b</text:p>)", "ab"},
        {"absurd count", R"(<text:p>a<text:s text:c="4000000000"/>b</text:p>)", "a b"},
        {"just over the bound", R"(<text:p>a<text:s text:c="10001"/>b</text:p>)", "a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = odf(c.text);
        ASSERT_EQ(s.paragraphs.size(), 1u);
        EXPECT_EQ(s.paragraphs[0].paragraph.plain(), c.plain);
        EXPECT_EQ(s.paragraphs[0].paragraph.items.size(), 1u);  // the spaces join the span
    }
    // The bound itself is still honoured: 10000 spaces plus the letters a and b make 10002.
    EXPECT_EQ(odf(R"(<text:p>a<text:s text:c="10000"/>b</text:p>)").paragraphs[0].paragraph.plain().size(), 10002u);
    // Blanks count towards the base key: "Plain " and "styled" both have six characters, so the
    // first one met stays untagged.
    EXPECT_EQ(odf(R"(<text:p>Plain <text:span text:style-name="T1">styled</text:span></text:p>)").tagged(),
              std::vector<std::string>{"Plain <1>styled</1>"});
}

TEST(Scanner, SheetPhoneticRunsAndFailures) {
    // The reading aid in rPh is not part of the cell's text, so its "TO" must neither join "Tokyo"
    // nor form a paragraph.
    auto s = scan_part(
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>Tokyo</t><rPh sb="0" eb="1"><t>TO</t></rPh></si></sst>)",
        scan::SHEET_VOCABULARY, LocatorSpec::shared_strings({}));
    EXPECT_EQ(s.tagged(), std::vector<std::string>{"Tokyo"});

    auto locator = locate::build(LocatorSpec::fixed(Section::body()));
    // The run is left open, so the paragraph's end tag meets the wrong element. The scan must
    // return an error rather than the text gathered so far.
    auto bad = scan::scan(word_document("<w:p><w:r><w:t>x</w:t></w:p>"), scan::WORD_VOCABULARY, *locator);
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().display().starts_with("conversion error: document xml: mismatched end tag"))
        << bad.error().display();
    // The byte C3 opens a two-byte UTF-8 sequence, but 28 is no continuation byte. Only the common
    // start of the message is compared here.
    auto invalid = scan::scan(word_document("<w:p><w:r><w:t>\xC3\x28</w:t></w:r></w:p>"), scan::WORD_VOCABULARY,
                              *locator);
    ASSERT_FALSE(invalid);
    EXPECT_TRUE(invalid.error().display().starts_with("conversion error: document xml: "));
}

TEST(Scanner, AttributeRowsOfStartAndEmptyTags) {
    // The order of these names fixes the columns of each row: 0 is Id and 1 is Target.
    static constexpr std::array<xml::ElementName, 2> ATTRS{{{xml::Ns::None, "Id"}, {xml::Ns::None, "Target"}}};
    auto rows = scan::attribute_rows(
        fmt::format(R"(<Relationships xmlns="{}"><Relationship Id="a" Target="x"></Relationship><Relationship Id="b"/></Relationships>)",
                    PR_NS),
        {xml::Ns::PackageRelationships, "Relationship"}, ATTRS);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0][1], std::optional<std::string>("x"));
    EXPECT_EQ((*rows)[1][0], std::optional<std::string>("b"));
    // An absent attribute is an empty optional, which keeps it apart from one that is present with
    // an empty value.
    EXPECT_EQ((*rows)[1][1], std::nullopt);
}

TEST(Markup, DistributesTranslationsOverSpans) {
    // Yields "Press <1>Save</1><x2/> now". The base key is the plain one with 6 + 4 = 10
    // characters, and tags and placeholders share one numbering by position.
    const std::string press =
        R"(<w:p><w:r><w:t xml:space="preserve">Press </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>Save</w:t></w:r><w:r><w:tab/><w:t xml:space="preserve"> now</w:t></w:r></w:p>)";
    const std::string menu =
        R"(<w:p><w:r><w:t xml:space="preserve">Open </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>File</w:t></w:r><w:r><w:t xml:space="preserve"> or </w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>Edit</w:t></w:r></w:p>)";
    // The bold word comes first but has only four characters against five in " menu", so the bold
    // one carries the tag and no untagged span stands before it.
    const std::string file_menu =
        R"(<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>File</w:t></w:r><w:r><w:t xml:space="preserve"> menu</w:t></w:r></w:p>)";
    struct Case {
        std::string name, body, translation, spans_after;
        bool simplified;
    };
    // Text goes to the untagged span at the same place between the tags. Where there is none, it
    // joins a neighbour: " oching" follows the last tag and is added to "Tahrir", and "Open "
    // before the first tag goes in front of "Fayl". In the case with two tabs, "A " fills the
    // first span, while "B " and "C " have no span of their own and are both put before "D".
    std::vector<Case> cases{
        // "Press " is emptied: its slot came back empty.
        {"tags kept", press, "<1>Saqlash</1><x2/> tugmasini bosing", "Saqlash|<obj>| tugmasini bosing", false},
        // Simplified: all text in the first span, the bold one emptied, the tab kept.
        {"tags reordered", press, "<x2/><1>Saqlash</1> tugmasini bosing", "Saqlash tugmasini bosing", true},
        {"placeholder dropped", press, "<1>Saqlash</1> tugmasini bosing", "Saqlash tugmasini bosing", true},
        {"text between tags", menu, "<1>Fayl</1> yoki <2>Tahrir</2> oching", "Fayl| yoki |Tahrir oching", false},
        {"text before the first tag", file_menu, "Open <1>Fayl</1> menyusi", "Open Fayl| menyusi", false},
        // Texts put in front of one span keep the order the translator wrote them in.
        {"two texts before the first tag",
         R"(<w:p><w:r><w:t xml:space="preserve">Open </w:t><w:tab/><w:tab/></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>File</w:t></w:r></w:p>)",
         "A <x1/>B <x2/>C <3>D</3>", "A |<obj>|<obj>|B C D", false},
        {"literal tag in the source", R"(<w:p><w:r><w:t>Use &lt;1&gt; here</w:t></w:r></w:p>)", "Use <1> here",
         "Use  here", true},
        {"unchanged", press, "Press <1>Save</1><x2/> now", "Press |Save|<obj>| now", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scan s = word(c.body);
        ASSERT_EQ(s.paragraphs.size(), 1u);
        auto [part, simplified] = s.write(0, c.translation, WORD_RULES);
        EXPECT_EQ(simplified, c.simplified);
        if (c.name == "unchanged") {
            // Writing the same text back must reproduce the part byte for byte, not merely an
            // equivalent document.
            EXPECT_EQ(part, s.part);
        }
        // Adds the eight characters of the opening body tag. The body's content is cut out and
        // scanned once more, so the expectation describes what a reader of the written part would
        // find.
        const size_t body = part.find("<w:body>") + 8;
        EXPECT_EQ(word(part.substr(body, part.find("</w:body>") - body)).spans(),
                  std::vector<std::string>{c.spans_after});
    }
}

TEST(Markup, EditsTouchOnlyTextAndSpaceFlags) {
    // A new leading blank in a bare w:t adds xml:space; an ODF part gets none.
    Scan w = word(R"(<w:p><w:r><w:t>Hello</w:t></w:r><w:r><w:t xml:space="preserve">x</w:t></w:r></w:p>)");
    // Both runs have the same key and form one span, so the whole text goes into the first element
    // and the second is emptied but kept. The characters "<&>" form no tag and are therefore
    // escaped as text.
    auto [part, simplified] = w.write(0, " Salom <&> ", WORD_RULES);
    EXPECT_NE(part.find(R"(<w:t xml:space="preserve"> Salom &lt;&amp;&gt; </w:t>)"), std::string::npos) << part;
    EXPECT_NE(part.find(R"(<w:t xml:space="preserve"></w:t>)"), std::string::npos) << part;

    Scan o = odf(R"(<text:p>Hello<text:s text:c="2"/>world</text:p>)");
    auto [odf_part, odf_simplified] = o.write(0, "Salom", ODF_RULES);
    EXPECT_NE(odf_part.find("<text:p>Salom</text:p>"), std::string::npos) << odf_part;  // space element removed

    // Everything outside the edited ranges stays byte for byte.
    const std::string before = w.part.substr(0, w.part.find("<w:body>"));
    EXPECT_TRUE(part.starts_with(before));
}

// OpenDocument collapses a space that starts a paragraph or follows another: such
// spaces are written as text:s with their count, so the text reads as translated.
TEST(Markup, OdfSpacesThatWouldCollapseBecomeSpaceElements) {
    struct Case {
        std::string name, source, translation, written;
    };
    // At the start of a paragraph every blank goes into the space element, so two blanks give a
    // count of 2 and a single one needs no count. Inside the text the first blank stays plain and
    // the element holds the rest: three blanks become one plus a count of 2, and four become one
    // plus 3.
    for (const Case& c : std::initializer_list<Case>{
             {"indent on a space element", R"(<text:p><text:s text:c="2"/>code here</text:p>)", "  kod bu",
              R"(<text:p><text:s text:c="2"/>kod bu</text:p>)"},
             {"one leading space", R"(<text:p><text:s/>x</text:p>)", " y", R"(<text:p><text:s/>y</text:p>)"},
             {"run inside", R"(<text:p>a<text:s text:c="3"/>b</text:p>)", "x   y",
              R"(<text:p>x <text:s text:c="2"/>y</text:p>)"},
             {"single spaces stay", R"(<text:p>one two</text:p>)", "bir ikki", R"(<text:p>bir ikki</text:p>)"},
             {"later space element emptied", R"(<text:p>if<text:s text:c="4"/>x</text:p>)", "agar    x",
              R"(<text:p>agar <text:s text:c="3"/>x</text:p>)"},
             {"new run in plain text", R"(<text:p>a b</text:p>)", "a  b & c", R"(<text:p>a <text:s/>b &amp; c</text:p>)"},
         }) {
        SCOPED_TRACE(c.name);
        Scan o = odf(c.source);
        ASSERT_EQ(o.paragraphs.size(), 1u);
        auto [part, simplified] = o.write(0, c.translation, ODF_RULES);
        EXPECT_NE(part.find(c.written), std::string::npos) << part;
        // Read again, the paragraph holds the translation with every space.
        auto again = scan::scan(part, scan::ODF_VOCABULARY, *locate::build(LocatorSpec::odf_content()));
        ASSERT_TRUE(again && again->size() == 1u);
        EXPECT_EQ((*again)[0].paragraph.plain(), c.translation);
    }
}

TEST(Markup, SpliceAppliesInOrderAndDropsOverlaps) {
    const std::string text = "0123456789";
    // An edit is its new text with a start and an exclusive end. Sorted by start, "a" replaces 1
    // to 3, and "x" is dropped because it begins at 2, inside that range. "b" and "c" follow, and
    // the untouched 34 and 678 stay between them.
    std::vector<markup::Edit> edits{{"b", 5, 6}, {"a", 1, 3}, {"x", 2, 4}, {"c", 9, 10}};
    EXPECT_EQ(markup::splice(text, edits), "0a34b678c");
}

}  // namespace
}  // namespace kavrin_core::doc_translate
