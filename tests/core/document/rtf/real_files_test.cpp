// RTF made by real producers during the test (LibreOffice from DOCX and ODT
// fixtures, pandoc from Markdown, a hand-made windows-1251 file), and our RTF
// opened by LibreOffice and pandoc.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include "core/document/io/io.h"
#include "core/document/rtf/rtf.h"
#include "tests/core/document/html/helpers.h"
#include "tests/core/document/html/tools.h"
#include "tests/support/bytes.h"

using namespace doc_view;
using namespace peer_tools;
namespace rtf = kavrin_core::document::rtf;
using kavrin_test::TempDir;

namespace {

// Each test takes an RTF file through rtf::read and, in most of them, through rtf::write and a
// second read, then compares the results. fixture builds a document in the model and check_fixture
// looks for the same features after a conversion, while check_stable demands that a read document
// survive our own write and read unchanged. The later tests start from RTF text held in the code
// and let LibreOffice judge: office_flat converts both the source and our save, and the two
// conversions must agree. Temporary files live in a directory made by each test, with separate
// output folders where two conversions would give the same file name.
constexpr auto find = find_paragraph;

constexpr auto bytes = kavrin_test::byte_view;

// Makes a JPEG of one flat grey. The pixel buffer holds three bytes a pixel, so the 8 by 4 picture
// of the fixture needs 96 bytes before encoding.
Bytes jpeg(int w, int h) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * h * 3), 0x40);
    Bytes out;
    stbi_write_jpg_to_func(
        [](void* ctx, void* data, int size) {
            // stb takes a plain function pointer, so the lambda captures nothing and the output
            // buffer arrives through the context pointer.
            auto* o = static_cast<Bytes*>(ctx);
            auto* p = static_cast<const std::uint8_t*>(data);
            // The encoder may hand over its output in several pieces, so each piece goes at the
            // end of what is already there.
            o->insert(o->end(), p, p + size);
        },
        &out, w, h, 3, rgb.data(), 90);
    return out;
}

// The features of the RTF reader, as a document our DOCX writer saves for
// LibreOffice to convert (comments come from a pandoc DOCX below).
Document fixture() {
    Document d;
    std::string png = red_png();
    // The order matters: image_run(0) and image_run(1) below refer to pictures by index, and
    // check_fixture expects the PNG first and the JPEG second.
    d.images = {Image::from_data(Bytes(png.begin(), png.end()), "png"), Image::from_data(jpeg(8, 4), "jpeg")};
    RunStyle bold;
    bold.bold = true;
    Paragraph title = role("Hujjat sarlavhasi", Role::heading(1));
    Paragraph mixed = Paragraph::plain("Oʻzbekcha matn va русский текст, ");
    mixed.runs.push_back(styled("qalin", bold));
    DocRun ins = DocRun::text_run(" qoʻshildi");
    // The inserted and the deleted text need runs of their own, since a run carries one revision.
    // check_fixture compares both the author and the kind.
    ins.change = Revision{Symbol("Reviewer"), RevisionKind::Insertion};
    DocRun del = DocRun::text_run(" oʻchirildi");
    del.change = Revision{Symbol("Reviewer"), RevisionKind::Deletion};
    mixed.runs.push_back(ins);
    mixed.runs.push_back(del);
    // The number is an index into d.notes, which is filled further down with one note.
    mixed.runs.push_back(DocRun::note_run(0));
    Paragraph pictures;
    pictures.runs = {DocRun::image_run(0), DocRun::text_run(" "), DocRun::image_run(1)};
    Table t;
    // The first row covers three columns with two cells, 2 + 1, and the second with three cells of
    // one column each. Both match the three widths set below, and check_fixture expects three
    // columns.
    t.rows = {Row{{Cell{{Paragraph::plain("merged")}, 2}, Cell{{Paragraph::plain("c")}, 1}}},
              Row{{Cell{{Paragraph::plain("a1")}, 1}, Cell{{Paragraph::plain("b1")}, 1}, Cell{{Paragraph::plain("c1")}, 1}}}};
    t.widths = {100, 100, 100};
    // The position of the second block is relied on: OurRtfOpensInLibreOfficeAndPandoc adds its
    // comment anchor to blocks[1]. The list items go down from level 0 to 2 and back to 0, with a
    // change from bullets to numbers at the deepest level.
    d.blocks = {title,
                mixed,
                item("birinchi", ListKind::Bullet, 0),
                item("ichki", ListKind::Bullet, 1),
                item("chuqur", ListKind::Numbered, 2),
                item("ikkinchi", ListKind::Bullet, 0),
                pictures,
                t,
                Paragraph::plain("Oxirgi xatboshi")};
    d.notes = {Note{{Paragraph::plain("Izoh matni")}, std::nullopt}};
    d.section.header_footer.header = {Paragraph::plain("Sahifa boshi")};
    d.section.header_footer.footer = {Paragraph::plain("Sahifa oxiri")};
    // The first page has a header of its own and an empty footer, so a reader that mixes it up
    // with the ordinary header fails on the text.
    d.section.first_page = HeaderFooter{{Paragraph::plain("Birinchi sahifa boshi")}, {}};
    return d;
}

