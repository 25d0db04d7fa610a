// Whole exports checked with outside readers (qpdf, poppler, mutool) and with
// our own engine: documents built here and documents read from DOCX files that
// LibreOffice and pandoc write during the test.
#include "core/document/pdf_export/pdf_export.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "core/document/io/io.h"
#include "core/fonts/visual_order.h"
#include "core/utf8.h"
#include "tests/core/document/docx/fixture.h"
#include "tests/core/document/docx/section_breaks.h"
#include "tests/core/document/docx/tools.h"
#include "tests/core/document/office_read.h"
#include "tests/core/document/pdf_export/build.h"
#include "tests/core/document/pdf_export/file_fixtures.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/png.h"

namespace {

using namespace kavrin_core::document;
using namespace kavrin_core::document::pdf_export;
using kavrin_core::fonts::FaceStyle;
using kavrin_core::fonts::FontCatalog;
using kavrin_core::fonts::SystemFace;
using kavrin_test::TempDir;
using kavrin_test::pdf::engine;
using TextRun = kavrin_core::document::Run;
using kavrin_test::export_build::with_runs;
namespace fs = std::filesystem;

#define REQUIRE_TOOL(tool) \
    if (!kavrin_test::on_path(tool)) GTEST_SKIP() << tool " is not installed"

// Standard output of a tool that must succeed.
std::string tool(const std::vector<std::string>& args) {
    std::string out;
    const int status = kavrin_test::run(args, &out);
    EXPECT_EQ(status, 0) << args[0];
    return out;
}

std::string page_text(const fs::path& pdf, int page) {
    const std::string n = std::to_string(page);
    return tool({"pdftotext", "-enc", "UTF-8", "-f", n, "-l", n, pdf.string(), "-"});
}

// The texts appear in `text` in this order.
void expect_in_order(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const std::string& p : parts) {
        const std::size_t found = text.find(p, at);
        EXPECT_NE(found, std::string::npos) << "\"" << p << "\" missing or out of order in:\n" << text;
        if (found != std::string::npos) at = found + p.size();
    }
}

// What every export must give: a sound file, embedded CID TrueType fonts, links as URI actions.
void expect_sound_pdf(const fs::path& pdf, std::size_t pages) {
    std::string check;
    EXPECT_EQ(kavrin_test::run({"qpdf", "--check", pdf.string()}, &check), 0) << check;
    const std::string info = tool({"pdfinfo", pdf.string()});
    EXPECT_NE(info.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +595\\.\\d+ x 841\\.\\d+ pts \\(A4\\)"))) << info;
    const std::string fonts = tool({"pdffonts", pdf.string()});
    std::istringstream lines(fonts);
    std::string line;
    int listed = 0;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2 || line.empty()) continue;  // the heading and its rule
        ++listed;
        EXPECT_NE(line.find("CID TrueType"), std::string::npos) << line;
        EXPECT_TRUE(std::regex_search(line, std::regex("Identity-H +yes"))) << line;
    }
    EXPECT_GT(listed, 0) << fonts;
}

std::string red_png(std::uint32_t w, std::uint32_t h) {
    return kavrin_test::rgb_png(w, h, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{0xFF, 0, 0}; });
}

Paragraph with_role(std::string text, Role role) {
    Paragraph p = Paragraph::plain(std::move(text));
    p.format.role = role;
    return p;
}

Paragraph item(std::string text, ListKind kind) {
    Paragraph p = Paragraph::plain(std::move(text));
    p.format.list = ListItem{kind, 0};
    return p;
}

// Headings, lists, a table with a span, a footnote, a link, pictures, Cyrillic and
// Uzbek text, a header and a footer with page fields, over two pages.
Document sample() {
    Document d;
    const std::string png = red_png(80, 60);
    d.images.push_back(Image::from_data(Bytes(png.begin(), png.end()), "png"));
    d.images.push_back(Image{Bytes(300, 0x42), "png", std::nullopt, 50, 50});  // cannot be decoded
    d.notes.push_back(Note{{Paragraph::plain("Izoh matni")}, std::nullopt});

    RunStyle link;
    link.link = Symbol("https://example.org/kavrin");
    RunStyle thin_bold;
    thin_bold.font = Symbol("Thin Face");
    thin_bold.bold = true;
    RunStyle serif_bold_italic;
    serif_bold_italic.font = Symbol("Noto Serif");
    serif_bold_italic.bold = true;
    serif_bold_italic.italic = true;

    Table table = Table::grid(2, 2);
    table.rows[0].cells = {Cell{{Paragraph::plain("Birlashgan katak")}, 2}};
    table.rows[1].cells = {Cell{{Paragraph::plain("A1")}, 1}, Cell{{Paragraph::plain("B1")}, 1}};

    d.blocks = {
        with_role("Hisobot", Role::Title{}),
        with_role("O\u02BBzbekiston", Role::heading(1)),
        with_runs({TextRun::text_run("Привет, мир! "), TextRun::text_run("havola", link), TextRun::text_run(" izoh"),
                   TextRun::note_run(0), TextRun::text_run(" sahifa "), TextRun::field_run(Field::Page)}),
        item("birinchi", ListKind::Bullet),
        item("ikkinchi", ListKind::Bullet),
        item("bir", ListKind::Numbered),
        item("ikki", ListKind::Numbered),
        table,
        Rule{},
        with_runs({TextRun::image_run(0), TextRun::text_run(" "), TextRun::image_run(1)}),
        with_role("Iqtibos", Role::Quote{}),
        with_role("int main()", Role::Code{}),
        with_runs({TextRun::text_run("Qalin", thin_bold), TextRun::text_run(" "), TextRun::text_run("Qiya", serif_bold_italic)}),
        PageBreak{},
        with_runs({TextRun::text_run("Ikkinchi sahifa "), TextRun::image_run(0)}),
    };
    d.section.header_footer.header = {Paragraph::plain("Sarlavha")};
    d.section.header_footer.footer = {with_runs({TextRun::text_run("Bet "), TextRun::field_run(Field::Page),
                                                 TextRun::text_run(" / "), TextRun::field_run(Field::NumPages)})};
    return d;
}

// A catalog with one light face, so a bold run in it must be faked.
FontCatalog thin_catalog() {
    return FontCatalog({SystemFace{{"Thin Face"}, "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf", 0, 200, 100,
                                   FaceStyle::Normal}});
}

