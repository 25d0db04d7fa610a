// A package with sections and a heading that restarts the outline numbering,
// saved back unchanged and after typing into a section, as LibreOffice reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "core/document/odt/odt.h"
#include "core/document/odt/writer.h"
#include "tests/core/document/odt/fixture.h"
#include "tests/core/document/office_read.h"
#include "tests/support/temp_dir.h"

using namespace odt_fixture;

namespace {

// The expected labels follow from the outline: level 1 counts in capital letters with a dot, so
// Birinchi is A, the restart at 5 makes Ikkinchi E, and Uchinchi counts on to F. Of the three
// sections, Ichki is nested in Bolim1 and Bolim2 is protected, so a save has to keep nesting and
// attributes as well as names.
Spec sectioned() {
    Spec s;
    s.styles = R"(<text:outline-style style:name="Outline"><text:outline-level-style text:level="1" style:num-format="A" )"
               R"(style:num-suffix="."/></text:outline-style>)";
    s.automatic = R"(<style:style style:name="Sect1" style:family="section"><style:section-properties )"
                  R"(fo:background-color="#ffff00"><style:columns fo:column-count="2" fo:column-gap="0.5cm"/>)"
                  R"(</style:section-properties></style:style>)";
    s.body = R"(<text:h text:outline-level="1">Birinchi</text:h>)"
             R"(<text:section text:style-name="Sect1" text:name="Bolim1"><text:p>Ichida bir</text:p><text:p>Ichida ikki</text:p>)"
             R"(<text:section text:name="Ichki"><text:p>Chuqur</text:p></text:section></text:section>)"
             R"(<text:h text:outline-level="1" text:restart-numbering="true" text:start-value="5">Ikkinchi</text:h>)"
             R"(<text:section text:name="Bolim2" text:protected="true"><text:p>Himoyalangan</text:p></text:section>)"
             R"(<text:h text:outline-level="1">Uchinchi</text:h>)";
    return s;
}

// The package LibreOffice writes of the fixture's flat file (saved as `flat` in `dir`).
auto packaged(const kavrin_test::TempDir& dir, std::string_view flat, const Spec& spec) {
    // The handwritten spec goes in as a flat file and LibreOffice turns it into a package, so the
    // tests read markup as LibreOffice itself writes it. A failed conversion comes back in the
    // result, which callers must check before using the path.
    const auto source = dir.write(flat, flat_of(spec));
    std::filesystem::create_directories(dir / "odt");
    return kavrin_test::soffice_convert(source, "odt", dir / "odt", dir / "profile");
}

// The sections LibreOffice reads, by name with their attributes, in document order, and the text
// it gives the headings (numbers included).
struct Reading {
    // The opening tags joined with nothing between them, so one string comparison covers the
    // number of sections, their order and their attributes.
    std::string sections;
    std::string text;
};

// Converts the file twice, because the flat XML has the section tags and the text export has the
// computed heading numbers. The function returns a value, which rules out a fatal ASSERT here; a
// failed conversion is recorded as a test failure and an empty Reading comes back.
Reading reading(const kavrin_test::TempDir& dir, const std::filesystem::path& file) {
    Reading out;
    auto fodt = office_read::converted(file, "fodt", dir.path());
    auto text = office_read::converted(file, "txt:Text (encoded):UTF8", dir.path());
    if (!fodt || !text) {
        ADD_FAILURE() << (fodt ? text.error() : fodt.error());
        return out;
    }
    // The space after the element name keeps out longer names that begin the same way, and a
    // closing tag cannot match because of its slash.
    const std::regex section(R"(<text:section [^>]*>)");
    for (std::sregex_iterator it(fodt->begin(), fodt->end(), section), end; it != end; ++it) out.sections += it->str();
    out.text = *text;
    return out;
}

}  // namespace