// Gives the first run that holds the whole text, or null. Words split over two runs are not found,
// so callers look for words within one run's formatting. The pointer goes into the paragraph and
// lasts only as long as its runs stay in place.
const DocRun* run_with(const Paragraph& p, std::string_view text) {
    for (const DocRun& r : p.runs) {
        if (r.text.find(text) != std::string::npos) return &r;
    }
    return nullptr;
}

// `kinds`: LibreOffice's own conversions keep each list item's kind; its import
// of paragraph numbering keeps only the levels.
void check_fixture(const Document& d, bool kinds = true) {
    // The ASSERT macros leave this function only. After a fatal failure here the calling test
    // carries on with its next statement.
    const Paragraph* title = find(d, "Hujjat sarlavhasi");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->format.role, Role::heading(1));
    const Paragraph* mixed = find(d, "Oʻzbekcha matn va русский текст");
    ASSERT_TRUE(mixed);
    ASSERT_TRUE(run_with(*mixed, "qalin"));
    EXPECT_TRUE(run_with(*mixed, "qalin")->style->bold);
    ASSERT_TRUE(run_with(*mixed, "qoʻshildi") && run_with(*mixed, "oʻchirildi"));
    EXPECT_EQ(run_with(*mixed, "qoʻshildi")->change, (Revision{Symbol("Reviewer"), RevisionKind::Insertion}));
    EXPECT_EQ(run_with(*mixed, "oʻchirildi")->change, (Revision{Symbol("Reviewer"), RevisionKind::Deletion}));
    bool note = false;
    // Any run with a note will do, because a producer may split the paragraph into runs
    // differently from the fixture.
    for (const DocRun& r : mixed->runs) note = note || r.note.has_value();
    EXPECT_TRUE(note);
    struct Item {
        std::string_view text;
        ListItem list;
    };
    for (const Item& i : {Item{"birinchi", {ListKind::Bullet, 0}}, Item{"ichki", {ListKind::Bullet, 1}},
                          Item{"chuqur", {ListKind::Numbered, 2}}, Item{"ikkinchi", {ListKind::Bullet, 0}}}) {
        SCOPED_TRACE(i.text);
        ASSERT_TRUE(find(d, i.text));
        ASSERT_TRUE(find(d, i.text)->format.list);
        // A copy, so that the label can be dropped while the document under test stays as it was
        // read.
        ListItem list = *find(d, i.text)->format.list;
        list.label.reset();  // how the producer's list table draws it, for display only
        // Equality covers the whole list item, so members that the expected item leaves at their
        // defaults must have come back as defaults too.
        if (kinds) EXPECT_EQ(list, i.list);
        else EXPECT_EQ(find(d, i.text)->format.list->level, i.list.level);
    }
    // An exact count, so a picture read twice, for example from two forms of it in the file, fails
    // as surely as a lost one.
    ASSERT_EQ(d.images.size(), 2u);
    EXPECT_EQ(d.images[0].format, "png");
    EXPECT_EQ(d.images[1].format, "jpeg");
    const Table* t = nullptr;
    for (const Block& b : d.blocks) {
        // Keeps the last table found, which is enough because the fixture has one.
        if (auto* x = std::get_if<Table>(&b)) t = x;
    }
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rows.size(), 2u);
    // at() throws on a row without cells, so the plain index on the next line is reached only when
    // a first cell exists.
    EXPECT_EQ(t->rows[0].cells.at(0).span, 2u);
    EXPECT_EQ(t->rows[0].cells[0].text(), "merged");
    EXPECT_EQ(t->columns(), 3u);
    ASSERT_EQ(d.notes.size(), 1u);
    // Containment is enough here, so a producer may put characters of its own around the note's
    // words.
    EXPECT_EQ(d.notes[0].paragraphs.at(0).text().find("Izoh matni") != std::string::npos, true);
    ASSERT_FALSE(d.section.header_footer.header.empty());
    EXPECT_EQ(d.section.header_footer.header[0].text(), "Sahifa boshi");
    ASSERT_TRUE(d.section.first_page);
    EXPECT_EQ(d.section.first_page->header.at(0).text(), "Birinchi sahifa boshi");
}

