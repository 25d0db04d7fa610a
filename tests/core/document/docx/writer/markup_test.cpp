// The markup the writers make for one edit of a small source, or for a model
// written into a new package: wrappers, revisions, fields, properties, tables
// and the section.
#include <gtest/gtest.h>

#include <functional>

#include "core/document/docx/writer.h"
#include "tests/core/document/docx/fixture.h"
#include "tests/core/document/docx/writer/package_check.h"

namespace kd = kavrin_core::document;
namespace docx = kavrin_core::document::docx;
using kd::Document;

namespace {

// An unopenable package, a read error and a missing part all give the empty string. Read has two
// levels to test: the first says whether reading worked, the second whether the part was there. A
// check that some text is absent would pass on that empty string, so it needs a check that some
// text is present beside it.
std::string main_part(const kd::Bytes& package) {
    auto p = kd::package::Package::open(package);
    if (!p) return {};
    auto data = p->read("word/document.xml");
    if (!data || !*data) return {};
    return std::string((*data)->begin(), (*data)->end());
}

// The body of the written main part, without the section properties.
std::string written_body(const Document& doc) {
    // A failed write comes back as text that starts with "error: ", so the comparison in the test
    // fails and prints the reason instead of stopping at an empty result.
    auto out = docx::write(doc);
    if (!out) return "error: " + out.error().display();
    std::string main = main_part(*out);
    // The 8 below is the length of this tag. The end is searched without its closing bracket, so
    // that an empty w:sectPr element and one with content both match. The cut falls at the first
    // w:sectPr, so a section break inside a paragraph would shorten the body too early.
    auto start = main.find("<w:body>");
    auto end = main.find("<w:sectPr");
    if (start == std::string::npos) return main;
    return main.substr(start + 8, end == std::string::npos ? std::string::npos : end - start - 8);
}

// Throws when the document has no blocks or does not start with a paragraph, which ends the test
// instead of editing something else.
kd::Paragraph& first(Document& d) { return std::get<kd::Paragraph>(d.blocks.at(0)); }

// Listed takes its numbering from the style, not from the paragraph. Its numId 7 has no numbering
// part behind it in the packages built from these styles, so it names no list. BodyText is there
// for the outline level case, as a style that is no heading.
const std::string kStyles = docx_fixture::part_xml("styles", R"(
<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>
<w:style w:type="paragraph" w:styleId="BodyText"><w:name w:val="Body Text"/></w:style>
<w:style w:type="paragraph" w:styleId="Listed"><w:name w:val="Listed"/><w:pPr><w:numPr><w:numId w:val="7"/></w:numPr></w:pPr></w:style>)");

}  // namespace

