/*
 * Checks how the viewer opens files, from naming cached previews to drawing pages. prepare turns a
 * path and its kind into a source to draw, its page sizes and, where there is one, a file for the
 * tools to work on; renderer::render and PageTextures then draw from that source. Conversions are
 * kept in the cache's preview folder under names derived from the source's path, size and time,
 * and several tests look into that folder to see what was reused or left behind. Tests that need
 * outside programs skip themselves, or their remaining part, where one is not installed.
 */
#include "app/viewer/open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <span>
#include <memory>
#include <cmath>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/paths.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/files.h"
#include "tests/support/measure.h"
#include "tests/support/png.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace kavrin_desktop::viewer::open {
namespace {

namespace fs = std::filesystem;
using kavrin_core::document::kind::DocumentKind;
using kavrin_core::job::JobContext;
using kavrin_test::TempDir;

// Gives each test its own data, config and cache folders, so the contents of the preview folder
// come from that test alone.
kit::Kit kit_in(const TempDir& dir) {
    kit::Kit kit{kavrin_core::paths::AppPaths::rooted(dir / "data", dir / "config", dir / "cache"),
                 kavrin_core::config::Settings::defaults(), {}};
    // The resources lie beside the test binary, not under the temporary root.
    kit.paths.resources = kavrin_core::paths::resources_beside(fs::read_symlink("/proc/self/exe"));
    return kit;
}

std::vector<fs::path> previews(const kit::Kit& kit) {
    std::vector<fs::path> out;
    std::error_code ec;
    // With the error code, a preview folder that does not exist yet gives an empty list instead of
    // an exception.
    for (const auto& entry : fs::directory_iterator(kit.paths.cache / "preview", ec)) out.push_back(entry.path());
    return out;
}

void set_mtime(const fs::path& path, std::time_t sec) {
    // Access and modification time are both set, to whole seconds. Fixed times let a test make a
    // new version of a file without waiting for the clock to move on.
    struct timespec times[2] = {{sec, 0}, {sec, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(PreviewName, HashesPathSizeAndTimeLikeTheReference) {
    // Golden values from CPython's hash of the same byte stream with a zero seed.
    struct Case { std::string_view path; std::uint64_t size, ticks; std::string_view want; };
    // The first two rows differ by a "." step and must hash alike. The others show what does
    // count: letter case, one byte of size, one tick of time, and a backslash, which is an
    // ordinary character here and not a separator.
    for (const Case& c : std::initializer_list<Case>{
             {"/tmp/a/./b\\c.ods", 1234, 133000000000000000, "bf471e2d704449c1"},
             {"/tmp/a/b\\c.ods", 1234, 133000000000000000, "bf471e2d704449c1"},
             {"/tmp/A/b\\c.ods", 1234, 133000000000000000, "71d61fb3f98e6b70"},
             {"/tmp/a/b\\c.ods", 1235, 133000000000000000, "ff65e1e0c7fb69af"},
             {"/tmp/a/b\\c.ods", 1234, 133000000000000001, "a47116ecebd285b8"},
             {"/tmp/a/b/c.ods", 1234, 133000000000000000, "3eb675cefa1d2d26"},
             {"/tmp/a/.hidden/./", 0, 0, "91ce419e21a81e79"},
             {"./x", 7, 9, "a8707d8fd3601f7d"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(preview_name(c.path, c.size, c.ticks), std::string(c.want) + ".pdf");
    }
}

TEST(CachedPdf, NamesEachVersionOfTheSource) {
    TempDir dir;
    fs::path source = dir.write("sheet.ods", "x");
    set_mtime(source, 1700000000);
    auto first = cached_pdf(dir / "cache", source);
    ASSERT_TRUE(first) << first.error().display();
    EXPECT_TRUE(fs::is_directory(dir / "cache" / "preview"));
    // The name is built from size 1, the single byte written above, and the time in ticks:
    // 1700000000 + 11644473600 = 13344473600 seconds, times ten million.
    EXPECT_EQ(first->filename(), preview_name(source.native(), 1, (1700000000ULL + 11644473600ULL) * 10000000ULL));
    // cached_pdf makes the preview folder but only names the file; converting is left to the
    // caller.
    EXPECT_FALSE(fs::exists(*first));
    // One second later with the same content must give another name, or an outdated preview would
    // be shown.
    set_mtime(source, 1700000001);
    auto second = cached_pdf(dir / "cache", source);
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    auto missing = cached_pdf(dir / "cache", dir / "gone.ods");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().display().find("gone.ods"), std::string::npos);
}

TEST(Prepare, ImagesAreOnePageAtThreeQuartersOfTheirPixels) {
    TempDir dir;
    auto png = kavrin_test::rgb_png(1000, 800, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{9, 9, 9}; });
    fs::path path = dir.write("scan.png", png);
    auto kit = kit_in(dir);
    auto prepared = prepare(kit, path, DocumentKind::Image{}, JobContext::silent());
    ASSERT_TRUE(prepared) << prepared.error().display();
    // The view measures pages in points, and a pixel counts as three quarters of one: 1000 × 800
    // becomes 750 × 600.
    EXPECT_EQ(prepared->page_sizes, (std::vector<std::pair<float, float>>{{750, 600}}));
    EXPECT_EQ(prepared->work_file, path);
    EXPECT_FALSE(prepared->view_only);
    EXPECT_TRUE(std::holds_alternative<renderer::ImageSource>(prepared->source.kind));

    // A header claiming 40000 x 40000 pixels is refused before anything is decoded.
    std::string huge = png;
    for (int i = 0; i < 2; ++i) {
        // A PNG keeps width and height as big-endian 32-bit numbers at bytes 16 and 20, behind the
        // signature and the first chunk's length and type. 40000 is 0x9C40, so the last two bytes
        // are 0x9C and 0x40.
        huge[16 + 4 * i] = 0;
        huge[17 + 4 * i] = 0;
        huge[18 + 4 * i] = static_cast<char>(40000 >> 8);
        huge[19 + 4 * i] = static_cast<char>(40000 & 0xff);
    }
    struct Case { fs::path path; std::string_view message; };
    // The first file holds a good PNG under a foreign extension: the decoder is chosen by the
    // name, not by the content.
    for (const Case& c : std::initializer_list<Case>{{dir.write("page.xyz", png), "no decoder for .xyz images"},
                                                     {dir.write("bad.png", "not a picture"), "not a PNG image"},
                                                     {dir.write("huge.png", huge), "40000 x 40000"},
                                                     {dir.write("cut.png", png.substr(0, png.size() / 2)), "cannot be decoded"},
                                                     {dir / "missing.png", "No such file"}}) {
        SCOPED_TRACE(c.path);
        auto failed = prepare(kit, c.path, DocumentKind::Image{}, JobContext::silent());
        ASSERT_FALSE(failed);
        std::string text = failed.error().display();
        // rfind with position 0 tests the start of the text, so the message must open with the
        // file's path.
        EXPECT_EQ(text.rfind("conversion error: " + c.path.string() + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
}

TEST(Prepare, PdfsOpenWithTheirPageSizesAndRefuseEncryptionAndCancel) {
    TempDir dir;
    auto kit = kit_in(dir);
    fs::path pdf = dir / "two.pdf";
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(pdf, {{600, 800, {}}, {300, 200, {}}}));
    auto prepared = prepare(kit, pdf, DocumentKind::Pdf{}, JobContext::silent());
    ASSERT_TRUE(prepared) << prepared.error().display();
    EXPECT_EQ(prepared->page_sizes, (std::vector<std::pair<float, float>>{{600, 800}, {300, 200}}));
    EXPECT_EQ(prepared->work_file, pdf);
    EXPECT_FALSE(prepared->view_only);

    JobContext cancelled = JobContext::silent();
    // Cancelled before the call, so the outcome does not depend on timing.
    cancelled.cancel.cancel();
    auto stopped = open_pdf(kit, pdf, cancelled);
    ASSERT_FALSE(stopped);
    // A cancel has its own error kind, which lets a caller tell it from a file that failed to
    // open.
    EXPECT_TRUE(std::holds_alternative<kavrin_core::error::Cancelled>(stopped.error().kind()));

    // A file cut short that the engine repairs into no pages at all is an error, not an empty viewer.
    for (const fs::path& empty :
         {dir.write("none.pdf", "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                                "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n"),
          dir.write("head.pdf", "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n2 0 obj\n<</Length 3 0 R/Filter/FlateDecode>>\nstream\n")}) {
        SCOPED_TRACE(empty);
        auto failed = prepare(kit, empty, DocumentKind::Pdf{}, JobContext::silent());
        ASSERT_FALSE(failed);
        EXPECT_NE(failed.error().display().find("no pages"), std::string::npos) << failed.error().display();
    }

    // Placed here so that the checks above run without qpdf too; the locked and the cut file below
    // are what gets skipped.
    if (!kavrin_test::on_path("qpdf")) GTEST_SKIP() << "qpdf not installed";
    fs::path locked = dir / "locked.pdf";
    // qpdf takes the user password, the owner password and the key length in that order. prepare
    // is given no password, so a file that needs one has to be refused.
    ASSERT_EQ(kavrin_test::run({"qpdf", "--encrypt", "user", "owner", "256", "--", pdf.string(), locked.string()}), 0);
    EXPECT_FALSE(prepare(kit, locked, DocumentKind::Pdf{}, JobContext::silent()));
    // The first 200 bytes of a good PDF, without the cross-reference table and trailer that stand
    // at its end.
    fs::path truncated = dir.write("cut.pdf", kavrin_test::read_file(pdf).substr(0, 200));
    EXPECT_FALSE(prepare(kit, truncated, DocumentKind::Pdf{}, JobContext::silent()));
}

TEST(Prepare, APdfOnlyThePageToolsReaderMendsIsShownThroughItsCopy) {
    TempDir dir;
    auto kit = kit_in(dir);
    if (!kavrin_test::on_path("qpdf")) GTEST_SKIP() << "qpdf not installed";
    for (const kavrin_test::pdf::DamagedPdf& c : kavrin_test::pdf::damaged_pdfs()) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.write("damaged.pdf", c.bytes);
        // Declared outside the block to hold the folder after `prepared` is gone; its last
        // reference can then be dropped at a known moment.
        std::shared_ptr<const renderer::RemovedFolder> folder;
        {
            auto prepared = prepare(kit, file, DocumentKind::Pdf{}, JobContext::silent());
            ASSERT_TRUE(prepared) << prepared.error().display();
            EXPECT_EQ(prepared->page_sizes, (std::vector<std::pair<float, float>>{{c.width, c.height}}));
            // The page tools work on the file itself; the pages drawn and read are the copy's.
            EXPECT_EQ(prepared->work_file, file);
            auto text = prepared->source.page_text(kit, 0);
            ASSERT_TRUE(text) << text.error().display();
            EXPECT_NE(text->find("Potato"), std::string::npos) << *text;
            const auto& pdf = std::get<renderer::PdfSource>(prepared->source.kind);
            ASSERT_TRUE(pdf.copy);
            // The path that is drawn lies in the preview folder, while work_file above still names
            // the damaged original. Mixing the two up would make the page tools edit a copy that
            // is about to vanish.
            EXPECT_TRUE(pdf.doc.path.string().starts_with((kit.paths.cache / "preview").string()));
            struct stat st {};
            ASSERT_EQ(::stat(pdf.copy->path.c_str(), &st), 0);
            // The copy holds the document's content, so its folder is open to the owner alone.
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            folder = pdf.copy;
        }
        // The copy goes with the last view of it.
        const fs::path copy_folder = folder->path;
        folder.reset();
        EXPECT_FALSE(fs::exists(copy_folder));
    }
}

TEST(Prepare, DjvuIsViewOnlyAndItsPdfCopyIsMadeOnce) {
    TempDir dir;
    auto kit = kit_in(dir);
    if (!djvu_tools(kit) || !kavrin_test::on_path("c44")) GTEST_SKIP() << "DjVuLibre not installed";
    // A plain grey picture in binary PPM, 300 by 200 pixels with three bytes each, as input for
    // the c44 encoder.
    std::string ppm = "P6\n300 200\n255\n" + std::string(300 * 200 * 3, '\x80');
    fs::path image = dir.write("page.ppm", ppm);
    fs::path djvu = dir / "book.djvu";
    ASSERT_EQ(kavrin_test::run({"c44", "-dpi", "150", image.string(), djvu.string()}), 0);
    EXPECT_EQ(missing_tool(DocumentKind::Djvu{}, kit), kNothingMissing);

    auto prepared = prepare(kit, djvu, DocumentKind::Djvu{}, JobContext::silent());
    ASSERT_TRUE(prepared) << prepared.error().display();
    // At 150 dpi, 300 pixels are 2 inches or 144 points, and 200 pixels are 96 points.
    EXPECT_EQ(prepared->page_sizes, (std::vector<std::pair<float, float>>{{144, 96}}));
    // There is no file for the page tools to work on, which goes with view_only.
    EXPECT_EQ(prepared->work_file, std::nullopt);
    EXPECT_TRUE(prepared->view_only);
    std::optional<kavrin_core::pdf::PdfEngine> engine;
    // A scale of 2 on 144 × 96 points gives 288 × 192 pixels; the closing 0 sets no limit on the
    // side.
    auto page = renderer::render(kit, engine, prepared->source, renderer::Request{{0, renderer::Surface::Page, 200}, 2, 0});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->width, 288u);
    EXPECT_EQ(page->height, 192u);

    // A cancelled copy leaves nothing in the preview folder.
    JobContext cancelled = JobContext::silent();
    cancelled.cancel.cancel();
    EXPECT_FALSE(companion_pdf(kit, djvu, cancelled));
    EXPECT_TRUE(previews(kit).empty());

    // The cancelled attempt must not stand in the way of a later one.
    auto copy = companion_pdf(kit, djvu, JobContext::silent());
    ASSERT_TRUE(copy) << copy.error().display();
    // In a folder of its own version, under the DjVu's name.
    EXPECT_EQ(previews(kit), std::vector<fs::path>{copy->parent_path()});
    EXPECT_EQ(copy->filename(), "book.pdf");
    // An unchanged write time shows that the second call returned the existing copy and did not
    // convert again.
    auto made = fs::last_write_time(*copy);
    auto again = companion_pdf(kit, djvu, JobContext::silent());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *copy);
    EXPECT_EQ(fs::last_write_time(*again), made);

    fs::path broken = dir.write("broken.djvu", "AT&TFORM garbage");
    EXPECT_FALSE(prepare(kit, broken, DocumentKind::Djvu{}, JobContext::silent()));
}

TEST(Prepare, FilesThatDoNotOpenSayOnePlainSentence) {
    TempDir dir;
    auto kit = kit_in(dir);
    if (!djvu_tools(kit) || !kavrin_test::on_path("qpdf")) GTEST_SKIP() << "DjVuLibre or qpdf not installed";
    const OpenTexts texts{"Locked.", "Damaged.", "Damaged PDF.", "No pages.", "Unreadable."};
    fs::path pdf = dir / "one.pdf";
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(pdf, {{600, 800, {}}}));
    fs::path locked = dir / "locked.pdf";
    ASSERT_EQ(kavrin_test::run({"qpdf", "--encrypt", "user", "owner", "256", "--", pdf.string(), locked.string()}), 0);
    struct Case {
        fs::path file;
        DocumentKind kind;
        std::string want;
    };
    // A damaged file gets another sentence as a PDF than as a DjVu, so the kind passed to
    // plain_error matters as well as the error. A PDF that opens with zero pages and one that does
    // not exist are told apart from damage.
    for (const Case& c : std::initializer_list<Case>{
             {locked, DocumentKind::Pdf{}, "Locked."},
             {dir.write("broken.djvu", "AT&TFORM\x00\x00\x00\x20DJVUINFO"), DocumentKind::Djvu{}, "Damaged."},
             {dir.write("junk.pdf", "not a pdf"), DocumentKind::Pdf{}, "Damaged PDF."},
             {dir.write("empty.pdf", kavrin_test::pdf::hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                                "<< /Type /Pages /Count 0 /Kids [] >>"})),
              DocumentKind::Pdf{}, "No pages."},
             {dir / "gone.pdf", DocumentKind::Pdf{}, "Unreadable."},
             // Other failures keep their own words.
             {dir.write("junk.png", "not a picture"), DocumentKind::Image{},
              "conversion error: " + (dir / "junk.png").string() + ": the file is not a PNG image"}}) {
        SCOPED_TRACE(c.file);
        auto failed = prepare(kit, c.file, c.kind, JobContext::silent());
        ASSERT_FALSE(failed);
        EXPECT_EQ(plain_error(failed.error(), c.kind, texts).display(), c.want);
    }
}

TEST(Prepare, SpreadsheetsAreConvertedOncePerVersion) {
    TempDir dir;
    auto kit = kit_in(dir);
    if (!kit.soffice()) GTEST_SKIP() << "LibreOffice not installed";
    // The test goes on only where soffice was found, so nothing may be reported missing; text
    // files need no outside program at all.
    EXPECT_EQ(missing_tool(DocumentKind::Spreadsheet{}, kit), kNothingMissing);
    EXPECT_EQ(missing_tool(DocumentKind::Text{}, kit), kNothingMissing);
    fs::path csv = dir.write("in/sheet.csv", "a,b\n1,2\n");
    // The ODS is made by LibreOffice itself, with a profile folder of its own inside the temporary
    // directory.
    auto made = kavrin_test::soffice_convert(csv, "ods", dir / "in", dir / "profile");
    ASSERT_TRUE(made) << made.error();
    fs::path ods = *made;
    // A known time makes the later change to 1700000100 a certain one.
    set_mtime(ods, 1700000000);
    DocumentKind kind = DocumentKind::Spreadsheet{kavrin_core::document::kind::OfficeFamily::OpenDocument};

    auto first = prepare(kit, ods, kind, JobContext::silent());
    ASSERT_TRUE(first) << first.error().display();
    EXPECT_TRUE(first->view_only);
    EXPECT_EQ(first->page_sizes.size(), 1u);
    // Unlike a DjVu, a converted spreadsheet does have a work file: the PDF in the preview folder.
    ASSERT_TRUE(first->work_file);
    EXPECT_EQ(first->work_file->parent_path(), kit.paths.cache / "preview");
    auto stamp = fs::last_write_time(*first->work_file);

    auto second = prepare(kit, ods, kind, JobContext::silent());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->work_file, first->work_file);
    // Same path and same write time: the second opening took the finished PDF from the cache.
    EXPECT_EQ(fs::last_write_time(*second->work_file), stamp);