// The labels a list table gives are for display: a save keeps a list's kind,
// level and start, and leaves its look to the list's own markup.
Document without_labels(Document d) {
    // Works on a list of paragraphs, the form shared by table cells and notes. Top-level
    // paragraphs sit directly in the blocks and are handled in the loop below.
    auto strip = [](std::vector<Paragraph>& paragraphs) {
        for (Paragraph& p : paragraphs)
            if (p.format.list) p.format.list->label.reset();
    };
    for (Block& b : d.blocks) {
        if (auto* p = std::get_if<Paragraph>(&b); p && p->format.list) p->format.list->label.reset();
        if (auto* t = std::get_if<Table>(&b))
            for (Row& r : t->rows)
                for (Cell& c : r.cells) strip(c.paragraphs);
    }
    for (Note& n : d.notes) strip(n.paragraphs);
    return d;
}

// Writes the document and reads it back, expecting an equal one. The parts are compared one by one
// before the whole, so a failure names the block or part that changed.
void check_stable(const Document& source) {
    const Document d = without_labels(source);
    auto again = rtf::read(rtf::write(d));
    ASSERT_TRUE(again);
    // A fatal check, since the loop indexes both block lists with the same i.
    ASSERT_EQ(again->blocks.size(), d.blocks.size());
    for (std::size_t i = 0; i < d.blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(again->blocks[i], d.blocks[i]) << outline(d)[i];
    }
    EXPECT_EQ(again->notes, d.notes);
    EXPECT_EQ(again->images, d.images);
    EXPECT_EQ(again->section, d.section);
    // Catches differences in whatever the checks above leave out, such as comments.
    EXPECT_EQ(*again, d);
}

}  // namespace

// Our DOCX goes to LibreOffice, which makes an ODT of it; then both files are converted to RTF.
// The same features are therefore checked on RTF that LibreOffice wrote from two source formats.
TEST(RtfRealFiles, LibreOfficeFromDocxAndOdt) {
    REQUIRE_TOOL("soffice");
    TempDir dir;
    auto docx = kavrin_core::document::write(fixture(), DocFormat::Docx);
    ASSERT_TRUE(docx);
    fs::path source = dir.write("fixture.docx", std::string(docx->begin(), docx->end()));
    // The folder must exist before the ODT is written into it below.
    fs::create_directories(dir / "odt");
    std::string odt = soffice(dir.path(), source, "odt");
    ASSERT_FALSE(odt.empty());
    fs::path odt_file = dir.write("odt/fixture.odt", odt);
    for (const fs::path& input : {source, odt_file}) {
        SCOPED_TRACE(input.extension().string());
        // Both inputs are called fixture, so each conversion gets a folder named after the
        // extension without its dot: \".docx\" gives docx and \".odt\" gives odt. In one folder
        // the second fixture.rtf would replace the first.
        std::string made = soffice(dir.path() / input.extension().string().substr(1), input, "rtf");
        ASSERT_FALSE(made.empty()) << "LibreOffice did not convert";
        auto d = rtf::read(bytes(made));
        ASSERT_TRUE(d) << d.error().display();
        check_fixture(*d);
        check_stable(*d);
    }
}

