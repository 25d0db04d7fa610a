// The exported PDF's text layer for right-to-left lines: readers take the file's
// letters in reading order, words whole, while the page shows joined forms and
// mirrored brackets.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <iterator>
#include <regex>
#include <sstream>

#include <hb.h>

#include "core/document/io/io.h"
#include "core/document/pdf_export/pdf_export.h"
#include "core/utf8.h"
#include "tests/core/document/office_read.h"
#include "tests/core/document/pdf_export/file_fixtures.h"
#include "tests/core/document/pdf_export/office_fixtures.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kavrin_core::document;
using kavrin_core::fonts::FontCatalog;
using kavrin_test::TempDir;
using kavrin_test::pdf::engine;

// Right-to-left paragraphs (Arabic with a lam-alef, brackets and punctuation;
// Hebrew) and a left-to-right one, as the file holds them.
const std::vector<std::string> kParagraphs = {
    "ولد الطفل في المدينة",  "السلام عليكم يا صديقي", "كتاب (مرحبا) كتاب", "حبر، قلم؟ كتاب",
    "שלום עולם, חבר שלי",    "Salom, dunyo (bugun).",
};

Bytes package() {
    std::string body;
    for (const std::string& p : kParagraphs) {
        const bool rtl = static_cast<unsigned char>(p.front()) >= 0x80;
        body += rtl ? fmt::format(R"(<w:p><w:pPr><w:bidi/></w:pPr><w:r><w:rPr><w:rtl/></w:rPr>)"
                                  R"(<w:t xml:space="preserve">{}</w:t></w:r></w:p>)",
                                  p)
                    : file_fixtures::docx_paragraph(p);
    }
    return file_fixtures::docx_package(
        body, file_fixtures::single_spaced_defaults("Times New Roman", 24) + std::string(file_fixtures::kNormal));
}

std::string poppler(const fs::path& pdf, bool raw) {
    std::vector<std::string> args = {"pdftotext", "-enc", "UTF-8", "-nopgbrk"};
    if (raw) args.push_back("-raw");
    args.insert(args.end(), {pdf.string(), "-"});
    std::string out;
    EXPECT_EQ(kavrin_test::run(args, &out), 0);
    return out;
}

// How many lines hold each of the words and phrases searched for.
const std::vector<std::string> kQueries = {"ولد", "مرحبا", "السلام عليكم", "قلم", "עולם", "חבר שלי", "dunyo"};

std::vector<int> found(const std::vector<std::string>& lines) {
    std::vector<int> out;
    for (const std::string& q : kQueries)
        out.push_back(static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                                     [&](const std::string& l) { return l.find(q) != std::string::npos; })));
    return out;
}

