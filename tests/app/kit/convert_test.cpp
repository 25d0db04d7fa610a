/*
 * Exercises Kit's file conversion and text extraction on real files in temporary directories. A
 * helper builds a Kit whose data, config and cache lie under the test's own directory, while its
 * engine resources come from the test support. The tests then check which targets are offered with
 * and without LibreOffice, how outputs are named when a name is already taken, and where the text
 * of a document comes from.
 */
#include "app/kit.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "tests/core/pdf/pdf_support.h"
#include "tests/core/process/child_support.h"
#include "tests/support/temp_dir.h"

namespace {

using kavrin_core::convert::Format;
using kavrin_desktop::kit::Kit;
namespace fs = std::filesystem;

// The directory has to outlive the Kit, whose paths point into it. The engine directory's parent
// is passed because resources are looked up one level above the engine.
Kit kit_in(const kavrin_test::TempDir& dir) {
    auto paths = kavrin_core::paths::AppPaths::rooted(dir / "data", dir / "config", dir / "cache")
                     .with_resources(kavrin_test::pdf::engine_dir().parent_path());
    return Kit{paths, kavrin_core::config::Settings::defaults(), {}};
}

// Both sides matter: the source needs a PDF extension, in upper or lower case, and the target must
// be an image format. A PDF to Docx or a PNG to Jpg gives one file, and a name without an
// extension does not count as a PDF.
TEST(KitConvert, ProducesDirectoryOnlyForPdfPageImages) {
    using kavrin_desktop::kit::produces_directory;
    EXPECT_TRUE(produces_directory("scan.PDF", Format::Png));
    EXPECT_TRUE(produces_directory("scan.pdf", Format::Jpg));
    EXPECT_TRUE(produces_directory("scan.pdf", Format::Tiff));
    EXPECT_FALSE(produces_directory("scan.pdf", Format::Docx));
    EXPECT_FALSE(produces_directory("page.png", Format::Jpg));
    EXPECT_FALSE(produces_directory("scan", Format::Png));
}

TEST(KitConvert, TargetsFollowTheConfiguredLibreOffice) {
    kavrin_test::TempDir dir;
    Kit kit = kit_in(dir);
    auto unknown = kit.targets("notes.xyz");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().display(), "conversion error: notes.xyz");

    const fs::path office = kavrin_test::write_script(dir, "office", "exit 0\n");
    // The spaces around the path are deliberate: soffice() must trim them and still find the
    // script.
    kit.settings.tools.soffice_path = fmt::format(" {} ", office.string());
    EXPECT_EQ(kit.soffice(), office);
    auto with = kit.targets("letter.txt");
    ASSERT_TRUE(with) << with.error().display();
    EXPECT_EQ(with->size(), 5u);

    kavrin_test::ScopedEnv env;
    // Points PATH at a directory that was not created, so no office program can be found through
    // it.
    env.set("PATH", (dir / "empty").string());
    kit.settings.tools.soffice_path = (dir / "missing").string();
    // An office may still be found by other means on some machines, so the reduced list is checked
    // just when there is none. Text is then the one target left for a docx.
    if (!kit.soffice()) {
        auto without = kit.targets("letter.docx");
        ASSERT_TRUE(without);
        EXPECT_EQ(*without, std::vector<Format>{Format::Txt});
    }
    EXPECT_EQ(kit.needs_ocr("photo.png", Format::Txt), true);
    EXPECT_EQ(kit.needs_ocr("photo.png", Format::Pdf), false);
}

TEST(KitConvert, ConvertNamesItsOutputAndExtractTextReadsIt) {
    kavrin_test::TempDir dir;
    const Kit kit = kit_in(dir);
    // No OCR models are given, so the extracted words must come from text already in the files.
    const kavrin_desktop::kit::OcrChoice no_models{{}, "fast", 150};
    const fs::path notes = dir.write("notes.txt", "plain \xC3\xB6 text");
    EXPECT_EQ(kit.extract_text(notes, no_models, kavrin_core::job::JobContext::silent()), "plain \xC3\xB6 text");
    const fs::path markdown = dir.write("notes.md", "# Title\n\n*text*");
    EXPECT_EQ(kit.extract_text(markdown, no_models, kavrin_core::job::JobContext::silent()), "# Title\n\n*text*")
        << "Markdown is a text kind of the file pickers, read as it is";
    // Plain text and Markdown are read in place, so no folder for extracted files has appeared
    // yet.
    EXPECT_FALSE(fs::exists(dir / "cache/extracted"));

    const fs::path pdf = dir / "in/scan.pdf";
    fs::create_directories(pdf.parent_path());
    kavrin_test::pdf::PagePlan page;
    page.texts.push_back({72, 700, 14, "Extracted words"});
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(pdf, {page}));
    // The same PDF is extracted twice. The second run must keep the first file and write "scan
    // (2).txt" beside it.
    for (const char* name : {"scan.txt", "scan (2).txt"}) {
        auto text = kit.extract_text(pdf, no_models, kavrin_core::job::JobContext::silent());
        ASSERT_TRUE(text) << text.error().display();
        EXPECT_NE(text->find("Extracted words"), std::string::npos);
        EXPECT_TRUE(fs::exists(dir / "cache/extracted" / name)) << name;
    }

    const fs::path out = dir / "out";
    fs::create_directories(out);
    for (const char* name : {"scan", "scan (2)"}) {
        auto pages = kit.convert(pdf, out, Format::Png, no_models, kavrin_core::job::JobContext::silent());
        ASSERT_TRUE(pages) << pages.error().display();
        EXPECT_EQ(*pages, out / name);
        // The number goes on the folder alone: in "scan (2)" the first page is still called
        // scan-1.png, after the source file.
        EXPECT_TRUE(fs::exists(out / name / "scan-1.png"));
    }
    auto docx = kit.convert(pdf, out, Format::Docx, no_models, kavrin_core::job::JobContext::silent());
    ASSERT_TRUE(docx) << docx.error().display();
    // The folder "scan" does not clash with "scan.docx", so this name gets no number.
    EXPECT_EQ(*docx, out / "scan.docx");
}

// The text the AI and translation screens take of a PDF the engine finds no pages in.
TEST(KitConvert, ADamagedPdfsTextIsExtractedThroughThePageToolsCopy) {
    if (!kavrin_test::pdf::have_tool("qpdf")) GTEST_SKIP() << "qpdf not installed";
    kavrin_test::TempDir dir;
    const Kit kit = kit_in(dir);
    const fs::path pdf = dir.write("damaged.pdf", kavrin_test::pdf::object_stream_listing_itself());
    // The source stays in place as written; the text is reached through a temporary copy under
    // pdf_copies().
    auto text = kit.extract_text(pdf, {{}, "fast", 150}, kavrin_core::job::JobContext::silent());
    ASSERT_TRUE(text) << text.error().display();
    EXPECT_NE(text->find("Potato"), std::string::npos) << *text;
    // The copy went with the extraction.
    EXPECT_TRUE(fs::is_empty(kit.pdf_copies()));
}

}  // namespace
