// The PDF tools' work on PDFs made in the run, each output checked by qpdf and
// read back with pdftotext; and the mode rules of the tools flow.
#include "app/screens/tools/flow.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "app/icons.h"
#include "support.h"
#include "tests/core/ops/pdf_fixture.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/png.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace tools = kavrin_desktop::screens::tools;
using kavrin_desktop::context::ToolKind;
using kavrin_test::labels;
using kavrin_test::TempDir;
using tools::ToolOptions;

using kavrin_test::task_support::make_pdf;

// Runs a tool directly and returns the written paths or the error. It leaves out the last argument
// of execute, so outputs are placed and named after the files passed in.
kavrin_core::Result<tools::Paths> run(ToolKind mode, const ToolOptions& options, const tools::Paths& files) {
    return tools::execute(mode, options, files, kavrin_core::job::JobContext::silent());
}

// The pages' texts of a clean output.
std::vector<std::string> texts_of(const fs::path& pdf) {
    // A failed check is recorded without stopping, so the caller still gets the texts and its own
    // comparison can add to the report.
    const auto seen = kavrin_test::inspect(pdf);
    EXPECT_TRUE(seen.valid) << pdf << ": " << seen.check_output;
    return seen.texts;
}

TEST(ToolsExecute, SplitByRangesMakesANewFolderEachTimeAndChecksRangesFirst) {
    TempDir dir;
    const fs::path report = make_pdf(dir, "report.pdf", 10);
    ToolOptions o;
    // Splitting into single pages is the default, so it has to be off for the page list to count.
    o.split_each = false;
    o.pages = "1-3, 5";
    auto first = run(ToolKind::Split, o, {report});
    ASSERT_TRUE(first) << first.error().display();
    // One part per range, in the order typed and named with 1-based pages: "1-3" gives
    // report-1-3.pdf, while the lone page 5 gives report-5.pdf and not report-5-5.pdf.
    ASSERT_EQ(*first, (tools::Paths{dir / "report_split/report-1-3.pdf", dir / "report_split/report-5.pdf"}));
    EXPECT_EQ(texts_of((*first)[0]), labels("P", 1, 3));
    EXPECT_EQ(texts_of((*first)[1]), labels("P", 5, 5));
    auto again = run(ToolKind::Split, o, {report});
    ASSERT_TRUE(again);
    // The folder from the first run exists, so the second run gets a numbered one and the two sets
    // of parts stay apart.
    EXPECT_EQ(again->front().parent_path(), dir / "report_split (2)");

    // Page 12 is past the end of a 10-page document. Two folders exist by now, so one made before
    // the range check would be "report_split (3)"; its absence shows that the check comes first.
    o.pages = "12";
    auto bad = run(ToolKind::Split, o, {report});
    ASSERT_FALSE(bad);
    EXPECT_FALSE(fs::exists(dir / "report_split (3)"));

    const fs::path three = make_pdf(dir, "three.pdf", 3);
    auto each = run(ToolKind::Split, ToolOptions{}, {three});
    ASSERT_TRUE(each);
    EXPECT_EQ(each->size(), 3u);
}