// A case goes through read, edit and write, and the whole body is then compared as text, so the
// order of elements and attributes counts as well as their values. The expected text has
// xml:space="preserve" on its w:t elements even where the source had none, because the writer puts
// it there.
TEST(DocxMarkup, EditsOfKeptParagraphs) {
    struct Case {
        std::string_view name;
        std::string body;
        // Left empty for a case that only reads and writes. Calling an empty std::function throws,
        // so the loop tests it first.
        std::function<void(Document&)> edit;
        std::string want;  // the written body
    };
    // The ids in the expected text follow from the source. A new revision takes the number after
    // the one in use: bookmark 7 leads to insertion 8, and the 9 inside w:rPrChange leads to 10,
    // so ids buried in kept run properties count too. A revision that only changes its kind keeps
    // its number, author and date, while the text element changes from w:delText to w:t.
    std::vector<Case> cases = {
        {"link shared by two runs",
         R"(<w:p><w:hyperlink r:id="rId5"><w:r><w:t>a</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>b</w:t></w:r></w:hyperlink></w:p>)",
         {},
         R"(<w:p><w:hyperlink r:id="rId5"><w:r><w:t xml:space="preserve">a</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">b</w:t></w:r></w:hyperlink></w:p>)"},
        {"link removed in the model",
         R"(<w:p><w:hyperlink r:id="rId5"><w:r><w:t>a</w:t></w:r></w:hyperlink></w:p>)",
         [](Document& d) { first(d).runs[0].style.edit().link.reset(); },
         R"(<w:p><w:r><w:t xml:space="preserve">a</w:t></w:r></w:p>)"},
        {"insertion without author gets the next id",
         R"(<w:p><w:bookmarkStart w:id="7" w:name="b"/><w:r><w:t>a</w:t></w:r></w:p>)",
         [](Document& d) { first(d).runs[0].change = kd::Revision{std::nullopt, kd::RevisionKind::Insertion}; },
         R"(<w:p><w:bookmarkStart w:id="7" w:name="b"/><w:ins w:id="8" w:author=""><w:r><w:t xml:space="preserve">a</w:t></w:r></w:ins></w:p>)"},
        {"insertion after a run whose properties hold a change's id",
         R"(<w:p><w:r><w:rPr><w:b/><w:rPrChange w:id="9" w:author="A"><w:rPr/></w:rPrChange></w:rPr><w:t>a</w:t></w:r>)"
         R"(<w:r><w:t>b</w:t></w:r></w:p>)",
         [](Document& d) { first(d).runs[1].change = kd::Revision{std::nullopt, kd::RevisionKind::Insertion}; },
         R"(<w:p><w:r><w:rPr><w:b/><w:rPrChange w:id="9" w:author="A"><w:rPr/></w:rPrChange></w:rPr><w:t xml:space="preserve">a</w:t></w:r>)"
         R"(<w:ins w:id="10" w:author=""><w:r><w:t xml:space="preserve">b</w:t></w:r></w:ins></w:p>)"},
        {"deletion turned into an insertion keeps its id",
         R"(<w:p><w:del w:id="3" w:author="Ann" w:date="2024-01-01T00:00:00Z"><w:r><w:delText>a</w:delText></w:r></w:del></w:p>)",
         [](Document& d) { first(d).runs[0].change->kind = kd::RevisionKind::Insertion; },
         R"(<w:p><w:ins w:id="3" w:author="Ann" w:date="2024-01-01T00:00:00Z"><w:r><w:t xml:space="preserve">a</w:t></w:r></w:ins></w:p>)"},
        {"page field inside a kept insertion",
         R"(<w:p><w:ins w:id="1" w:author="A"><w:r><w:t>x</w:t></w:r></w:ins></w:p>)",
         [](Document& d) {
             // The field is built apart and given the properties and the revision of the run
             // before it, so the two look like one insertion. The writer still closes the
             // insertion before the field: w:fldSimple goes outside and holds a w:ins of its own,
             // with the same id 1. A field made in the model is spelled " PAGE " with spaces,
             // while one kept from a source stays "PAGE".
             kd::Run field = kd::Run::field_run(kd::Field::Page);
             field.properties = first(d).runs[0].properties;
             field.change = first(d).runs[0].change;
             first(d).runs.push_back(field);
         },
         R"(<w:p><w:ins w:id="1" w:author="A"><w:r><w:t xml:space="preserve">x</w:t></w:r></w:ins><w:fldSimple w:instr=" PAGE "><w:ins w:id="1" w:author="A"><w:r><w:t xml:space="preserve">1</w:t></w:r></w:ins></w:fldSimple></w:p>)"},
        {"two field runs stay apart",
         R"(<w:p><w:fldSimple w:instr="PAGE"><w:r><w:t>1</w:t></w:r></w:fldSimple><w:fldSimple w:instr="PAGE"><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>)",
         {},
         R"(<w:p><w:fldSimple w:instr="PAGE"><w:r><w:t xml:space="preserve">1</w:t></w:r></w:fldSimple><w:fldSimple w:instr="PAGE"><w:r><w:t xml:space="preserve">1</w:t></w:r></w:fldSimple></w:p>)"},
        {"bookmark between runs stays between them",
         R"(<w:p><w:r><w:t>a</w:t></w:r><w:bookmarkStart w:id="1" w:name="m"/><w:r><w:rPr><w:i/></w:rPr><w:t>b</w:t></w:r></w:p>)",
         {},
         R"(<w:p><w:r><w:t xml:space="preserve">a</w:t></w:r><w:bookmarkStart w:id="1" w:name="m"/><w:r><w:rPr><w:i/></w:rPr><w:t xml:space="preserve">b</w:t></w:r></w:p>)"},
        {"paragraph properties reconciled",
         R"(<w:p><w:pPr><w:keepNext/><w:spacing w:before="240" w:line="360" w:lineRule="auto"/><w:ind w:start="720"/></w:pPr><w:r><w:t>a</w:t></w:r></w:p>)",
         [](Document& d) {
             // Lengths in the model are points and the file holds twentieths of a point. 12.004
             // becomes 240.08 and rounds to the 240 already there, so w:spacing stays as it was,
             // with its line attributes. The indent of 54 gives 1080 and replaces the old w:start
             // with w:left. The negative first line of 18 becomes a positive w:hanging of 360.
             // Untouched w:keepNext stays in front.
             auto& f = first(d).format;
             f.space_before = 12.004f;
             f.indent_left = 54;
             f.first_line = -18;
             f.align = kd::Align::Justify;
         },
         R"(<w:p><w:pPr><w:keepNext/><w:spacing w:before="240" w:line="360" w:lineRule="auto"/><w:ind w:left="1080" w:hanging="360"/><w:jc w:val="both"/></w:pPr><w:r><w:t xml:space="preserve">a</w:t></w:r></w:p>)"},
        {"outline level under a style that stands for no role",
         R"(<w:p><w:pPr><w:pStyle w:val="BodyText"/><w:outlineLvl w:val="0"/></w:pPr><w:r><w:t>a</w:t></w:r></w:p>)",
         {},
         R"(<w:p><w:pPr><w:pStyle w:val="BodyText"/><w:outlineLvl w:val="0"/></w:pPr><w:r><w:t xml:space="preserve">a</w:t></w:r></w:p>)"},
        {"distributed alignment written back as it was",
         R"(<w:p><w:pPr><w:jc w:val="distribute"/></w:pPr><w:r><w:t>a</w:t></w:r></w:p>)",
         {},
         R"(<w:p><w:pPr><w:jc w:val="distribute"/></w:pPr><w:r><w:t xml:space="preserve">a</w:t></w:r></w:p>)"},
        {"numbering that names no list stays, and none is added to switch it off",
         R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="9"/></w:numPr></w:pPr><w:r><w:t>a</w:t></w:r></w:p>)"
         R"(<w:p><w:pPr><w:pStyle w:val="Listed"/></w:pPr><w:r><w:t>b</w:t></w:r></w:p>)",
         {},
         R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="9"/></w:numPr></w:pPr><w:r><w:t xml:space="preserve">a</w:t></w:r></w:p>)"
         R"(<w:p><w:pPr><w:pStyle w:val="Listed"/></w:pPr><w:r><w:t xml:space="preserve">b</w:t></w:r></w:p>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same relationships serve all cases, so rId5 is defined even where no link uses it.
        // Its last value marks the target as external: it is an address and not a part of the
        // package.
        docx_fixture::Spec spec{c.body,
                                {{"rId5", "hyperlink", "https://example.org/", true}, {"rId1", "styles", "styles.xml"}},
                                {{"word/styles.xml", kStyles}},
                                true};
        auto doc = docx::read(docx_fixture::package_of(spec));
        // A source that cannot be read ends the whole test, since there is nothing to edit. A
        // wrong body below is only recorded, and the remaining cases still run.
        ASSERT_TRUE(doc) << doc.error().display();
        if (c.edit) c.edit(*doc);
        EXPECT_EQ(written_body(*doc), c.want);
    }
}