TEST(RtfRealFiles, LibreOfficeCommentsFromPandocDocx) {
    REQUIRE_TOOL("soffice");
    REQUIRE_TOOL("pandoc");
    TempDir dir;
    // pandoc turns the pair of comment-start and comment-end spans into a real DOCX comment around
    // the word \"izohli\".
    fs::path md = dir.write("comment.md", "Matn [Fikr matni]{.comment-start id=\"0\" author=\"Reviewer\" "
                                          "date=\"2024-03-05T14:07:00Z\"}izohli[]{.comment-end id=\"0\"} davomi.\n");
    fs::path docx = dir / "comment.docx";
    ASSERT_EQ(kavrin_test::run({"pandoc", md.string(), "-o", docx.string()}), 0);
    std::string made = soffice(dir.path(), docx, "rtf");
    ASSERT_FALSE(made.empty());
    auto d = rtf::read(bytes(made));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->comments.size(), 1u);
    EXPECT_EQ(d->comments[0].author, "Reviewer");
    EXPECT_EQ(d->comments[0].text, "Fikr matni");
    EXPECT_EQ(d->comments[0].id, "0");
    ASSERT_TRUE(d->comments[0].date);
    // Only the day is compared, so the time of day may come back different from 14:07.
    EXPECT_TRUE(d->comments[0].date->starts_with("2024-03-05T")) << *d->comments[0].date;
    const Paragraph* p = find(*d, "Matn");
    ASSERT_TRUE(p);
    // The reader leaves one placeholder character for the comment, and it stands where the
    // commented range ends: after \"izohli\" and before \" davomi.\".
    EXPECT_EQ(p->text(), "Matn izohli" + kObject + " davomi.");
    check_stable(*d);
}

TEST(RtfRealFiles, PandocAndAHandMadeCyrillicFile) {
    REQUIRE_TOOL("pandoc");
    TempDir dir;
    fs::path md = dir.write("fixture.md", markdown_fixture());
    auto made = pandoc(md, "markdown", "rtf", true);
    ASSERT_TRUE(made);
    auto d = rtf::read(bytes(*made));
    ASSERT_TRUE(d);
    EXPECT_EQ(find(*d, "Main Title")->format.role, Role::heading(1));
    EXPECT_EQ(find(*d, "Section Two")->format.role, Role::heading(2));
    const Paragraph* intro = find(*d, "Intro with");
    ASSERT_TRUE(intro);
    // run_with returns null when a word is missing, so all three are checked before the lines
    // below follow the pointers.
    ASSERT_TRUE(run_with(*intro, "bold") && run_with(*intro, "italic") && run_with(*intro, "gone"));
    EXPECT_TRUE(run_with(*intro, "bold")->style->bold);
    EXPECT_TRUE(run_with(*intro, "italic")->style->italic);
    EXPECT_TRUE(run_with(*intro, "gone")->style->strike);
    ASSERT_TRUE(run_with(*intro, "link"));
    EXPECT_EQ(run_with(*intro, "link")->style->link, Symbol("https://example.org/a"));
    EXPECT_TRUE(find(*d, "\xE2\x80\xA2\tfirst item")) << "pandoc writes list markers as text";
    ASSERT_EQ(d->notes.size(), 2u);
    // The control symbol \\~ is a no-break space, which is the two bytes C2 A0 in UTF-8.
    EXPECT_EQ(d->notes[1].paragraphs.at(0).text(), "\xC2\xA0Second note with style.") << "pandoc puts \\~ first";
    ASSERT_EQ(d->images.size(), 1u);
    EXPECT_EQ(d->images[0].format, "png");
    EXPECT_EQ(d->images[0].width, 4.0f);
    const Table* t = nullptr;
    for (const Block& b : d->blocks) {
        if (auto* x = std::get_if<Table>(&b)) t = x;
    }
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rows.size(), 3u);
    // "\\par" and then "\\cell" leave an empty second paragraph in the cell.
    EXPECT_EQ(t->rows[2].cells.at(1).text(), "2\n");
    check_stable(*d);

    // windows-1251 both as escapes and as raw bytes.
    auto cyr = rtf::read(bytes("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Times;}}\\f0 "
                               "\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 \xEC\xE8\xF0\\par}"));
    ASSERT_TRUE(cyr);
    // Code page 1251 maps \\'cf to П and \\'f0 to р, and the raw bytes EC E8 F0 to мир. The space
    // after \\'f2 is text, since a hex escape takes no delimiter, and the closing \\par adds no
    // line break to the plain text.
    EXPECT_EQ(cyr->plain_text(), "Привет мир");
}

