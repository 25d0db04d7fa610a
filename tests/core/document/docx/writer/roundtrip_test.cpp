// Reading what was written gives what was read: for the shapes of markup the
// reader keeps (fields, wrappers, revisions, content controls, kept blocks,
// styles and lists), and for packages LibreOffice and pandoc write.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/document/docx/writer.h"
#include "tests/core/document/docx/fixture.h"
#include "tests/core/document/docx/sources.h"
#include "tests/core/document/docx/tools.h"
#include "tests/core/document/docx/writer/fixture.h"
#include "tests/core/document/docx/writer/package_check.h"
#include "tests/support/zip_raw.h"

namespace kd = kavrin_core::document;
namespace docx = kavrin_core::document::docx;
using namespace docx_sources;
using kd::Bytes;
using kd::Document;

namespace {

// Case bodies name these style ids, so an id changed here must change there too. ListBullet
// carries its list in the style itself: a paragraph that only names it is a bullet through numId
// 2, which kNumbering must keep tied to a bullet definition.
const std::string kStyles = docx_fixture::part_xml("styles", R"(
<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>
<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:pPr><w:outlineLvl w:val="0"/></w:pPr></w:style>
<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:pPr><w:outlineLvl w:val="1"/></w:pPr></w:style>
<w:style w:type="paragraph" w:styleId="ListBullet"><w:name w:val="List Bullet"/><w:pPr><w:numPr><w:numId w:val="2"/></w:numPr></w:pPr></w:style>
<w:style w:type="paragraph" w:styleId="Quote"><w:name w:val="Quote"/></w:style>
<w:style w:type="character" w:styleId="Hyperlink"><w:name w:val="Hyperlink"/></w:style>)");

// Nums 1 and 3 share abstractNum 0, and num 3 differs only in its startOverride, which restarts
// level 0 at 1. That gives a second list that begins again instead of counting on. No num 9
// exists, because one case refers to it on purpose.
const std::string kNumbering = docx_fixture::part_xml("numbering", R"(
<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl><w:lvl w:ilvl="1"><w:numFmt w:val="lowerLetter"/></w:lvl></w:abstractNum>
<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>
<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>
<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>
<w:num w:numId="3"><w:abstractNumId w:val="0"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="1"/></w:lvlOverride></w:num>)");

// The inner markup goes in as given, so a w:pPr has to come first in it, where the format expects
// paragraph properties.
std::string p(std::string_view inner) { return fmt::format("<w:p>{}</w:p>", inner); }
// The text is not escaped, so callers pass only characters that are legal in XML. The xml:space
// attribute keeps spaces at the ends of the text from being dropped.
std::string r(std::string_view text) { return fmt::format(R"(<w:r><w:t xml:space="preserve">{}</w:t></w:r>)", text); }

// Puts a body in a package that has everything the cases refer to. The ids are fixed here and
// repeated in the bodies: rId5 in w:hyperlink, rId7 in a:blip.
docx_fixture::Spec spec_of(std::string body) {
    docx_fixture::Spec spec{std::move(body), {}, {}, true};
    spec.rels = {{"rId1", "styles", "styles.xml"},
                 {"rId2", "numbering", "numbering.xml"},
                 {"rId5", "hyperlink", "https://example.org/", true},
                 {"rId7", "image", "media/a.png"}};
    spec.parts = {{"word/styles.xml", kStyles}, {"word/numbering.xml", kNumbering}};
    // The picture is binary and may hold zero bytes, so the string is built from an iterator pair
    // and not from a C string, which would end at the first zero.
    Bytes png = writer_fixture::picture(4, 2, 7);
    spec.parts["word/media/a.png"] = std::string(png.begin(), png.end());
    return spec;
}

// Reads, writes and reads again, then compares the two documents as values. An ASSERT in here
// returns from this helper only, so a caller with several sources goes on to its next one, and the
// failure still counts against the test.
void expect_round_trip(const Bytes& source) {
    auto first = docx::read(source);
    ASSERT_TRUE(first) << first.error().display();
    auto written = docx::write(*first);
    ASSERT_TRUE(written) << written.error().display();
    // The write adds no problem the source did not have already.
    auto known = docx_check::problems(source);
    // Problems are matched by their message text, so one that the source already has under the
    // same words is passed over and a new one is reported.
    for (const std::string& problem : docx_check::problems(*written)) {
        if (std::find(known.begin(), known.end(), problem) == known.end()) ADD_FAILURE() << problem;
    }
    auto second = docx::read(*written);
    ASSERT_TRUE(second) << second.error().display();
    // The second document was read from the written bytes and the first from the original ones.
    // Their sources differ by nature, so they are levelled here to keep the comparison to content.
    second->source = first->source;
    // A source without section properties reads as the default page, whose
    // sides are no whole number of twips: written out, they come back within
    // a twentieth of a point.
    auto near = [](float a, float b) { return std::fabs(a - b) <= 0.05f; };
    // This is a reference into the second document, so the assignment below changes what is
    // compared later.
    kd::PageSetup& page = second->section.page;
    // A twip is 0.05 points. A margin of 70.87 points is 1417.4 twips; stored as 1417 it comes
    // back as 70.85, which is 0.02 off and passes as near.
    const kd::PageSetup& want = first->section.page;
    if (near(page.width, want.width) && near(page.height, want.height) && near(page.margins.top, want.margins.top) &&
        near(page.margins.bottom, want.margins.bottom) && near(page.margins.left, want.margins.left) &&
        near(page.margins.right, want.margins.right) && near(page.margins.header, want.margins.header) &&
        near(page.margins.footer, want.margins.footer)) {
        // The page is replaced only when all eight measures are near. One side that is really
        // wrong leaves the page as it was read, and the comparison below reports it.
        page = want;
    }
    // Comparing inside EXPECT_TRUE keeps googletest from printing two whole documents on failure.
    // The lines after the return do the explaining instead, and run only when the documents
    // differ.
    EXPECT_TRUE(*second == *first);
    if (*second == *first) return;
    EXPECT_TRUE(second->images == first->images) << "images";
    EXPECT_TRUE(second->section == first->section) << "section";
    EXPECT_TRUE(second->notes == first->notes) << "notes";
    EXPECT_TRUE(second->comments == first->comments) << "comments";
    // The loop uses one index for both block lists, so their lengths have to agree before it
    // starts.
    ASSERT_EQ(second->blocks.size(), first->blocks.size());
    for (std::size_t i = 0; i < first->blocks.size(); ++i) {
        if (second->blocks[i] == first->blocks[i]) continue;
        // Here a describes the block that came back and b the block that was wanted. A dash stands
        // for absent markup, so it can be told apart from markup that is present but empty.
        std::string a, b;
        if (auto* x = std::get_if<kd::Paragraph>(&second->blocks[i])) {
            a = x->text() + " | " + (x->native ? x->native->markup : "-");
            for (const auto& run : x->runs) a += " | " + (run.properties ? run.properties->markup : "-");
        }
        // The two sides are tested separately because a block may have changed its kind. A
        // paragraph that came back in place of a table prints on the got side and leaves the want
        // side empty.
        if (auto* y = std::get_if<kd::Paragraph>(&first->blocks[i])) {
            b = y->text() + " | " + (y->native ? y->native->markup : "-");
            for (const auto& run : y->runs) b += " | " + (run.properties ? run.properties->markup : "-");
        }
        if (auto* x = std::get_if<kd::Table>(&second->blocks[i])) {
            const auto& y = std::get<kd::Table>(first->blocks[i]);
            a = x->native ? x->native->markup : "-";
            b = y.native ? y.native->markup : "-";
            // A table can differ in its cells or widths while its own markup is the same, so both
            // comparisons are printed beside the markup.
            a += fmt::format(" rows equal {} widths equal {}", x->rows == y.rows, x->widths == y.widths);
        }
        ADD_FAILURE() << "block " << i << "\n got: " << a << "\nwant: " << b;
    }
}

// Every entry but the main part leaves the write-back untouched.
void expect_raw_copies(const Bytes& source) {
    // The document is written back with no change made to it, so whatever differs in the package
    // was caused by the write alone.
    auto doc = docx::read(source);
    ASSERT_TRUE(doc) << doc.error().display();
    auto out = docx::write(*doc);
    ASSERT_TRUE(out) << out.error().display();
    auto before = zip_raw::entries(source);
    auto after = zip_raw::entries(*out);
    // Entries are compared by position, so the write has to keep their number and their order as
    // well as their names.
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].name, after[i].name);
        if (before[i].name == "word/document.xml") continue;
        // The compressed bytes are compared, not the inflated content. An entry that was unpacked
        // and deflated again could hold the same text and still fail here.
        EXPECT_TRUE(before[i].compressed == after[i].compressed) << before[i].name;
    }
}

}  // namespace

