/*
 * Checks how a path becomes a file kind, a text to show, a free output name and the pages that can
 * take it. The kind and display tests judge names alone and need no such file on disk, while the
 * unique-name and opening tests first write real files into a temporary folder. Tables of cases
 * run through one loop, with SCOPED_TRACE naming the case that failed. The section and key test
 * ties the route tables together: each route leads to a section, whose tab list must hold that
 * route, and the text keys of both must exist in the English catalog.
 */
#include <gtest/gtest.h>

#include "app/files.h"
#include "app/i18n.h"
#include "app/route.h"
#include "tests/support/temp_dir.h"

namespace {

using kavrin_desktop::files::FileKind;
using kavrin_desktop::route::Route;
using kavrin_desktop::route::Section;
namespace files = kavrin_desktop::files;
namespace route = kavrin_desktop::route;
namespace fs = std::filesystem;

TEST(FileKind, ClassifiesByExtensionIgnoringAsciiCase) {
    struct Case {
        const char* path;
        std::optional<FileKind> want;
    };
    // Only the last extension counts, so "a.tar.gz" is judged by "gz" and has no kind. In ".pdf"
    // the leading dot starts the name rather than an extension, and "name." ends in an empty one;
    // neither has a kind.
    for (const Case& c : std::initializer_list<Case>{
             {"Scan.JPG", FileKind::Image},
             {"scan.Jpeg", FileKind::Image},
             {"SCAN.TIFF", FileKind::Image},
             {"notes.MD", FileKind::Text},
             {"model.TrainedData", FileKind::OcrModel},
             {"/a/b/report.pdf", FileKind::Pdf},
             {"deck.pptx", FileKind::Office},
             {"uz.dic", FileKind::Dictionary},
             {"a.tar.gz", std::nullopt},
             {"page.djvu", std::nullopt},
             {"index.html", std::nullopt},
             {"table.csv", std::nullopt},
             {"README", std::nullopt},
             {".pdf", std::nullopt},
             {"name.", std::nullopt},
         }) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(files::kind_of(c.path), c.want);
    }
    // An empty list of accepted kinds accepts nothing, rather than everything.
    EXPECT_FALSE(files::is_any("a.pdf", {}));
    const FileKind pdf_only[] = {FileKind::Pdf};
    EXPECT_TRUE(files::is_any("a.PDF", pdf_only));
    EXPECT_FALSE(files::is_any("a.png", pdf_only));
}

TEST(HumanSize, PicksUnitBeforeRoundingHalfToEven) {
    kavrin_desktop::i18n::I18n i18n("en");
    struct Case {
        std::uint64_t bytes;
        const char* want;
    };
    // 1280 bytes are exactly 1.25 KB and 1792 exactly 1.75 KB; ties go to the even digit, giving
    // 1.2 and 1.8. 1048575 bytes are just under 1024 KB, so the unit stays KB and rounding then
    // shows "1024.0 KB", not "1.0 MB". GB is the largest unit, so 2 << 40 bytes show as 2048.0 GB.
    for (const Case& c : std::initializer_list<Case>{{0, "0 B"},
                                                     {512, "512 B"},
                                                     {1023, "1023 B"},
                                                     {1024, "1.0 KB"},
                                                     {1280, "1.2 KB"},
                                                     {1536, "1.5 KB"},
                                                     {1792, "1.8 KB"},
                                                     {1048575, "1024.0 KB"},
                                                     {1073741824, "1.0 GB"},
                                                     {2ull << 40, "2048.0 GB"}}) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(files::human_size(i18n, c.bytes), c.want);
    }
}

