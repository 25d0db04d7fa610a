// An RTF file as LibreOffice writes it, its text in the font table's default face
// and in another, saved back unchanged: LibreOffice lays both out in the same faces.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "core/document/rtf/rtf.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace rtf = kavrin_core::document::rtf;
namespace fs = std::filesystem;

namespace {

// The base names of the fonts LibreOffice embeds laying the file out.
std::set<std::string> faces(const fs::path& file, const kavrin_test::TempDir& dir) {
    const fs::path out = dir / ("pdf-" + file.stem().string());
    fs::create_directories(out);
    auto pdf = kavrin_test::soffice_convert(file, "pdf", out, dir / "profile");
    if (!pdf) {
        ADD_FAILURE() << pdf.error();
        return {};
    }
    std::string listing;
    EXPECT_EQ(kavrin_test::run({"pdffonts", pdf->string()}, &listing), 0);
    std::set<std::string> names;
    std::istringstream lines(listing);
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2 || line.empty()) continue;  // the heading and its rule
        std::string name = line.substr(0, line.find(' '));
        if (auto plus = name.find('+'); plus != std::string::npos) name = name.substr(plus + 1);
        names.insert(name);
    }
    return names;
}

}  // namespace

TEST(RtfSavedFonts, TextInTheDefaultFaceKeepsIt) {
    if (!kavrin_test::on_path("soffice") || !kavrin_test::on_path("pdffonts")) GTEST_SKIP() << "needs LibreOffice and pdffonts";
    kavrin_test::TempDir dir;
    const std::string source =
        R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman\fprq2\fcharset0 Liberation Serif;}{\f1\fmodern\fprq1\fcharset0 Liberation Mono;}})"
        R"(\pard\plain Oddiy matn\par\pard\plain\f1 Boshqa shrift\par})";
    auto doc = rtf::read(std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()));
    ASSERT_TRUE(doc) << doc.error().display();
    const kavrin_core::document::Bytes written = rtf::write(*doc);
    const std::string saved(written.begin(), written.end());
    const std::set<std::string> before = faces(dir.write("source.rtf", source), dir);
    EXPECT_TRUE(before.contains("LiberationSerif")) << saved;
    EXPECT_EQ(faces(dir.write("saved.rtf", saved), dir), before) << saved;
}