    // The content is the same, but the new time alone makes it another version and forces a fresh
    // conversion.
    set_mtime(ods, 1700000100);
    auto third = prepare(kit, ods, kind, JobContext::silent());
    ASSERT_TRUE(third) << third.error().display();
    EXPECT_NE(third->work_file, first->work_file);
    EXPECT_EQ(previews(kit).size(), 2u);  // the old copy stays, no temporary is left
}

// A page through the render thread's own path equals mutool's drawing of it; a
// scale too large for the texture limit is brought down to fit it.
TEST(Render, PdfPagesMatchMutoolAndFitTheSideLimit) {
    TempDir dir;
    auto kit = kit_in(dir);
    if (!kavrin_test::on_path("mutool")) GTEST_SKIP() << "mutool not installed";
    fs::path pdf = dir / "page.pdf";
    kavrin_test::pdf::PagePlan plan;
    plan.with_drawing = true;
    plan.texts = {{72, 700, 24, "Viewer page"}};
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(pdf, {plan}));
    auto prepared = open_pdf(kit, pdf, JobContext::silent());
    ASSERT_TRUE(prepared) << prepared.error().display();
    // Passed to each render call below. It starts empty, the first call fills it, and the later
    // ones reuse the same engine.
    std::optional<kavrin_core::pdf::PdfEngine> engine;
    for (float zoom : {1.0f, 2.0f}) {
        SCOPED_TRACE(zoom);
        auto image = renderer::render(kit, engine, prepared->source,
                                      renderer::Request{{0, renderer::Surface::Page, renderer::zoom_pct(zoom)}, zoom, 8192});
        ASSERT_TRUE(image);
        fs::path ppm = dir / "mutool.ppm";
        // PDF points are 1/72 inch, so zoom 1 equals 72 dpi and zoom 2 equals 144 dpi; mutool
        // counts pages from 1.
        ASSERT_EQ(kavrin_test::run({"mutool", "draw", "-r", std::to_string(static_cast<int>(72 * zoom)), "-o",
                                    ppm.string(), pdf.string(), "1"}),
                  0);
        auto theirs = kavrin_test::pdf::read_ppm(ppm);
        // The sizes must agree before the loop, which walks both pixel buffers with one index.
        ASSERT_EQ(theirs.width, static_cast<int>(image->width));
        ASSERT_EQ(theirs.height, static_cast<int>(image->height));
        std::size_t differ = 0;
        // Ours has four bytes a pixel and mutool's three. A pixel counts once, as soon as one
        // colour channel is off by more than 8, so slight differences in smoothing are let
        // through.
        for (std::size_t i = 0, n = std::size_t{image->width} * image->height; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int{image->pixels[i * 4 + c]} - int{theirs.pixels[i * 3 + c]}) > 8) {
                    ++differ;
                    break;
                }
        // Fewer than one pixel in a thousand may differ.
        EXPECT_LT(static_cast<double>(differ) / (image->width * image->height), 0.001);
    }
    ASSERT_TRUE(engine);  // bound once, kept for the thread's later pages
    // The scale of 5 would make the page taller than the limit of 1000, so the scale is reduced
    // until the longer side fits and the proportions stay.
    auto capped = renderer::render(kit, engine, prepared->source,
                                   renderer::Request{{0, renderer::Surface::Page, 500}, 5, 1000});
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->height, 1000u);
    EXPECT_LE(capped->width, 1000u);
    // Past the last page: no image, no crash.
    EXPECT_FALSE(renderer::render(kit, engine, prepared->source, renderer::Request{{7, renderer::Surface::Page, 100}, 1, 0}));
}