// The document is built in memory and has no source package, so nothing can be kept and all the
// markup comes from the model. The checks look for fragments, which leaves the writer free in what
// it puts around them.
TEST(DocxMarkup, FreshParagraphsAndTables) {
    Document doc;
    kd::Paragraph heading = kd::Paragraph::plain("H");
    heading.format.role = kd::Role::heading(2);
    doc.blocks.emplace_back(heading);
    kd::Paragraph spaced = kd::Paragraph::plain("s");
    // Automatic line spacing is counted in 240ths of a line, so 1.15 gives 276. The 12 points
    // before the paragraph give 240. Both must end up in one w:spacing element.
    spaced.format.line_spacing = 1.15f;
    spaced.format.space_before = 12;
    doc.blocks.emplace_back(spaced);
    kd::Table t = kd::Table::grid(2, 3);
    // Three widths for the three columns of the grid, in points: 100, 200 and 300 become 2000,
    // 4000 and 6000.
    t.widths = {100, 200, 300};
    // A span takes the place of the cells it covers. With the first cell two columns wide, one
    // cell has to go, so that the second row still fills three columns: 2 + 1.
    t.rows[1].cells[0].span = 2;
    t.rows[1].cells.pop_back();
    doc.blocks.emplace_back(t);
    // A block kept in the markup of ODT, which cannot go into this package. The checks at the end
    // expect its text instead of its markup.
    doc.blocks.emplace_back(kd::Native{"<x/>", "a\nb\n", kd::DocFormat::Odt});

    std::string body = written_body(doc);
    // The body is printed here alone, as the first check is enough to show what was written if the
    // later ones fail too.
    EXPECT_NE(body.find(R"(<w:p><w:pPr><w:pStyle w:val="Heading2"/></w:pPr>)"), std::string::npos) << body;
    EXPECT_NE(body.find(R"(<w:spacing w:before="240" w:line="276" w:lineRule="auto"/>)"), std::string::npos);
    EXPECT_NE(body.find(R"(<w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="4000"/><w:gridCol w:w="6000"/></w:tblGrid>)"),
              std::string::npos);
    // The merged cell is as wide as the columns it covers: 100 + 200 points, or 6000. The third
    // column has the same number, so the w:gridSpan in the same fragment is what tells them apart.
    EXPECT_NE(body.find(R"(<w:tcPr><w:tcW w:w="6000" w:type="dxa"/><w:gridSpan w:val="2"/></w:tcPr>)"), std::string::npos);
    EXPECT_NE(body.find(R"(<w:tblW w:w="0" w:type="auto"/>)"), std::string::npos);
    // Text of another format's block: one paragraph per line, the last one empty.
    EXPECT_NE(body.find(R"(<w:p><w:r><w:t xml:space="preserve">a</w:t></w:r></w:p><w:p><w:r><w:t xml:space="preserve">b</w:t></w:r></w:p><w:p><w:r/></w:p>)"),
              std::string::npos);
}