TEST(RtfRealFiles, OurRtfOpensInLibreOfficeAndPandoc) {
    REQUIRE_TOOL("pandoc");
    Document d = fixture();
    d.comments = {Comment{"0", "Reviewer", std::string("2024-03-05T14:07:00Z"), "Fikr matni"}};
    // A comment hangs on a run that holds the object replacement character; the number set next is
    // an index into d.comments.
    DocRun anchor = DocRun::text_run(std::string(kObjectReplacement));
    anchor.comment = 0;
    // blocks[1] is the mixed paragraph of the fixture. std::get throws if the order there changes
    // and another kind of block takes its place.
    std::get<Paragraph>(d.blocks[1]).runs.push_back(anchor);
    Bytes ours = rtf::write(d);
    TempDir dir;
    fs::path file = dir.write("ours.rtf", std::string(ours.begin(), ours.end()));

    // pandoc's JSON form of the document shows the structure it understood, which summarize turns
    // into counts and text.
    auto json = pandoc(file, "rtf", "json");
    ASSERT_TRUE(json);
    Summary s = summarize(*json);
    EXPECT_EQ(s.headers, (std::vector<std::pair<int, std::string>>{{1, "Hujjat sarlavhasi"}}));
    EXPECT_EQ(s.tables, 1);
    EXPECT_EQ(s.notes, 1);
    EXPECT_EQ(s.images.size(), 2u);
    // Only the item's words are looked for, not its place in a list.
    EXPECT_NE(s.text.find("ichki"), std::string::npos) << "pandoc reads no paragraph-numbering lists";
    EXPECT_NE(s.text.find("русский"), std::string::npos);
    EXPECT_NE(s.text.find("Izoh matni"), std::string::npos);

    // The skip comes this late so that the pandoc half still runs on a machine without
    // LibreOffice.
    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    std::string text = soffice(dir.path(), file, "txt");
    for (std::string_view want : {"Hujjat sarlavhasi", "Oʻzbekcha matn va русский текст", "birinchi", "chuqur", "merged",
                                  "c1", "Oxirgi xatboshi"}) {
        SCOPED_TRACE(want);
        EXPECT_NE(text.find(want), std::string::npos) << text;
    }
    EXPECT_FALSE(soffice(dir.path() / "odt", file, "odt").empty());
    // Its DOCX shows what LibreOffice made of the structure.
    std::string docx = soffice(dir.path() / "docx", file, "docx:MS Word 2007 XML");
    ASSERT_FALSE(docx.empty());
    auto back = kavrin_core::document::read(bytes(docx), DocFormat::Docx);
    ASSERT_TRUE(back) << back.error().display();
    // The document has passed through our RTF writer, LibreOffice and our DOCX reader by now, so a
    // failure here may come from any of the three.
    check_fixture(*back, false);
    ASSERT_EQ(back->comments.size(), 1u);
    EXPECT_EQ(back->comments[0].author, "Reviewer");
}

namespace {

// A 2 x 2 PNG as hex, for a picture inside a shape.
std::string png_hex() {
    const std::string png = kavrin_test::rgb_png(2, 2, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{0, 0x80, 0xFF}; });
    std::string hex;
    // The unsigned type keeps each byte between 0 and 255, so that it gives exactly two digits:
    // the first byte of a PNG, 0x89, becomes \"89\".
    for (unsigned char c : png) hex += fmt::format("{:02x}", c);
    return hex;
}

// The flat ODT LibreOffice makes of an RTF file: its text and the pictures it holds.
std::string office_flat(const fs::path& file, const kavrin_test::TempDir& dir) {
    // The folder takes the file's stem, so source.rtf and saved.rtf convert into fodt-source and
    // fodt-saved. Both conversions share one LibreOffice profile inside the test's directory.
    const fs::path out = dir / ("fodt-" + file.stem().string());
    fs::create_directories(out);
    auto made = kavrin_test::soffice_convert(file, "fodt", out, dir / "profile");
    // A failure comes back as text, so it shows up in the message of the check that then finds
    // nothing. Two failed conversions would both count zero, which is why callers first check that
    // the source's conversion holds what they expect.
    if (!made) return "(LibreOffice failed: " + made.error() + ")";
    return kavrin_test::read_file(*made);
}