TEST(PdfExportTextLayer, RightToLeftLinesReadAsTheFileHoldsThem) {
    if (!kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    TempDir dir;
    const Bytes bytes = package();
    auto d = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(d) << d.error().display();
    const fs::path out = dir / "layer.pdf";
    auto done = pdf_export::export_pdf(*d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();

    // poppler: each word and phrase found once, the lines as written (poppler sets a
    // comma between right-to-left words apart from both, as in LibreOffice's PDF).
    const std::vector<std::string> ours = kavrin_test::pdf::text_lines(poppler(out, false));
    EXPECT_EQ(found(ours), std::vector<int>(kQueries.size(), 1));
    ASSERT_EQ(ours.size(), kParagraphs.size());
    for (std::size_t i = 0; i < kParagraphs.size(); ++i)
        if (kParagraphs[i].find(',') == std::string::npos && kParagraphs[i].find("،") == std::string::npos)
            EXPECT_EQ(ours[i], kParagraphs[i]);
    // In the order drawn a line's right-to-left words come last to first: each word is found.
    const std::vector<std::string> ours_raw = kavrin_test::pdf::text_lines(poppler(out, true));
    const std::vector<int> raw = found(ours_raw);
    for (std::size_t q = 0; q < kQueries.size(); ++q)
        if (kQueries[q].find(' ') == std::string::npos) EXPECT_EQ(raw[q], 1) << kQueries[q] << "\n" << poppler(out, true);

    // MuPDF, through the program's own text and search.
    auto opened = engine().open(out, std::nullopt);
    ASSERT_TRUE(opened);
    auto text = engine().page_text(*opened, 0);
    ASSERT_TRUE(text) << text.error().display();
    EXPECT_EQ(kavrin_test::pdf::text_lines(*text), kParagraphs) << *text;
    for (const std::string& q : kQueries) {
        auto hits = engine().search(*opened, q);
        ASSERT_TRUE(hits);
        EXPECT_EQ(hits->size(), 1u) << q;
    }

    // LibreOffice's PDF of the same file reads the same in poppler, but for its lam-alef,
    // whose letters it names the wrong way round ("السالم").
    if (!office_read::available()) return;
    auto theirs = kavrin_test::soffice_convert(dir.write("layer.docx", std::string(bytes.begin(), bytes.end())), "pdf",
                                               dir / "office", dir / "profile");
    ASSERT_TRUE(theirs) << theirs.error();
    std::vector<std::string> office = kavrin_test::pdf::text_lines(poppler(*theirs, false));
    ASSERT_EQ(office.size(), ours.size());
    EXPECT_EQ(office[1], "السالم عليكم يا صديقي");
    office[1] = kParagraphs[1];
    EXPECT_EQ(ours, office);
    const std::vector<int> office_raw = found(kavrin_test::pdf::text_lines(poppler(*theirs, true)));
    for (std::size_t q = 0; q < kQueries.size(); ++q) EXPECT_GE(raw[q], office_raw[q]) << kQueries[q];
}

// --- Indic scripts ---

struct Drawn {
    std::string font;
    unsigned glyph = 0;
    float x = 0;
    int span = 0;  // mutool's text spans counted from 1: our export draws each word in one
};

// The glyphs mutool sees drawn on page 1 in faces whose name holds `family`, in drawing
// order, spaces left out.
std::vector<Drawn> drawn_in(const fs::path& pdf, std::string_view family) {
    std::string trace;
    EXPECT_EQ(kavrin_test::run({"mutool", "draw", "-F", "trace", "-o", "-", pdf.string(), "1"}, &trace), 0);
    const std::regex token(R"re(<span font="([^"]*)"|<g unicode="([^"]*)" glyph="(\d+)" x="([-.\d]+)")re");
    std::vector<Drawn> out;
    std::string font;
    int span = 0;
    for (std::sregex_iterator it(trace.begin(), trace.end(), token), end; it != end; ++it) {
        if ((*it)[1].matched) font = (*it)[1].str(), ++span;
        else if (font.find(family) != std::string::npos && (*it)[2].str() != " ")
            out.push_back({font, static_cast<unsigned>(std::stoul((*it)[3].str())), std::stof((*it)[4].str()), span});
    }
    return out;
}

// HarfBuzz's glyphs for each word of `text` in the font file, spaces left out, without
// pair kerning (a file asks for it by name).
std::vector<unsigned> harfbuzz_glyphs(const fs::path& font, const std::string& text) {
    std::ifstream in(font, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    hb_blob_t* blob = hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* hb = hb_font_create(face);
    std::vector<unsigned> out;
    std::istringstream words(text);
    for (std::string w; words >> w;) {
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf8(buffer, w.data(), static_cast<int>(w.size()), 0, static_cast<int>(w.size()));
        hb_buffer_guess_segment_properties(buffer);
        const hb_feature_t no_kerning = {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
        hb_shape(hb, buffer, &no_kerning, 1);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
        for (unsigned i = 0; i < n; ++i) out.push_back(info[i].codepoint);
        hb_buffer_destroy(buffer);
    }
    hb_font_destroy(hb);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return out;
}

struct Script {
    std::string family;  // as the drawn face's name holds it
    fs::path face;       // the file HarfBuzz shapes the words in
    std::string paragraph;
    std::vector<std::string> queries;
};

const std::vector<Script> kScripts = {
    {"Devanagari", "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf", "क्षत्रिय हिन्दी सुप्रभात",
     {"हिन्दी", "क्षत्रिय"}},
    {"Bengali", "/usr/share/fonts/truetype/noto/NotoSansBengali-Regular.ttf", "বাংলা ভাষা ক্ষমা কোথায়",
     {"ভাষা", "ক্ষমা", "কোথায়"}},
    // A vowel in two parts on either side of its consonant ("கொ", "কো": three glyphs, two characters).
    {"Tamil", "/usr/share/fonts/truetype/noto/NotoSansTamil-Regular.ttf", "தமிழ் மொழி கொண்டு", {"மொழி", "கொண்டு"}},
};

// Indic scripts are drawn in conjuncts with their vowel signs reordered, as HarfBuzz
// shapes them and LibreOffice draws them, and read back as written; a Latin word
// before them on the line as before.
TEST(PdfExportTextLayer, IndicScriptsAreShapedAndReadAsWritten) {
    for (const char* tool : {"pdftotext", "mutool"})
        if (!kavrin_test::on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    std::vector<Script> scripts;
    for (const Script& s : kScripts)
        if (fs::exists(s.face)) scripts.push_back(s);
    if (scripts.empty()) GTEST_SKIP() << "no Noto Sans face of an Indic script is installed";
    std::vector<std::string> paragraphs;
    for (const Script& s : scripts) paragraphs.push_back(s.paragraph);
    paragraphs.push_back("Salom नमस्ते दुनिया");  // after a Latin word on the line
    TempDir dir;
    std::string body;
    // The complex-script size named as well: LibreOffice sets these scripts in it.
    for (const std::string& p : paragraphs) body += file_fixtures::docx_paragraph(p, {}, R"(<w:szCs w:val="24"/>)");
    const Bytes bytes = file_fixtures::docx_package(
        body, file_fixtures::single_spaced_defaults("Times New Roman", 24) + std::string(file_fixtures::kNormal));
    auto d = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(d) << d.error().display();
    const fs::path out = dir / "indic.pdf";
    auto done = pdf_export::export_pdf(*d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();

    // The glyphs drawn are HarfBuzz's, word by word ("क्ष" one glyph, "ि" before its consonant).
    std::map<std::string, std::vector<Drawn>> ours;
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.family);
        ours[s.family] = drawn_in(out, s.family);
        std::vector<unsigned> ids;
        for (const Drawn& g : ours[s.family]) ids.push_back(g.glyph);
        std::vector<unsigned> want = harfbuzz_glyphs(s.face, s.paragraph);
        if (s.family == "Devanagari") {
            const std::vector<unsigned> latin_line = harfbuzz_glyphs(s.face, "नमस्ते दुनिया");
            want.insert(want.end(), latin_line.begin(), latin_line.end());
        }
        EXPECT_EQ(ids, want);
    }

    // Read back as written: poppler, and the program's own text and search.
    EXPECT_EQ(kavrin_test::pdf::text_lines(poppler(out, false)), paragraphs);
    EXPECT_EQ(kavrin_test::pdf::text_lines(poppler(out, true)), paragraphs);
    auto opened = engine().open(out, std::nullopt);
    ASSERT_TRUE(opened);
    auto text = engine().page_text(*opened, 0);
    ASSERT_TRUE(text) << text.error().display();
    EXPECT_EQ(kavrin_test::pdf::text_lines(*text), paragraphs) << *text;
    std::vector<std::string> queries = {"Salom नमस्ते", "नमस्ते दुनिया"};
    for (const Script& s : scripts) queries.insert(queries.end(), s.queries.begin(), s.queries.end());
    for (const std::string& q : queries) {
        auto hits = engine().search(*opened, q);
        ASSERT_TRUE(hits);
        EXPECT_EQ(hits->size(), 1u) << q;
    }

    // LibreOffice draws as many glyphs in the same face, at the same advances (it puts
    // each glyph on a grid of a few hundredths of a point).
    if (!office_read::available()) return;
    auto theirs = kavrin_test::soffice_convert(dir.write("indic.docx", std::string(bytes.begin(), bytes.end())), "pdf",
                                               dir / "office", dir / "profile");
    ASSERT_TRUE(theirs) << theirs.error();
    EXPECT_EQ(kavrin_test::pdf::text_lines(poppler(*theirs, false)), paragraphs);
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.family);
        const std::vector<Drawn> office = drawn_in(*theirs, s.family);
        const std::vector<Drawn>& mine = ours[s.family];
        ASSERT_EQ(office.size(), mine.size());
        for (std::size_t i = 1; i < mine.size(); ++i)
            if (mine[i].span == mine[i - 1].span)  // within a word
                EXPECT_NEAR(mine[i].x - mine[i - 1].x, office[i].x - office[i - 1].x, 0.15f) << i;
    }
}

// A word wider than the line is broken between letters with their marks: no line
// starts with a vowel sign or virama, which would be drawn on a dotted circle.
TEST(PdfExportTextLayer, AnIndicWordWiderThanTheLineBreaksBetweenLetters) {
    for (const char* tool : {"pdftotext", "mutool"})
        if (!kavrin_test::on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    const Script& hindi = kScripts.front();
    if (!fs::exists(hindi.face)) GTEST_SKIP() << "Noto Sans Devanagari is not installed";
    std::string word;
    for (int i = 0; i < 120; ++i) word += "क्षत्रिय";
    Document d;
    d.blocks = {Paragraph::plain(word)};
    TempDir dir;
    const fs::path out = dir / "long.pdf";
    auto done = pdf_export::export_pdf(d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();

    std::ifstream in(hindi.face, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    hb_blob_t* blob = hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_codepoint_t circle = 0;
    ASSERT_TRUE(hb_font_get_nominal_glyph(font, 0x25CC, &circle));
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);

    const std::vector<Drawn> drawn = drawn_in(out, hindi.family);
    ASSERT_FALSE(drawn.empty());
    for (const Drawn& g : drawn) EXPECT_NE(g.glyph, circle) << "a dotted circle at x " << g.x;
    std::string joined;
    for (const std::string& line : kavrin_test::pdf::text_lines(poppler(out, false))) joined += line;
    EXPECT_EQ(joined, word);
}

// A table cell's Hindi is shaped as the body's is.
TEST(PdfExportTextLayer, IndicTextInATableCellIsShaped) {
    for (const char* tool : {"pdftotext", "mutool"})
        if (!kavrin_test::on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    const Script& hindi = kScripts.front();
    if (!fs::exists(hindi.face)) GTEST_SKIP() << "Noto Sans Devanagari is not installed";
    const std::string cell = R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid><w:gridCol w:w="6000"/>)"
                             R"(</w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w="6000" w:type="dxa"/></w:tcPr>)" +
                             file_fixtures::docx_paragraph(hindi.paragraph) + "</w:tc></w:tr></w:tbl>";
    const Bytes bytes = file_fixtures::docx_package(
        cell + file_fixtures::docx_paragraph("Salom"),
        file_fixtures::single_spaced_defaults("Times New Roman", 24) + std::string(file_fixtures::kNormal));
    auto d = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(d) << d.error().display();
    TempDir dir;
    const fs::path out = dir / "cell.pdf";
    auto done = pdf_export::export_pdf(*d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();
    std::vector<unsigned> ids;
    for (const Drawn& g : drawn_in(out, hindi.family)) ids.push_back(g.glyph);
    EXPECT_EQ(ids, harfbuzz_glyphs(hindi.face, hindi.paragraph));
    EXPECT_EQ(kavrin_test::pdf::text_lines(poppler(out, false)), (std::vector<std::string>{hindi.paragraph, "Salom"}));
}

// --- Characters sharing a glyph ---

// Lines whose characters share a glyph with another one in common faces: the
// hyphen-minus with the soft hyphen and the non-breaking hyphen, the space with the
// no-break space, Latin letters with their Cyrillic look-alikes.
const std::vector<std::string> kSharedGlyphLines = {
    "ФЕР10-08-001-02 smeta", "Code 10-08 and 2024-12-28.", "narx\u00A0100 so‘m", "A-B-C abc-def",
    "tel +998\u201190\u2011123", "ABC АВС xop хор", "qishloq\u00ADxo‘jalik"};

// Each line in a run of each of `faces`, all on one page.
Bytes shared_glyph_package(const std::vector<std::string>& faces) {
    std::string body;
    for (const std::string& face : faces)
        for (const std::string& line : kSharedGlyphLines)
            body += file_fixtures::docx_paragraph(
                line, {}, fmt::format(R"(<w:rFonts w:ascii="{0}" w:hAnsi="{0}" w:cs="{0}"/>)", face));
    return file_fixtures::docx_package(
        body, file_fixtures::single_spaced_defaults("Times New Roman", 20) + std::string(file_fixtures::kNormal));
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// Each character reads back as the one the file holds, whichever other character its
// glyph serves too: with a soft hyphen in the file, every hyphen-minus set in Liberation
// Serif read as a soft hyphen, so "10-08" was not found. Readers give a no-break space
// as a space; a soft hyphen inside a line is not drawn, so it reads as nothing and the
// word it splits is found whole.
TEST(PdfExportTextLayer, CharactersSharingAGlyphReadAsTheFileHoldsThem) {
    if (!kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    TempDir dir;
    const std::vector<std::string> faces = {"Times New Roman", "Liberation Serif", "Arial", "Liberation Sans",
                                            "Courier New", "DejaVu Sans", "Noto Sans"};
    const Bytes bytes = shared_glyph_package(faces);
    auto d = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(d) << d.error().display();
    const fs::path out = dir / "shared.pdf";
    auto done = pdf_export::export_pdf(*d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();
    std::vector<std::string> expected;
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (const std::string& line : kSharedGlyphLines)
            expected.push_back(replaced(replaced(line, "\u00A0", " "), "\u00AD", ""));
    const std::vector<std::string> lines = kavrin_test::pdf::text_lines(poppler(out, false));
    EXPECT_EQ(lines, expected) << poppler(out, false);

    // MuPDF, through the program's own text and search.
    auto opened = engine().open(out, std::nullopt);
    ASSERT_TRUE(opened);
    auto text = engine().page_text(*opened, 0);
    ASSERT_TRUE(text) << text.error().display();
    EXPECT_EQ(kavrin_test::pdf::text_lines(*text), expected) << *text;
    for (const std::string q : {"10-08", "ФЕР10-08-001-02", "abc-def", "АВС", "qishloqxo‘jalik"}) {
        auto hits = engine().search(*opened, q);
        ASSERT_TRUE(hits);
        EXPECT_FALSE(hits->empty()) << q;
    }

    // LibreOffice's PDF reads the same, but that it gives the non-breaking hyphen as "-".
    if (!office_read::available()) return;
    auto theirs = kavrin_test::soffice_convert(dir.write("shared.docx", std::string(bytes.begin(), bytes.end())), "pdf",
                                               dir / "office", dir / "profile");
    ASSERT_TRUE(theirs) << theirs.error();
    std::vector<std::string> ours_as_theirs;
    for (const std::string& line : lines) ours_as_theirs.push_back(replaced(line, "\u2011", "-"));
    EXPECT_EQ(kavrin_test::pdf::text_lines(poppler(*theirs, false)), ours_as_theirs);
}

// Soft hyphens: a line broken at one reads with a "-" at its end, one inside a
// line reads as nothing, as in LibreOffice's PDF of the file, line for line; the
// program's own search finds a word its soft hyphens split whole, inside a line
// and across a line's end ("Samar-" / "qand" in the narrow cell).
TEST(PdfExportTextLayer, SoftHyphensReadAsLibreOfficesPdfReads) {
    if (!kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    TempDir dir;
    const Bytes bytes = office_fixtures::soft_hyphen_words_package(12);
    auto d = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(d) << d.error().display();
    const fs::path out = dir / "soft.pdf";
    auto done = pdf_export::export_pdf(*d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();
    // Raw: the default joins a word a line end's hyphen splits.
    const std::string text = poppler(out, true);
    EXPECT_EQ(text.find("\u00AD"), std::string::npos) << text;
    const std::vector<std::string> lines = kavrin_test::pdf::text_lines(text);
    EXPECT_GT(std::ranges::count_if(lines, [](const std::string& l) { return l.ends_with("-"); }), 3) << text;
    auto opened = engine().open(out, std::nullopt);
    ASSERT_TRUE(opened);
    for (const std::string q : {"rivojlanish", "mahsulotlari", "yo‘nalishida", "Samarqand", "mahsulotlarimiz"}) {
        auto hits = engine().search(*opened, q);
        ASSERT_TRUE(hits);
        EXPECT_FALSE(hits->empty()) << q;
    }
    if (!office_read::available()) return;
    auto theirs = kavrin_test::soffice_convert(dir.write("soft.docx", std::string(bytes.begin(), bytes.end())), "pdf",
                                               dir / "office", dir / "profile");
    ASSERT_TRUE(theirs) << theirs.error();
    EXPECT_EQ(kavrin_test::pdf::text_lines(poppler(*theirs, true)), lines);
}

}  // namespace