// Combines a source section full of unusual values with two edits, and compares the result as a
// whole. The negative top margin, the header distances and the gutter of 10 must come through as
// they were. The element from a foreign namespace also survives, but moves behind the known ones.
TEST(DocxMarkup, SectionOfKeptProperties) {
    std::string body =
        R"(<w:p><w:r><w:t>x</w:t></w:r></w:p><w:sectPr><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)"
        R"(<w:pgMar w:top="-1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="10"/>)"
        R"(<w:cols w:space="708"/><v:ext xmlns:v="urn:x"/><w:titlePg w:val="false"/><w:docGrid w:linePitch="360"/></w:sectPr>)";
    auto doc = docx::read(docx_fixture::package_of(docx_fixture::Spec{body, {}, {}, true}));
    ASSERT_TRUE(doc);
    // Swapping turns the landscape page of 16838 by 11906 into a portrait one. The expected w:pgSz
    // has the new numbers and no longer has w:orient, which would contradict them.
    std::swap(doc->section.page.width, doc->section.page.height);
    // The pair holds a header with one paragraph and an empty footer, so one w:headerReference is
    // expected and no footer reference. A first page of its own also has to be switched on, so the
    // w:titlePg that said false is replaced by a plain one.
    doc->section.first_page = kd::HeaderFooter{{kd::Paragraph::plain("first")}, {}};
    auto out = docx::write(*doc);
    ASSERT_TRUE(out);
    std::string main = main_part(*out);
    // If the tag is not found, substr throws and the test fails here. The comparison below stops
    // before the closing tag, so the end of the document plays no part in it.
    std::string section = main.substr(main.find("<w:sectPr>"));
    EXPECT_EQ(section.substr(0, section.find("</w:sectPr>")),
              R"(<w:sectPr><w:headerReference w:type="first" r:id="rIdKv1"/><w:pgSz w:w="11906" w:h="16838"/>)"
              R"(<w:pgMar w:top="-1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="10"/>)"
              R"(<w:cols w:space="708"/><w:titlePg/><w:docGrid w:linePitch="360"/><v:ext xmlns:v="urn:x"/>)");
}