std::size_t count_of(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    // Moves on by one character after a hit, so overlapping hits count: \"aa\" occurs twice in
    // \"aaa\". The tag names searched for here cannot overlap themselves.
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// Shapes: a text box's words and a floating picture are in the document as read,
// and a save keeps both for LibreOffice.
TEST(RtfRealFiles, ShapesKeepTheirTextAndPictures) {
    // The words stand in \\shptxt inside a group marked \\*, which a reader is meant to skip when
    // it does not know the group. Finding them shows that the shape was really read.
    const std::string box =
        R"({\shp{\*\shpinst\shpleft0\shptop0\shpright2400\shpbottom900\shpwr3\shpz0{\sp{\sn shapeType}{\sv 202}})"
        R"({\sp{\sn fFilled}{\sv 0}}{\shptxt \pard\plain Quti ichidagi so'zlar\par}}})";
    // The picture is the value of the shape's pib property. The \\shprslt fallback after it holds
    // no \\pict, so the one image expected below can only come from the property.
    const std::string picture =
        R"({\shp{\*\shpinst\shpleft0\shptop0\shpright600\shpbottom600\shpwr3\shpz1{\sp{\sn shapeType}{\sv 75}})"
        R"({\sp{\sn pib}{\sv {\pict\pngblip\picw2\pich2\picwgoal600\pichgoal600 )" + png_hex() + R"(}}}}{\shprslt{\*\do\dobxcolumn}}})";
    const std::string source = R"({\rtf1\ansi\deff0{\fonttbl{\f0 Liberation Serif;}}\pard\plain Oldin )" + box +
                               R"( keyin.\par\pard\plain Rasm: )" + picture + R"(\par\pard\plain Oxiri.\par})";
    auto doc = rtf::read(std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()));
    ASSERT_TRUE(doc) << doc.error().display();
    const std::string text = doc->plain_text();
    EXPECT_NE(text.find("Quti ichidagi so'zlar"), std::string::npos) << text;
    EXPECT_NE(text.find("Oldin"), std::string::npos) << text;
    EXPECT_NE(text.find("keyin."), std::string::npos) << text;
    EXPECT_EQ(doc->images.size(), 1u);
    // Property names and values share the shape's group with its text and must not leak into the
    // document as words.
    EXPECT_EQ(text.find("shapeType"), std::string::npos) << text;

    const kavrin_core::document::Bytes written = rtf::write(*doc);
    const std::string saved(written.begin(), written.end());
    auto again = rtf::read(written);
    ASSERT_TRUE(again);
    // Plain text is compared in full, so a box whose words were saved twice or moved would fail
    // too.
    EXPECT_EQ(again->plain_text(), text);
    EXPECT_EQ(again->images.size(), 1u);

    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    const std::string before = office_flat(dir.write("source.rtf", source), dir);
    const std::string after = office_flat(dir.write("saved.rtf", saved), dir);
    // Makes sure that LibreOffice sees the box in the source at all; otherwise the checks on the
    // save would prove nothing.
    ASSERT_NE(before.find("Quti ichidagi"), std::string::npos) << before.substr(0, 2000);
    EXPECT_NE(after.find("Quti ichidagi"), std::string::npos) << saved;
    EXPECT_EQ(count_of(after, "<draw:image"), count_of(before, "<draw:image")) << saved;
}

