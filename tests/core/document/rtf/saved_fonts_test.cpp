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

// LibreOffice writes a heading's text in the default font (\f3 here), which it
// reads as "the paragraph style's": Heading 1 names \f3 too, so the face is the one
// of the style it is based on. The save lays the heading out in that face.
TEST(RtfSavedFonts, TextInItsStylesFaceKeepsIt) {
    if (!kavrin_test::on_path("soffice") || !kavrin_test::on_path("pdffonts")) GTEST_SKIP() << "needs LibreOffice and pdffonts";
    kavrin_test::TempDir dir;
    const std::string source =
        R"({\rtf1\ansi\deff3\adeflang1025{\fonttbl{\f0\froman\fprq2\fcharset0 Times New Roman;}{\f3\froman\fprq2\fcharset0 Liberation Serif;})"
        R"({\f4\fswiss\fprq2\fcharset0 Liberation Sans;}{\f5\fmodern\fprq1\fcharset0 Liberation Mono;}})"
        "\n"
        R"({\stylesheet{\s0\snext0\hich\af3\loch\cf0\f3\fs24\lang1033 Normal;})"
        "\n"
        R"({\s1\sbasedon17\snext18\hich\af3\loch\ilvl0\outlinelevel0\sb240\sa120\keepn\f3\fs48\b Heading 1;})"
        "\n"
        R"({\s17\sbasedon0\snext18\hich\af4\loch\sb240\sa120\keepn\f4\fs28 Heading;})"
        "\n"
        R"({\s18\sbasedon0\snext18\loch\sl276\slmult1\sb0\sa140 Text Body;})"
        "\n"
        R"({\s20\sbasedon0\snext20\hich\af5\loch\f5\fs20 Preformatted Text;}})"
        "\n"
        R"(\pard\plain \s1\hich\af3\loch\ilvl0\outlinelevel0\sb240\sa120\keepn\f3\fs48\b\ql\sb240\sa120\ltrpar{\loch Sarlavha})"
        "\n"
        R"(\par \pard\plain \s20\hich\af5\loch\f5\fs20\ql\ltrpar{\loch Kod satri})"
        "\n"
        R"(\par \pard\plain \s18\loch\sl276\slmult1\sb0\sa140\ql\ltrpar{\loch Oddiy matn})"
        "\n\\par }";
    auto doc = rtf::read(std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()));
    ASSERT_TRUE(doc) << doc.error().display();
    const kavrin_core::document::Bytes written = rtf::write(*doc);
    const std::string saved(written.begin(), written.end());
    const std::set<std::string> before = faces(dir.write("source.rtf", source), dir);
    EXPECT_TRUE(before.contains("LiberationSans-Bold") && before.contains("LiberationMono")) << saved;
    EXPECT_EQ(faces(dir.write("saved.rtf", saved), dir), before) << saved;
}