// A section without page size or margins (pandoc writes a bare one) is laid out on the
// reader's defaults: they are written only once changed.
TEST(DocxMarkup, PageSetupWrittenOnlyWhenChanged) {
    struct Case {
        std::string_view name;
        std::function<void(Document&)> edit;
        std::string want;  // the written section
    };
    // An edit brings in the element it belongs to and not the other one. 612 by 792 points gives
    // 12240 by 15840 and no margins. Changing the left margin to 36 gives 720, but w:pgMar is
    // written whole, so the other sides appear with the defaults the reader had filled in, such as
    // 1440 for the top.
    std::vector<Case> cases = {
        {"unchanged", {}, "<w:sectPr/>"},
        {"size changed", [](Document& d) { d.section.page.width = 612; d.section.page.height = 792; },
         R"(<w:sectPr><w:pgSz w:w="12240" w:h="15840"/></w:sectPr>)"},
        {"margins changed", [](Document& d) { d.section.page.margins.left = 36; },
         R"(<w:sectPr><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="720" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = docx::read(docx_fixture::package_of(docx_fixture::Spec{
            R"(<w:p><w:r><w:t>x</w:t></w:r></w:p><w:sectPr/>)", {}, {}, true}));
        ASSERT_TRUE(doc);
        if (c.edit) c.edit(*doc);
        auto out = docx::write(*doc);
        ASSERT_TRUE(out);
        std::string main = main_part(*out);
        // Searched without the closing bracket because the unchanged section is the empty element.
        // The section is the last thing in the body, so the text up to the closing body tag is all
        // of it.
        const auto at = main.find("<w:sectPr");
        ASSERT_NE(at, std::string::npos) << main;
        std::string section = main.substr(at, main.find("</w:body>") - at);
        EXPECT_EQ(section, c.want);
    }
}