TEST(PdfExport, WritesABuiltDocumentThatReadersAgreeOn) {
    REQUIRE_TOOL("qpdf");
    REQUIRE_TOOL("pdftotext");
    TempDir dir;
    const fs::path out = dir / "sample.pdf";
    const Document d = sample();
    const FontCatalog catalog = thin_catalog();
    auto done = export_pdf(d, engine(), catalog, out);
    ASSERT_TRUE(done) << done.error().display();
    expect_sound_pdf(out, 2);

    const std::string first = page_text(out, 1);
    expect_in_order(first, {"Sarlavha", "Hisobot", "O\u02BBzbekiston", "Привет, мир!", "havola", "sahifa 1", "birinchi",
                            "ikkinchi", "1.", "bir", "2.", "ikki", "Birlashgan katak", "A1", "B1", "Iqtibos",
                            "int main()", "Qalin", "Qiya", "Izoh matni", "Bet 1 / 2"});
    expect_in_order(page_text(out, 2), {"Ikkinchi sahifa", "Bet 2 / 2"});

    // Our own engine reads and finds the text.
    auto opened = engine().open(out, std::nullopt);
    ASSERT_TRUE(opened);
    auto hits = engine().search(*opened, "O\u02BBzbekiston");
    ASSERT_TRUE(hits);
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ((*hits)[0].page, 0u);

    const std::string json = tool({"qpdf", "--json", out.string()});
    EXPECT_NE(json.find("\"/Subtype\": \"/Link\""), std::string::npos);
    EXPECT_NE(json.find("https://example.org/kavrin"), std::string::npos);
    EXPECT_TRUE(std::regex_search(json, std::regex("\"/CreationDate\": \"u:D:\\d{14}Z\"")));

    // The picture is drawn on both pages that use it; the undecodable one nowhere.
    const std::string images = tool({"pdfimages", "-list", out.string()});
    EXPECT_TRUE(std::regex_search(images, std::regex("\n +1 +0 image +80 +60 ")));
    EXPECT_TRUE(std::regex_search(images, std::regex("\n +2 +1 image +80 +60 ")));
    EXPECT_FALSE(std::regex_search(images, std::regex("\n +1 +1 image")));

    // Faked bold is stroked (render mode 2), faked italic sheared by tan 12°.
    const fs::path plain = dir / "plain.pdf";
    tool({"qpdf", "--qdf", "--object-streams=disable", out.string(), plain.string()});
    const std::string content = kavrin_test::read_file(plain);
    EXPECT_NE(content.find("2 Tr"), std::string::npos);
    EXPECT_NE(content.find("1 0 0.21256 1 "), std::string::npos);
}

TEST(PdfExport, DrawsFramesRulesAndPicturesWhereTheLayoutPutThem) {
    REQUIRE_TOOL("mutool");
    TempDir dir;
    const fs::path out = dir / "sample.pdf";
    const Document d = sample();
    const FontCatalog catalog = thin_catalog();
    ASSERT_TRUE(export_pdf(d, engine(), catalog, out));
    Layout layout(Typesetter(FaceSet::make(catalog), d), d.section.page);
    const Laid laid = std::move(layout).run();

    const fs::path ppm = dir / "page.ppm";
    tool({"mutool", "draw", "-q", "-r", "144", "-o", ppm.string(), out.string(), "1"});
    const auto image = kavrin_test::pdf::read_ppm(ppm);
    ASSERT_GT(image.width, 0);
    // The darkest red, green and blue values around a point of the page (points, y downwards).
    auto darkest = [&](float x, float y) {
        std::array<int, 3> low{255, 255, 255};
        const int cx = static_cast<int>(x * 2), cy = static_cast<int>(y * 2);
        for (int py = cy - 1; py <= cy + 1; ++py)
            for (int px = cx - 1; px <= cx + 1; ++px) {
                if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
                const std::size_t at = (static_cast<std::size_t>(py) * static_cast<std::size_t>(image.width) + px) * 3;
                for (int c = 0; c < 3; ++c) low[c] = std::min<int>(low[c], image.pixels[at + c]);
            }
        return low;
    };
    int frames = 0, rules = 0, pictures = 0;
    for (const Item& it : laid.pages[0]) {
        if (const auto* f = std::get_if<item::Frame>(&it)) {
            ++frames;
            EXPECT_LT(darkest(f->x0, (f->y0 + f->y1) / 2)[0], 160);
            EXPECT_LT(darkest((f->x0 + f->x1) / 2, f->y1)[0], 160);
            EXPECT_EQ(darkest(f->x0 + 2, (f->y0 + f->y1) / 2 + 1)[0], 255);  // inside, left of the text
        } else if (const auto* r = std::get_if<item::Rule>(&it); r && r->width == 0.75f) {
            ++rules;
            EXPECT_LT(darkest((r->x0 + r->x1) / 2, r->y0)[0], 230);
            EXPECT_EQ(darkest((r->x0 + r->x1) / 2, r->y0 + 4)[0], 255);
        } else if (const auto* im = std::get_if<item::Image>(&it)) {
            ++pictures;
            const auto inside = darkest((im->x0 + im->x1) / 2, (im->y0 + im->y1) / 2);
            if (im->image == 0) EXPECT_EQ(inside, (std::array<int, 3>{255, 0, 0}));
            else EXPECT_LT(inside[0], 200);  // undecodable: framed and crossed where its diagonals meet, never blank
        }
    }
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(rules, 1);
    EXPECT_EQ(pictures, 2);
}

TEST(PdfExport, AnEmptyDocumentIsOnePage) {
    TempDir dir;
    const fs::path out = dir / "empty.pdf";
    ASSERT_TRUE(export_pdf(Document{}, engine(), FontCatalog::empty(), out));
    auto opened = engine().open(out, std::nullopt);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->pages, 1u);
}

TEST(PdfExport, BadInputFromReadersStillExports) {
    TempDir dir;
    Document d;
    // A picture whose header claims 40,000 pixels a side, a picture of junk, then indices past the lists.
    std::string huge = red_png(4, 4);
    huge[16] = 0, huge[17] = 0, huge[18] = 0x9C, huge[19] = 0x40;
    d.images.push_back(Image{Bytes(huge.begin(), huge.end()), "png", std::nullopt, 100, 100});
    d.images.push_back(Image{Bytes(10, 0), "", std::nullopt, 20, 20});
    d.notes.push_back(Note{{with_runs({TextRun::text_run("self"), TextRun::note_run(0)})}, std::nullopt});
    RunStyle nothing;
    nothing.size = 0.0f;
    Table odd = Table::grid(1, 1);
    odd.rows[0].cells = {Cell{{}, 0}, Cell{{Paragraph::plain("past")}, 9}};
    odd.widths = {-5.0f};
    d.blocks = {with_runs({TextRun::image_run(0), TextRun::image_run(1), TextRun::image_run(7), TextRun::note_run(0),
                           TextRun::note_run(5), TextRun::text_run("unseen", nothing), TextRun::text_run("seen")}),
                odd, Native{"<x/>", "native text", DocFormat::Docx}};
    const fs::path out = dir / "odd.pdf";
    auto done = export_pdf(d, engine(), FontCatalog::empty(), out);
    ASSERT_TRUE(done) << done.error().display();
    auto opened = engine().open(out, std::nullopt);
    ASSERT_TRUE(opened);
    const std::string text = *engine().page_text(*opened, 0);
    for (const char* want : {"seen", "self", "past", "native text"}) EXPECT_NE(text.find(want), std::string::npos) << want;
    EXPECT_EQ(text.find("unseen"), std::string::npos);
}

// A table a page nests in a cell is kept whole for the page's save; its words are
// still drawn, each once, beside the outer table's.
TEST(PdfExport, ATableNestedInAPageCellShowsEachWordOnce) {
    REQUIRE_TOOL("pdftotext");
    TempDir dir;
    const std::string page = "<table><tr><td>chapda<table><tr><td>ichkibir</td><td>ichkiikki</td></tr>"
                             "<tr><td>ichkiuch</td></tr></table></td><td>ongda</td></tr></table>";
    auto d = read(Bytes(page.begin(), page.end()), DocFormat::Html);
    ASSERT_TRUE(d) << d.error().display();
    const fs::path out = dir / "nested.pdf";
    auto done = export_pdf(*d, engine(), FontCatalog::empty(), out);
    ASSERT_TRUE(done) << done.error().display();
    const std::string text = page_text(out, 1);
    for (std::string_view word : {"chapda", "ichkibir", "ichkiikki", "ichkiuch", "ongda"}) {
        std::size_t seen = 0;
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++seen;
        EXPECT_EQ(seen, 1u) << word << " in:\n" << text;
    }
}

