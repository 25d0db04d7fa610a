// Conversions through the LibreOffice installed on this machine, each run with a
// profile of its own.
#include <gtest/gtest.h>

#include "core/convert/converter.h"
#include "core/convert/page_text.h"
#include "core/convert/soffice.h"
#include "core/document/docx/docx.h"
#include "core/document/package/package.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core::convert;
using kavrin_core::job::JobContext;
namespace fs = std::filesystem;

std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Gives an empty string when the package does not open or the part is absent, so a search in the
// result fails as an ordinary expectation and nothing null is dereferenced.
std::string part_text(const std::string& zip, std::string_view name) {
    auto package = kavrin_core::document::package::Package::open(as_bytes(zip));
    if (!package) return {};
    auto bytes = package->read(name);
    if (!bytes || !*bytes) return {};
    return std::string((*bytes)->begin(), (*bytes)->end());
}

// Ends each body line with a newline, so two paragraphs compare as "a\nb\n". A failed read is
// recorded as a test failure and gives an empty string.
std::string docx_text(const fs::path& path) {
    const std::string bytes = kavrin_test::read_file(path);
    auto lines = docx_lines(as_bytes(bytes), path);
    EXPECT_TRUE(lines) << (lines ? "" : lines.error().display());
    std::string out;
    if (lines)
        for (const auto& line : *lines) out += line + "\n";
    return out;
}

// Looks for the installed program before each test. GTEST_SKIP inside SetUp keeps the test body
// from running, so the bodies can count on program_ holding a path.
class RealSoffice : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = find_soffice(std::nullopt);
        if (!program_) GTEST_SKIP() << "no LibreOffice on this machine";
    }
    std::optional<fs::path> program_;
    kavrin_test::TempDir dir_;
};

TEST_F(RealSoffice, OfficeFormatsConvertIntoEachOther) {
    const Converter converter{program_, kavrin_test::pdf::engine()};
    // The blanks, quotes, semicolon and $(x) in the name would break a command line that went
    // through a shell unquoted.
    const fs::path txt = dir_.write("notes; $(x) \"q\".txt", "Salom, dunyo\nIkkinchi qator\n");
    auto odt = converter.convert(txt, Format::Odt, dir_ / "notes.odt", JobContext::silent());
    ASSERT_TRUE(odt) << odt.error().display();
    // Each step takes the file the step before it returned, so txt to odt to docx to pdf is one
    // chain and a loss in an early step shows up in the later checks.
    auto docx = converter.convert(*odt, Format::Docx, dir_ / "notes.docx", JobContext::silent());
    ASSERT_TRUE(docx) << docx.error().display();
    EXPECT_EQ(docx_text(*docx), "Salom, dunyo\nIkkinchi qator\n");

    auto pdf = converter.convert(*docx, Format::Pdf, dir_ / "notes.pdf", JobContext::silent());
    ASSERT_TRUE(pdf) << pdf.error().display();
    auto opened = kavrin_test::pdf::engine().open(*pdf, std::nullopt);
    ASSERT_TRUE(opened);
    // The PDF is checked by searching its first page, index 0, because the layout around the words
    // is LibreOffice's own choice.
    auto text = kavrin_test::pdf::engine().page_text(*opened, 0);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Ikkinchi qator"), std::string::npos) << *text;

    const fs::path rtf = dir_.write("letter.rtf", "{\\rtf1\\ansi {\\b Bold} and plain\\par}");
    auto from_rtf = converter.convert(rtf, Format::Docx, dir_ / "letter.docx", JobContext::silent());
    ASSERT_TRUE(from_rtf) << from_rtf.error().display();
    // The bold group and the plain text after it are separate pieces in the RTF but one paragraph,
    // so they must come back as a single line.
    EXPECT_EQ(docx_text(*from_rtf), "Bold and plain\n");
    EXPECT_TRUE(kavrin_core::document::docx::read(as_bytes(kavrin_test::read_file(*from_rtf))));
}

TEST_F(RealSoffice, PdfToDocxThroughTheImportFilter) {
    const fs::path input = dir_ / "letter.pdf";
    kavrin_test::pdf::PagePlan page;
    page.texts.push_back({72, 700, 14, "Imported heading"});
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(input, {page}));
    std::vector<kavrin_core::job::Progress> seen;
    // The callback holds seen by reference, so seen is declared first and outlives the context.
    auto ctx = JobContext::make([&](kavrin_core::job::Progress p) { seen.push_back(p); });
    auto docx = Converter{program_, kavrin_test::pdf::engine()}.convert(input, Format::Docx, dir_ / "l.docx", ctx);
    ASSERT_TRUE(docx) << docx.error().display();
    EXPECT_TRUE(kavrin_core::document::docx::read(as_bytes(kavrin_test::read_file(*docx))));
    // The import puts the page's text into frames, which the body lines leave out.
    const std::string raw = kavrin_test::read_file(*docx);
    EXPECT_NE(part_text(raw, "word/document.xml").find("Imported heading"), std::string::npos);
    ASSERT_FALSE(seen.empty());
    // Only the last report is compared, which leaves the number of earlier ones open; a finished
    // run must end at 1 of 1.
    EXPECT_EQ(seen.back(), (kavrin_core::job::Progress{"LibreOffice", 1, 1, false}));
}

}  // namespace