TEST(OdtSavedSections, SectionsAndANumberingRestartSurviveASave) {
    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    auto made = packaged(dir, "source.fodt", sectioned());
    ASSERT_TRUE(made) << made.error();
    const auto original = *made;
    const Bytes source = kavrin_test::read_bytes(original);
    // The baseline goes through the same two conversions as the saved files, so both sides of each
    // later comparison are LibreOffice's own output.
    const Reading before = reading(dir, original);
    // Checks the fixture before anything is saved: had the sections been lost while making the
    // package, the later comparison would hold between two empty strings.
    ASSERT_EQ(office_read::count(before.sections, "<text:section "), 3u) << before.sections;
    ASSERT_NE(before.text.find("E. Ikkinchi"), std::string::npos) << before.text;

    auto doc = read_bytes(source);
    ASSERT_TRUE(doc) << doc.error().display();
    for (bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed into a section" : "unchanged");
        // Each pass edits a copy, so both saves start from the document as it was read.
        Document edited = *doc;
        if (typed) {
            // The paragraph is found by its whole text and only its first run is changed. If none
            // matched, this pass would equal the unchanged one, which is why the new words are
            // looked for at the end.
            for (Block& b : edited.blocks)
                if (auto* p = std::get_if<Paragraph>(&b); p && p->text() == "Ichida bir") p->runs[0].text = "Ichida yangi";
        }
        auto written = odt::write(edited);
        ASSERT_TRUE(written) << written.error().display();
        const auto saved = dir.write(typed ? "typed.odt" : "saved.odt", std::string(written->begin(), written->end()));
        const Reading after = reading(dir, saved);
        // Typing changes words and no section tag, so the same baseline holds for both passes.
        EXPECT_EQ(after.sections, before.sections);
        // Both labels are needed: E shows that the restart value was kept, and F that the next
        // heading counts on from it. With the restart lost, the two headings would be B and C.
        EXPECT_NE(after.text.find("E. Ikkinchi"), std::string::npos) << after.text;
        EXPECT_NE(after.text.find("F. Uchinchi"), std::string::npos) << after.text;
        if (typed) EXPECT_NE(after.text.find("Ichida yangi"), std::string::npos);
    }
}