namespace {

// What the styles give a paragraph and its runs is only read: the saved file
// keeps its style parts as they were and adds no formatting to a paragraph or
// run, even one the user edited.
TEST(DocxMarkup, ResolvedStyleValuesAreNotWrittenBack) {
    // The values come from different levels, to show how they combine. The defaults give a theme
    // font, size 20 and spacing; Body changes the size, the space after and the left indent. Code
    // is a character style and changes the font of its run alone.
    const std::string styles = docx_fixture::part_xml("styles", R"(<w:docDefaults><w:rPrDefault><w:rPr>)"
        R"(<w:rFonts w:asciiTheme="minorHAnsi" w:hAnsiTheme="minorHAnsi"/><w:sz w:val="20"/></w:rPr></w:rPrDefault>)"
        R"(<w:pPrDefault><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault>)"
        R"(</w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>)"
        R"(</w:style><w:style w:type="paragraph" w:styleId="Body"><w:name w:val="Body Own"/><w:basedOn w:val="Normal"/>)"
        R"(<w:pPr><w:spacing w:after="120"/><w:ind w:left="720"/></w:pPr><w:rPr><w:sz w:val="28"/></w:rPr></w:style>)"
        R"(<w:style w:type="character" w:styleId="Code"><w:name w:val="Code Own"/><w:rPr><w:rFonts )"
        R"(w:ascii="Courier New" w:hAnsi="Courier New"/></w:rPr></w:style>)");
    const std::string theme =
        R"(<?xml version="1.0"?><a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements>)"
        R"(<a:fontScheme name="F"><a:majorFont><a:latin typeface="Arial"/></a:majorFont><a:minorFont>)"
        R"(<a:latin typeface="Times New Roman"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>)";
    docx_fixture::Spec spec{R"(<w:p><w:pPr><w:pStyle w:val="Body"/></w:pPr><w:r><w:t xml:space="preserve">plain </w:t></w:r>)"
                            R"(<w:r><w:rPr><w:rStyle w:val="Code"/></w:rPr><w:t>code</w:t></w:r></w:p>)"
                            R"(<w:p><w:r><w:t>second</w:t></w:r></w:p>)",
                            {{"rId1", "styles", "styles.xml"}, {"rId2", "theme", "theme/theme1.xml"}},
                            {{"word/styles.xml", styles}, {"word/theme/theme1.xml", theme}},
                            true};
    auto doc = docx::read(docx_fixture::package_of(spec));
    ASSERT_TRUE(doc);
    // The reader gave the layout what the styles say ...
    const kd::Paragraph& body = first(*doc);
    // Sizes are stored in half points, so the 28 of Body is 14. The font follows the theme's minor
    // font. Spacing is merged by attribute: w:after 120 of Body gives 6 points, while the line of
    // 240 still comes from the defaults and gives 1.0. The indent of 720 gives 36.
    EXPECT_EQ(body.format.resolved->size, 14.0f);
    EXPECT_EQ(body.format.resolved->font, kd::Symbol("Times New Roman"));
    EXPECT_EQ(body.format.resolved->space_after, 6.0f);
    EXPECT_EQ(body.format.resolved->indent_left, 36.0f);
    EXPECT_EQ(body.format.resolved->line_spacing, 1.0f);
    EXPECT_EQ(body.runs.at(1).style->styled.font, kd::Symbol("Courier New"));
    // The fields for direct formatting stay empty although the resolved ones are filled. Keeping
    // the two apart is what lets the save tell a style's value from one the paragraph or run set
    // itself.
    EXPECT_FALSE(body.format.space_after || body.runs.at(0).style->size || body.runs.at(1).style->font);
    // ... and the save, after an edit of both paragraphs, writes none of it.
    first(*doc).runs.at(0).text = "edited ";
    std::get<kd::Paragraph>(doc->blocks.at(1)).runs.at(0).text = "changed";
    auto out = docx::write(*doc);
    ASSERT_TRUE(out);
    const std::string main = main_part(*out);
    // Shows that the main part was really read. Without this, an empty string from a failed read
    // would pass all the checks for absence below.
    EXPECT_NE(main.find("edited"), std::string::npos);
    // The source body holds none of these elements, so finding one means that the save added it.
    // The needles are cut before the attributes, to match whatever values it might have.
    for (std::string_view added : {"<w:sz", "<w:rFonts", "<w:spacing", "<w:ind"})
        EXPECT_EQ(main.find(added), std::string::npos) << added << " in " << main;
    auto written = kd::package::Package::open(*out);
    ASSERT_TRUE(written);
    auto kept = written->read("word/styles.xml");
    ASSERT_TRUE(kept && *kept);
    // Compared byte by byte, so even a rewrite of the styles with the same meaning would fail.
    EXPECT_EQ(std::string((*kept)->begin(), (*kept)->end()), styles);
}

}  // namespace
