// ISO Strict packages: relationships and vocabularies under purl.oclc.org. Their
// styles and numbering read as in any other package, and a save keeps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "core/document/docx/docx.h"
#include "core/document/docx/writer.h"
#include "core/document/package/package.h"
#include "tests/core/document/docx/tools.h"
#include "tests/core/document/docx/writer/fixture.h"
#include "tests/core/document/docx/writer/package_check.h"
#include "tests/support/bytes.h"

namespace kd = kavrin_core::document;
namespace docx = kavrin_core::document::docx;
namespace fs = std::filesystem;
using kd::Bytes;

namespace {

// These are the Strict counterparts of the usual relationship types. The trailing slash lets the
// tests add the last word of a type.
constexpr std::string_view kTypes = "http://purl.oclc.org/ooxml/officeDocument/relationships/";
constexpr std::string_view kNs =
    R"(xmlns:w="http://purl.oclc.org/ooxml/wordprocessingml/main" )"
    R"(xmlns:r="http://purl.oclc.org/ooxml/officeDocument/relationships")";

// All items use numId 1 and differ only in level, so the three of them form one nested list.
std::string numbered(std::string_view text, int level) {
    return fmt::format(R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="{}"/><w:numId w:val="1"/></w:numPr></w:pPr>)"
                       R"(<w:r><w:t>{}</w:t></w:r></w:p>)",
                       level, text);
}

// Placeholders in w:lvlText count from 1 while levels count from 0, hence n + 1. For n = 1 and
// lowerLetter the label text is %2), shown as a), and the indent is 720 * 2 = 1440 twips, or one
// inch. Alignment and indent are written as start, the Strict word for left.
std::string level(int n, std::string_view format) {
    return fmt::format(R"(<w:lvl w:ilvl="{0}"><w:start w:val="1"/><w:numFmt w:val="{1}"/>)"
                       R"x(<w:lvlText w:val="%{2})"/><w:lvlJc w:val="start"/>)x"
                       R"(<w:pPr><w:ind w:start="{3}" w:hanging="360"/></w:pPr></w:lvl>)",
                       n, format, n + 1, 720 * (n + 1));
}

// A test compares this text with the saved part byte for byte. No paragraph uses the style Muhr,
// so its survival shows that a save keeps styles the document does not refer to.
const std::string kStyles = fmt::format(
    R"(<?xml version="1.0" encoding="UTF-8"?><w:styles {}>)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>)"
    R"(<w:pPr><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:sz w:val="36"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:customStyle="1" w:styleId="Muhr"><w:name w:val="Muhr"/></w:style>)"
    R"(</w:styles>)",
    kNs);

// Three levels with three number formats give three different labels, so a level that is mixed up
// or lost can be seen in the converted text.
const std::string kNumbering = fmt::format(
    R"(<?xml version="1.0" encoding="UTF-8"?><w:numbering {}><w:abstractNum w:abstractNumId="0">{}{}{}</w:abstractNum>)"
    R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)",
    kNs, level(0, "decimal"), level(1, "lowerLetter"), level(2, "lowerRoman"));

