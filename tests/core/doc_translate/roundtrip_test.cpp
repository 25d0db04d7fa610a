// Packages made by LibreOffice in the test run are translated against the
// fake translation service and checked entry by entry, then converted back.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/doc_translate/doc_translate.h"
#include "core/doc_translate/translate_selected.h"
#include "tests/core/doc_translate/support.h"
#include "tests/fakes/translate_server.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::doc_translate {
namespace locate {
// GoogleTest finds a printer by argument-dependent lookup, so this one has to sit in the namespace
// of Section. It gives a failed comparison of section lists readable kinds, numbers and names.
void PrintTo(const Section& s, std::ostream* os) {
    *os << "section " << static_cast<int>(s.kind) << " " << s.number << " " << s.name;
}
}  // namespace locate

namespace {

using namespace doc_translate_test;
using kavrin_test::on_path;
using kavrin_test::read_file;
using kavrin_test::soffice_convert;
using kavrin_test::TranslateServer;

// One row of the format table. The views point at string literals, so a row may be copied freely;
// the extension serves as conversion target and as test name.
struct Case {
    std::string_view extension;
    std::string_view fixture;
    std::vector<std::string_view> texts;  // segment texts the package must yield
    std::vector<std::string_view> shown;  // words the converted result must show
    std::vector<locate::Section> sections;  // groups the extraction must have, in order
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.extension; }

// The table is built on first use because the suite registration at the end of the file asks for
// it during static initialisation. The shown words are in capitals since the fake service returns
// its text in upper case. A text left out of a row's list is simply not checked there: the odt row
// omits the full guide sentence yet still looks for FULL GUIDE in the PDF.
const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"docx", "report.fodt", {"The first paragraph of the report.", "Press Save to keep your work.", "Apples",
                                 "Read the full guide first.", "A note at the bottom.", "Check this number",
                                 "Quarterly header", "Confidential footer"},
         {"FIRST PARAGRAPH", "SAVE", "APPLES", "FULL GUIDE", "A NOTE AT THE BOTTOM"},
         {locate::Section::body(), locate::Section::header(1), locate::Section::footer(1),
          locate::Section::footnotes(), locate::Section::comments()}},
        {"odt", "report.fodt", {"The first paragraph of the report.", "Press Save to keep your work.", "Apples",
                                "A note at the bottom.", "Check this number", "Quarterly header",
                                "Confidential footer"},
         {"FIRST PARAGRAPH", "SAVE", "APPLES", "FULL GUIDE", "A NOTE AT THE BOTTOM"},
         {locate::Section::body(), locate::Section::header(1), locate::Section::footer(1)}},
        {"pptx", "slides.fodp", {"Welcome to the meeting", "Sales grew quickly this year"}, {"WELCOME", "QUICKLY"},
         {locate::Section::slide(1), locate::Section::slide(2)}},
        {"odp", "slides.fodp", {"Welcome to the meeting", "Sales grew quickly this year"}, {"WELCOME", "QUICKLY"},
         {locate::Section::slide(1), locate::Section::slide(2)}},
        {"xlsx", "sheet.fods", {"Fresh bread", "Green tea", "Closed on Sunday"}, {"GREEN TEA", "CLOSED ON SUNDAY"},
         {locate::Section::sheet("Prices"), locate::Section::sheet("Notes")}},
        {"ods", "sheet.fods", {"Fresh bread", "Green tea", "Fresh bread", "Closed on Sunday"},
         {"GREEN TEA", "CLOSED ON SUNDAY"},
         // The default page footer of a spreadsheet: "Page <page number>".
         {locate::Section::sheet("Prices"), locate::Section::sheet("Notes"), locate::Section::footer(1)}},
    };
    return all;
}

// Each test makes its own package, with a LibreOffice profile of its own.
class OfficeRoundTrip : public ::testing::TestWithParam<Case> {
protected:
    kavrin_test::TempDir dir_;
    fs::path profile() const { return dir_.path() / "profile"; }
};

// The values are matched by position, so their order has to follow the declaration of
// TranslateSettings.
config::TranslateSettings settings_for(std::string base_url) {
    return config::TranslateSettings{std::move(base_url), "/api/v1/translate", "eng_Latn", "uzn_Latn", "latin",
                                     1800, 4, 10};
}

// Every segment of `source` translated by the fake service into `output`.
Result<TranslationReport> translate_all(const fs::path& source, const fs::path& output, const Extraction& extraction) {
    // Declared first and therefore destroyed last, so the server is still answering while the
    // client and translator exist.
    TranslateServer fake;
    auto client = translate::TranslateClient::create(settings_for(fake.base_url()));
    if (!client) return std::unexpected(std::move(client.error()));
    auto translator = engine::ClientTranslator::translation(*client, "eng_Latn", "uzn_Latn");
    Selection all;
    for (const DocSegment& s : extraction.segments) all.insert(s.id);
    // The ids and the fingerprint come from one extraction of the same source file; pass them
    // together, not mixed from two extractions.
    return translate_selected(source, output, all, extraction.fingerprint, translator, job::JobContext::silent());
}