// Each case is a body only. It is wrapped in the same package as the others, so a failure points
// to the body's markup and not to its surroundings.
TEST(DocxRoundTrip, KeptMarkupReadsBackTheSame) {
    struct Case {
        std::string_view name;
        std::string body;
    };
    // Some cases hold markup that is easy to lose. The TOC field has no separate mark and so no
    // result; the inserted run encloses a deletion with an empty author; numId 0 switches off the
    // list that ListBullet brings; numId 9 names a list that is not defined. Sizes are in
    // half-points, so w:sz 21 is 10.5 points and must not be rounded to a whole one.
    std::vector<Case> cases = {
        {"rule and paragraph properties",
         R"(<w:p><w:pPr><w:pBdr><w:bottom w:val="single" w:sz="6" w:space="1" w:color="auto"/></w:pBdr></w:pPr></w:p>)" +
             p(R"(<w:pPr><w:keepNext/><w:jc w:val="both"/><w:spacing w:before="240" w:after="120" w:line="360" w:lineRule="auto"/></w:pPr>)" + r("x")) +
             p(R"(<w:pPr><w:spacing w:line="300" w:lineRule="exact"/><w:ind w:start="720" w:hanging="360"/><w:jc w:val="end"/></w:pPr>)" + r("y"))},
        {"run properties",
         p(R"(<w:r><w:rPr><w:b/><w:sz w:val="24"/><w:color w:val="FF0000"/></w:rPr><w:t>a</w:t></w:r>)"
           R"(<w:r><w:rPr><w:b w:val="false"/><w:sz w:val="21"/><w:u w:val="double"/></w:rPr><w:t>b</w:t></w:r>)"
           R"(<w:r><w:rPr><w:rFonts w:asciiTheme="minorHAnsi" w:ascii="Arial" w:cs="Times"/><w:highlight w:val="darkBlue"/></w:rPr><w:t>c</w:t></w:r>)"
           R"(<w:r><w:rPr><w:shd w:val="clear" w:color="auto" w:fill="FFF2CC"/><w:vertAlign w:val="superscript"/><w:dstrike/></w:rPr><w:t>d</w:t></w:r>)"
           R"(<w:r><w:rPr><w:lang w:val="uz-Latn-UZ"/><w:i/></w:rPr><w:t>e</w:t><w:tab/><w:t>f</w:t><w:br/><w:softHyphen/><w:noBreakHyphen/><w:sym w:font="Symbol" w:char="F0B7"/></w:r>)")},
        {"fields",
         p(R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> PAGE </w:instrText></w:r>)"
           R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>3</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)") +
             p(R"(<w:fldSimple w:instr="NUMPAGES"><w:r><w:rPr><w:b/></w:rPr><w:t>9</w:t></w:r></w:fldSimple>)") +
             p(R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> TOC \o </w:instrText></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)")},
        {"links and revisions",
         p(R"(<w:hyperlink r:id="rId5"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:t>out</w:t></w:r></w:hyperlink>)"
           R"(<w:hyperlink r:id="rId5"><w:r><w:t>plain</w:t></w:r></w:hyperlink><w:hyperlink w:anchor="top"><w:r><w:t>in</w:t></w:r></w:hyperlink>)") +
             p(R"(<w:ins w:id="1" w:author="Ann">)" + r("new") +
               R"(<w:del w:id="2" w:author=""><w:r><w:delText>old</w:delText></w:r></w:del></w:ins>)" +
               R"(<w:smartTag w:uri="u" w:element="place">)" + r("Tashkent") + "</w:smartTag>")},
        {"picture between text",
         p(R"(<w:r><w:rPr><w:i/></w:rPr><w:t>a</w:t><w:drawing><wp:inline><wp:extent cx="914400" cy="457200"/>)"
           R"(<wp:docPr id="1" name="p"/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed="rId7"/>)"
           R"(</pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing><w:t>b</w:t></w:r>)")},
        {"kept blocks",
         R"(<w:bookmarkStart w:id="4" w:name="top"/>)" + p(r("one") + R"(<w:bookmarkStart w:id="5" w:name="mid"/>)" + r("two")) +
             R"(<w:bookmarkEnd w:id="5"/><w:sdt><w:sdtPr><w:alias w:val="box"/></w:sdtPr><w:sdtContent>)" + p(r("inside")) +
             R"(</w:sdtContent></w:sdt><w:customXml w:element="x">)" + p(r("custom")) + R"(</w:customXml>)" +
             R"(<w:tbl><w:tblPr><w:tblStyle w:val="Grid"/></w:tblPr><w:tblGrid><w:gridCol w:w="2000"/></w:tblGrid><w:tr><w:trPr><w:cantSplit/></w:trPr>)"
             R"(<w:tc><w:tcPr><w:vMerge w:val="restart"/></w:tcPr><w:tbl><w:tr><w:tc>)" + p(r("nested")) +
             R"(</w:tc></w:tr></w:tbl>)" + p(r("after")) + R"(</w:tc></w:tr></w:tbl>)"},
        {"styles and lists",
         p(R"(<w:pPr><w:pStyle w:val="Heading1"/></w:pPr>)" + r("H")) + p(R"(<w:pPr><w:outlineLvl w:val="1"/></w:pPr>)" + r("h2")) +
             p(R"(<w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr>)" + r("one")) +
             p(R"(<w:pPr><w:numPr><w:ilvl w:val="1"/><w:numId w:val="1"/></w:numPr></w:pPr>)" + r("one.a")) + p(r("break")) +
             p(R"(<w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="3"/></w:numPr></w:pPr>)" + r("again")) +
             p(R"(<w:pPr><w:pStyle w:val="ListBullet"/></w:pPr>)" + r("bullet")) +
             p(R"(<w:pPr><w:pStyle w:val="ListBullet"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="0"/></w:numPr></w:pPr>)" + r("off")) +
             p(R"(<w:pPr><w:pStyle w:val="Quote"/></w:pPr>)" + r("q")) +
             p(R"(<w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="9"/></w:numPr></w:pPr>)" + r("no such list"))},
        {"page breaks inside paragraphs",
         p(r("before") + R"(<w:r><w:br w:type="page"/></w:r>)" + r("after")) +
             p(R"(<w:pPr><w:jc w:val="center"/></w:pPr>)" + r("c") + R"(<w:r><w:br w:type="page"/></w:r>)")},
    };
    for (const Case& c : cases) {
        // The cases share one helper, so without the trace a failure would give the helper's line
        // and not say which body caused it.
        SCOPED_TRACE(c.name);
        expect_round_trip(docx_fixture::package_of(spec_of(c.body)));
    }
}