// Characters no installed face has are drawn as boxes but stay in the text layer,
// each its own character, and the export names their scripts once each.
TEST(PdfExport, CharactersWithoutAFontStayInTheTextAndTheirScriptIsNamed) {
    REQUIRE_TOOL("pdftotext");
    REQUIRE_TOOL("qpdf");
    TempDir dir;
    Document d;
    d.blocks = {Paragraph::plain("Hello, 世界. This costs €10."), Paragraph::plain("Tick , 世 again, 한글 and 😀.")};
    const fs::path out = dir / "boxes.pdf";
    auto done = export_pdf(d, engine(), FontCatalog::empty(), out);
    ASSERT_TRUE(done) << done.error().display();
    EXPECT_EQ(done->missing_scripts, (std::vector<std::string>{"Hani", "Zzzz", "Hang", "Zyyy"}));
    expect_sound_pdf(out, 1);
    expect_in_order(page_text(out, 1), {"Hello, 世界. This costs €10.", "Tick , 世 again, 한글 and 😀."});
    auto opened = engine().open(out, std::nullopt);
    ASSERT_TRUE(opened);
    const std::string ours = *engine().page_text(*opened, 0);
    EXPECT_NE(ours.find("Hello, 世界. This costs €10."), std::string::npos) << ours;
    auto hits = engine().search(*opened, "한글");
    ASSERT_TRUE(hits);
    EXPECT_EQ(hits->size(), 1u);

    // Text every face draws has nothing to tell.
    auto plain = export_pdf(sample(), engine(), FontCatalog::empty(), dir / "plain.pdf");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->missing_scripts.empty());
}

// Characters past the first 65536 drawn from faces that have them (DejaVu Sans has 😀 to
// 😃, a run of codes its map may give as one range) read back whole: the fonts' ToUnicode
// maps give them as UTF-16 surrogate pairs; written as five hex digits ("<1f600>"),
// poppler read "ὠ ὄ". Characters of the first 65536 beside them read as before.
TEST(PdfExport, CharactersPastTheFirstPlaneReadBackFromAFaceThatHasThem) {
    REQUIRE_TOOL("pdftotext");
    TempDir dir;
    Document d;
    d.blocks = {Paragraph::plain("Smile \U0001F600\U0001F601\U0001F602 and \U0001F44D, caf\u00E9 \u263A.")};
    const fs::path out = dir / "emoji.pdf";
    auto done = export_pdf(d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();
    EXPECT_TRUE(done->missing_scripts.empty());
    expect_in_order(page_text(out, 1), {"Smile \U0001F600\U0001F601\U0001F602 and \U0001F44D, caf\u00E9 \u263A."});
    if (kavrin_test::on_path("mutool"))
        expect_in_order(tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", out.string()}),
                        {"Smile \U0001F600\U0001F601\U0001F602 and \U0001F44D, caf\u00E9 \u263A."});
}

// An emoji only a colour face has (🎉, 🚀) is drawn on the page as its picture, in colour,
// where the text stands, and reads back from the text layer; the text around it stays.
TEST(PdfExport, EmojiOnlyAColourFaceHasAreDrawnAsPicturesAndReadBack) {
    REQUIRE_TOOL("pdftotext");
    REQUIRE_TOOL("mutool");
    TempDir dir;
    Document d;
    d.blocks = {Paragraph::plain("Tabriklaymiz \U0001F389\U0001F680 bayram bilan")};
    const fs::path out = dir / "party.pdf";
    auto done = export_pdf(d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();
    EXPECT_TRUE(done->missing_scripts.empty()) << testing::PrintToString(done->missing_scripts);
    expect_in_order(page_text(out, 1), {"Tabriklaymiz \U0001F389\U0001F680 bayram bilan"});
    const std::string images = tool({"pdfimages", "-list", out.string()});
    std::istringstream rows(images);
    int pictures = 0;  // rows of type "image" (their masks are "smask")
    for (std::string line; std::getline(rows, line);) {
        std::istringstream fields(line);
        std::string page, num, type;
        fields >> page >> num >> type;
        pictures += type == "image";
    }
    EXPECT_EQ(pictures, 2) << images;
    // Rendered, the line holds strongly coloured pixels (the text itself is dark grey).
    const fs::path ppm = dir / "page.ppm";
    tool({"mutool", "draw", "-q", "-r", "72", "-o", ppm.string(), out.string(), "1"});
    const auto image = kavrin_test::pdf::read_ppm(ppm);
    ASSERT_GT(image.width, 0);
    int coloured = 0;
    for (std::size_t at = 0; at + 2 < image.pixels.size(); at += 3) {
        const int r = image.pixels[at], g = image.pixels[at + 1], b = image.pixels[at + 2];
        coloured += std::max({r, g, b}) - std::min({r, g, b}) > 80;
    }
    EXPECT_GT(coloured, 40);
}

// Draws one text item in face 0 of `faces`, into `out`.
kavrin_core::Result<void> draw_in(const fs::path& out, const FaceSet& faces) {
    Look look;
    look.face = 0;
    const std::vector<Page> pages{{item::Text{"fallback text", look, 72, 100}}};
    const Document d;
    return engine().create(out, [&](const kavrin_core::pdf::NewPdf& pdf) { return render(pdf, pages, faces, d); });
}

TEST(PdfExport, AFaceTheEngineRefusesIsDrawnInItsFirstFallbackOrFailsTheExport) {
    TempDir dir;
    const FontCatalog catalog = FontCatalog::empty();
    kavrin_core::fonts::Face junk;
    junk.family = "Junk";
    junk.data = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(64, 0x41));

    FaceSet rescued = FaceSet::make(catalog);
    ASSERT_EQ(rescued.insert(junk, {}), 0u);
    rescued.insert(kavrin_core::fonts::bundled(kavrin_core::fonts::Generic::Sans, false, false), {});
    rescued.insert(junk, {1});
    ASSERT_TRUE(draw_in(dir / "rescued.pdf", rescued));
    auto opened = engine().open(dir / "rescued.pdf", std::nullopt);
    ASSERT_TRUE(opened);
    EXPECT_NE(engine().page_text(*opened, 0)->find("fallback text"), std::string::npos);

    FaceSet lost = FaceSet::make(catalog);
    lost.insert(junk, {});
    const fs::path kept = dir / "kept.pdf";
    kavrin_test::write_file(kept, "earlier file");
    auto failed = draw_in(kept, lost);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "pdf error: unknown error: the font Junk cannot be embedded");
    EXPECT_EQ(kavrin_test::read_file(kept), "earlier file");
}

// A flat ODT with a header and a footer carrying page fields, a footnote and
// enough lines for two pages.
std::string flat_odt() {
    std::string lines;
    for (int i = 1; i <= 60; ++i) lines += "<text:p>Qator " + std::to_string(i) + "</text:p>";
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:page-layout style:name="pm1">
   <style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="2cm"
    fo:margin-bottom="2cm" fo:margin-left="2cm" fo:margin-right="2cm"/>
  </style:page-layout>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Standard" style:page-layout-name="pm1">
   <style:header><text:p>Yuqori qism</text:p></style:header>
   <style:footer><text:p>Sahifa <text:page-number text:select-page="current">1</text:page-number> dan <text:page-count>2</text:page-count></text:p></style:footer>
  </style:master-page>
 </office:master-styles>
 <office:body><office:text>
  <text:p>Birinchi sahifa izoh bilan<text:note text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>Pastki izoh</text:p></text:note-body></text:note>.</text:p>
  )") + lines + R"(<text:p>Oxirgi qator</text:p>
 </office:text></office:body>
</office:document>
)";
}