TEST(FileNames, UniquePathCountsFromTwoWithoutParsingCounters) {
    kavrin_test::TempDir dir;
    const fs::path& d = dir.path();
    EXPECT_EQ(files::unique_path(d / "free.pdf"), d / "free.pdf");
    // The numbered name is taken while the plain one is free, so no counter is needed.
    dir.write("free (2).pdf", "x");
    EXPECT_EQ(files::unique_path(d / "free.pdf"), d / "free.pdf") << "a missing path is returned unchanged";

    dir.write("report.pdf", "x");
    dir.write("report (2).pdf", "x");
    EXPECT_EQ(files::unique_path(d / "report.pdf"), d / "report (3).pdf");
    // The " (2)" already in the name is treated as plain text: it gets a counter of its own
    // instead of being raised to 3.
    EXPECT_EQ(files::unique_path(d / "report (2).pdf"), d / "report (2) (2).pdf");

    fs::create_directories(d / "out");
    EXPECT_EQ(files::unique_path(d / "out"), d / "out (2)");
    EXPECT_EQ(files::unique_path(d / "out/"), d / "out (2)") << "a trailing separator names the same folder";
    dir.write(".profile", "x");
    // A leading dot starts no extension, so the counter goes to the very end.
    EXPECT_EQ(files::unique_path(d / ".profile"), d / ".profile (2)");
    dir.write("a.tar.gz", "x");
    // Only the last extension is split off, which puts the counter before ".gz" and leaves ".tar"
    // in the stem.
    EXPECT_EQ(files::unique_path(d / "a.tar.gz"), d / "a.tar (2).gz");

    dir.write("letter_ocr.txt", "x");
    // The folder comes from the first argument and only the stem from the source, which need not
    // exist. "letter_ocr.txt" is taken, so the result moves on to the counter 2.
    EXPECT_EQ(files::output_in(d, "/elsewhere/letter.pdf", "_ocr", "txt"), d / "letter_ocr (2).txt");
    EXPECT_EQ(files::sibling_output(d / "letter.pdf", "_x", "docx"), d / "letter_x.docx");
}

TEST(FileNames, DisplayTexts) {
    EXPECT_EQ(files::file_name("/a/b/c.pdf"), "c.pdf");
    // The root has no last component, so the whole path is shown instead of an empty text.
    EXPECT_EQ(files::file_name("/"), "/");
    EXPECT_EQ(files::file_name(""), "");
    // The byte 0xFF can never occur in UTF-8, so it is shown as U+FFFD, whose UTF-8 form is EF BF
    // BD.
    EXPECT_EQ(files::file_name("/a/\xff.txt"), "\xEF\xBF\xBD.txt");
    // E2 82 are the first two bytes of a three-byte character; they give one U+FFFD together, not
    // one each.
    EXPECT_EQ(files::file_name("/a/\xe2\x82.txt"), "\xEF\xBF\xBD.txt") << "a cut sequence is one replacement";
    EXPECT_EQ(files::stem("/a/b/c.tar.gz"), "c.tar");
    EXPECT_EQ(files::parent_dir("c.pdf"), fs::path());
    // Trailing separators and "." steps are no components of their own.
    EXPECT_EQ(files::file_name("/a/docs/"), "docs");
    EXPECT_EQ(files::file_name("/a/docs/."), "docs");
    EXPECT_EQ(files::stem("/a/report.pdf/"), "report");
    EXPECT_EQ(files::parent_dir("/a/docs/"), fs::path("/a"));
    // ".." is not resolved: the name falls back to the whole path, as for the root, and the stem
    // is empty.
    EXPECT_EQ(files::file_name("/a/.."), "/a/..");
    EXPECT_EQ(files::stem("/a/.."), "");
}

TEST(FileNames, RecentOfKeepsOrderAndLimit) {
    const std::vector<fs::path> recent{"a.pdf", "b.docx", "c.png", "d.pdf", "e.pdf"};
    const FileKind kinds[] = {FileKind::Pdf, FileKind::Image};
    // Four entries match (a, c, d and e). "b.docx" is passed over without using up the limit, and
    // the limit of 3 then drops "e.pdf".
    auto picked = files::recent_of(recent, kinds, 3);
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_EQ(*picked[0], "a.pdf");
    EXPECT_EQ(*picked[1], "c.png");
    EXPECT_EQ(*picked[2], "d.pdf");
    // A limit of zero means no entries, not an unlimited number.
    EXPECT_TRUE(files::recent_of(recent, kinds, 0).empty());
}