// Cells merged down a column stay merged in a save, as LibreOffice reads it.
TEST(RtfRealFiles, VerticallyMergedCellsStayMerged) {
    // \\clvmgf opens a merge in the first column and \\clvmrg continues it in the next row. The
    // third row has neither, so the merged cell spans exactly two rows.
    const std::string source =
        R"({\rtf1\ansi\deff0{\fonttbl{\f0 Liberation Serif;}})"
        R"(\trowd\clvmgf\cellx2000\cellx4000\pard\intbl Birlashgan\cell\pard\intbl Birinchi\cell\row)"
        R"(\trowd\clvmrg\cellx2000\cellx4000\pard\intbl\cell\pard\intbl Ikkinchi\cell\row)"
        R"(\trowd\cellx2000\cellx4000\pard\intbl Oddiy\cell\pard\intbl Uchinchi\cell\row\pard Oxiri\par})";
    auto doc = rtf::read(std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()));
    ASSERT_TRUE(doc) << doc.error().display();
    const kavrin_core::document::Bytes written = rtf::write(*doc);
    const std::string saved(written.begin(), written.end());
    EXPECT_NE(saved.find("\\clvmgf"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\\clvmrg"), std::string::npos) << saved;
    auto again = rtf::read(written);
    ASSERT_TRUE(again);
    // A second read and write must give the same bytes, so saving again and again does not drift.
    EXPECT_EQ(rtf::write(*again), written);
    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    const std::string before = office_flat(dir.write("source.rtf", source), dir);
    const std::string after = office_flat(dir.write("saved.rtf", saved), dir);
    // The exact count in the source also keeps the comparison of covered cells below from passing
    // on two files without a merge.
    ASSERT_EQ(count_of(before, "table:number-rows-spanned=\"2\""), 1u) << before.substr(0, 3000);
    EXPECT_EQ(count_of(after, "table:number-rows-spanned=\"2\""), 1u) << saved;
    EXPECT_EQ(count_of(after, "<table:covered-table-cell"), count_of(before, "<table:covered-table-cell"));
}

// A numbered list interrupted by other paragraphs counts on across them, as its
// \ls says: LibreOffice numbers the save as it numbers the file.
TEST(RtfRealFiles, InterruptedListCountsOn) {
    // The first byte of each \\leveltext is its length and the numbers after it are level places.
    // Level 0 is thus a number and a dot, \"1.\", and level 1 is both numbers with a dot between
    // them, \"1.1\".
    const std::string lists =
        R"({\*\listtable{\list\listtemplateid1{\listlevel\levelnfc0\leveljc0\levelstartat1\levelfollow0{\leveltext\'02\'00.;}{\levelnumbers\'01;}\fi-360\li720})"
        R"({\listlevel\levelnfc0\leveljc0\levelstartat1\levelfollow0{\leveltext\'03\'00.\'01;}{\levelnumbers\'01\'03;}\fi-360\li1440}\listid1}})"
        R"({\*\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}})";
    // The expected labels are 1. for Birinchi, 1.1 for Ichki, 1.2 for Davomi, 2. for Ikkinchi and
    // 3. for Uchinchi. A list that started afresh after \"Oraliq matn\" would label Davomi 1.1
    // instead.
    const std::string source = R"({\rtf1\ansi\deff0{\fonttbl{\f0 Liberation Serif;}})" + lists +
                               R"(\pard\ls1\ilvl0\fi-360\li720 Birinchi\par)"
                               R"(\pard\ls1\ilvl1\fi-360\li1440 Ichki\par)"
                               R"(\pard Oraliq matn\par)"
                               R"(\pard\ls1\ilvl1\fi-360\li1440 Davomi\par)"
                               R"(\pard Yana oraliq\par)"
                               R"(\pard\ls1\ilvl0\fi-360\li720 Ikkinchi\par)"
                               R"(\pard\ls1\ilvl0\fi-360\li720 Uchinchi\par})";
    auto doc = rtf::read(std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()));
    ASSERT_TRUE(doc) << doc.error().display();
    const kavrin_core::document::Bytes written = rtf::write(*doc);
    const std::string saved(written.begin(), written.end());
    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    auto text = [&](const fs::path& file) {
        // One folder for each file, as the results are told apart by the stem of their source.
        const fs::path out = dir / ("txt-" + file.stem().string());
        fs::create_directories(out);
        auto made = kavrin_test::soffice_convert(file, "txt:Text (encoded):UTF8", out, dir / "profile");
        return made ? kavrin_test::read_file(*made) : "(LibreOffice failed: " + made.error() + ")";
    };
    const std::string before = text(dir.write("source.rtf", source));
    // Proves that LibreOffice itself counts across the interruption, so that the comparison after
    // it tests the save against continued numbering.
    ASSERT_NE(before.find("1.2 Davomi"), std::string::npos) << before;
    EXPECT_EQ(text(dir.write("saved.rtf", saved)), before) << saved;
}