// Both forms of the source must read back the same. The check of raw entries is made on the
// default form only.
TEST(DocxRoundTrip, RichSourceAndItsVariants) {
    expect_round_trip(writer_fixture::rich_source());
    expect_round_trip(writer_fixture::rich_source(false));
    expect_raw_copies(writer_fixture::rich_source());
}

// The skip returns from the whole test, so both tools have to be installed even for the half that
// uses one of them. The temporary directory is made before the check and is removed with the
// object.
TEST(DocxRoundTrip, PackagesOfOtherProducers) {
    namespace fs = std::filesystem;
    kavrin_test::TempDir dir;
    for (const char* tool : {"pandoc", "soffice"})
        if (!kavrin_test::on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    {
        // The Markdown below names pic.png without a directory, so the picture is written beside
        // it in the directory that is also handed to the converter.
        Bytes png = writer_fixture::picture(10, 10, 120);
        kavrin_test::write_file(dir.path() / "pic.png", std::string(png.begin(), png.end()));
        // One short text covers a heading, emphasis, a link, a footnote, a nested list, a table, a
        // picture, a quotation and a code block, so pandoc has to write markup for each of them.
        const std::string_view ours =
            "# Hisobot\n\nMatn *qiya* va **qalin**, [havola](https://example.org).[^1]\n\n"
            "1. birinchi\n2. ikkinchi\n   - ichki\n\n| A | B |\n|---|---|\n| 1 | 2 |\n\n"
            "![rasm](pic.png)\n\n> iqtibos\n\n    kod\n\n[^1]: Izoh matni.\n";
        // The braced list needs pairs of one type. Since ours is a string_view, kMarkdown has to
        // be one too, or the loop does not compile.
        for (auto [name, content] : {std::pair{"notes.md", ours}, std::pair{"reader.md", kMarkdown}}) {
            SCOPED_TRACE(name);
            kavrin_test::write_file(dir.path() / name, content);
            Bytes bytes = docx_tools::pandoc_docx(dir.path(), dir.path() / name);
            // An empty result is treated as a failed conversion and stops the test here, before
            // the reader is given nothing to read.
            ASSERT_FALSE(bytes.empty());
            expect_round_trip(bytes);
            expect_raw_copies(bytes);
        }
    }
    {
        for (auto [name, content] : {std::pair{"page.html", kHtml}, std::pair{"letter.fodt", kFodt}}) {
            SCOPED_TRACE(name);
            // This runs on both passes; create_directories does nothing when the directory is
            // already there.
            fs::create_directories(dir.path() / "in");
            kavrin_test::write_file(dir.path() / "in" / name, content);
            auto made = docx_tools::soffice_docx(dir.path(), dir.path() / "in" / name);
            ASSERT_TRUE(made) << made.error();
            // The reference points into the result held by made, which lives until the end of this
            // pass.
            const Bytes& bytes = *made;
            expect_round_trip(bytes);
            expect_raw_copies(bytes);
        }
    }
    {
        // LibreOffice's own package for a document with every kind of content.
        Document doc;
        kd::Paragraph h = kd::Paragraph::plain("Sarlavha");
        h.format.role = kd::Role::heading(1);
        doc.blocks.emplace_back(h);
        kd::Paragraph body = kd::Paragraph::plain("Matn ");
        // The two runs hold indexes into doc.notes and doc.images, which are filled a few lines
        // below. The order of filling does not matter as long as both have their entry 0 before
        // the write.
        body.runs.push_back(kd::Run::note_run(0));
        body.runs.push_back(kd::Run::image_run(0));
        doc.blocks.emplace_back(body);
        doc.blocks.emplace_back(kd::Table::grid(2, 2));
        doc.images.push_back(kd::Image::from_data(writer_fixture::picture(8, 8, 60), "png"));
        doc.notes.push_back(kd::Note{{kd::Paragraph::plain("Izoh")}, std::nullopt});
        doc.section.header_footer.header = {kd::Paragraph::plain("Yuqori")};
        doc.section.header_footer.footer = {kd::Paragraph::plain("Past")};
        // This document was built in memory and never read from a package, so the writer has no
        // source to copy parts from.
        auto fresh = docx::write(doc);
        ASSERT_TRUE(fresh);
        kavrin_test::write_file(dir.path() / "ours.docx", std::string(fresh->begin(), fresh->end()));
        fs::create_directories(dir.path() / "lo");
        // LibreOffice gets a copy in its own directory under another name. What is tested
        // afterwards is the package it makes from that copy, not the one written above.
        fs::copy_file(dir.path() / "ours.docx", dir.path() / "lo" / "theirs.docx");
        auto made = docx_tools::soffice_docx(dir.path(), dir.path() / "lo" / "theirs.docx");
        ASSERT_TRUE(made) << made.error();
        const Bytes& bytes = *made;
        SCOPED_TRACE("LibreOffice");
        expect_round_trip(bytes);
        expect_raw_copies(bytes);
    }
}

// Two lists sharing one numbering whose second level counts from 4, by its
// w:start or by the num's startOverride. Written without the source's
// numbering (another format's save) or with it but without the paragraphs'
// own markup (rebuilt paragraphs), every level keeps where it counts from.
TEST(DocxRoundTrip, ANestedLevelKeepsItsStartInSharedNumbering) {
    // Both cases mean the same to a reader, level 1 counting from 4, but say it in different
    // places: in the level itself, or in the num that uses it.
    struct Case {
        std::string_view name;
        std::string_view abstract_start;  // level 1's w:start
        std::string_view override_xml;    // inside the shared w:num
    };
    const Case cases[] = {
        {"w:start", "4", ""},
        {"startOverride", "1", R"(<w:lvlOverride w:ilvl="1"><w:startOverride w:val="4"/></w:lvlOverride>)"},
    };
    // The condition asks whether a level was given, not whether it is nonzero, so level 0 still
    // gets its w:numPr. Passing empty braces makes a plain paragraph.
    auto item = [](std::string_view text, std::optional<int> level) {
        const std::string numpr =
            level ? fmt::format(R"(<w:pPr><w:numPr><w:ilvl w:val="{}"/><w:numId w:val="1"/></w:numPr></w:pPr>)", *level)
                  : std::string();
        return p(numpr + r(text));
    };
    // The plain paragraph Orada parts two runs of items with levels 0, 1, 1. All six items use
    // numId 1, so nothing in the numbering tells the two lists apart.
    const std::string body = item("Kirish", {}) + item("Alfa", 0) + item("Beta", 1) + item("Gamma", 1) +
                             item("Orada", {}) + item("Bir", 0) + item("Ikki", 1) + item("Uch", 1);
    for (const Case& c : cases) {
        // The level 1 line uses the x delimiter because its text contains a closing parenthesis
        // followed by a quote, which would end a plain raw string early.
        const std::string numbering = docx_fixture::part_xml(
            "numbering",
            fmt::format(R"(<w:abstractNum w:abstractNumId="0"><w:nsid w:val="1A2B3C4D"/>)"
                        R"(<w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl>)"
                        R"x(<w:lvl w:ilvl="1"><w:start w:val="{}"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%2)"/></w:lvl>)x"
                        R"(</w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/>{}</w:num>)",
                        c.abstract_start, c.override_xml));
        docx_fixture::Spec spec{body, {{"rId2", "numbering", "numbering.xml"}}, {{"word/numbering.xml", numbering}}, true};
        const Bytes source = docx_fixture::package_of(spec);
        const auto known = docx_check::problems(source);
        auto read = docx::read(source);
        ASSERT_TRUE(read) << read.error().display();
        // Each entry is a list item's level and start, in document order. Plain paragraphs are
        // left out here and in the list gathered after the save, so the two can be compared as
        // they stand.
        std::vector<std::pair<std::uint8_t, std::optional<std::uint32_t>>> want;
        for (const kd::Block& b : read->blocks) {
            const auto& list = std::get<kd::Paragraph>(b).format.list;
            if (list) want.emplace_back(list->level, list->start);
        }
        // Six of the eight paragraphs are items. This also guards the index used on the next line,
        // where entry 1 is Beta, the first item of level 1.
        ASSERT_EQ(want.size(), 6u);
        ASSERT_EQ(want[1].second, 4u) << c.name;  // as read, level 1 counts from 4

        // Without source and format the document no longer carries the package it came from, so
        // the numbering has to be made from the list values alone.
        Document fresh = *read;
        fresh.source.reset();
        fresh.format.reset();
        // This copy keeps its source but loses each paragraph's own markup, so the writer has to
        // work out the numbering reference again from the paragraph's format.
        Document rebuilt = *read;
        for (kd::Block& b : rebuilt.blocks) std::get<kd::Paragraph>(b).native = std::nullopt;
        // The pairs hold pointers, so the loop does not copy the documents; both outlive it.
        for (const auto& [save, doc] : {std::pair{"fresh", &fresh}, std::pair{"rebuilt", &rebuilt}}) {
            SCOPED_TRACE(fmt::format("{}, {}", c.name, save));
            auto out = docx::write(*doc);
            ASSERT_TRUE(out) << out.error().display();
            for (const std::string& problem : docx_check::problems(*out)) {
                if (std::ranges::find(known, problem) == known.end()) ADD_FAILURE() << problem;
            }
            auto back = docx::read(*out);
            ASSERT_TRUE(back) << back.error().display();
            std::vector<std::pair<std::uint8_t, std::optional<std::uint32_t>>> got;
            for (const kd::Block& b : back->blocks) {
                const auto& list = std::get<kd::Paragraph>(b).format.list;
                if (list) got.emplace_back(list->level, list->start);
            }
            // Comparing the whole sequence also catches an item that lost its list or gained one,
            // since the lengths would then differ.
            EXPECT_EQ(got, want);
        }
    }
}