// With with_numbering false both the relationship and the part are left out, while the three items
// in the body still refer to numId 1.
Bytes strict_package(bool with_numbering = true) {
    kd::package::Package p;
    p.put("[Content_Types].xml",
          kavrin_test::bytes_of(
              R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
              R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
              R"(<Default Extension="xml" ContentType="application/xml"/>)"
              R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
              R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
              R"(<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>)"
              R"(</Types>)"));
    // Strict changes the relationship types but not the namespace of the relationships part
    // itself, which stays under schemas.openxmlformats.org/package. The tests therefore search for
    // the officeDocument path and not for the host alone.
    p.put("_rels/.rels",
          kavrin_test::bytes_of(fmt::format(
              R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
              R"(<Relationship Id="rId1" Type="{}officeDocument" Target="word/document.xml"/></Relationships>)",
              kTypes)));
    // The second placeholder receives either a whole Relationship element or nothing, so one
    // template serves both forms of the package.
    p.put("word/_rels/document.xml.rels",
          kavrin_test::bytes_of(fmt::format(
              R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
              R"(<Relationship Id="rId1" Type="{0}styles" Target="styles.xml"/>{1}</Relationships>)", kTypes,
              with_numbering ? fmt::format(R"(<Relationship Id="rId2" Type="{}numbering" Target="numbering.xml"/>)", kTypes)
                             : std::string())));
    // The body reads as five blocks: the heading, items at levels 0, 1 and 2, and the closing
    // paragraph. The tests reach them by index, so a paragraph added here moves what they look at.
    p.put("word/document.xml",
          kavrin_test::bytes_of(fmt::format(
              R"(<?xml version="1.0" encoding="UTF-8"?><w:document {}><w:body>)"
              R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Hisobot</w:t></w:r></w:p>)"
              R"({}{}{})"
              R"(<w:p><w:r><w:t>Yakun</w:t></w:r></w:p>)"
              R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:body></w:document>)",
              kNs, numbered("Birinchi", 0), numbered("Ikkinchi", 1), numbered("Uchinchi", 2))));
    p.put("word/styles.xml", kavrin_test::bytes_of(kStyles));
    if (with_numbering) p.put("word/numbering.xml", kavrin_test::bytes_of(kNumbering));
    // A failed finish gives empty bytes, which the tests meet at their first assertion on the
    // read.
    auto out = kd::package::Package::finish(std::move(p));
    return out ? std::move(*out) : Bytes{};
}

// An entry that is absent gives an empty string, as does a package that cannot be opened or read.
std::string part(const Bytes& package, std::string_view name) {
    auto p = kd::package::Package::open(package);
    if (!p) return {};
    auto bytes = p->read(name);
    if (!bytes || !*bytes) return {};
    return std::string((*bytes)->begin(), (*bytes)->end());
}

}  // namespace

TEST(DocxStrict, ReadsStylesAndListsAndSavesThemAsTheyWere) {
    const Bytes source = strict_package();
    auto doc = docx::read(source);
    ASSERT_TRUE(doc) << doc.error().display();
    // The indexes used below are valid only with exactly this many blocks, so the test stops here
    // otherwise.
    ASSERT_EQ(doc->blocks.size(), 5u);
    const auto& heading = std::get<kd::Paragraph>(doc->blocks[0]);
    // The role comes through the style: Heading1 has outline level 0, which is a heading of level
    // 1 in the model.
    EXPECT_EQ(heading.format.role, kd::Role(kd::Role::Heading{1}));
    for (std::size_t i = 1; i <= 3; ++i) {
        const auto& item = std::get<kd::Paragraph>(doc->blocks[i]);
        SCOPED_TRACE(item.text());
        ASSERT_TRUE(item.format.list);
        EXPECT_EQ(item.format.list->kind, kd::ListKind::Numbered);
        // Block 0 is the heading, so item i has list level i - 1: block 3, Uchinchi, is at level
        // 2.
        EXPECT_EQ(item.format.list->level, i - 1);
    }

    // Typed into, then saved.
    auto& last = std::get<kd::Paragraph>(doc->blocks[4]);
    // The edit touches the main part only. It gives the save something to write while styles and
    // numbering have no reason to change.
    last.runs.back().text += " va xulosa";
    auto saved = docx::write(*doc);
    ASSERT_TRUE(saved) << saved.error().display();
    // Whole texts are compared, so even a part written out again with the same meaning but other
    // spacing or attribute order would fail.
    EXPECT_EQ(part(*saved, "word/styles.xml"), kStyles);
    EXPECT_EQ(part(*saved, "word/numbering.xml"), kNumbering);
    // Both the package's own relationships and the document's are looked at, since a save may
    // write either of them.
    for (std::string_view rels : {"_rels/.rels", "word/_rels/document.xml.rels"}) {
        const std::string text = part(*saved, rels);
        EXPECT_EQ(text.find("schemas.openxmlformats.org/officeDocument/2006/relationships/"), std::string::npos)
            << rels << ": " << text;
    }
    // The list must be empty, with no allowance for problems the source had, so the package built
    // above has to pass the same checker.
    EXPECT_EQ(docx_check::problems(*saved), std::vector<std::string>{});
    auto again = docx::read(*saved);
    ASSERT_TRUE(again);
    EXPECT_EQ(std::get<kd::Paragraph>(again->blocks[4]).text(), "Yakun va xulosa");

    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    kavrin_test::write_file(dir.path() / "strict.docx", kavrin_test::string_of(*saved));
    // The argument gives the extension, the name of the export filter and the encoding. With UTF-8
    // fixed, the result does not depend on the machine's locale.
    auto text = kavrin_test::soffice_convert(dir.path() / "strict.docx", "txt:Text (encoded):UTF8", dir.path() / "out",
                                             dir.path() / "profile");
    ASSERT_TRUE(text) << text.error();
    const std::string shown = kavrin_test::read_file(*text);
    // The text export writes list labels out as characters. The first item of each level gives 1),
    // a) and i), so a numbering part that LibreOffice could not follow would leave the bare words
    // and fail.
    for (std::string_view label : {"1) Birinchi", "a) Ikkinchi", "i) Uchinchi", "Yakun va xulosa"}) {
        EXPECT_NE(shown.find(label), std::string::npos) << label << " in\n" << shown;
    }
}