// A page that draws for most of a minute must not hold back the next document: the
// view of the document being closed stops its render when it is dropped.
TEST(OpenPdf, TheNextDocumentDoesNotWaitBehindTheClosedOnesRender) {
    TempDir dir;
    const kit::Kit kit = kit_in(dir);
    kavrin_test::write_file(dir / "slow.pdf", kavrin_test::pdf::slow_page_pdf());
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(dir / "next.pdf", {kavrin_test::pdf::PagePlan{}}));
    auto slow = prepare(kit, dir / "slow.pdf", DocumentKind::Pdf{}, JobContext::silent());
    ASSERT_TRUE(slow) << slow.error().display();

    auto textures = std::make_optional(renderer::PageTextures::with_source(
        nullptr, kit, slow->source, std::make_shared<const std::function<void()>>([] {})));
    textures->request_visible(renderer::Surface::Page, 0, 1, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well into the drawing
    // Taken before reset(), so time spent waiting for the running render while the view is torn
    // down counts too.
    const auto closed_at = std::chrono::steady_clock::now();
    // Dropping the view has to stop its drawing. If the render ran on, opening the next file would
    // wait for it and miss the one-second limit below.
    textures.reset();
    auto next = prepare(kit, dir / "next.pdf", DocumentKind::Pdf{}, JobContext::silent());
    ASSERT_TRUE(next) << next.error().display();
    EXPECT_LT(std::chrono::steady_clock::now() - closed_at, std::chrono::seconds(1));
}

