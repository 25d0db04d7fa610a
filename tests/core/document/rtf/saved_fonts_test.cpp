// An RTF file as LibreOffice writes it, its text in the font table's default face
// and in another, saved back unchanged: LibreOffice lays both out in the same faces.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include <fmt/format.h>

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

// Each word LibreOffice lays out with its height in tenths of a point (the size it is set in).
std::vector<std::string> word_heights(const fs::path& file, const kavrin_test::TempDir& dir) {
    const fs::path pdf = dir / ("pdf-" + file.stem().string()) / (file.stem().string() + ".pdf");
    std::string boxes;
    EXPECT_EQ(kavrin_test::run({"pdftotext", "-bbox", pdf.string(), "-"}, &boxes), 0);
    static const std::regex word(R"re(yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word); it != std::sregex_iterator(); ++it) {
        const double h = std::stod((*it)[2].str()) - std::stod((*it)[1].str());
        out.push_back(fmt::format("{} {:.0f}", (*it)[3].str(), h * 10));
    }
    return out;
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

// A word processor names the text's face with \af after \loch/\hich/\ltrch (and its
// size with \afs) in the paragraph's properties, the \rtlch ones being the complex
// script's; the defaults go in \defchp and the stylesheet, which LibreOffice does not
// apply to such text. The save lays each word out in the face and size of the file.
TEST(RtfSavedFonts, AssociatedFontsOfTheTextKeepTheirFace) {
    if (!kavrin_test::on_path("soffice") || !kavrin_test::on_path("pdffonts") || !kavrin_test::on_path("pdftotext"))
        GTEST_SKIP() << "needs LibreOffice and poppler";
    const std::string head =
        R"({\rtf1\adeflang1025\ansi\ansicpg1252\uc1\adeff31507\deff0\stshfdbch31505\stshfloch31506\stshfhich31506\stshfbi31507\deflang1033)"
        R"({\fonttbl{\f0\fbidi \froman\fcharset0\fprq2 Times New Roman;}{\f1\fbidi \fswiss\fcharset0\fprq2 Arial;})"
        R"({\f31505\fbidi \froman\fcharset0\fprq2 Times New Roman;}{\f31506\fbidi \fswiss\fcharset0\fprq2 Calibri;}{\f31507\fbidi \froman\fcharset0\fprq2 Times New Roman;}})"
        "\n"
        R"({\*\defchp \fs22\loch\af31506\hich\af31506\dbch\af31505 }{\*\defpap \ql \li0\ri0\sa160\sl259\slmult1\widctlpar\wrapdefault\itap0 })"
        "\n"
        R"({\stylesheet{\ql \li0\ri0\sa160\sl259\slmult1\widctlpar\wrapdefault\itap0 \rtlch\fcs1 \af31507\afs22\alang1025 \ltrch\fcs0 \fs22\lang1033\langfe1033\loch\f31506\hich\af31506\dbch\af31505\cgrid\langnp1033\langfenp1033 \snext0 \sqformat \spriority0 Normal;})"
        R"({\*\cs10 \additive \ssemihidden \sunhideused \spriority1 Default Paragraph Font;}})"
        "\n";
    struct Case {
        const char* name;
        std::string body;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"face and size on the run", R"(\pard\plain \ltrpar\ql {\f31506\fs22 Oddiy matn}{\par }\pard\plain {\f1\fs28 Boshqa shrift\par})"},
             {"face as the paragraph's associated font",
              R"(\pard\plain \ltrpar\ql \li0\ri0\sa160\sl259\slmult1\widctlpar\wrapdefault\itap0 \rtlch\fcs1 \af31507\afs22\alang1025 \ltrch\fcs0 \fs22\lang1033\langfe1033\loch\af31506\hich\af31506\dbch\af31505\cgrid\langnp1033\langfenp1033 )"
              R"({\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid1 Oddiy matn}{\rtlch\fcs1 \af31507 \ltrch\fcs0 \insrsid1 \par })"
              R"(\pard\plain {Boshqa shrift\par})"},
             {"the last of \\f and \\af", R"(\pard\plain \loch\f1\hich\af31506 Oddiy matn\par\pard\plain \hich\af31506\loch\f1 Boshqa shrift\par)"},
             {"size as the associated size", R"(\pard\plain \rtlch\af31507\afs40 \ltrch\loch\af31506\afs32 Oddiy matn\par\pard\plain {\f1\fs28 Boshqa shrift\par})"},
         }) {
        SCOPED_TRACE(c.name);
        const std::string source = head + c.body + "}";
        auto doc = rtf::read(std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()));
        ASSERT_TRUE(doc) << doc.error().display();
        const kavrin_core::document::Bytes written = rtf::write(*doc);
        const std::string saved(written.begin(), written.end());
        kavrin_test::TempDir dir;
        const fs::path from = dir.write("source.rtf", source), to = dir.write("saved.rtf", saved);
        const std::set<std::string> before = faces(from, dir);
        EXPECT_EQ(before.size(), 2u) << source;
        EXPECT_EQ(faces(to, dir), before) << saved;
        EXPECT_EQ(word_heights(to, dir), word_heights(from, dir)) << saved;
    }
}
