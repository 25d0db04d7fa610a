// The exported PDF's text layer for right-to-left lines: readers take the file's
// letters in reading order, words whole, while the page shows joined forms and
// mirrored brackets.
#include <gtest/gtest.h>

#include <sstream>

#include "core/document/io/io.h"
#include "core/document/pdf_export/pdf_export.h"
#include "core/utf8.h"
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

// The text's lines, words joined by one space, without the direction marks poppler adds.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::string clean;
        for (std::size_t at = 0; at < line.size();) {
            const char32_t c = kavrin_core::utf8::next(line, at);
            if ((c >= 0x202A && c <= 0x202E) || c == 0x200E || c == 0x200F || c == '\r' || c == '\f') continue;
            kavrin_core::utf8::append(clean, c);
        }
        std::istringstream words(clean);
        std::string joined;
        for (std::string w; words >> w;) joined += (joined.empty() ? "" : " ") + w;
        if (!joined.empty()) out.push_back(joined);
    }
    return out;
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
    const std::vector<std::string> ours = lines_of(poppler(out, false));
    EXPECT_EQ(found(ours), std::vector<int>(kQueries.size(), 1));
    ASSERT_EQ(ours.size(), kParagraphs.size());
    for (std::size_t i = 0; i < kParagraphs.size(); ++i)
        if (kParagraphs[i].find(',') == std::string::npos && kParagraphs[i].find("،") == std::string::npos)
            EXPECT_EQ(ours[i], kParagraphs[i]);
    // In the order drawn a line's right-to-left words come last to first: each word is found.
    const std::vector<std::string> ours_raw = lines_of(poppler(out, true));
    const std::vector<int> raw = found(ours_raw);
    for (std::size_t q = 0; q < kQueries.size(); ++q)
        if (kQueries[q].find(' ') == std::string::npos) EXPECT_EQ(raw[q], 1) << kQueries[q] << "\n" << poppler(out, true);

    // MuPDF, through the program's own text and search.
    auto opened = engine().open(out, std::nullopt);
    ASSERT_TRUE(opened);
    auto text = engine().page_text(*opened, 0);
    ASSERT_TRUE(text) << text.error().display();
    EXPECT_EQ(lines_of(*text), kParagraphs) << *text;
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
    std::vector<std::string> office = lines_of(poppler(*theirs, false));
    ASSERT_EQ(office.size(), ours.size());
    EXPECT_EQ(office[1], "السالم عليكم يا صديقي");
    office[1] = kParagraphs[1];
    EXPECT_EQ(ours, office);
    const std::vector<int> office_raw = found(lines_of(poppler(*theirs, true)));
    for (std::size_t q = 0; q < kQueries.size(); ++q) EXPECT_GE(raw[q], office_raw[q]) << kQueries[q];
}

}  // namespace