TEST(PdfExport, HeaderAndFooterFieldsOfALibreOfficeDocxCountThePages) {
    REQUIRE_TOOL("soffice");
    TempDir dir;
    kavrin_test::write_file(dir / "bands.fodt", flat_odt());
    const auto bytes = docx_tools::soffice_docx(dir.path(), dir / "bands.fodt");
    ASSERT_TRUE(bytes) << bytes.error();
    auto d = read(*bytes, DocFormat::Docx);
    ASSERT_TRUE(d) << d.error().display();
    const fs::path out = dir / "bands.pdf";
    auto done = export_pdf(*d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();
    expect_sound_pdf(out, 2);
    expect_in_order(page_text(out, 1), {"Yuqori qism", "Birinchi sahifa izoh bilan", "Qator 1", "Pastki izoh", "Sahifa 1 dan 2"});
    expect_in_order(page_text(out, 2), {"Yuqori qism", "Qator 60", "Oxirgi qator", "Sahifa 2 dan 2"});
}

TEST(PdfExport, DocumentsReadFromLibreOfficeAndPandocFilesExport) {
    REQUIRE_TOOL("soffice");
    REQUIRE_TOOL("pandoc");
    REQUIRE_TOOL("qpdf");
    TempDir dir;
    kavrin_test::write_file(dir / "page.html", R"(<html><body>
<h1>Bosh sarlavha</h1>
<p>Oddiy <b>qalin</b> matn va <a href="https://example.org/lo">havola</a>. Кириллица.</p>
<ul><li>birinchi</li><li>ikkinchi</li></ul>
<table border="1"><tr><td colspan="2">ikki ustun</td></tr><tr><td>chap</td><td>o&#x2bb;ng</td></tr></table>
</body></html>)");
    kavrin_test::write_file(dir / "notes.md", R"(# Pandoc sarlavha

Matn izoh bilan[^1] va [havola](https://example.org/pd).

![](red.png)

1. bir
2. ikki

| A | B |
|---|---|
| c | d |

[^1]: Izohning matni.
)");
    kavrin_test::write_file(dir / "red.png", red_png(64, 48));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> texts;
        const char* uri;
        int pictures;
    };
    const std::vector<Case> cases{
        {"LibreOffice", docx_tools::soffice_docx(dir.path(), dir / "page.html").value_or(std::vector<uint8_t>{}),
         {"Bosh sarlavha", "qalin", "havola", "Кириллица", "birinchi", "ikkinchi", "ikki ustun", "chap", "o\u02BBng"},
         "https://example.org/lo", 0},
        {"pandoc", docx_tools::pandoc_docx(dir.path(), dir / "notes.md"),
         {"Pandoc sarlavha", "Matn izoh bilan1", "havola", "1.", "bir", "2.", "ikki", "A", "B", "c", "d",
          "Izohning matni."},
         "https://example.org/pd", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        auto d = read(c.bytes, DocFormat::Docx);
        ASSERT_TRUE(d) << d.error().display();
        const fs::path out = dir / (std::string(c.name) + ".pdf");
        auto done = export_pdf(*d, engine(), FontCatalog::shared(), out);
        ASSERT_TRUE(done) << done.error().display();
        expect_sound_pdf(out, 1);
        // In the page's layout, so that cells without rules read row by row.
        expect_in_order(tool({"pdftotext", "-layout", "-enc", "UTF-8", "-f", "1", "-l", "1", out.string(), "-"}), c.texts);
        EXPECT_NE(tool({"qpdf", "--json", out.string()}).find(c.uri), std::string::npos);
        const std::string images = tool({"pdfimages", "-list", out.string()});
        const auto listed = std::count(images.begin(), images.end(), '\n') - 2;
        EXPECT_EQ(listed, c.pictures) << images;
    }
}

}  // namespace

namespace {

// Paragraph B starts a page by its own properties, C by its style's, E after a
// table by a break opening it and Z by the break closing E, as LibreOffice
// writes breaks; A and D by nothing.
docx_fixture::Spec page_break_docx() {
    docx_fixture::Spec spec;
    spec.rels = {{"rId1", "styles", "styles.xml"}};
    spec.parts["word/styles.xml"] = docx_fixture::part_xml(
        "styles", R"(<w:style w:type="paragraph" w:styleId="Chapter"><w:name w:val="Chapter"/><w:pPr><w:pageBreakBefore/></w:pPr></w:style>)"
                  R"(<w:style w:type="paragraph" w:styleId="SubChapter"><w:name w:val="Sub Chapter"/><w:basedOn w:val="Chapter"/></w:style>)");
    spec.body = R"(<w:p><w:r><w:t>Alfa sahifasi</w:t></w:r></w:p>)"
                R"(<w:p><w:pPr><w:pageBreakBefore/></w:pPr><w:r><w:t>Beta sahifasi</w:t></w:r></w:p>)"
                R"(<w:p><w:pPr><w:pStyle w:val="SubChapter"/></w:pPr><w:r><w:t>Gamma sahifasi</w:t></w:r></w:p>)"
                R"(<w:p><w:pPr><w:pageBreakBefore w:val="0"/></w:pPr><w:r><w:t>Delta ham</w:t></w:r></w:p>)"
                R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Katak</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
                R"(<w:p><w:pPr><w:jc w:val="left"/></w:pPr><w:r><w:br w:type="page"/></w:r><w:r><w:t>Epsilon sahifasi</w:t></w:r><w:r><w:br w:type="page"/></w:r></w:p>)"
                R"(<w:p><w:pPr><w:jc w:val="left"/></w:pPr><w:r><w:t>Zeta bob</w:t></w:r></w:p>)";
    return spec;
}

}  // namespace

TEST(PdfExport, ParagraphsThatStartAPageByTheirPropertiesStartOne) {
    REQUIRE_TOOL("pdftotext");
    REQUIRE_TOOL("pdfinfo");
    auto d = docx_fixture::read(page_break_docx());
    ASSERT_TRUE(d) << d.error().display();
    TempDir dir;
    const fs::path out = dir / "breaks.pdf";
    auto done = export_pdf(*d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();
    expect_sound_pdf(out, 5);
    EXPECT_EQ(page_text(out, 1).find("Beta"), std::string::npos);
    expect_in_order(page_text(out, 2), {"Beta sahifasi"});
    expect_in_order(page_text(out, 3), {"Gamma sahifasi", "Delta ham", "Katak"});
    expect_in_order(page_text(out, 4), {"Epsilon sahifasi"});
    expect_in_order(page_text(out, 5), {"Zeta bob"});

    // Written back, the breaks stay where they were: no page-break paragraphs appear.
    auto back = write(*d, DocFormat::Docx);
    ASSERT_TRUE(back);
    auto again = read(*back, DocFormat::Docx);
    ASSERT_TRUE(again);
    auto kinds = [](const Document& doc) {
        std::string out;
        for (const Block& b : doc.blocks) {
            if (const auto* para = std::get_if<Paragraph>(&b)) out += "P:" + para->text() + "|";
            else out += std::holds_alternative<PageBreak>(b) ? "B|" : "T|";
        }
        return out;
    };
    EXPECT_EQ(kinds(*d), "P:Alfa sahifasi|B|P:Beta sahifasi|B|P:Gamma sahifasi|P:Delta ham|T|B|P:Epsilon sahifasi|B|P:Zeta bob|");
    EXPECT_EQ(kinds(*again), kinds(*d));
    const std::string main = [&] {
        auto package = package::Package::open(*back);
        auto bytes = package ? package->read("word/document.xml") : std::nullopt;
        return bytes && *bytes ? std::string((*bytes)->begin(), (*bytes)->end()) : std::string();
    }();
    EXPECT_NE(main.find("<w:pageBreakBefore/>"), std::string::npos) << main;
    EXPECT_NE(main.find(R"(<w:p><w:pPr><w:jc w:val="left"/></w:pPr><w:r><w:br w:type="page"/></w:r><w:r><w:t xml:space="preserve">Epsilon sahifasi</w:t></w:r><w:r><w:br w:type="page"/></w:r></w:p>)"),
              std::string::npos) << main;
    std::size_t breaks = 0;
    for (std::size_t at = main.find("w:type=\"page\""); at != std::string::npos; at = main.find("w:type=\"page\"", at + 1))
        ++breaks;
    EXPECT_EQ(breaks, 2u);

    // Without the break blocks, the kept breaks go too.
    Document joined = *d;
    std::erase_if(joined.blocks, [](const Block& b) { return std::holds_alternative<PageBreak>(b); });
    auto flat = write(joined, DocFormat::Docx);
    ASSERT_TRUE(flat);
    auto reread = read(*flat, DocFormat::Docx);
    ASSERT_TRUE(reread);
    EXPECT_EQ(kinds(*reread), "P:Alfa sahifasi|B|P:Beta sahifasi|B|P:Gamma sahifasi|P:Delta ham|T|P:Epsilon sahifasi|P:Zeta bob|");
}

namespace {

std::string pdf_text(const fs::path& pdf) { return tool({"pdftotext", "-enc", "UTF-8", pdf.string(), "-"}); }

std::size_t page_count(const fs::path& pdf) {
    const std::string info = tool({"pdfinfo", pdf.string()});
    std::smatch m;
    return std::regex_search(info, m, std::regex("Pages: +(\\d+)")) ? std::stoul(m[1].str()) : 0;
}

}  // namespace

// A one-cell table of 150 lines: every line reaches the file and the readers,
// one more page for each page-full past the first.
TEST(PdfExport, ATableCellLongerThanAPageKeepsEveryLine) {
    REQUIRE_TOOL("pdftotext");
    REQUIRE_TOOL("pdfinfo");
    std::string lines;
    std::vector<std::string> wanted;
    for (int i = 1; i <= 150; ++i) {
        wanted.push_back("qator" + std::to_string(i) + "\n");
        lines += "qator" + std::to_string(i) + (i < 150 ? "\n" : "");
    }
    Document d;
    Table t = Table::grid(1, 1);
    t.rows[0].cells[0].paragraphs = {Paragraph::plain(lines)};
    d.blocks = {t, Paragraph::plain("Jadvaldan keyin")};
    wanted.push_back("Jadvaldan keyin");
    TempDir dir;
    const fs::path out = dir / "tall.pdf";
    auto done = export_pdf(d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();
    expect_in_order(pdf_text(out), wanted);

    Typesetter ts(FaceSet::make(FontCatalog::shared()), d);
    const float line = ts.paragraph_lines(Paragraph::plain("x"), 400, std::nullopt, {std::nullopt, std::nullopt, 700})[0].height;
    const float per_page = std::floor((body_height(d.section.page) - 8.0f) / line);
    EXPECT_EQ(page_count(out), static_cast<std::size_t>(std::ceil(150.0f / per_page)));
    EXPECT_EQ(page_text(out, 1).find("qator" + std::to_string(static_cast<int>(per_page) + 1) + "\n"), std::string::npos);
}

// A paragraph's own w:sectPr closes its section, and the next w:sectPr's type
// says how the next section starts (next, odd or even page; a continuous one
// goes on on the same page): the pages are LibreOffice's, in the export of the
// file as opened and as saved and opened again, and the save adds no break paragraph.
TEST(PdfExport, SectionBreaksStartTheNextSectionAsLibreOfficeDoes) {
    REQUIRE_TOOL("soffice");
    REQUIRE_TOOL("pdftotext");
    for (const section_breaks::Case& c : section_breaks::cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bytes bytes = section_breaks::package(c.sections);
        const auto theirs = section_breaks::libreoffice_pages(dir.path(), bytes);
        ASSERT_TRUE(theirs);
        auto d = read(bytes, DocFormat::Docx);
        ASSERT_TRUE(d) << d.error().display();
        auto back = write(*d, DocFormat::Docx);
        ASSERT_TRUE(back);
        auto again = read(*back, DocFormat::Docx);
        ASSERT_TRUE(again);
        for (const Document* doc : {&*d, &*again}) {
            SCOPED_TRACE(doc == &*d ? "opened" : "saved and opened again");
            const fs::path out = dir / "ours.pdf";
            auto done = export_pdf(*doc, engine(), FontCatalog::shared(), out);
            ASSERT_TRUE(done) << done.error().display();
            EXPECT_EQ(section_breaks::pdf_pages(out), theirs);
        }
        auto package = package::Package::open(*back);
        auto main_bytes = package ? package->read("word/document.xml") : std::nullopt;
        ASSERT_TRUE(main_bytes && *main_bytes);
        const std::string main((*main_bytes)->begin(), (*main_bytes)->end());
        EXPECT_EQ(main.find("w:type=\"page\""), std::string::npos) << main;
        std::size_t paragraphs = 0;
        for (std::size_t at = main.find("<w:p>"); at != std::string::npos; at = main.find("<w:p>", at + 1)) ++paragraphs;
        EXPECT_EQ(paragraphs, c.sections.size()) << main;
    }
}

namespace {

// Only the glyphs drawn are embedded: LibreOffice's PDFs of these files take
// 22.7 KB (seven pages of Times New Roman) and 23.4 KB (five pages of Arial
// and Courier New); ours stay within one and a half times that, keep every
// face embedded and keep the words in the text layer.
TEST(PdfExport, EmbedsOnlyTheGlyphsDrawn) {
    REQUIRE_TOOL("pdftotext");
    TempDir dir;
    struct Case {
        const char* name;
        Document document;
        std::uintmax_t libreoffice;  // bytes
        const char* first_words;
    };
    for (const Case& c : {Case{"theme", file_fixtures::theme_document(), 22669, "0 The quick brown fox"},
                          Case{"styles", file_fixtures::styled_document(), 23399, "0 The quick brown fox"}}) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / (std::string(c.name) + ".pdf");
        auto done = export_pdf(c.document, engine(), FontCatalog::shared(), out);
        ASSERT_TRUE(done) << done.error().display();
        EXPECT_LE(fs::file_size(out), c.libreoffice * 3 / 2);
        EXPECT_TRUE(page_text(out, 1).starts_with(c.first_words)) << page_text(out, 1).substr(0, 200);
        // Every font listed is embedded: the "emb" column, fifth from the end.
        std::istringstream fonts(tool({"pdffonts", out.string()}));
        std::string line;
        int listed = 0;
        for (int n = 0; std::getline(fonts, line); ++n) {
            if (n < 2 || line.empty()) continue;
            std::istringstream fields(line);
            std::vector<std::string> words{std::istream_iterator<std::string>(fields), {}};
            ASSERT_GE(words.size(), 5u) << line;
            EXPECT_EQ(words[words.size() - 5], "yes") << line;
            ++listed;
        }
        EXPECT_GT(listed, 0);
    }
}

}  // namespace

namespace {

// A JPEG picture goes into the file as its own bytes, at its own size in pixels.
TEST(PdfExport, JpegPicturesPassThroughUnchanged) {
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("pdfimages");
    TempDir dir;
    const fs::path jpg = dir / "photo.jpg";
    tool({"convert", "-size", "640x480", "gradient:red-blue", "-quality", "85", jpg.string()});
    const auto bytes = kavrin_test::read_bytes(jpg);
    ASSERT_FALSE(bytes.empty());
    Document d;
    d.images.push_back(Image::from_data(Bytes(bytes.begin(), bytes.end()), "jpg"));
    d.blocks.emplace_back(Paragraph::plain("A photo:"));
    Paragraph picture;
    picture.runs.push_back(TextRun::image_run(0));
    d.blocks.emplace_back(std::move(picture));
    const fs::path out = dir / "photo.pdf";
    ASSERT_TRUE(export_pdf(d, engine(), FontCatalog::shared(), out));
    const std::string images = tool({"pdfimages", "-list", out.string()});
    EXPECT_NE(images.find("640   480"), std::string::npos) << images;  // never raised above its own pixels
    EXPECT_NE(images.find(" jpeg "), std::string::npos) << images;
    EXPECT_LE(fs::file_size(out), bytes.size() + 32 * 1024);
}

// A picture placed many times goes into the file once and is drawn at every
// place: a header logo on 20 pages and a photo four times in the body (twice
// through a second copy of its bytes); a picture of other pixels stays its own.
TEST(PdfExport, APicturePlacedManyTimesIsStoredOnce) {
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("pdfimages");
    TempDir dir;
    const fs::path jpg = dir / "photo.jpg";
    tool({"convert", "-size", "200x150", "plasma:fractal", "-seed", "7", "-quality", "90", jpg.string()});
    const auto photo = kavrin_test::read_bytes(jpg);
    ASSERT_FALSE(photo.empty());
    const auto noise = [](std::uint32_t seed) {
        return kavrin_test::rgb_png(120, 60, [seed](std::uint32_t x, std::uint32_t y) {
            const std::uint32_t v = (x * 2654435761u) ^ (y * 40503u) ^ seed;
            return kavrin_test::Rgb{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                    static_cast<std::uint8_t>(v >> 16)};
        });
    };
    const std::string logo = noise(1), other = noise(2);
    Document d;
    d.images.push_back(Image::from_data(Bytes(logo.begin(), logo.end()), "png"));
    d.images.push_back(Image::from_data(Bytes(photo.begin(), photo.end()), "jpg"));
    d.images.push_back(Image::from_data(Bytes(photo.begin(), photo.end()), "jpg"));  // the same bytes again
    d.images.push_back(Image::from_data(Bytes(other.begin(), other.end()), "png"));
    d.section.header_footer.header = {with_runs({TextRun::image_run(0), TextRun::text_run(" Kavrin")})};
    for (int page = 1; page <= 20; ++page) {
        if (page > 1) d.blocks.emplace_back(PageBreak{});
        d.blocks.emplace_back(Paragraph::plain(fmt::format("Sahifa {}", page)));
        if (page <= 4) d.blocks.emplace_back(with_runs({TextRun::image_run(page <= 2 ? 1 : 2)}));
    }
    d.blocks.emplace_back(with_runs({TextRun::image_run(3)}));
    const fs::path out = dir / "logo.pdf";
    auto done = export_pdf(d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();

    // pdfimages lists every placement: page, ..., type, width, height, ..., object number.
    std::istringstream list(tool({"pdfimages", "-list", out.string()}));
    std::map<int, int> logo_pages;                 // page -> logos drawn there
    std::map<std::string, std::set<std::string>> objects;  // width x height -> objects
    int photos = 0;
    std::string line;
    for (int n = 0; std::getline(list, line); ++n) {
        std::istringstream fields(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(fields), {}};
        if (n < 2 || w.size() < 11 || w[2] != "image") continue;
        const std::string shape = w[3] + "x" + w[4];
        objects[shape].insert(w[10]);
        if (shape == "120x60") ++logo_pages[std::stoi(w[0])];
        if (shape == "200x150") ++photos;
    }
    for (int page = 1; page <= 20; ++page) EXPECT_GE(logo_pages[page], 1) << "page " << page;
    EXPECT_EQ(photos, 4);
    EXPECT_EQ(objects["200x150"].size(), 1u);
    EXPECT_EQ(objects["120x60"].size(), 2u);  // the logo and the other picture
    // The logo's pixels are noise (about 21 KB deflated): twenty copies would pass this.
    EXPECT_LE(fs::file_size(out), photo.size() + 2 * 120 * 60 * 3 + 64 * 1024);
}

// Small pictures of other formats shown four inches wide in a DOCX: each goes
// in at its own pixels (its transparency as a mask of the same size), never
// raised to the size it is shown at.
TEST(PdfExport, OtherPicturesKeepTheirOwnPixels) {
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("pdfimages");
    struct Case {
        const char* name;
        std::vector<std::string> make;  // convert's arguments before the output
        unsigned width, height;
        std::size_t objects;  // image objects, a mask counted
    };
    for (const Case& c : {
             Case{"small.png", {"-size", "20x12", "gradient:red-blue"}, 20, 12, 1},
             Case{"clear.png", {"-size", "16x10", "gradient:none-blue"}, 16, 10, 2},
             Case{"small.gif", {"-size", "24x16", "gradient:green-yellow"}, 24, 16, 1},
             Case{"small.bmp", {"-size", "18x14", "gradient:red-black"}, 18, 14, 1},
         }) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path picture = dir / c.name;
        std::vector<std::string> args{"convert"};
        args.insert(args.end(), c.make.begin(), c.make.end());
        args.push_back(picture.string());
        tool(args);
        const auto bytes = kavrin_test::read_bytes(picture);
        ASSERT_FALSE(bytes.empty());
        docx_fixture::Spec spec;
        spec.rels = {{"rId9", "image", fmt::format("media/{}", c.name)}};
        spec.parts[fmt::format("word/media/{}", c.name)] = std::string(bytes.begin(), bytes.end());
        spec.body =
            R"(<w:p><w:r><w:t>Shown large:</w:t></w:r></w:p><w:p><w:r><w:drawing><wp:inline>)"
            R"(<wp:extent cx="3657600" cy="2194560"/><wp:docPr id="1" name="p"/><a:graphic><a:graphicData><pic:pic>)"
            R"(<pic:blipFill><a:blip r:embed="rId9"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline>)"
            R"(</w:drawing></w:r></w:p>)";
        auto d = docx::read(docx_fixture::package_of(spec));
        ASSERT_TRUE(d) << d.error().display();
        ASSERT_EQ(d->images.size(), 1u);
        EXPECT_NEAR(d->images[0].width, 288.0f, 0.5f);
        const fs::path out = dir / "shown.pdf";
        ASSERT_TRUE(export_pdf(*d, engine(), FontCatalog::shared(), out));
        // page num type width height ...: every image object at the picture's own size.
        std::istringstream list(tool({"pdfimages", "-list", out.string()}));
        std::string line;
        std::size_t objects = 0;
        while (std::getline(list, line)) {
            std::istringstream row(line);
            unsigned page = 0, num = 0, width = 0, height = 0;
            std::string type;
            if (!(row >> page >> num >> type >> width >> height)) continue;
            ++objects;
            EXPECT_EQ(width, c.width) << line;
            EXPECT_EQ(height, c.height) << line;
        }
        EXPECT_EQ(objects, c.objects);
    }
}

struct DrawnGlyph {
    char32_t code = 0;
    bool box = false;  // the font's missing-glyph picture
    float x = 0.0f, y = 0.0f;
    std::string glyph;  // the glyph drawn, as mutool names it
};

// The glyphs mutool sees drawn on page 1, top to bottom and left to right.
std::vector<DrawnGlyph> drawn_glyphs(const fs::path& pdf) {
    const std::string trace = tool({"mutool", "draw", "-F", "trace", "-o", "-", pdf.string(), "1"});
    std::vector<DrawnGlyph> out;
    const std::regex glyph(R"re(<g unicode="([^"]*)" glyph="([^"]*)" x="([-.\d]+)" y="([-.\d]+)")re");
    for (std::sregex_iterator it(trace.begin(), trace.end(), glyph), end; it != end; ++it) {
        const std::string u = (*it)[1].str();
        char32_t code = 0;
        if (u.rfind("&#x", 0) == 0) {
            code = static_cast<char32_t>(std::stoul(u.substr(3), nullptr, 16));
        } else if (!u.empty()) {
            std::size_t pos = 0;
            code = kavrin_core::utf8::next(u, pos);
        }
        const std::string g = (*it)[2].str();
        out.push_back({code, g == ".notdef" || g == "0", std::stof((*it)[3].str()), std::stof((*it)[4].str()), g});
    }
    std::stable_sort(out.begin(), out.end(), [](const DrawnGlyph& a, const DrawnGlyph& b) {
        return std::round(a.y) != std::round(b.y) ? a.y > b.y : a.x < b.x;
    });
    return out;
}

// Compatibility forms folded (the joined Arabic letters read back as their letters).
std::string folded(const std::string& text) {
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(err);
    std::string out;
    if (U_FAILURE(err)) return text;
    nfkc->normalize(icu::UnicodeString::fromUTF8(text), err).toUTF8String(out);
    return out;
}

// Greek, Arabic, Chinese and Devanagari beside a Latin face, a contents line with tabs, and
// nested list bullets: every
// character drawn with a glyph of an installed face that has it; the Arabic words right to
// left with their letters joined, and the text layer reading back in order.
TEST(PdfExport, EveryScriptIsDrawnAndRightToLeftTextReadsInOrder) {
    REQUIRE_TOOL("pdftotext");
    REQUIRE_TOOL("mutool");
    TempDir dir;
    Document d;
    Paragraph level2 = item("ikkinchi daraja", ListKind::Bullet);
    level2.format.list->level = 1;
    Paragraph level3 = item("uchinchi daraja", ListKind::Bullet);
    level3.format.list->level = 2;
    d.blocks = {Paragraph::plain("Καλημέρα κόσμε"), Paragraph::plain("مرحبا بالعالم 2024"),
                Paragraph::plain("你好，世界"), Paragraph::plain("नमस्ते दुनिया"), Paragraph::plain("1.\tKirish\t3"),
                item("birinchi", ListKind::Bullet),
                level2, level3};
    const fs::path out = dir / "scripts.pdf";
    auto done = export_pdf(d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();
    EXPECT_TRUE(done->missing_scripts.empty());
    std::string check;
    EXPECT_EQ(kavrin_test::run({"qpdf", "--check", out.string()}, &check), 0) << check;

    const auto glyphs = drawn_glyphs(out);
    EXPECT_GT(glyphs.size(), 40u);
    for (const DrawnGlyph& g : glyphs) EXPECT_FALSE(g.box) << "U+" << std::hex << unsigned(g.code) << " drawn as a box";
    for (char32_t bullet : {U'\u2022', U'\u25E6', U'\u25AA'})
        EXPECT_TRUE(std::any_of(glyphs.begin(), glyphs.end(), [&](const DrawnGlyph& g) { return g.code == bullet; }))
            << std::hex << unsigned(bullet);

    // Drawn left to right: the number, then the last word, then the first, last letter
    // leftmost; the text layer names each glyph by its letter.
    const auto arabic = [](char32_t c) { return (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x0600 && c <= 0x06FF); };
    const auto first = std::find_if(glyphs.begin(), glyphs.end(), [&](const DrawnGlyph& g) { return arabic(g.code); });
    ASSERT_NE(first, glyphs.end());
    std::u32string arabic_drawn;
    std::vector<std::string> arabic_glyphs;
    for (const DrawnGlyph& g : glyphs)
        if (std::abs(g.y - first->y) < 1.0f && (arabic(g.code) || (g.code >= U'0' && g.code <= U'9'))) {
            arabic_drawn.push_back(g.code);
            arabic_glyphs.push_back(g.glyph);
        }
    ASSERT_EQ(arabic_drawn, U"2024\u0645\u0644\u0627\u0639\u0644\u0627\u0628\u0627\u0628\u062D\u0631\u0645");
    // Each letter in its joined form: meem final (leftmost) and initial (rightmost), beh
    // initial and medial are different glyphs; alef after beh and after ain the same.
    EXPECT_NE(arabic_glyphs[4], arabic_glyphs[15]);
    EXPECT_NE(arabic_glyphs[10], arabic_glyphs[12]);
    EXPECT_EQ(arabic_glyphs[6], arabic_glyphs[9]);

    const std::string text = folded(page_text(out, 1));
    expect_in_order(text, {"Καλημέρα κόσμε", "مرحبا بالعالم", folded("你好，世界"), "नमस्ते दुनिया", "birinchi", "ikkinchi",
                           "uchinchi"});
}


// Lines whose first strong letter is Arabic, with a Latin phrase and numbers inside, beside
// a Latin line: the Arabic lines end at the right margin (the Latin one starts at the left),
// the Latin phrase keeps its word order, each number its digits, and two numbers apart
// stand right to left.
TEST(PdfExport, RightToLeftLinesStartAtTheRightAndKeepTheirLatinInOrder) {
    REQUIRE_TOOL("mutool");
    TempDir dir;
    Document d;
    d.blocks = {Paragraph::plain("Salom dunyo"), Paragraph::plain("مرحبا بالعالم"),
                Paragraph::plain("مرحبا good morning بالعالم"), Paragraph::plain("كتاب 123 و 456")};
    const fs::path out = dir / "rtl.pdf";
    auto done = export_pdf(d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();
    const auto glyphs = drawn_glyphs(out);
    // The lines top to bottom, each left to right as drawn.
    std::vector<std::vector<DrawnGlyph>> lines;
    for (const DrawnGlyph& g : glyphs) {
        if (lines.empty() || std::abs(lines.back().front().y - g.y) > 2.0f) lines.emplace_back();
        lines.back().push_back(g);
    }
    ASSERT_EQ(lines.size(), 4u);
    const auto arabic = [](char32_t c) { return (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x0600 && c <= 0x06FF); };
    const auto only = [](const std::vector<DrawnGlyph>& line, auto keep) {
        std::u32string out;
        for (const DrawnGlyph& g : line)
            if (keep(g.code)) out.push_back(g.code);
        return out;
    };
    const float left = lines[0].front().x;
    EXPECT_LT(left, 120.0f) << "the Latin line starts at the left margin";
    const float right = std::max({lines[1].back().x, lines[2].back().x, lines[3].back().x});
    for (std::size_t l = 1; l < lines.size(); ++l) {
        SCOPED_TRACE(l);
        EXPECT_GT(lines[l].front().x, left + 150.0f) << "a right-to-left line is drawn from the right";
        EXPECT_NEAR(lines[l].back().x, right, 12.0f) << "its last glyph (its first letter) at the right margin";
    }
    EXPECT_EQ(only(lines[2], [](char32_t c) { return c < 0x80 && c != U' '; }), U"goodmorning");
    // The last word leftmost, then the phrase, then the first word.
    const auto first_latin = std::find_if(lines[2].begin(), lines[2].end(), [](const DrawnGlyph& g) { return g.code == U'g'; });
    ASSERT_NE(first_latin, lines[2].end());
    EXPECT_EQ(only(std::vector<DrawnGlyph>(lines[2].begin(), first_latin), arabic).size(), 7u) << "بالعالم left of the phrase";
    EXPECT_EQ(only(lines[3], [](char32_t c) { return c >= U'0' && c <= U'9'; }), U"456123");
}

}  // namespace

namespace {

// Right-to-left and left-to-right paragraphs with punctuation and brackets at
// their words' ends, Arabic commas and question marks, a Hebrew comma, and a
// word whose brackets come from another face than its letters; one of them in a
// table cell.
Bytes punctuation_package() {
    const auto rtl = [](std::string_view text) {
        return fmt::format(R"(<w:p><w:pPr><w:bidi/></w:pPr><w:r><w:rPr><w:rtl/></w:rPr><w:t xml:space="preserve">{}</w:t>)"
                           R"(</w:r></w:p>)",
                           text);
    };
    return file_fixtures::docx_package(
        rtl("كتاب مرحبا. كتاب") + rtl("كتاب (مرحبا) كتاب") + rtl("حبر، قلم؟ كتاب") + rtl("חבר, שלי") +
            file_fixtures::docx_paragraph("Hello (مرحبا) world.") + file_fixtures::docx_paragraph("Salom, dunyo (bugun).") +
            R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid><w:gridCol w:w="6000"/></w:tblGrid>)"
            R"(<w:tr><w:tc><w:tcPr><w:tcW w:w="6000" w:type="dxa"/></w:tcPr>)" +
            rtl("قلم (حبر). كتاب") + "</w:tc></w:tr></w:tbl>" + rtl("مرحبا بالعالم"),
        file_fixtures::single_spaced_defaults("Times New Roman", 24) + std::string(file_fixtures::kNormal));
}

const std::vector<std::string> kPunctuationLines = {"كتاب مرحبا. كتاب", "كتاب (مرحبا) كتاب", "حبر، قلم؟ كتاب",
                                                    "חבר, שלי", "Hello (مرحبا) world.", "Salom, dunyo (bugun).",
                                                    "قلم (حبر). كتاب", "مرحبا بالعالم"};

// Each line of page 1 as it reads: the drawn glyphs left to right, joined forms
// folded to their letters; a line whose first letter is right-to-left is read from
// the right, each mirrored bracket by the character the text layer names it (the one
// it stands for). Spaces are left out (not every writer draws them).
std::vector<std::string> read_lines(const fs::path& pdf) {
    std::vector<std::vector<DrawnGlyph>> lines;
    for (const DrawnGlyph& g : drawn_glyphs(pdf)) {
        if (lines.empty() || std::abs(lines.back().front().y - g.y) > 3.0f) lines.emplace_back();
        lines.back().push_back(g);
    }
    std::vector<std::string> out;
    for (auto& line : lines) {
        std::stable_sort(line.begin(), line.end(), [](const DrawnGlyph& a, const DrawnGlyph& b) { return a.x < b.x; });
        std::string shown;
        for (const DrawnGlyph& g : line)
            if (g.code != U' ' && g.code != 0) kavrin_core::utf8::append(shown, g.code);
        std::u32string letters;
        const std::string plain = folded(shown);
        for (std::size_t pos = 0; pos < plain.size();) letters.push_back(kavrin_core::utf8::next(plain, pos));
        const bool backwards =
            std::any_of(letters.begin(), letters.end(), kavrin_core::fonts::is_right_to_left) &&
            std::none_of(letters.begin(), letters.end(),
                         [](char32_t c) { return u_charDirection(static_cast<UChar32>(c)) == U_LEFT_TO_RIGHT; });
        if (backwards) std::reverse(letters.begin(), letters.end());
        std::string read;
        for (char32_t c : letters) kavrin_core::utf8::append(read, c);
        out.push_back(read);
    }
    return out;
}

// The Arabic comma and question mark are drawn in the face of the Arabic letters beside them.
void expect_punctuation_in_letters_face(const fs::path& pdf) {
    SCOPED_TRACE(pdf.string());
    const std::string trace = tool({"mutool", "draw", "-F", "trace", "-o", "-", pdf.string(), "1"});
    const std::regex token(R"re(<span font="([^"]*)"|<g unicode="([^"]*)")re");
    std::map<std::string, std::set<std::string>> fonts;  // character to the fonts drawing it
    std::string font;
    for (std::sregex_iterator it(trace.begin(), trace.end(), token), end; it != end; ++it) {
        if ((*it)[1].matched) font = (*it)[1].str();
        else fonts[folded((*it)[2].str())].insert(font);
    }
    ASSERT_EQ(fonts["ح"].size(), 1u);
    EXPECT_EQ(fonts["،"], fonts["ح"]);
    EXPECT_EQ(fonts["؟"], fonts["ح"]);
}

std::string without_spaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

}  // namespace

// A right-to-left line reads as the file holds it: a full stop, comma or question
// mark at a word's end on the word's left, brackets facing the word, a word
// whose brackets come from another face drawn once in order; left-to-right
// lines (with an Arabic word inside) and a plain Arabic one as before. Judged
// on the glyphs drawn, read by the characters the text layer names them, against
// LibreOffice's PDF of the same file.
TEST(PdfExport, RightToLeftPunctuationStandsWhereItIsRead) {
    REQUIRE_TOOL("mutool");
    TempDir dir;
    const Bytes bytes = punctuation_package();
    auto d = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(d) << d.error().display();
    const fs::path out = dir / "punctuation.pdf";
    auto done = export_pdf(*d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();
    std::vector<std::string> want;
    for (const std::string& line : kPunctuationLines) want.push_back(without_spaces(line));
    // Lines with Latin letters are read left to right as drawn.
    want[4] = "Hello(ابحرم)world.";
    const std::vector<std::string> ours = read_lines(out);
    EXPECT_EQ(ours, want);
    expect_punctuation_in_letters_face(out);
    if (!office_read::available()) return;
    auto theirs = kavrin_test::soffice_convert(dir.write("punctuation.docx", std::string(bytes.begin(), bytes.end())),
                                               "pdf", dir / "office", dir / "profile");
    ASSERT_TRUE(theirs) << theirs.error();
    EXPECT_EQ(ours, read_lines(*theirs));
    expect_punctuation_in_letters_face(*theirs);
}
