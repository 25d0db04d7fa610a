// Complex-script letters (Arabic, Hebrew) in the face and size the file gives
// them apart from the Latin letters beside them, from the document defaults, a
// paragraph style and the run's own formatting, against LibreOffice's PDF of
// the same file.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <regex>
#include <sstream>

#include "core/document/io/io.h"
#include "core/document/pdf_export/pdf_export.h"
#include "tests/core/document/office_read.h"
#include "tests/core/document/pdf_export/file_fixtures.h"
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

// Latin in Liberation Serif 12 pt throughout; complex-script letters in Noto
// Naskh Arabic 16 pt by the defaults, DejaVu Sans 20 pt by a paragraph style,
// and in a run's own DejaVu Sans 14 pt and Noto Rashi Hebrew 18 pt.
Bytes package() {
    const std::string styles =
        R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif" )"
        R"(w:cs="Noto Naskh Arabic"/><w:sz w:val="24"/><w:szCs w:val="32"/></w:rPr></w:rPrDefault><w:pPrDefault>)"
        R"(<w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)" +
        std::string(file_fixtures::kNormal) +
        R"(<w:style w:type="paragraph" w:styleId="Arabi"><w:name w:val="Arabi"/><w:basedOn w:val="Normal"/>)"
        R"(<w:rPr><w:rFonts w:cs="DejaVu Sans"/><w:szCs w:val="40"/></w:rPr></w:style>)";
    using file_fixtures::docx_paragraph;
    const std::string body =
        docx_paragraph("Salom مرحبا بالعالم") + docx_paragraph("Kitob كتاب جديد", R"(<w:pStyle w:val="Arabi"/>)") +
        docx_paragraph("Qalam قلم أحمر", {}, R"(<w:rFonts w:cs="DejaVu Sans"/><w:szCs w:val="28"/>)") +
        docx_paragraph("Shalom שלום עולם", {}, R"(<w:rFonts w:cs="Noto Rashi Hebrew"/><w:szCs w:val="36"/>)") +
        docx_paragraph("Oxiri");
    return file_fixtures::docx_package(body, styles);
}

struct Word {
    std::string text;
    float x0, y0, x1, y1;
};

// Page 1's words as pdftotext -bbox reads them.
std::vector<Word> words_of(const fs::path& pdf) {
    std::string out;
    EXPECT_EQ(kavrin_test::run({"pdftotext", "-bbox", "-f", "1", "-l", "1", pdf.string(), "-"}, &out), 0);
    const std::regex word(R"re(<word xMin="([-.\d]+)" yMin="([-.\d]+)" xMax="([-.\d]+)" yMax="([-.\d]+)">([^<]*)</word>)re");
    std::vector<Word> words;
    for (std::sregex_iterator it(out.begin(), out.end(), word), end; it != end; ++it)
        words.push_back({(*it)[5].str(), std::stof((*it)[1].str()), std::stof((*it)[2].str()),
                         std::stof((*it)[3].str()), std::stof((*it)[4].str())});
    return words;
}

// Each face and size text is drawn in on page 1, as mutool's trace names them
// (subset prefixes left out), with the number of text spans drawn so.
std::map<std::string, int> faces_of(const fs::path& pdf) {
    std::string trace;
    EXPECT_EQ(kavrin_test::run({"mutool", "trace", pdf.string(), "1"}, &trace), 0);
    const std::regex span(R"re(<span font="(?:[A-Z]{6}\+)?([^"]*)"[^>]*trm="([-.\d]+) )re");
    std::map<std::string, int> out;
    for (std::sregex_iterator it(trace.begin(), trace.end(), span), end; it != end; ++it)
        ++out[(*it)[1].str() + " " + (*it)[2].str()];
    return out;
}

TEST(PdfExportComplexScript, LettersTakeTheFilesComplexScriptFaceAndSize) {
    if (!kavrin_test::on_path("pdftotext") || !kavrin_test::on_path("mutool")) GTEST_SKIP() << "no poppler or mutool";
    TempDir dir;
    const Bytes bytes = package();
    auto d = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(d) << d.error().display();
    const fs::path out = dir / "ours.pdf";
    auto done = pdf_export::export_pdf(*d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();

    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    auto theirs = kavrin_test::soffice_convert(dir.write("cs.docx", std::string(bytes.begin(), bytes.end())), "pdf",
                                               dir / "office", dir / "profile");
    ASSERT_TRUE(theirs) << theirs.error();

    // The same faces at the same sizes: Liberation Serif 12 for the Latin words,
    // each complex-script run in its own face and size.
    const std::map<std::string, int> faces = faces_of(out);
    EXPECT_EQ(faces, faces_of(*theirs));
    for (const char* face : {"NotoNaskhArabic-Regular 16", "DejaVuSans 20", "DejaVuSans 14", "NotoRashiHebrew-Regular 18"})
        EXPECT_TRUE(faces.contains(face)) << face;
    const std::vector<Word> ours = words_of(out), office = words_of(*theirs);
    std::string dump;
    for (const auto& [name, words] : {std::pair{"ours", &ours}, std::pair{"office", &office}})
        for (const Word& w : *words) dump += fmt::format("{} {} {:.2f} {:.2f} {:.2f} {:.2f}\n", name, w.text, w.x0, w.y0, w.x1, w.y1);
    ASSERT_EQ(ours.size(), office.size()) << dump;
    // Each word where LibreOffice has it: its line (a Latin word's box is the
    // same face's in both, so its middle gives the line), and a complex-script
    // word as wide.
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(office[i].text);
        EXPECT_EQ(ours[i].text, office[i].text);
        if (static_cast<unsigned char>(office[i].text.front()) < 0x80)
            EXPECT_NEAR(ours[i].y0 + ours[i].y1, office[i].y0 + office[i].y1, 3.0f);
        else
            EXPECT_NEAR(ours[i].x1 - ours[i].x0, office[i].x1 - office[i].x0, 1.0f);
        EXPECT_NEAR(ours[i].x0, office[i].x0, 1.5f);
    }
}

}  // namespace