// Starts from a package without a numbering part and adds a bullet, so the save has to create the
// part and its relationship by itself.
TEST(DocxStrict, PartsASaveAddsAreStrictToo) {
    auto doc = docx::read(strict_package(false));
    ASSERT_TRUE(doc) << doc.error().display();
    kd::Paragraph item = kd::Paragraph::plain("Yangi band");
    // The item has a kind and a level but no markup of its own, as a list made in the editor's
    // model would have.
    item.format.list = kd::ListItem{kd::ListKind::Bullet, 0};
    doc->blocks.push_back(item);
    auto saved = docx::write(*doc);
    ASSERT_TRUE(saved) << saved.error().display();
    // If no numbering part was added this is empty, and the first expectation below fails on it.
    const std::string numbering = part(*saved, "word/numbering.xml");
    EXPECT_NE(numbering.find(R"(xmlns:w="http://purl.oclc.org/ooxml/wordprocessingml/main")"), std::string::npos) << numbering;
    EXPECT_EQ(numbering.find("schemas.openxmlformats.org/wordprocessingml"), std::string::npos) << numbering;
    const std::string rels = part(*saved, "word/_rels/document.xml.rels");
    // The search is for the full type, so it also shows that the new part is reachable from the
    // document and not merely stored in the package.
    EXPECT_NE(rels.find("http://purl.oclc.org/ooxml/officeDocument/relationships/numbering"), std::string::npos) << rels;
    EXPECT_EQ(rels.find("schemas.openxmlformats.org/officeDocument/2006/relationships/"), std::string::npos) << rels;
    EXPECT_EQ(docx_check::problems(*saved), std::vector<std::string>{});
    auto again = docx::read(*saved);
    ASSERT_TRUE(again);
    // The new item was pushed last, so it is read from the end, whatever the blocks before it have
    // become.
    const auto& back = std::get<kd::Paragraph>(again->blocks.back());
    ASSERT_TRUE(back.format.list);
    EXPECT_EQ(back.format.list->kind, kd::ListKind::Bullet);
}

// A picture inserted into a Strict document is drawn in the Strict vocabularies,
// and LibreOffice shows it.
TEST(DocxStrict, APictureASaveAddsIsStrictToo) {
    auto doc = docx::read(strict_package());
    ASSERT_TRUE(doc) << doc.error().display();
    // The image has to be stored before the run is made, because the run holds its index. With no
    // other image in the document, size() - 1 is 0.
    doc->images.push_back(kd::Image::from_data(writer_fixture::picture(16, 16, 40), "png"));
    std::get<kd::Paragraph>(doc->blocks[4]).runs.push_back(kd::Run::image_run(doc->images.size() - 1));
    auto saved = docx::write(*doc);
    ASSERT_TRUE(saved) << saved.error().display();
    const std::string body = part(*saved, "word/document.xml");
    // The names are searched with their quotes, so each must be the whole value of an attribute. A
    // longer address that merely begins the same way does not count.
    for (std::string_view ns : {"http://purl.oclc.org/ooxml/drawingml/main", "http://purl.oclc.org/ooxml/drawingml/picture",
                                "http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing",
                                "http://purl.oclc.org/ooxml/officeDocument/relationships"}) {
        EXPECT_NE(body.find(fmt::format("\"{}\"", ns)), std::string::npos) << ns << " in\n" << body;
    }
    // The main part may hold no address of that host at all. This is wider than the check on
    // relationships, where the package namespace legitimately has it.
    EXPECT_EQ(body.find("schemas.openxmlformats.org"), std::string::npos) << body;
    EXPECT_EQ(docx_check::problems(*saved), std::vector<std::string>{});
    auto again = docx::read(*saved);
    ASSERT_TRUE(again) << again.error().display();
    // Exactly one image must come back: none would mean the drawing was not understood, two that
    // it was stored twice.
    EXPECT_EQ(again->images.size(), 1u);

    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    kavrin_test::write_file(dir.path() / "picture.docx", kavrin_test::string_of(*saved));
    // The flat format puts the whole document in one XML file, so the picture can be looked for by
    // searching text and no package has to be opened.
    auto odt = kavrin_test::soffice_convert(dir.path() / "picture.docx", "fodt", dir.path() / "out", dir.path() / "profile");
    ASSERT_TRUE(odt) << odt.error();
    const std::string flat = kavrin_test::read_file(*odt);
    EXPECT_NE(flat.find("<draw:image"), std::string::npos) << flat.substr(0, 4000);
    // In flat XML the picture's bytes are written inside the file. This element shows that the
    // data came along, not only a frame that refers to it.
    EXPECT_NE(flat.find("<office:binary-data>"), std::string::npos);
}

namespace {

// These prefixes are declared on the document's root by strict_body, so a body passed to it can
// use wp, a and pic without declaring them.
constexpr std::string_view kDrawingNs =
    R"(xmlns:wp="http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing" )"
    R"(xmlns:a="http://purl.oclc.org/ooxml/drawingml/main" xmlns:pic="http://purl.oclc.org/ooxml/drawingml/picture")";

// A Strict package of a body and the document's relationships (beyond none), with
// `parts` beside it; no styles part unless one is given.
Bytes strict_body(std::string_view body, std::string_view rels, const std::vector<std::pair<std::string, Bytes>>& parts) {
    // The declared types cover rels, xml and png by extension and the main part by name. A part of
    // another kind passed in would need its own entry below.
    kd::package::Package p;
    p.put("[Content_Types].xml",
          kavrin_test::bytes_of(
              R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
              R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
              R"(<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>)"
              R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
              R"(</Types>)"));
    p.put("_rels/.rels",
          kavrin_test::bytes_of(fmt::format(
              R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
              R"(<Relationship Id="rId1" Type="{}officeDocument" Target="word/document.xml"/></Relationships>)",
              kTypes)));
    // The relationships come in as finished elements, types included, so the caller is the one who
    // keeps them Strict.
    p.put("word/_rels/document.xml.rels",
          kavrin_test::bytes_of(fmt::format(
              R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">{}</Relationships>)",
              rels)));
    // The section properties are added after the body, where the format wants them, so callers
    // pass paragraphs only.
    p.put("word/document.xml",
          kavrin_test::bytes_of(fmt::format(
              R"(<?xml version="1.0" encoding="UTF-8"?><w:document {} {}><w:body>{})"
              R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:body></w:document>)",
              kNs, kDrawingNs, body)));
    for (const auto& [name, bytes] : parts) p.put(name, bytes);
    auto out = kd::package::Package::finish(std::move(p));
    return out ? std::move(*out) : Bytes{};
}

}  // namespace

// A picture in a Strict file, its drawing in the Strict vocabularies as Word saves it
// there: read as the picture it is, where LibreOffice shows one, and saved again.
TEST(DocxStrict, APictureOfAStrictFileIsRead) {
    // Kept apart from the package so that the image read back can be compared with the very bytes
    // that went in.
    const Bytes png = writer_fixture::picture(16, 16, 40);
    // The extent is in EMU, 914400 to the inch, so the picture is one inch square. Its r:embed
    // value rIdImg has to match the relationship passed to strict_body below.
    const std::string drawing =
        R"(<w:p><w:r><w:t>Rasm:</w:t></w:r><w:r><w:drawing><wp:inline><wp:extent cx="914400" cy="914400"/>)"
        R"(<wp:docPr id="1" name="Rasm 1"/><a:graphic><a:graphicData uri="http://purl.oclc.org/ooxml/drawingml/picture">)"
        R"(<pic:pic><pic:nvPicPr><pic:cNvPr id="1" name="r.png"/><pic:cNvPicPr/></pic:nvPicPr>)"
        R"(<pic:blipFill><a:blip r:embed="rIdImg"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>)"
        R"(<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="914400" cy="914400"/></a:xfrm>)"
        R"(<a:prstGeom prst="rect"/></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)";
    const Bytes source = strict_body(
        drawing, fmt::format(R"(<Relationship Id="rIdImg" Type="{}image" Target="media/r.png"/>)", kTypes),
        {{"word/media/r.png", png}});
    auto doc = docx::read(source);
    ASSERT_TRUE(doc) << doc.error().display();
    ASSERT_EQ(doc->blocks.size(), 1u);
    const auto& p = std::get<kd::Paragraph>(doc->blocks[0]);
    // The text and the picture sit in one paragraph, so its runs are gone through and counted and
    // no fixed position is assumed.
    std::size_t pictures = 0;
    for (const kd::Run& run : p.runs) {
        if (!run.image) continue;
        ++pictures;
        // The index is checked before it is used; an index past the end ends the test here and not
        // in undefined behaviour on the next line.
        ASSERT_LT(*run.image, doc->images.size());
        EXPECT_EQ(doc->images[*run.image].data, png);
    }
    EXPECT_EQ(pictures, 1u) << "the Strict drawing is not read as a picture";

    auto saved = docx::write(*doc);
    ASSERT_TRUE(saved) << saved.error().display();
    auto again = docx::read(*saved);
    ASSERT_TRUE(again) << again.error().display();
    // The count must be one after the save too, so the picture is neither lost nor written a
    // second time.
    EXPECT_EQ(std::ranges::count_if(std::get<kd::Paragraph>(again->blocks[0]).runs,
                                    [](const kd::Run& r) { return r.image.has_value(); }),
              1);

    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    // The original source goes to LibreOffice here, not the saved copy. It shows that the file
    // built above is one in which another program finds a picture as well.
    kavrin_test::write_file(dir.path() / "strict-picture.docx", kavrin_test::string_of(source));
    auto odt = kavrin_test::soffice_convert(dir.path() / "strict-picture.docx", "fodt", dir.path() / "out",
                                            dir.path() / "profile");
    ASSERT_TRUE(odt) << odt.error();
    EXPECT_NE(kavrin_test::read_file(*odt).find("<draw:image"), std::string::npos) << "LibreOffice shows no picture";
}

// A Strict file without a styles part, given a heading and a footnote: the styles and
// notes parts the save adds speak the Strict vocabularies, drawing ones included, under
// Strict relationships, as the rest of the package.
TEST(DocxStrict, StylesAndNotesPartsASaveAddsAreStrictToo) {
    // The body is one plain paragraph and there are no relationships, so each part the test looks
    // for later must have been added by the save.
    auto doc = docx::read(strict_body(R"(<w:p><w:r><w:t>Matn</w:t></w:r></w:p>)", "", {}));
    ASSERT_TRUE(doc) << doc.error().display();
    kd::Paragraph heading = kd::Paragraph::plain("Sarlavha");
    heading.format.role = kd::Role(kd::Role::Heading{1});
    // The heading goes in front and Matn moves to index 1, which is why the paragraph is reached
    // through back() below.
    doc->blocks.insert(doc->blocks.begin(), heading);
    doc->notes.push_back(kd::Note{{kd::Paragraph::plain("Izoh")}, std::nullopt});
    // The document had no notes, so the one just stored is number 0, the index this run refers to.
    std::get<kd::Paragraph>(doc->blocks.back()).runs.push_back(kd::Run::note_run(0));
    auto saved = docx::write(*doc);
    ASSERT_TRUE(saved) << saved.error().display();
    const std::string rels = part(*saved, "word/_rels/document.xml.rels");
    EXPECT_NE(rels.find("http://purl.oclc.org/ooxml/officeDocument/relationships/styles"), std::string::npos) << rels;
    EXPECT_EQ(rels.find("schemas.openxmlformats.org/officeDocument/2006/relationships/"), std::string::npos) << rels;
    const std::string styles = part(*saved, "word/styles.xml");
    // An empty text would pass the search for the wrong namespace below, so the part's presence is
    // settled first.
    ASSERT_FALSE(styles.empty()) << rels;
    EXPECT_NE(styles.find(R"(xmlns:w="http://purl.oclc.org/ooxml/wordprocessingml/main")"), std::string::npos) << styles;
    EXPECT_EQ(styles.find("schemas.openxmlformats.org/wordprocessingml"), std::string::npos) << styles;
    auto package = kd::package::Package::open(*saved);
    ASSERT_TRUE(package);
    bool notes = false;
    // Goes through the parts as the package lists them, so one that the save adds under an
    // unexpected name is checked too. Relationship files end in .rels and are passed over here;
    // the document's own was checked above.
    for (const std::string& entry : package->entries()) {
        if (!entry.starts_with("word/") || !entry.ends_with(".xml")) continue;
        SCOPED_TRACE(entry);
        // Once set, the flag stays set through the later entries. It records that a footnotes part
        // was among those checked.
        notes = notes || entry.find("footnotes") != std::string::npos;
        const std::string text = part(*saved, entry);
        // The addresses are cut short on purpose: each matches every namespace that begins with
        // it, so one entry covers the main drawing vocabulary as well as the picture one.
        for (std::string_view transitional : {"schemas.openxmlformats.org/wordprocessingml",
                                              "schemas.openxmlformats.org/drawingml",
                                              "schemas.openxmlformats.org/officeDocument/2006/relationships"})
            EXPECT_EQ(text.find(transitional), std::string::npos) << text.substr(0, 600);
    }
    // Without this the loop would pass just as well on a package to which no notes part had been
    // added.
    EXPECT_TRUE(notes) << "no notes part was added";
    EXPECT_EQ(docx_check::problems(*saved), std::vector<std::string>{});
    auto again = docx::read(*saved);
    ASSERT_TRUE(again) << again.error().display();
    // The role has to survive through the new styles part, since the source had no heading style
    // to refer to.
    EXPECT_EQ(std::get<kd::Paragraph>(again->blocks.at(0)).format.role, kd::Role(kd::Role::Heading{1}));
    ASSERT_EQ(again->notes.size(), 1u);
}