namespace {

// Inside a section: a list whose numbering runs on from the list before the section,
// a rule, a table of contents (a block kept as the file wrote it), and a list that runs
// on into the next section.
Spec blocks_in_sections() {
    Spec s;
    s.styles = R"(<text:list-style style:name="Num"><text:list-level-style-number text:level="1" )"
               R"(style:num-format="1" style:num-suffix="."/></text:list-style>)";
    // The rule is an empty paragraph in this style, drawn by its bottom border alone.
    s.automatic = R"(<style:style style:name="Line" style:family="paragraph"><style:paragraph-properties )"
                  R"(fo:border-bottom="0.75pt solid #808080" fo:padding="0cm"/></style:style>)";
    // Both continue-list attributes name the xml:id of an earlier list, and each link crosses a
    // section border: list1 stands before Birinchi and is continued inside it, list2 ends Birinchi
    // and is continued in Ikkinchi. Ichkarida and Davomi are therefore both second items.
    s.body = R"(<text:p>Boshida</text:p>)"
             R"(<text:list xml:id="list1" text:style-name="Num"><text:list-item><text:p>Tashqarida</text:p></text:list-item></text:list>)"
             R"(<text:section text:name="Birinchi">)"
             R"(<text:list text:continue-list="list1" text:style-name="Num"><text:list-item><text:p>Ichkarida</text:p>)"
             R"(</text:list-item></text:list>)"
             R"(<text:p text:style-name="Line"/>)"
             R"(<text:table-of-content text:name="Mundarija"><text:table-of-content-source text:outline-level="1"/>)"
             R"(<text:index-body><text:p>Mundarija</text:p></text:index-body></text:table-of-content>)"
             R"(<text:list xml:id="list2" text:style-name="Num"><text:list-item><text:p>Oxirgi</text:p></text:list-item></text:list>)"
             R"(</text:section>)"
             R"(<text:section text:name="Ikkinchi">)"
             R"(<text:list text:continue-list="list2" text:style-name="Num"><text:list-item><text:p>Davomi</text:p>)"
             R"(</text:list-item></text:list><text:p>Shu yerda</text:p></text:section>)"
             R"(<text:p>Oxiri</text:p>)";
    return s;
}

// Each section LibreOffice reads, in document order: its name and what it holds
// (paragraphs, lists and indexes by element name, and the words).
std::string section_contents(const std::string& fodt) {
    // Starting at the body leaves out the styles and metadata before it, and makes the function
    // work on a flat file and on a package's content.xml alike. With no body the result is an
    // empty string.
    const std::size_t body = fodt.find("<office:text");
    std::string out;
    // The number of sections open at this point; text and elements are recorded only while it is
    // above zero.
    int depth = 0;
    // The groups are the closing slash, the element name, the attributes, the slash of an empty
    // element, and, as the other alternative, a stretch of text. The attributes match lazily so
    // that a final slash falls in its own group.
    std::regex token(R"re(<(/?)([a-z]+:[a-z-]+)([^>]*?)(/?)>|([^<]+))re");
    const std::string text = body == std::string::npos ? std::string() : fodt.substr(body);
    for (std::sregex_iterator it(text.begin(), text.end(), token), end; it != end; ++it) {
        const std::smatch& m = *it;
        if (m[5].matched) {
            // Text made only of spaces, tabs and line breaks is layout between tags, and is left
            // out so that indentation makes no difference.
            if (depth > 0 && m[5].str().find_first_not_of(" \n\t") != std::string::npos) out += m[5].str() + " ";
            continue;
        }
        const std::string name = m[2].str();
        if (name == "text:section") {
            if (m[1].length() == 0) {
                ++depth;
                std::smatch n;
                // The match keeps iterators into the string it searched, so the attributes need a
                // named copy that lives until the name is taken out below.
                const std::string attrs = m[3].str();
                std::regex_search(attrs, n, std::regex(R"re(text:name="([^"]*)")re"));
                out += "[" + n[1].str() + ": ";
            } else {
                // The bracket closes where the section does, so nesting shows in the result: a
                // section B inside A reads as "[A: text:p x [B: text:p y ]]".
                --depth;
                out += "]";
            }
        } else if (depth > 0 && m[1].length() == 0 &&
                   (name == "text:list" || name == "text:table-of-content" || name == "text:p")) {
            out += name + " ";
        }
    }
    return out;
}

}  // namespace

TEST(OdtSavedSections, EveryBlockAndListStaysInItsSection) {
    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    auto made = packaged(dir, "blocks.fodt", blocks_in_sections());
    ASSERT_TRUE(made) << made.error();
    auto doc = read_bytes(kavrin_test::read_bytes(*made));
    ASSERT_TRUE(doc) << doc.error().display();
    auto written = odt::write(*doc);
    ASSERT_TRUE(written) << written.error().display();
    const auto saved = dir.write("blocks-saved.odt", std::string(written->begin(), written->end()));

    auto before = office_read::converted(*made, "fodt", dir.path());
    auto after = office_read::converted(saved, "fodt", dir.path());
    ASSERT_TRUE(before) << before.error();
    ASSERT_TRUE(after) << after.error();
    // The original is converted to flat XML too, so the two descriptions differ only if the save
    // moved or lost something.
    const std::string was = section_contents(*before);
    // Makes sure the source really has the blocks in question before the comparison relies on
    // them. The text:p with no words after Ichkarida is the rule.
    for (std::string_view held : {"[Birinchi: text:list text:p Ichkarida text:p text:table-of-content",
                                  "[Ikkinchi: text:list text:p Davomi"})
        ASSERT_NE(was.find(held), std::string::npos) << was;
    EXPECT_EQ(section_contents(*after), was);
}

namespace {

// The text goes into the XML as it is, so it must contain no markup characters. In
// section_contents such a table shows up only as its cell's paragraph.
std::string one_cell_table(std::string_view name, std::string_view text) {
    return fmt::format(R"(<table:table table:name="{}"><table:table-column/><table:table-row><table:table-cell>)"
                       R"(<text:p>{}</text:p></table:table-cell></table:table-row></table:table>)",
                       name, text);
}

}  // namespace

// A page break standing alone inside a section, with no paragraph beside it to carry
// it: one put between two tables, and one a rule after a table opens. A save writes
// it inside the section, which goes on holding everything after it; LibreOffice reads
// one section with all of that in it.
TEST(OdtSavedSections, APageBreakStandingAloneStaysInItsSection) {
    struct Case {
        std::string_view name;
        std::string between;  // the body between the tables in the section
        bool insert_break;    // a page break put between them, as the editor inserts one
    };
    const std::vector<Case> cases = {
        {"a page break between two tables", "", true},
        {"a rule opening a page after a table", R"(<text:p text:style-name="RulePage"/>)", false},
    };
    // Both cases begin alike: the opening paragraph, the first table's cell, then a paragraph with
    // no words, which carries the inserted break in one case and is the rule in the other.
    const std::string held = "[Bolim: text:p Boshi text:p Birinchi jadval text:p ";
    // Holds the saved package of the inserted break for the LibreOffice check after the loop.
    std::optional<std::string> kept;
    kavrin_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Spec s;
        s.automatic = R"(<style:style style:name="RulePage" style:family="paragraph"><style:paragraph-properties )"
                      R"(fo:break-before="page" fo:border-bottom="0.75pt solid #808080"/></style:style>)";
        s.body = R"(<text:p>Oldin</text:p><text:section text:name="Bolim"><text:p>Boshi</text:p>)" +
                 one_cell_table("T1", "Birinchi jadval") + c.between + one_cell_table("T2", "Ikkinchi jadval") +
                 R"(<text:p>Oxiri</text:p></text:section><text:p>Tashqarida</text:p>)";
        auto doc = read_spec(s);
        ASSERT_TRUE(doc) << doc.error().display();
        if (c.insert_break) {
            // The search stops at the first table, and inserting before the element that follows
            // it puts the break between the two tables. The insertion may invalidate the iterator,
            // so it is not used again.
            auto second = std::ranges::find_if(doc->blocks, [](const Block& b) { return std::holds_alternative<Table>(b); });
            ASSERT_NE(second, doc->blocks.end());
            doc->blocks.insert(std::next(second), PageBreak{});
        }
        // In the second case nothing was inserted: the one break comes from reading the rule's
        // style, as a block of its own.
        ASSERT_EQ(std::ranges::count_if(doc->blocks, [](const Block& b) { return std::holds_alternative<PageBreak>(b); }), 1);
        auto written = odt::write(*doc);
        ASSERT_TRUE(written) << written.error().display();
        auto package = package::Package::open(*written);
        ASSERT_TRUE(package);
        auto content = package->read("content.xml");
        ASSERT_TRUE(content && *content);
        const std::string xml((*content)->begin(), (*content)->end());
        const std::string sections = section_contents(xml);
        EXPECT_EQ(office_read::count(sections, "[Bolim: "), 1u) << sections;
        // Counts sections under any name, so a section split in two by the break is caught even if
        // the second part was renamed.
        EXPECT_EQ(office_read::count(xml, "<text:section "), 1u) << xml;
        EXPECT_TRUE(sections.starts_with(held)) << sections;
        // The closing bracket right after Oxiri shows that the section still reaches its last
        // paragraph and does not take in Tashqarida, which would be listed if it did.
        EXPECT_TRUE(sections.ends_with("text:p Ikkinchi jadval text:p Oxiri ]")) << sections;
        if (c.insert_break) kept = std::string(written->begin(), written->end());
    }

    // The skip stands after the loop so that the checks on the written package run without
    // LibreOffice.
    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_TRUE(kept);
    auto read = office_read::converted(dir.write("break.odt", *kept), "fodt", dir.path());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(section_contents(*read), held + "text:p Ikkinchi jadval text:p Oxiri ]");
    // The description above lists no styles, and an empty paragraph without its break would look
    // the same there, so the break is looked for in the XML.
    EXPECT_NE(read->find(R"(fo:break-before="page")"), std::string::npos);
}

// A break before the body's first paragraph (its style's fo:break-before, as
// a converter writes a heading's master page) starts no page: nothing stands
// before it. Read, it is no page break; saved unchanged, the style keeps it.
TEST(OdtSavedBreaks, ABreakBeforeTheFirstParagraphStartsNoPage) {
    // Without and with the declarations a word processor writes before the body's text.
    for (const std::string_view before :
         {std::string_view{}, std::string_view{R"(<text:sequence-decls><text:sequence-decl text:display-outline-level="0" )"
                                               R"(text:name="Table"/></text:sequence-decls>)"}}) {
        SCOPED_TRACE(before.empty() ? "the heading first" : "declarations first");
        Spec s;
        s.automatic = R"(<style:style style:name="P1" style:family="paragraph"><style:paragraph-properties )"
                      R"(fo:break-before="page"/></style:style>)";
        // The heading and the last paragraph share style P1, so the same break-before must count
        // for nothing at the start of the body and as a page break further down.
        s.body = std::string(before) +
                 R"(<text:h text:style-name="P1" text:outline-level="2">Sarlavha</text:h><text:p>Matn</text:p>)"
                 R"(<text:p text:style-name="P1">Keyingi</text:p>)";
        auto doc = read_spec(s);
        ASSERT_TRUE(doc) << doc.error().display();
        // Blocks kept as Native are passed over, so that declarations before the text do not count
        // as the first thing shown.
        const auto shown = std::ranges::find_if(doc->blocks, [](const Block& b) { return !std::holds_alternative<Native>(b); });
        ASSERT_NE(shown, doc->blocks.end());
        EXPECT_TRUE(std::holds_alternative<Paragraph>(*shown)) << "no page before the first paragraph";
        EXPECT_EQ(std::ranges::count_if(doc->blocks, [](const Block& b) { return std::holds_alternative<PageBreak>(b); }), 1)
            << "the later break stays";

        auto written = odt::write(*doc);
        ASSERT_TRUE(written) << written.error().display();
        auto package = package::Package::open(*written);
        ASSERT_TRUE(package);
        auto content = package->read("content.xml");
        ASSERT_TRUE(content && *content);
        const std::string xml((*content)->begin(), (*content)->end());
        // One definition serves both paragraphs, so the attribute must appear exactly once, and an
        // "auto" value would mean that the save had overridden the heading's break.
        EXPECT_EQ(office_read::count(xml, R"(fo:break-before="page")"), 1u) << xml;
        EXPECT_EQ(office_read::count(xml, R"(fo:break-before="auto")"), 0u) << xml;
        auto again = read_bytes(*written);
        ASSERT_TRUE(again) << again.error().display();
        EXPECT_EQ(shape(again->blocks), shape(doc->blocks));

        // Continues instead of skipping, so the second variant still gets its package checks where
        // LibreOffice is absent.
        if (!office_read::available()) continue;
        kavrin_test::TempDir dir;
        // The saved file holds the source's break before its first heading: LibreOffice starts no page for it.
        auto office = office_read::layout(dir.write("first.odt", std::string(written->begin(), written->end())), dir.path());
        ASSERT_TRUE(office) << office.error();
        // Sarlavha and Matn share page 1 and Keyingi opens page 2; a page started by the heading's
        // own break would push the heading off page 1.
        EXPECT_EQ(office->pages, 2);
        auto heading = office->find("Sarlavha");
        ASSERT_TRUE(heading);
        EXPECT_EQ(heading->page, 1);
    }
}