// A table in a header stays a table there: LibreOffice finds its cells in the
// header of the save as in the file's, written as a word processor, LibreOffice or by hand.
TEST(RtfRealFiles, HeaderTablesStayTables) {
    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    struct Case {
        const char* name;
        std::string rtf;
    };
    const std::string head = R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}{\f1\fswiss Calibri;}})";
    // The cases differ in where the table ends and what surrounds it: row definitions repeated
    // before \\row, a closing empty paragraph, a header group that ends straight after \\row, and
    // a header paragraph before the table.
    for (const Case& c : std::initializer_list<Case>{
        {"word processor", head + R"(\sectd{\headerr \ltrpar \trowd \irow0\irowband0\lastrow \ltrrow\ts15\trgaph108\trleft-108\trftsWidth1\tblind0\tblindtype3 \clvertalt\clbrdrt\brdrs\brdrw10 \cltxlrtb\clftsWidth3\clwWidth4675\clshdrawnil \cellx4567\clvertalt\cltxlrtb\clftsWidth3\clwWidth4675\clshdrawnil \cellx9242)"
            R"(\pard\plain \ltrpar\ql \li0\ri0\widctlpar\intbl\wrapdefault\aspalpha\aspnum\faauto\adjustright\rin0\lin0 {\rtlch\fcs1 \af31507 \ltrch\fcs0 Chap}\cell {Ong}\cell )"
            R"(\pard\plain \ltrpar\ql \li0\ri0\sa160\sl259\slmult1\widctlpar\intbl\wrapdefault\aspalpha\aspnum\faauto\adjustright\rin0\lin0 {\trowd \irow0\irowband0\lastrow \ltrrow\ts15\trgaph108\trleft-108\trftsWidth1 \clvertalt\cltxlrtb\clftsWidth3\clwWidth4675\clshdrawnil \cellx4567\clvertalt\cltxlrtb\clftsWidth3\clwWidth4675\clshdrawnil \cellx9242\row })"
            R"(\pard \ltrpar\ql {\par }})"
            R"(\pard\plain Matn\par})"},
        {"libreoffice", head + R"(\sectd{\header\pard\plain \s0\ql\ltrpar\fs24 \trowd\trql\trleft0\ltrrow\trpaddft3\trpaddt55\trpaddfl3\trpaddl55\trpaddfb3\trpaddb55\trpaddfr3\trpaddr55\clbrdrt\brdrs\brdrw10\brdrcf1\cellx4819\clbrdrt\brdrs\brdrw10\brdrcf1\cellx9638)"
            R"(\pard\plain \s0\intbl\ltrpar{\rtlch \ltrch\loch Chap}\cell\pard\plain \s0\intbl\ltrpar{\rtlch \ltrch\loch Ong}\cell\row\pard\plain \s0\ql\ltrpar\par})"
            R"(\pard\plain Matn\par})"},
        {"table last in header", head + R"(\sectd{\header \trowd\cellx3000\cellx6000\pard\intbl Chap\cell Ong\cell\row})"
            R"(\pard\plain Matn\par})"},
        {"after a paragraph of the header", head + R"(\sectd\pard Kirish\par{\header\pard Bosh\par\trowd\cellx3000\cellx6000\pard\intbl Chap\cell Ong\cell\row\pard\par})"
            R"(\pard\plain Matn\par})"},
         }) {
        SCOPED_TRACE(c.name);
        auto doc = rtf::read(std::span(reinterpret_cast<const std::uint8_t*>(c.rtf.data()), c.rtf.size()));
        ASSERT_TRUE(doc);
        const auto written = rtf::write(*doc);
        const std::string saved(written.begin(), written.end());
        kavrin_test::TempDir dir;
        const std::string before = office_flat(dir.write("source.rtf", c.rtf), dir);
        const std::string after = office_flat(dir.write("saved.rtf", saved), dir);
        auto header = [](const std::string& flat) {
            // The tag is matched with its closing bracket, so longer names that begin the same way
            // are not taken for the header.
            const auto from = flat.find("<style:header>"), to = flat.find("</style:header>");
            return from == std::string::npos ? std::string("(no header)") : flat.substr(from, to - from);
        };
        // One row in the header, drawn and written as a table.
        const auto& band = doc->section.header_footer.header;
        // A header is a list of paragraphs in the model, so its table is carried by a paragraph
        // with a single run whose native part holds the table.
        EXPECT_TRUE(std::ranges::any_of(band, [](const kavrin_core::document::Paragraph& p) {
            return p.runs.size() == 1 && p.runs[0].native && p.runs[0].native->table && p.runs[0].native->table->rows.size() == 1;
        }));
        // Only cells between the header tags count, so a table that slid into the body of the save
        // would fail here.
        EXPECT_EQ(count_of(header(after), "<table:table-cell"), count_of(header(before), "<table:table-cell"))
            << header(before) << "\n---\n" << header(after);
        for (std::string_view w : {"Chap", "Ong"}) {
            // Looking in the source's header as well rules out a match of zero cells with zero
            // cells.
            EXPECT_NE(header(before).find(w), std::string::npos) << w;
            EXPECT_NE(header(after).find(w), std::string::npos) << w;
        }
        // Over the whole file the counts must agree too, which catches a table kept in the header
        // and repeated in the body.
        EXPECT_EQ(count_of(after, "<table:table-cell"), count_of(before, "<table:table-cell"));
        auto again = rtf::read(written);
        ASSERT_TRUE(again);
        EXPECT_EQ(rtf::write(*again), written);
        const auto losses = doc->losses_as(kavrin_core::document::DocFormat::Docx);
        // The header holds the only table in each case, so a reported loss of tables in DOCX must
        // be about that one.
        EXPECT_NE(std::ranges::find(losses, kavrin_core::document::Loss::Tables), losses.end());
    }
}