TEST(Routes, SectionsKeysAndTabOrder) {
    EXPECT_EQ(route::section_of(Route::Home), Section::Home);
    EXPECT_EQ(route::section_of(Route::Editor), Section::Document);
    EXPECT_EQ(route::section_of(Route::Convert), Section::Tools);
    EXPECT_EQ(route::section_of(Route::TextTranslate), Section::Translate);
    EXPECT_EQ(route::section_of(Route::Ai), Section::Assistant);
    EXPECT_EQ(route::section_of(Route::Ask), Section::Assistant);
    for (Route r : {Route::Models, Route::Settings, Route::Profile}) EXPECT_EQ(route::section_of(r), Section::Settings);

    EXPECT_EQ(route::routes_of(Section::Tools).front(), Route::Tools);
    EXPECT_EQ(route::routes_of(Section::Assistant).front(), Route::Ask);
    EXPECT_EQ(route::routes_of(Section::Settings).front(), Route::Settings);
    // Every route sits in exactly its own section's tab list.
    for (Route r : route::kRoutes) {
        auto list = route::routes_of(route::section_of(r));
        // Exactly one, so this catches both a route left out of its section's list (0) and one
        // listed twice (2).
        EXPECT_EQ(std::count(list.begin(), list.end(), r), 1) << route::name(r);
    }

    EXPECT_EQ(route::title_key(Route::TextTranslate), "nav.text_translate");
    EXPECT_EQ(route::description_key(Route::TextTranslate), "nav.text_translate_hint");
    EXPECT_EQ(route::tab_key(Route::TextTranslate), "tab.text_translate");
    // title_key is overloaded: a route gives a "nav." key, a section a "section." key.
    EXPECT_EQ(route::title_key(Section::Document), "section.document");

    // Every key the window shows exists in the English catalog (home has no tab).
    kavrin_desktop::i18n::I18n en("en");
    for (Route r : route::kRoutes) {
        // A text equal to its own key is taken as missing from the catalog.
        EXPECT_NE(en.t(route::title_key(r)), route::title_key(r));
        EXPECT_NE(en.t(route::description_key(r)), route::description_key(r));
        if (r != Route::Home) {
            EXPECT_NE(en.t(route::tab_key(r)), route::tab_key(r));
        }
    }
    for (Section s : route::kSections) EXPECT_NE(en.t(route::title_key(s)), route::title_key(s));
}

TEST(Routes, SuggestionsFollowTheAcceptedKinds) {
    using V = std::vector<Route>;
    // The vectors are compared in order, so the order of the suggestions is part of the check. The
    // parentheses around V{...} keep the macro from splitting the list at its commas.
    EXPECT_EQ(route::suggestions_for("a.pdf"),
              (V{Route::Viewer, Route::Ocr, Route::Convert, Route::Tools, Route::TextTranslate, Route::Ask}));
    EXPECT_EQ(route::suggestions_for("a.png"),
              (V{Route::Viewer, Route::Ocr, Route::Convert, Route::Tools, Route::TextTranslate}));
    EXPECT_EQ(route::suggestions_for("a.docx"), (V{Route::Editor, Route::Convert, Route::TextTranslate, Route::Ask}));
    EXPECT_EQ(route::suggestions_for("uzb.traineddata"), (V{Route::Models}));
    // A dictionary has a known kind and still gets no suggestions, just like a file of no known
    // kind.
    EXPECT_TRUE(route::suggestions_for("uz.dic").empty());
    EXPECT_TRUE(route::suggestions_for("README").empty());
}

TEST(Routes, OpeningByDetectedKind) {
    kavrin_test::TempDir dir;
    // The length is given because the first byte is zero: built from the bare literal, the string
    // would be empty.
    const std::string binary("\x00\x01\x02\x03binary", 10);
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<Route> want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"a.pdf", "%PDF-1.7\n", Route::Viewer},
             {"a.png", std::string("\x89PNG\r\n\x1a\n", 8) + binary, Route::Viewer},
             {"notes.txt", "hello", Route::Editor},
             {"page.md", "# Title\n", Route::Editor},
             {"uzb.traineddata", binary, Route::Models},
             {"uz.aff", binary, std::nullopt},
             {"blob.bin", binary, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        // dir.write runs first, as the argument, so the file is there with its bytes when opening
        // looks at it.
        EXPECT_EQ(route::opening(dir.write(c.name, c.bytes)), c.want);
    }
}

}  // namespace