TEST(ToolsExecute, ADocumentWithoutPagesIsAnErrorNotAnEmptyResult) {
    TempDir dir;
    const fs::path none = dir / "none.pdf";
    // qpdf writes a well-formed PDF with zero pages here, so the failure expected below comes from
    // the missing pages and not from a damaged file.
    ASSERT_EQ(kavrin_test::pdf::run({"qpdf", "--empty", none.string()}).status, 0);
    // Both modes run with a blank page list, which stands for every page. With zero pages that
    // leaves nothing to do, and this has to surface as an error.
    for (ToolKind mode : {ToolKind::Split, ToolKind::Rotate}) {
        SCOPED_TRACE(tools::mode_name(mode));
        auto got = run(mode, ToolOptions{}, {none});
        EXPECT_FALSE(got);
    }
    // Nothing was written: no part folder, no turned copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}

TEST(ToolsExecute, AWorkCopyWritesBesideTheFileItStandsFor) {
    TempDir dir;
    fs::create_directories(dir / "cache" / "v1");
    fs::create_directories(dir / "books");
    const fs::path copy = make_pdf(dir, "cache/v1/atlas.pdf", 2);
    const fs::path djvu = dir / "books" / "atlas.djvu";
    // The last argument is the file the copy stands for. Pages are read from cache/v1/atlas.pdf,
    // while the folder and stem of the output come from books/atlas.djvu. That file is never
    // created in this test, so only its path can matter.
    auto turned = tools::execute(ToolKind::Rotate, ToolOptions{}, {copy}, kavrin_core::job::JobContext::silent(), djvu);
    ASSERT_TRUE(turned) << turned.error().display();
    EXPECT_EQ(turned->front(), dir / "books" / "atlas_rotate.pdf");
    auto parts = tools::execute(ToolKind::Split, ToolOptions{}, {copy}, kavrin_core::job::JobContext::silent(), djvu);
    ASSERT_TRUE(parts) << parts.error().display();
    EXPECT_EQ(parts->front().parent_path(), dir / "books" / "atlas_split");
}

TEST(ToolsExecute, RotateDeleteReorderWriteBesideTheSource) {
    TempDir dir;
    const fs::path doc = make_pdf(dir, "doc.pdf", 8);

    ToolOptions rotate;
    rotate.degrees = 180;
    auto turned = run(ToolKind::Rotate, rotate, {doc});
    ASSERT_TRUE(turned) << turned.error().display();
    EXPECT_EQ(turned->front(), dir / "doc_rotate.pdf");
    const auto seen = kavrin_test::inspect(turned->front());
    EXPECT_TRUE(seen.valid);
    // One angle per page: the blank page list turned all eight pages.
    EXPECT_EQ(seen.rotate, std::vector<long long>(8, 180));
    EXPECT_EQ(seen.texts, labels("P", 1, 8));
    auto turned_again = run(ToolKind::Rotate, rotate, {doc});
    ASSERT_TRUE(turned_again);
    // The name is taken, so the number goes in before the extension and the first result is kept.
    EXPECT_EQ(turned_again->front(), dir / "doc_rotate (2).pdf");

    ToolOptions del;
    // An open range runs to the last page. In 8 pages "8-" is page 8 alone, which leaves 1 to 7.
    del.pages = "8-";
    auto deleted = run(ToolKind::Delete, del, {doc});
    ASSERT_TRUE(deleted) << deleted.error().display();
    EXPECT_EQ(deleted->front(), dir / "doc_delete.pdf");
    EXPECT_EQ(texts_of(deleted->front()), labels("P", 1, 7));
    // The list covers the whole document. As doc_delete.pdf exists already, a wrongly written
    // result would show up as "doc_delete (2).pdf".
    del.pages = "1-8";
    auto all = run(ToolKind::Delete, del, {doc});
    ASSERT_FALSE(all);
    EXPECT_NE(all.error().display().find("cannot delete every page of a document"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "doc_delete (2).pdf"));

    const fs::path five = make_pdf(dir, "five.pdf", 5);
    ToolOptions order;
    // With 5 pages "4-" expands to 4, 5, so the list becomes 3, 1, 2, 4, 5 and names each page
    // exactly once.
    order.pages = "3, 1, 2, 4-";
    auto reordered = run(ToolKind::Reorder, order, {five});
    ASSERT_TRUE(reordered) << reordered.error().display();
    EXPECT_EQ(reordered->front(), dir / "five_reorder.pdf");
    EXPECT_EQ(texts_of(reordered->front()), (std::vector<std::string>{"P3", "P1", "P2", "P4", "P5"}));
    // Pages 2, 4 and 5 are left out. Reorder refuses such a list instead of dropping the pages.
    order.pages = "3, 1";
    auto partial = run(ToolKind::Reorder, order, {five});
    ASSERT_FALSE(partial);
    EXPECT_NE(partial.error().display().find("permutation"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "five_reorder (2).pdf"));
}

// How many times `file` was opened while `work` ran, as the kernel saw it.
int opens_of(const fs::path& file, const std::function<void()>& work) {
    // Non-blocking, so the read loop below ends once the queue is empty instead of waiting for
    // more events. Close-on-exec keeps the descriptor out of programs started by the work.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Closes are watched too: the kernel folds repeated events that are not read yet.
    if (fd < 0 || ::inotify_add_watch(fd, file.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        ADD_FAILURE() << "no inotify watch on " << file;
        // No real count is negative, so the caller's comparison fails as well.
        return -1;
    }
    // The watch is in place before the work starts, and the kernel queues the events until they
    // are read afterwards.
    work();
    int opens = 0;
    // The bytes are read as inotify_event records, so the buffer needs that type's alignment.
    alignas(inotify_event) char buffer[4096];
    // One read can return several records of varying length. Each is a fixed header followed by
    // len bytes of name, so the step to the next adds both. Reading repeats until it returns no
    // more data.
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
            if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) ++opens;
    ::close(fd);
    return opens;
}

TEST(ToolsExecute, AToolThatCountsPagesFirstReadsItsInputOnce) {
    TempDir dir;
    const fs::path doc = make_pdf(dir, "doc.pdf", 3);
    struct Case {
        ToolKind mode;
        std::string pages;
    };
    // Each mode needs the page count before its real work, either to expand a blank list or to
    // check the given one. Counting in a separate pass would open the file a second time and give
    // 2.
    for (const Case& c : {Case{ToolKind::Rotate, ""}, Case{ToolKind::Delete, "2"}, Case{ToolKind::Reorder, "3,1,2"},
                          Case{ToolKind::Split, ""}}) {
        SCOPED_TRACE(tools::mode_name(c.mode));
        ToolOptions o;
        o.pages = c.pages;
        kavrin_core::Result<tools::Paths> got;
        EXPECT_EQ(opens_of(doc, [&] { got = run(c.mode, o, {doc}); }), 1);
        EXPECT_TRUE(got) << got.error().display();
    }
}

TEST(ToolsExecute, MergeImagesWatermarkCompress) {
    TempDir dir;
    const fs::path b = make_pdf(dir, "b.pdf", 2, "B");
    const fs::path a = make_pdf(dir, "a.pdf", 1, "A");
    // The files go in as b, a, against the alphabet, so the expected texts show that the given
    // order is kept. The output takes its name from the first file.
    auto merged = run(ToolKind::Merge, {}, {b, a});
    ASSERT_TRUE(merged) << merged.error().display();
    EXPECT_EQ(merged->front(), dir / "b_merge.pdf");
    EXPECT_EQ(texts_of(merged->front()), (std::vector<std::string>{"B1", "B2", "A1"}));

    // The colour function ignores its arguments, so the picture is one flat colour. Only the page
    // count is checked: one image makes one page.
    const fs::path png = dir.write("photo.png", kavrin_test::rgb_png(40, 30, [](auto, auto) {
        return kavrin_test::Rgb{200, 10, 10};
    }));
    auto images = run(ToolKind::Images, {}, {png});
    ASSERT_TRUE(images) << images.error().display();
    EXPECT_EQ(images->front(), dir / "photo_images.pdf");
    EXPECT_EQ(texts_of(images->front()).size(), 1u);

    ToolOptions mark;
    // The é lies outside ASCII but inside Latin-1, so this text is accepted.
    mark.watermark.text = "Café";
    auto marked = run(ToolKind::Watermark, mark, {a});
    ASSERT_TRUE(marked) << marked.error().display();
    EXPECT_EQ(marked->front(), dir / "a_watermark.pdf");
    const auto stamped = texts_of(marked->front());
    ASSERT_EQ(stamped.size(), 1u);
    // A search and not an equality, because the watermark's own text may be extracted along with
    // the page's.
    EXPECT_NE(stamped.front().find("A1"), std::string::npos) << stamped.front();
    // Cyrillic is outside Latin-1, so the tool refuses it. The next free name, "a_watermark
    // (2).pdf", must stay unused.
    mark.watermark.text = "Тест";
    EXPECT_FALSE(run(ToolKind::Watermark, mark, {a}));
    EXPECT_FALSE(fs::exists(dir / "a_watermark (2).pdf"));

    // Compressing has to keep the pages and their texts; the file size is not compared here.
    auto small = run(ToolKind::Compress, {}, {b});
    ASSERT_TRUE(small) << small.error().display();
    EXPECT_EQ(texts_of(small->front()), (std::vector<std::string>{"B1", "B2"}));

    EXPECT_FALSE(run(ToolKind::Merge, {}, {}));
    // A PDF header with no objects behind it: the failure has to come back as an error result.
    const fs::path broken = dir.write("broken.pdf", "%PDF-1.4\ntruncated");
    EXPECT_FALSE(run(ToolKind::Rotate, {}, {broken}));
}

TEST(ToolsRules, PageIndicesReadinessAndLatin1) {
    EXPECT_EQ(tools::page_indices("  ", 3), (std::vector<std::size_t>{0, 1, 2}));
    // Typed pages are 1-based and indices 0-based. Order and repeats are kept: 3 gives 2, 1-2
    // gives 0 and 1, and the second 3 gives 2 again.
    EXPECT_EQ(tools::page_indices("3, 1-2, 3", 4), (std::vector<std::size_t>{2, 0, 1, 2}));
    // Page 5 of 4 gives no list at all, not a shortened one.
    EXPECT_FALSE(tools::page_indices("5", 4));
    // Ranges are 0-based and include both ends, so a single page has equal ends.
    EXPECT_EQ(tools::single_pages(2), (std::vector<kavrin_core::ops::PageRange>{{0, 0}, {1, 1}}));

    // ÿ is U+00FF, the last Latin-1 character, and Ā on the next line is U+0100, the first one
    // past it, so the two pin the border.
    EXPECT_TRUE(tools::is_latin1("Café ÿ"));
    EXPECT_FALSE(tools::is_latin1("Ā"));
    EXPECT_FALSE(tools::is_latin1("Тест"));

    struct Case {
        ToolKind mode;
        std::string pages;
        std::string text;
        bool split_each;
        std::size_t files;
        bool ready;
    };
    // Merge needs two files. Split by ranges and Delete need a list that is more than blanks, and
    // Watermark needs visible Latin-1 text. Rotate, Compress, Images and Split into single pages
    // are ready with one file and no further input.
    const Case cases[] = {
        {ToolKind::Merge, "", "", true, 1, false},     {ToolKind::Merge, "", "", true, 2, true},
        {ToolKind::Images, "", "", true, 1, true},     {ToolKind::Split, "", "", true, 1, true},
        {ToolKind::Split, " ", "", false, 1, false},   {ToolKind::Split, "1", "", false, 1, true},
        {ToolKind::Rotate, "", "", true, 1, true},     {ToolKind::Delete, " \t", "", true, 1, false},
        {ToolKind::Reorder, "2,1", "", true, 1, true}, {ToolKind::Watermark, "", "  ", true, 1, false},
        {ToolKind::Watermark, "", "é", true, 1, true}, {ToolKind::Watermark, "", "Ж", true, 1, false},
        {ToolKind::Compress, "", "", true, 1, true},
    };
    for (const Case& c : cases) {
        ToolOptions o;
        o.pages = c.pages;
        o.watermark.text = c.text;
        o.split_each = c.split_each;
        EXPECT_EQ(tools::ready(c.mode, o, c.files), c.ready) << tools::mode_name(c.mode) << " " << c.pages << c.text;
    }
    // A merge kept waiting for a second file says so under its list.
    for (std::size_t files : {0u, 1u}) EXPECT_EQ(tools::missing_files_key(ToolKind::Merge, files), "tools.merge_needs_two");
    // No key means there is nothing to report: a merge has enough with two files, and Images with
    // one.
    EXPECT_FALSE(tools::missing_files_key(ToolKind::Merge, 2));
    EXPECT_FALSE(tools::missing_files_key(ToolKind::Images, 1));
}

// Each mode's button shows its own glyph, and every one is baked into the font.
TEST(ToolsRules, ModeGlyphsAreTheirOwnAndBaked) {
    const std::pair<ToolKind, char32_t> cases[] = {
        {ToolKind::Merge, 0xE710},   {ToolKind::Split, 0xEAE0},   {ToolKind::Rotate, 0xE036},
        {ToolKind::Delete, 0xE4A6},  {ToolKind::Reorder, 0xE098}, {ToolKind::Watermark, 0xEA48},
        {ToolKind::Compress, 0xE958}, {ToolKind::Images, 0xE2CA},
    };
    const auto& baked = kavrin_desktop::icons::kUsedGlyphs;
    for (const auto& [mode, code] : cases) {
        SCOPED_TRACE(tools::mode_name(mode));
        const std::string glyph = tools::mode_icon(mode);
        // Code points from U+0800 to U+FFFF take three bytes in UTF-8, and the decoding below
        // relies on that length.
        ASSERT_EQ(glyph.size(), 3u);
        // The first byte carries 4 bits and the other two 6 each. U+E710 is EE 9C 90, which gives
        // E000 + 700 + 10. The masks also remove the sign extension where char is signed.
        const char32_t decoded = ((glyph[0] & 0x0F) << 12) | ((glyph[1] & 0x3F) << 6) | (glyph[2] & 0x3F);
        EXPECT_EQ(decoded, code);
        EXPECT_NE(std::find(baked.begin(), baked.end(), code), baked.end());
    }
}

TEST(ToolsRules, AnotherModeResetsOptionsAToolIntentDoesNot) {
    tools::ToolsFlow flow;
    flow.pick(ToolKind::Split);
    flow.tool_options.pages = "1-3";
    flow.tool_options.degrees = 270;
    // Picking the mode that is already set is no change, so the typed pages stay.
    flow.pick(ToolKind::Split);
    EXPECT_EQ(flow.tool_options.pages, "1-3");
    // The intent moves from Split to Rotate and still keeps the options, unlike the pick of Delete
    // below.
    flow.apply_intent({kavrin_desktop::context::Intent::Tool{ToolKind::Rotate}});
    EXPECT_EQ(flow.mode, ToolKind::Rotate);
    EXPECT_EQ(flow.tool_options.pages, "1-3");
    // A real change of mode puts all options back to their defaults, including the 270 degrees set
    // above.
    flow.pick(ToolKind::Delete);
    EXPECT_EQ(flow.tool_options.pages, "");
    EXPECT_EQ(flow.tool_options.degrees, 90);
    EXPECT_TRUE(flow.tool_options.split_each);
    EXPECT_EQ(flow.tool_options.watermark.font_size, 48.0f);
    EXPECT_EQ(flow.tool_options.watermark.opacity, 0.25f);
    EXPECT_FALSE(flow.multiple());
    flow.pick(ToolKind::Images);
    EXPECT_TRUE(flow.multiple());
    EXPECT_EQ(flow.kinds().front(), kavrin_desktop::files::FileKind::Image);
}

}  // namespace