// Keeps, per page texture, the first row of the page's black band (-1: none), read
// down the middle column.
class BandSink final : public text::TextureSink {
public:
    int max_side() const override { return 8192; }
    std::size_t live() const override { return live_; }
    void frame_rendered() override {}
    std::map<std::string, int> band_rows;

protected:
    ImTextureID create(std::string_view name, int width, int height, std::span<const std::uint8_t> rgba) override {
        int row = -1;
        for (int y = 0; y < height && row < 0; ++y)
            if (rgba[(static_cast<std::size_t>(y) * width + width / 2) * 4] < 64) row = y;
        band_rows[std::string(name)] = row;
        ++live_;
        // Counts up from 1, so an id is never null, which could be taken for no texture.
        return reinterpret_cast<ImTextureID>(++next_);
    }
    void release(ImTextureID) override { --live_; }

private:
    std::uintptr_t next_ = 0;
    std::size_t live_ = 0;
};

// A long scan scrolled through a page at a time: the engine keeps the pictures of the
// pages the view holds, not of every page it has shown, and each page still shows its own.
TEST(OpenPdf, ScrollingThroughAScanKeepsTheEnginesMemoryToThePagesInView) {
    TempDir dir;
    const kit::Kit kit = kit_in(dir);
    kavrin_test::write_file(dir / "scan.pdf", kavrin_test::pdf::grey_scans_pdf(30));
    auto prepared = prepare(kit, dir / "scan.pdf", DocumentKind::Pdf{}, JobContext::silent());
    ASSERT_TRUE(prepared) << prepared.error().display();
    // At this zoom the 300 dpi scans are decoded whole: 8.7 MB a page.
    constexpr float kZoom = 2.5f;
    // Scrolls through `count` pages in a view made for this run and returns the peak memory it
    // added. A page that is late or shows the wrong band makes the run fail, which the asserts
    // below see as a value not above 0.
    auto scroll = [&](std::size_t count) {
        return kavrin_test::peak_memory_added([&] {
            auto sink = std::make_shared<BandSink>();
            auto textures = renderer::PageTextures(
                sink, renderer::PageRenderer(kit, prepared->source, std::make_shared<const std::function<void()>>()));
            // Down to page count - 1, then back to the first, which was let go on the way.
            std::vector<std::size_t> shown;
            for (std::size_t p = 0; p < count; ++p) shown.push_back(p);
            // Page 0 is shown again to check that a page dropped on the way is drawn anew, and
            // with its own picture.
            shown.push_back(0);
            for (std::size_t p : shown) {
                // The deadline is set anew for each page, so a slow machine gets two minutes a
                // page and not for the whole scroll.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                for (;;) {
                    // Asked for again on each round, as a frame loop would; receive then takes in
                    // what the render thread has finished.
                    textures.request_visible(renderer::Surface::Page, p, p + 1, kZoom);
                    textures.receive();
                    const text::Texture* t = textures.get(renderer::Surface::Page, p);
                    if (t && sink->band_rows.contains(fmt::format("pdf-Page-{}", p))) break;
                    if (std::chrono::steady_clock::now() > deadline) return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                // The band of scan i starts at row 100 + 100 i of 3,508.
                const text::Texture* t = textures.get(renderer::Surface::Page, p);
                // The band is scaled to the texture's height: for page 2 it starts at row 300 of
                // 3508, which is row 150 in a texture 1754 high. Three rows either way are allowed
                // for rounding and smoothing.
                const double want = (100.0 + 100.0 * static_cast<double>(p)) * t->height() / 3508.0;
                if (std::abs(sink->band_rows[fmt::format("pdf-Page-{}", p)] - want) > 3) return false;
            }
            return true;
        });
    };
    // Both runs carry the same fixed costs, so the difference between them leaves what the 24
    // additional pages add.
    const long six = scroll(6);
    const long thirty = scroll(30);
    ASSERT_GT(six, 0) << "a page not drawn, or drawn without its own band";
    ASSERT_GT(thirty, 0) << "a page not drawn, or drawn without its own band";
    // Before, every page shown stayed decoded in the engine's store up to its 160 MiB.
    EXPECT_LT(thirty - six, 40L << 20) << "6 pages: " << (six >> 20) << " MiB, 30 pages: " << (thirty >> 20)
                                       << " MiB";
}

}  // namespace
}  // namespace kavrin_desktop::viewer::open