TEST_P(OfficeRoundTrip, TranslatesInPlaceAndKeepsEveryOtherEntry) {
    const Case& c = GetParam();
    // A machine without LibreOffice skips the test instead of failing it; the skip returns from
    // the body at once.
    if (!on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    auto made = soffice_convert(fixture(c.fixture), c.extension, dir_.path(), profile());
    // The message is only evaluated when the assertion fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(made) << made.error();
    const fs::path source = *made;

    auto extraction = extract_file(source);
    ASSERT_TRUE(extraction) << extraction.error().display();
    std::vector<std::string> texts;
    for (const DocSegment& s : extraction->segments) texts.push_back(s.text);
    // Only presence is tested here: further segments and a different order pass.
    for (std::string_view want : c.texts)
        EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << "missing segment: " << want;
    std::vector<locate::Section> sections;
    for (const SegmentGroup& g : extraction->groups) sections.push_back(g.section);
    // The whole list is compared, so a missing, additional or reordered group fails.
    EXPECT_EQ(sections, c.sections);
    // Numbers and formula results are never offered.
    for (const std::string& t : texts) EXPECT_NE(t, "12.5 %");
    for (const std::string& t : texts) EXPECT_NE(t, "6");

    const fs::path output = default_output_name(source, "uzn_Latn");
    auto report = translate_all(source, output, *extraction);
    ASSERT_TRUE(report) << report.error().display();
    // All segments were selected, so all must be counted as translated. None may be simplified,
    // which would mean that the tags of a translation did not fit its paragraph.
    EXPECT_EQ(report->translated, extraction->segments.size());
    EXPECT_EQ(report->simplified, 0u);
    EXPECT_EQ(report->skipped, 0u);
    EXPECT_FALSE(report->signature_invalidated);

    // The translated text is where the source text was, segment by segment.
    auto again = extract_file(output);
    ASSERT_TRUE(again) << again.error().display();
    // This must stop the test on a mismatch, because the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(again->segments.size(), extraction->segments.size());
    for (size_t i = 0; i < again->segments.size(); ++i) {
        // The tagged form is compared, not the plain text, so inline tags must survive as well as
        // words. The expected value is computed with the transformation of the fake service
        // itself.
        EXPECT_EQ(again->segments[i].tagged, TranslateServer::transform(extraction->segments[i].tagged));
        EXPECT_EQ(again->segments[i].location, extraction->segments[i].location);
    }

    // Same entries in the same order; untouched ones byte for byte in
    // compressed form; replaced ones keep method, time and permissions.
    auto before = raw_entries(read_file(source));
    auto after = raw_entries(read_file(output));
    // Equal counts keep the index into the second list in range.
    ASSERT_EQ(before.size(), after.size());
    size_t replaced = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].name);
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_EQ(after[i].method, before[i].method);
        EXPECT_EQ(after[i].mtime, before[i].mtime);
        EXPECT_EQ(after[i].opsys, before[i].opsys);
        EXPECT_EQ(after[i].attributes, before[i].attributes);
        if (after[i].compressed != before[i].compressed) ++replaced;
        // An equal checksum means equal content, and such an entry must have been copied as
        // stored. Unpacking and compressing it again could give other bytes for the same content.
        if (after[i].crc == before[i].crc) {
            EXPECT_EQ(after[i].compressed, before[i].compressed);
        }
    }
    // Without this, an output identical to its source would pass all the entry checks above.
    EXPECT_GT(replaced, 0u);
    // OpenDocument wants the mimetype entry first and uncompressed, so that the type can be read
    // straight from the start of the file. Packages that start with another entry skip this check.
    if (before.front().name == "mimetype") {
        EXPECT_EQ(after.front().method, ZIP_CM_STORE);
    }

    // LibreOffice still reads the result.
    fs::path pdf_dir = output.parent_path() / "pdf";
    fs::create_directories(pdf_dir);
    auto pdf = soffice_convert(output, "pdf", pdf_dir, profile());
    ASSERT_TRUE(pdf) << "LibreOffice could not convert " << output << ": " << pdf.error();
    std::string shown = pdf_text(*pdf);
    for (std::string_view word : c.shown) EXPECT_NE(shown.find(word), std::string::npos) << word << " in\n" << shown;
}

// pandoc writes code indentation as text:s at the start of a paragraph; written back as
// plain spaces, a reader would drop them.
TEST(OdtSpaces, CodeIndentationSurvivesTranslation) {
    if (!on_path("soffice") || !on_path("pandoc")) GTEST_SKIP() << "LibreOffice or pandoc is not installed";
    kavrin_test::TempDir dir;
    // Markdown takes four spaces off each code line. The first line then starts at the margin,
    // while the second keeps four of its eight spaces and the two between its words.
    kavrin_test::write_file(dir / "code.md", "Intro text here.\n\n    def main():\n        return  value\n");
    const fs::path source = dir / "code.odt";
    ASSERT_EQ(kavrin_test::run({"pandoc", "-f", "markdown", "-t", "odt", "-o", source.string(),
                                (dir / "code.md").string()}),
              0);
    auto extraction = extract_file(source);
    ASSERT_TRUE(extraction) << extraction.error().display();

    const fs::path output = dir / "code.uzn_Latn.odt";
    auto report = translate_all(source, output, *extraction);
    ASSERT_TRUE(report) << report.error().display();

    auto text = soffice_convert(output, "txt", dir / "txt", dir / "profile");
    ASSERT_TRUE(text) << text.error();
    const std::string shown = read_file(*text);
    // The newline in the pattern ties the match to the start of a line, so both missing and
    // surplus indentation are noticed.
    EXPECT_NE(shown.find("\nDEF MAIN():"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\n    RETURN  VALUE"), std::string::npos) << shown;
}

// The extension becomes the last part of the test name, as in docx; GoogleTest needs these
// suffixes to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Formats, OfficeRoundTrip, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.extension); });

}  // namespace
}  // namespace kavrin_core::doc_translate
