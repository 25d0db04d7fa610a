// Opening, measuring, rendering, reading and searching PDFs through the engine,
// with PDFs made in the test: by our own create, by qpdf and by LibreOffice.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "core/file_io.h"
#include "core/pdf/document_key.h"
#include "core/pdf/text_codec.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core::pdf;
using namespace kavrin_test::pdf;
using kavrin_test::TempDir;

// Opens a file that is expected to open. A failure is recorded in the running test and an empty
// PdfDocument returned, so the test goes on to its next checks instead of reading a value that is
// not there.
PdfDocument open_ok(const std::filesystem::path& path, std::optional<std::string> password = std::nullopt) {
    auto doc = engine().open(path, password);
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().display());
    return doc ? *doc : PdfDocument{};
}

// One page of five lines, used by the render, text and password tests. Positions are in points
// from the bottom left, so a baseline at 700 lies 92 below the top of a 792 point page. The search
// checks depend on the exact words: "Привет" stands twice on one line, and "brown" and "fox" meet
// at a line break.
std::vector<PagePlan> text_pages() {
    PagePlan p;
    p.texts = {{72, 700, 24, "Hello World"},
               {72, 600, 18, "Salom dunyo, o'zbek tili"},
               {72, 500, 18, "Привет мир и привет всем"},
               {72, 400, 14, "The quick brown"},
               {72, 380, 14, "fox jumps"}};
    return {p};
}

TEST(PdfPages, CountsAndSizesIncludingRotatedPages) {
    TempDir dir;
    PagePlan wide;
    wide.width = 300;
    wide.height = 200;
    PagePlan text_page;
    text_page.texts = {{72, 700, 20, "Top line"}, {72, 100, 20, "Bottom line"}};
    ASSERT_TRUE(make_pdf(dir / "plain.pdf", {PagePlan{}, wide, text_page}));
    // qpdf counts pages from 1, so this turns the text page, which the engine calls page 2. Its
    // 612 x 792 is then reported as 792 x 612, while the other two keep their sizes.
    ASSERT_EQ(run({"qpdf", (dir / "plain.pdf").string(), "--rotate=+90:3", (dir / "rotated.pdf").string()}).status, 0);

    PdfDocument doc = open_ok(dir / "rotated.pdf");
    EXPECT_EQ(doc.pages, 3);
    auto sizes = engine().page_sizes(doc);
    ASSERT_TRUE(sizes);
    EXPECT_EQ(*sizes, (std::vector<PageSize>{{612, 792}, {300, 200}, {792, 612}}));
    auto one = engine().page_size(doc, 2);
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, (PageSize{792, 612}));
    // The whole text of a turned page, also what lies beyond its displayed height.
    auto text = engine().page_text(doc, 2);
    ASSERT_TRUE(text);
    // The turned page is displayed 612 points high, but "Top line" has its baseline at 700 in the
    // page's own coordinates. Reading text by the displayed size would lose that line.
    EXPECT_EQ(*text, "Top line\r\nBottom line");

    // Out-of-range pages are refused before the file is looked at.
    std::filesystem::remove(dir / "rotated.pdf");
    // 3 is the first index past the end. 65536 becomes 0 when cut to 16 bits, so it is refused
    // only if the range is checked on the full value.
    for (std::size_t page : {std::size_t{3}, std::size_t{65536}}) {
        auto r = engine().page_size(doc, page);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), fmt::format("pdf error: page {} out of range (0..3)", page));
    }
    // A page within the range does need the file, so the same call now fails with an Io error
    // instead of a range message.
    auto gone = engine().page_size(doc, 0);
    ASSERT_FALSE(gone);
    EXPECT_TRUE(gone.error().is<kavrin_core::error::Io>());
}

// A page tree whose /Count says `count` over `kids` real pages (a wide one and square
// ones), written by hand; qpdf rebuilds its cross-reference table.
std::string counted_tree(std::string_view count, int kids) {
    std::string refs, pages;
    for (int i = 0; i < kids; ++i) {
        // The catalog and the tree root are objects 1 and 2, so page i is object 3 + i. With three
        // kids the pages are objects 3 to 5 and /Size, one more than the highest number, is 6.
        refs += fmt::format("{} 0 R ", 3 + i);
        pages += fmt::format("{} 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 {} 100] >> endobj\n", 3 + i,
                             i == 0 ? 200 : 100);
    }
    return fmt::format("%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                       "2 0 obj << /Type /Pages /Kids [{}] /Count {} >> endobj\n{}"
                       "trailer << /Root 1 0 R /Size {} >>\n%%EOF\n",
                       refs, count, pages, 3 + kids);
}

TEST(PdfPages, TheCountIsThePagesTheTreeReallyHolds) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string_view count;
        int kids;
    };
    // The expected answer is `kids` in every row, whatever the written count says: "5" over three
    // pages must give 3, and so must "1".
    for (const Case& c : std::initializer_list<Case>{
             {"far too many", "2147483647", 1}, {"too many", "5", 3}, {"too few", "1", 3}, {"honest", "2", 2}}) {
        SCOPED_TRACE(c.name);
        kavrin_test::write_file(dir / "raw.pdf", counted_tree(c.count, c.kids));
        const auto file = dir / (std::string(c.name) + ".pdf");
        RunResult fixed = run({"qpdf", (dir / "raw.pdf").string(), file.string()});
        ASSERT_TRUE(fixed.status == 0 || fixed.status == 3) << fixed.status;  // 3: repaired with warnings
        PdfDocument doc = open_ok(file);
        EXPECT_EQ(doc.pages, c.kids);
        auto sizes = engine().page_sizes(doc);
        ASSERT_TRUE(sizes);
        EXPECT_EQ(sizes->size(), static_cast<std::size_t>(c.kids));
        // The first page is 200 wide and the others 100, so the widths show that the pages come in
        // tree order, and drawing them shows that every counted page can be loaded.
        for (int page = 0; page < c.kids; ++page) {
            auto image = engine().render(doc, static_cast<std::size_t>(page), 1);
            EXPECT_TRUE(image) << page << ": " << image.error().display();
            EXPECT_EQ(image->width, page == 0 ? 200u : 100u);
        }
        // The index just past the real pages is refused, also in the rows whose written count
        // would have allowed it.
        EXPECT_FALSE(engine().render(doc, static_cast<std::size_t>(c.kids), 1));
    }
}

// A page `width` wide that needs nothing from its ancestors, with `parent` as /Parent.
std::string self_contained_page(int width, int parent) {
    // These four entries, the two boxes, the rotation and the resources, are the ones a PDF page
    // may inherit. Writing all of them on the page leaves nothing to look up through /Parent.
    return fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 {} 100] /CropBox [0 0 {} 100] /Rotate 0 "
                       "/Resources << >> >>",
                       parent, width, width);
}

TEST(PdfPages, TreesOtherReadersOpenGiveTheirPages) {
    TempDir dir;
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    // Every level of a deep chain names the next as its only kid.
    // With `inherited`, the page takes its media box from the root, all levels up.
    auto chain = [&](int depth, bool inherited = false) {
        // Objects are numbered by their place in the list, from 1. Level L is therefore object L +
        // 2, its parent L + 1 and its kid L + 3. With a depth of 12 the levels are objects 2 to
        // 13, and the page is object 14 with parent 13.
        std::vector<std::string> objects{catalog};
        for (int level = 0; level < depth; ++level)
            objects.push_back(fmt::format("<< /Type /Pages {} {} /Count 1 /Kids [{} 0 R] >>",
                                          level ? fmt::format("/Parent {} 0 R", level + 1) : "",
                                          level == 0 && inherited ? "/MediaBox [0 0 150 100]" : "", level + 3));
        // Without a box of its own the page can get its 150 x 100 size only from the root, so the
        // lookup has to climb through every level of the chain.
        objects.push_back(inherited ? fmt::format("<< /Type /Page /Parent {} 0 R >>", depth + 1)
                                    : self_contained_page(150, depth + 1));
        return objects;
    };
    struct Case {
        const char* name;
        std::vector<std::string> objects;
        std::vector<unsigned> widths;
    };
    // `widths` holds the expected pages in order, one entry each. In the case with the wrong count
    // the inner node claims 7 pages but holds one, so the answer is the two pages found and not a
    // sum of the counts.
    for (const Case& c : std::initializer_list<Case>{
             {"pages written inside the kids array",
              {catalog,
               "<< /Type /Pages /Count 2 /Kids [<< /Type /Page /MediaBox [0 0 100 100] >> "
               "<< /Type /Page /MediaBox [0 0 200 100] >>] >>"},
              {100, 200}},
             {"null kids",
              {catalog, "<< /Type /Pages /Count 2 /Kids [null 3 0 R null 4 0 R] >>", self_contained_page(100, 2),
               self_contained_page(200, 2)},
              {100, 200}},
             {"an inner node whose count is wrong",
              {catalog, "<< /Type /Pages /Count 2 /Kids [3 0 R 5 0 R] >>",
               "<< /Type /Pages /Parent 2 0 R /Count 7 /Kids [4 0 R] >>", self_contained_page(100, 3),
               self_contained_page(200, 2)},
              {100, 200}},
             {"12 levels deep", chain(12), {150}},
             {"300 levels deep", chain(300), {150}},
             {"3000 levels deep", chain(3000), {150}},
             {"12 levels up to the media box", chain(12, true), {150}},
             {"300 levels up to the media box", chain(300, true), {150}},
             {"3000 levels up to the media box", chain(3000, true), {150}}}) {
        SCOPED_TRACE(c.name);
        const auto file = dir / (std::string(c.name) + ".pdf");
        kavrin_test::write_file(file, hand_pdf(c.objects));
        RunResult qpdf = run({"qpdf", "--show-npages", file.string()});
        // qpdf has to see the same number of pages first; a mismatch here points at the
        // handwritten file rather than at the engine.
        EXPECT_EQ(qpdf.out, fmt::format("{}\n", c.widths.size()));
        PdfDocument doc = open_ok(file);
        ASSERT_EQ(doc.pages, static_cast<int>(c.widths.size()));
        auto sizes = engine().page_sizes(doc);
        ASSERT_TRUE(sizes);
        ASSERT_EQ(sizes->size(), c.widths.size());
        for (std::size_t page = 0; page < c.widths.size(); ++page) {
            EXPECT_EQ((*sizes)[page], (PageSize{static_cast<float>(c.widths[page]), 100}));
            auto image = engine().render(doc, page, 1);
            EXPECT_TRUE(image) << page << ": " << image.error().display();
            if (image) EXPECT_EQ(image->width, c.widths[page]);
        }
    }
}

// Every level names the next one twice: 2^30 pages in a few kilobytes, which qpdf
// refuses as a loop. An inner node met twice counts once; the page the last level
// names twice is two pages, as qpdf also makes of it.
TEST(PdfPages, ATreeNamingAnInnerNodeTwiceIsALoopRefusedAsThePageToolsRefuseIt) {
    TempDir dir;
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    constexpr int kDepth = 30;
    // Level L claims 2^(30 - L) pages and names object L + 3 twice. The root, level 0, thus claims
    // 1073741824 pages and level 29 claims 2, so the counts agree with the tree as written and
    // cannot give the loop away.
    for (int level = 0; level < kDepth; ++level)
        objects.push_back(fmt::format("<< /Type /Pages {} /Count {} /Kids [{} 0 R {} 0 R] >>",
                                      level ? fmt::format("/Parent {} 0 R", level + 1) : "", 1L << (kDepth - level),
                                      level + 3, level + 3));
    objects.push_back(fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 120 100] >>", kDepth + 1));
    const auto file = dir / "shared.pdf";
    kavrin_test::write_file(file, hand_pdf(objects));
    std::string err;
    // The exit status is left unchecked; what matters is the complaint qpdf writes to its error
    // output, which shows that it too treats this tree as a loop.
    kavrin_test::run({"qpdf", "--check", file.string()}, nullptr, kavrin_test::kToolLimit, &err);
    EXPECT_NE(err.find("Loop detected"), std::string::npos) << err;

    // The refusal has to come from open itself, so no document with an enormous page count gets as
    // far as the calls that walk over the pages.
    auto doc = engine().open(file, std::nullopt);
    ASSERT_FALSE(doc) << doc->pages << " pages";
    EXPECT_EQ(doc.error().display(), "pdf error: format error: not a PDF file, or a damaged one");
}

// A one-page file whose page shows "Before", then an update that replaces the page's
// content with "After" and whose trailer's /Prev leads nowhere: an array, or the
// update's own table. Read from its cross-references alone, the file has no catalog.
std::string update_with_broken_prev(bool prev_is_itself) {
    std::string base = hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
                                 "/Resources << /Font << /F1 5 0 R >> >> >>",
                                 "<< /Length 38 >> stream\nBT /F1 24 Tf 20 100 Td (Before) Tj ET\nendstream",
                                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    // The last "startxref" line is followed by the offset of the base file's table. Adding 10
    // skips the word and its line break, and stoul stops at the end of the digits.
    const std::size_t first_xref = std::stoul(base.substr(base.rfind("startxref\n") + 10));
    // Offsets in the new table count from the start of the file, so the sizes here and below are
    // taken just before the object and the table are appended.
    const std::size_t object = base.size();
    base += "4 0 obj << /Length 37 >> stream\nBT /F1 24 Tf 20 100 Td (After) Tj ET\nendstream endobj\n";
    const std::size_t xref = base.size();
    // The update lists two entries: object 0, the head of the free list, and the new object 4. A
    // table entry is exactly 20 bytes long, which is why the offset is padded to ten digits and a
    // blank stands before the line break.
    base += fmt::format("xref\n0 1\n0000000000 65535 f \n4 1\n{:010d} 00000 n \n", object);
    // /Prev is meant to be the plain offset of the older table. Here it is either this table's own
    // offset, which makes the chain go round, or the right offset wrapped in an array, which is
    // the wrong type. Objects 1, 2, 3 and 5 are listed only in the older table, so following the
    // references alone does not find them.
    const std::string prev = prev_is_itself ? std::to_string(xref) : fmt::format("[{}]", first_xref);
    return base + fmt::format("trailer << /Size 6 /Root 1 0 R /Prev {} >>\nstartxref\n{}\n%%EOF\n", prev, xref);
}

TEST(PdfPages, DamagedFilesOpenWithThePagesThePageToolsFind) {
    TempDir dir;
    for (bool prev_is_itself : {false, true}) {
        SCOPED_TRACE(prev_is_itself ? "/Prev is the update itself" : "/Prev is an array");
        const auto file = dir / "damaged.pdf";
        kavrin_test::write_file(file, update_with_broken_prev(prev_is_itself));
        RunResult listed = run({"qpdf", "--show-npages", file.string()});
        ASSERT_EQ(listed.out, "1\n");

        PdfDocument doc = open_ok(file);
        ASSERT_EQ(doc.pages, 1);
        auto text = engine().page_text(doc, 0);
        ASSERT_TRUE(text) << text.error().display();
        // "After" stands only in the appended object, so finding it shows that the update was
        // taken into account and not just the base file recovered.
        EXPECT_NE(text->find("After"), std::string::npos) << *text;
        auto image = engine().render(doc, 0, 1);
        ASSERT_TRUE(image) << image.error().display();
        // A step of 4 takes the first channel of each pixel. More than 50 values under 128 show
        // that the word was drawn as well as read.
        int dark = 0;
        for (std::size_t i = 0; i < image->pixels.size(); i += 4) dark += image->pixels[i] < 128;
        EXPECT_GT(dark, 50);
    }
}

TEST(PdfPages, PastTheSupportedRangeEveryPassStopsAtTheCount) {
    TempDir dir;
    PagePlan page;
    page.width = page.height = 100;
    page.texts = {{10, 50, 12, "Salom"}};
    ASSERT_TRUE(make_pdf(dir / "one.pdf", {page}));
    // 70'000 pages is more than the 65'535 the engine is expected to report. Sizes and search must
    // stop at that same number, since a pass that went further would return entries for pages the
    // document does not claim to have.
    ASSERT_TRUE(repeat_page(dir / "one.pdf", 70'000, dir / "many.pdf"));
    PdfDocument doc = open_ok(dir / "many.pdf");
    ASSERT_EQ(doc.pages, 65'535);
    auto sizes = engine().page_sizes(doc);
    ASSERT_TRUE(sizes);
    EXPECT_EQ(sizes->size(), 65'535u);
    auto hits = engine().search(doc, "Salom");
    ASSERT_TRUE(hits);
    ASSERT_EQ(hits->size(), 65'535u);
    // Pages count from 0, so the last of 65'535 is 65'534. Each page holds the word once, which
    // gives one hit for each page.
    EXPECT_EQ(hits->back().page, 65'534u);
    EXPECT_TRUE(engine().render(doc, 65'534, 0.5f));
}

// Share of pixels whose colour differs by more than a small tolerance.
double differing_share(const RgbaImage& ours, const RgbImage& theirs) {
    // Just the area both images share is compared, so a difference in size does not show in the
    // result. The caller asserts equal sizes before it relies on the share.
    int w = std::min<int>(static_cast<int>(ours.width), theirs.width);
    int h = std::min<int>(static_cast<int>(ours.height), theirs.height);
    long differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // Our pixels take four bytes and those of the PPM three, so the same position has
                // a different offset in each. Alpha is not compared.
                int a = ours.pixels[(static_cast<size_t>(y) * ours.width + static_cast<size_t>(x)) * 4 + static_cast<size_t>(c)];
                int b = theirs.pixels[(static_cast<size_t>(y) * static_cast<size_t>(theirs.width) + static_cast<size_t>(x)) * 3 + static_cast<size_t>(c)];
                // Two renderers smooth edges a little differently, so a channel may be off by up
                // to 8 of 255. The break counts a pixel once, even when all three channels differ.
                if (std::abs(a - b) > 8) {
                    ++differing;
                    break;
                }
            }
    return static_cast<double>(differing) / (static_cast<double>(w) * h);
}

TEST(PdfRender, MatchesMutoolAtTheSameResolution) {
    TempDir dir;
    auto pages = text_pages();
    pages[0].with_drawing = true;
    ASSERT_TRUE(make_pdf(dir / "page.pdf", pages));
    PdfDocument doc = open_ok(dir / "page.pdf");

    // One point is one pixel at scale 1, so the page gives 612 x 792 pixels there and 1224 x 1584
    // at scale 2.
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        auto image = engine().render(doc, 0, scale);
        ASSERT_TRUE(image) << image.error().display();
        EXPECT_EQ(image->width, static_cast<uint32_t>(612 * scale));
        EXPECT_EQ(image->height, static_cast<uint32_t>(792 * scale));
        ASSERT_EQ(image->pixels.size(), size_t{image->width} * image->height * 4);
        // Starting at 3 with a step of 4 visits the alpha bytes: no pixel may be see-through, on
        // blank paper or at the edge of a letter.
        for (size_t i = 3; i < image->pixels.size(); i += 4) ASSERT_EQ(image->pixels[i], 255);

        auto ppm = dir / "mutool.ppm";
        // mutool takes dots per inch, and a point is 1/72 inch, so scale 1 matches 72 and scale 2
        // matches 144.
        ASSERT_EQ(run({"mutool", "draw", "-r", std::to_string(static_cast<int>(72 * scale)), "-o", ppm.string(),
                       (dir / "page.pdf").string(), "1"})
                      .status,
                  0);
        RgbImage theirs = read_ppm(ppm);
        ASSERT_EQ(theirs.width, static_cast<int>(image->width));
        ASSERT_EQ(theirs.height, static_cast<int>(image->height));
        // The limit is one pixel in a thousand. At scale 1 the page has 612 x 792 = 484704 pixels,
        // so at most 484 may differ.
        EXPECT_LT(differing_share(*image, theirs), 0.001);
    }

    // The drawing is where it was put: blue rectangle, red line, green image (y from the top).
    auto image = engine().render(doc, 0, 1);
    ASSERT_TRUE(image);
    // Rows follow one another without padding, so pixel (x, y) starts at (y * width + x) * 4.
    auto px = [&](int x, int y) {
        const uint8_t* p = &image->pixels[(static_cast<size_t>(y) * image->width + static_cast<size_t>(x)) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(px(100, 792 - 75), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(px(300, 792 - 60), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(px(470, 792 - 70), (std::array<int, 3>{0, 192, 0}));
    EXPECT_EQ(px(500, 200), (std::array<int, 3>{255, 255, 255}));
}

// The image drawn in place is byte for byte what the engine draws into a bitmap
// of its own and a copy of it gives, at scales that give odd sizes and on a page
// with form fields and a turned page.
TEST(PdfRender, DrawnInPlaceAsInAnEngineBitmap) {
    TempDir dir;
    auto pages = text_pages();
    pages[0].with_drawing = true;
    ASSERT_TRUE(make_pdf(dir / "plain.pdf", pages));
    ASSERT_EQ(run({"qpdf", (dir / "plain.pdf").string(), "--rotate=+90:1", (dir / "page.pdf").string()}).status, 0);
    PdfDocument doc = open_ok(dir / "page.pdf");
    // The turned page is 792 x 612 points. A scale of 0.37 makes that 293.04 x 226.44, which is
    // not a whole number of pixels, and 150 / 72 makes it 1650 x 1275.
    for (float scale : {1.0f, 0.37f, 150.0f / 72.0f}) {
        SCOPED_TRACE(scale);
        auto image = engine().render(doc, 0, scale);
        ASSERT_TRUE(image) << image.error().display();
        // The callback gets the loaded document and the library's functions, so the reference
        // picture is drawn by direct calls, without the code that render uses. The page and bitmap
        // handles do not leave the callback; only the copied bytes do.
        auto copied = engine().with_file(doc, [&](const OpenPdf& pdf) -> EngineResult<std::vector<uint8_t>> {
            const Pdfium& api = pdf.api;
            FPDF_PAGE page = api.FPDF_LoadPage(pdf.document, 0);
            const int w = static_cast<int>(image->width), h = static_cast<int>(image->height);
            // With no buffer given and a stride of 0, the library allocates the bitmap itself and
            // picks the length of a row.
            FPDF_BITMAP bitmap = api.FPDFBitmap_CreateEx(w, h, FPDFBitmap_BGRA, nullptr, 0);
            // The page is drawn over what the bitmap already holds, so it is first filled with
            // opaque white, the colour render gives to blank paper.
            api.FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0xFFFFFFFF);
            // The bitmap format is BGRA and our images are RGBA; the reverse flag makes the
            // library write red first. FPDF_ANNOT has annotations drawn along with the page
            // content.
            api.FPDF_RenderPageBitmap(bitmap, page, 0, 0, w, h, 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
            const auto* src = static_cast<const uint8_t*>(api.FPDFBitmap_GetBuffer(bitmap));
            const auto stride = static_cast<size_t>(api.FPDFBitmap_GetStride(bitmap));
            std::vector<uint8_t> out;
            // Rows lie `stride` bytes apart, which may be more than the w * 4 bytes in use.
            // Copying row by row leaves the padding out, so the result has the same layout as
            // image->pixels.
            for (int y = 0; y < h; ++y) out.insert(out.end(), src + stride * y, src + stride * y + size_t(w) * 4);
            // Both handles are released while the document is still loaded, and after the last
            // read from the bitmap's buffer.
            api.FPDFBitmap_Destroy(bitmap);
            api.FPDF_ClosePage(page);
            return out;
        });
        ASSERT_TRUE(copied);
        // The sizes have to agree first: std::equal takes its length from `copied` alone and would
        // read past the end of a shorter image.
        ASSERT_EQ(image->pixels.size(), copied->size());
        EXPECT_TRUE(std::equal(copied->begin(), copied->end(), image->pixels.begin()));
    }
}

TEST(PdfRender, HalfScaleBlankPageAndRefusedSizes) {
    TempDir dir;
    ASSERT_TRUE(make_pdf(dir / "blank.pdf", {PagePlan{}}));
    PdfDocument doc = open_ok(dir / "blank.pdf");

    auto half = engine().render(doc, 0, 0.5f);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->width, 306u);
    EXPECT_EQ(half->height, 396u);
    // A page without content is white and opaque, so all four channels of every pixel are 255.
    for (uint8_t v : half->pixels) ASSERT_EQ(v, 255);

    struct Case {
        float scale;
        std::string want;
    };
    // None of these scales gives a page a usable size. NaN needs its own row because every ordered
    // comparison with it is false, so a test for "zero or less" would let it through.
    for (const Case& c : std::initializer_list<Case>{{0, "invalid render scale 0"},
                                                     {-1, "invalid render scale -1"},
                                                     {std::numeric_limits<float>::infinity(), "invalid render scale inf"},
                                                     {std::nanf(""), "invalid render scale nan"}}) {
        auto r = engine().render(doc, 0, c.scale);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), "pdf error: " + c.want);
    }
    // A side over 32767 pixels, and 12240 x 15840 pixels (775 MB): both refused, nothing allocated.
    for (float scale : {60.0f, 20.0f}) {
        // At 60 the sides would be 36720 and 47520 pixels, each too long. At 20 both sides are
        // within 32767 and the total alone is too large, so the two scales meet different limits.
        auto r = engine().render(doc, 0, scale);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().is<kavrin_core::error::Pdf>());
        EXPECT_NE(r.error().display().find("larger than the engine can draw"), std::string::npos)
            << r.error().display();
    }
    // The upper end of the range in the message is not part of it: a document of one page has page
    // 0 and nothing else.
    EXPECT_EQ(engine().render(doc, 1, 1).error().display(), "pdf error: page 1 out of range (0..1)");

    // A page of 1 x 1 pt still draws as one pixel when zoomed out.
    ASSERT_TRUE(make_pdf(dir / "dot.pdf", {PagePlan{1, 1}}));
    PdfDocument dot = open_ok(dir / "dot.pdf");
    // At 0.25 a side is a quarter of a pixel and would come to 0 when cut to a whole number. It is
    // raised to 1, so a small page still gives an image.
    for (float scale : {0.25f, 0.5f, 1.0f}) {
        auto r = engine().render(dot, 0, scale);
        ASSERT_TRUE(r) << scale << ": " << r.error().display();
        EXPECT_EQ(r->width, 1u);
        EXPECT_EQ(r->height, 1u);
    }
}

// A text field whose appearance is a red box, written by hand; qpdf rebuilds its
// cross-reference table.
constexpr const char* FORM_PDF = R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [50 50 150 80] /P 3 0 R /F 4
  /AP << /N 5 0 R >> >> endobj
5 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 100 30] /Length 25 >>
stream
1 0 0 rg 0 0 100 30 re f
endstream
endobj
trailer << /Root 1 0 R /Size 6 >>
%%EOF
)";

TEST(PdfRender, DrawsFormFields) {
    TempDir dir;
    kavrin_test::write_file(dir / "raw.pdf", FORM_PDF);
    RunResult fixed = run({"qpdf", (dir / "raw.pdf").string(), (dir / "form.pdf").string()});
    ASSERT_TRUE(fixed.status == 0 || fixed.status == 3);  // 3: repaired with warnings
    PdfDocument doc = open_ok(dir / "form.pdf");
    auto image = engine().render(doc, 0, 1);
    ASSERT_TRUE(image) << image.error().display();
    auto px = [&](int x, int y) {
        const uint8_t* p = &image->pixels[(static_cast<size_t>(y) * image->width + static_cast<size_t>(x)) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // The field spans y 50 to 80 from the bottom, so 65 is the middle of its height, which is row
    // 135 from the top, and x 100 is the middle of its width. The red comes from the field's
    // appearance stream, as the page has no content of its own.
    EXPECT_EQ(px(100, 200 - 65), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(px(10, 10), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST(PdfText, PageTextLinesAndSearchRectangles) {
    TempDir dir;
    auto pages = text_pages();
    pages.push_back(PagePlan{});  // an empty page between
    pages.push_back(PagePlan{612, 792, {{100, 100, 12, "hello again, hello"}}});
    ASSERT_TRUE(make_pdf(dir / "text.pdf", pages));
    PdfDocument doc = open_ok(dir / "text.pdf");

    auto text = engine().page_text(doc, 0);
    ASSERT_TRUE(text);
    // Lines come from the top of the page down and are joined by a carriage return and a line
    // feed, with none after the last line.
    EXPECT_EQ(*text,
              "Hello World\r\nSalom dunyo, o'zbek tili\r\nПривет мир и привет всем\r\nThe quick brown\r\nfox jumps");
    // A page without text is a normal answer and not an error: an empty string here, and false for
    // the text layer below.
    EXPECT_EQ(engine().page_text(doc, 1).value(), "");
    EXPECT_TRUE(engine().has_text_layer(doc, 0).value());
    EXPECT_FALSE(engine().has_text_layer(doc, 1).value());

    // Case is ignored; the rectangle lies on the text, measured from the top.
    auto hits = engine().search(doc, "HELLO");
    ASSERT_TRUE(hits);
    // A hit stands for a page and carries the rectangles of its matches. The word is on pages 0
    // and 2, so there are two hits, and the empty page between them gives none.
    ASSERT_EQ(hits->size(), 2u);
    EXPECT_EQ((*hits)[0].page, 0u);
    ASSERT_EQ((*hits)[0].rects.size(), 1u);
    Rect r = (*hits)[0].rects[0];
    EXPECT_NEAR(r.x, 72, 2);
    EXPECT_GT(r.y, 792 - 700 - 30);  // top of the glyphs, above the baseline at y 92 from the top
    EXPECT_LT(r.y, 792 - 700);
    EXPECT_GT(r.y + r.height, 792 - 700);  // reaches below the baseline (descent)
    EXPECT_NEAR(r.width, 62, 8);           // "Hello" at 24 pt
    // Two matches on one page: one hit, first match first.
    EXPECT_EQ((*hits)[1].page, 2u);
    ASSERT_EQ((*hits)[1].rects.size(), 2u);
    EXPECT_LT((*hits)[1].rects[0].x, (*hits)[1].rects[1].x);

    // Cyrillic, in capitals; a match across a line break gives a rectangle per line.
    auto cyr = engine().search(doc, "ПРИВЕТ");
    ASSERT_TRUE(cyr);
    ASSERT_EQ(cyr->size(), 1u);
    // The line holds "Привет" and "привет". Both match the capitals, and as they share a baseline
    // their rectangles have the same y.
    EXPECT_EQ((*cyr)[0].rects.size(), 2u);
    EXPECT_NEAR((*cyr)[0].rects[0].y, (*cyr)[0].rects[1].y, 0.5);
    auto across = engine().search(doc, "brown fox");
    ASSERT_TRUE(across);
    ASSERT_EQ(across->size(), 1u);
    // "brown" ends the line at y 400 and "fox" begins the one at 380. The line break counts as the
    // blank in the query, and the upper line's rectangle comes first.
    ASSERT_EQ((*across)[0].rects.size(), 2u);
    EXPECT_LT((*across)[0].rects[0].y, (*across)[0].rects[1].y);

    // Surrounding blanks are searched as written; blanks alone find nothing without the file.
    EXPECT_EQ(engine().search(doc, " World")->size(), 1u);
    EXPECT_EQ(engine().search(doc, "World ")->size(), 1u);  // the line break counts as a blank
    EXPECT_EQ(engine().search(doc, " Hello")->size(), 1u);  // only "again, hello" has a blank before it
    EXPECT_TRUE(engine().search(doc, "absent")->empty());
    // With the file gone, a search that tried to open it would return an error. An empty result
    // therefore shows that the query was judged first, with the no-break space counted as a blank
    // too.
    std::filesystem::remove(dir / "text.pdf");
    auto blank = engine().search(doc, " \t\u00a0 ");
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->empty());
}

// A word a line's end hyphen splits (a soft hyphen where a line broke, or a hard
// one) is found whole, a rectangle on each line; a dash after a blank joins nothing.
TEST(PdfText, AWordSplitByALineEndsHyphenIsFoundWhole) {
    TempDir dir;
    PagePlan p;
    // Three kinds of line end are set up: "hamkor-" is a word cut in two, "ijtimoiy-" ends in a
    // hyphen that belongs to a compound, and "Toshkent -" has a blank before its dash.
    p.texts = {{72, 700, 14, "ilmiy hamkor-"},
               {72, 680, 14, "lik ijtimoiy-"},
               {72, 660, 14, "iqtisodiy Toshkent -"},
               {72, 640, 14, "va so'ng"}};
    ASSERT_TRUE(make_pdf(dir / "split.pdf", {p}));
    PdfDocument doc = open_ok(dir / "split.pdf");
    struct Case {
        const char* query;
        std::size_t rects;  // 0: not found
    };
    // A match has one rectangle for each line it touches. "HAMKORLIK ijtimoiy" takes "hamkor-"
    // from the first line and "lik ijtimoiy" from the second, so it has two. The compound is found
    // with and without its hyphen, since the page does not tell which reading is meant. "hamkor
    // lik" finds nothing, because a break after a hyphen does not count as a blank.
    for (const Case& c : std::initializer_list<Case>{{"hamkorlik", 2},
                                                     {"HAMKORLIK ijtimoiy", 2},
                                                     {"ijtimoiy-iqtisodiy", 2},
                                                     {"ijtimoiyiqtisodiy", 2},
                                                     {"hamkor-", 1},
                                                     {"hamkor", 1},
                                                     {"Toshkentva", 0},
                                                     {"Toshkent va", 0},
                                                     {"hamkor lik", 0}}) {
        SCOPED_TRACE(c.query);
        auto hits = engine().search(doc, c.query);
        ASSERT_TRUE(hits);
        if (c.rects == 0) {
            EXPECT_TRUE(hits->empty());
            continue;
        }
        ASSERT_EQ(hits->size(), 1u);
        EXPECT_EQ((*hits)[0].rects.size(), c.rects);
    }
}

// A page whose media box does not start at the origin, as cropping tools leave it;
// written by hand, qpdf rebuilds its cross-reference table.
constexpr const char* OFFSET_PDF = R"(%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [100 100 712 892]
  /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >> endobj
4 0 obj << /Length 95 >>
stream
BT /F1 20 Tf 150 850 Td (Top words) Tj ET BT /F1 20 Tf 150 150 Td (Bottom words) Tj ET
endstream
endobj
5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj
trailer << /Root 1 0 R /Size 6 >>
%%EOF
)";

TEST(PdfText, PageAreaAwayFromTheOrigin) {
    TempDir dir;
    kavrin_test::write_file(dir / "raw.pdf", OFFSET_PDF);
    RunResult fixed = run({"qpdf", (dir / "raw.pdf").string(), (dir / "offset.pdf").string()});
    ASSERT_TRUE(fixed.status == 0 || fixed.status == 3);  // 3: repaired with warnings
    PdfDocument doc = open_ok(dir / "offset.pdf");
    // The size is the extent of the box and not its far corner: 712 - 100 = 612 and 892 - 100 =
    // 792.
    EXPECT_EQ(engine().page_size(doc, 0).value(), (PageSize{612, 792}));

    // Text near the top lies above the page height in page space and is still read.
    EXPECT_EQ(engine().page_text(doc, 0).value(), "Top words\r\nBottom words");

    // Rectangles are measured from the visible area's top-left corner.
    auto top = engine().search(doc, "top");
    ASSERT_TRUE(top);
    ASSERT_EQ(top->size(), 1u);
    ASSERT_EQ((*top)[0].rects.size(), 1u);
    Rect r = (*top)[0].rects[0];
    // The text starts at x 150 and the visible area at 100, which leaves 50.
    EXPECT_NEAR(r.x, 50, 2);
    EXPECT_GT(r.y, 892 - 850 - 25);  // baseline 42 points below the top edge
    EXPECT_LT(r.y, 892 - 850);
    auto bottom = engine().search(doc, "bottom");
    ASSERT_TRUE(bottom);
    ASSERT_EQ(bottom->size(), 1u);
    EXPECT_NEAR((*bottom)[0].rects[0].x, 50, 2);
    // The baseline at 150 lies 892 - 150 = 742 points below the top edge. The rectangle's top must
    // be above that line, by less than 25 points for text of 20 points.
    EXPECT_GT((*bottom)[0].rects[0].y, 892 - 150 - 25);
    EXPECT_LT((*bottom)[0].rects[0].y, 892 - 150);
}

// The word's box as pdftotext places it on the page as shown: x, y from the top-left.
std::optional<Rect> bbox_of(const std::filesystem::path& pdf, std::string_view word) {
    std::string out;
    // The last "-" sends the listing to standard output, where `out` collects it. If the tool
    // fails or the word is not listed, the caller gets nullopt.
    if (kavrin_test::run({"pdftotext", "-bbox", pdf.string(), "-"}, &out) != 0) return std::nullopt;
    // The end of the word's element is found first and its start by searching backwards from
    // there, so the attributes read below belong to this word and not to an earlier one.
    const std::size_t end = out.find(fmt::format(">{}</word>", word));
    if (end == std::string::npos) return std::nullopt;
    const std::size_t start = out.rfind("<word", end);
    auto attr = [&](std::string_view name) {
        // The added 2 covers the equals sign and the opening quote, so `at` points to the first
        // digit and the number runs up to the next quote.
        const std::size_t at = out.find(fmt::format("{}=\"", name), start) + name.size() + 2;
        return std::stof(out.substr(at, out.find('"', at) - at));
    };
    const float x0 = attr("xMin"), y0 = attr("yMin"), x1 = attr("xMax"), y1 = attr("yMax");
    // The tool gives two opposite corners, while Rect holds one corner and a size.
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

TEST(PdfText, SearchRectanglesFollowThePagesOwnRotation) {
    TempDir dir;
    ASSERT_TRUE(make_pdf(dir / "flat.pdf", {PagePlan{612, 792, {{100, 650, 24, "Marker"}}}}));
    for (int degrees : {0, 90, 180, 270}) {
        const auto pdf = dir / fmt::format("turned{}.pdf", degrees);
        // qpdf turns a page by setting its rotation entry and leaves the drawing as it was, so the
        // engine has to turn the rectangles itself. 0 degrees is the control case.
        ASSERT_EQ(kavrin_test::run({"qpdf", fmt::format("--rotate=+{}:1", degrees), (dir / "flat.pdf").string(),
                                    pdf.string()}),
                  0);
        PdfDocument doc = open_ok(pdf);
        auto hits = engine().search(doc, "Marker");
        ASSERT_TRUE(hits);
        ASSERT_EQ(hits->size(), 1u);
        ASSERT_EQ((*hits)[0].rects.size(), 1u);
        const Rect r = (*hits)[0].rects[0];
        const auto expected = bbox_of(pdf, "Marker");
        ASSERT_TRUE(expected);
        // The boxes' centres agree; their sides differ only by the font's ascent and descent.
        EXPECT_NEAR(r.x + r.width / 2, expected->x + expected->width / 2, 4) << degrees;
        EXPECT_NEAR(r.y + r.height / 2, expected->y + expected->height / 2, 4) << degrees;
        // "Marker" is wider than it is high. At 90 and 270 degrees it stands on its side, so the
        // rectangle has to be the taller way round there.
        const bool upright = degrees % 180 == 0;
        EXPECT_EQ(r.width > r.height, upright) << degrees;
    }
}

// A one-page PDF of that content in Helvetica whose ToUnicode map reads "A" and
// "B" as the UTF-16 units `a` and `b`, the rest as itself.
std::string mapped_pdf(std::string_view content, std::string_view a, std::string_view b) {
    // Codes 20 to 40 and 43 to 7E are mapped to themselves. The two codes left out, 41 and 42, are
    // "A" and "B", and they get the values passed in as hexadecimal digits.
    const std::string cmap = fmt::format(
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n/CMapName /Adobe-Identity-UCS def\n"
        "/CMapType 2 def\n1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
        "2 beginbfrange\n<20> <40> <0020>\n<43> <7E> <0043>\nendbfrange\n"
        "2 beginbfchar\n<41> <{}>\n<42> <{}>\nendbfchar\n"
        "endcmap\nCMapName currentdict /CMap defineresource pop end end\n",
        a, b);
    // The references follow the order of this list, counted from 1: the page is object 3 and names
    // content 4 and font 5, and the font names its map, object 6. Both streams take their /Length
    // from the text itself, so the content may be of any size.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
        fmt::format("<< /Length {} >>\nstream\n{}endstream", cmap.size(), cmap),
    };
    return hand_pdf(objects);
}

// "A" and "B" one half of a surrogate pair each, as some files with letters past
// U+FFFF give them.
std::string half_pair_pdf(std::string_view words) {
    // D800 followed by DF30 is the pair for U+10330: the high half adds nothing to 0x10000 and the
    // low half adds 0x330. "AB" is therefore one letter, while "A" alone, "B" alone and "BA" hold
    // halves without a partner.
    return mapped_pdf(fmt::format("BT /F1 18 Tf 72 700 Td ({}) Tj ET", words), "D800", "DF30");
}

TEST(PdfText, AnUnpairedSurrogateKeepsThePagesOtherWords) {
    TempDir dir;
    struct Case {
        std::string_view name, words, want;
    };
    // EF BF BD is U+FFFD in UTF-8. Each half without a partner turns into one such character, so
    // "BA" gives two of them, and the words around it stay as they are. A matching pair becomes a
    // single character of four bytes.
    for (const Case& c : std::initializer_list<Case>{
             {"lone high half", "Gothic A letters stay", "Gothic \xEF\xBF\xBD letters stay"},
             {"lone low half", "Gothic B letters stay", "Gothic \xEF\xBF\xBD letters stay"},
             {"halves in the wrong order", "BA at the end", "\xEF\xBF\xBD\xEF\xBF\xBD at the end"},
             {"a real pair", "AB is one letter", "\xF0\x90\x8C\xB0 is one letter"},
         }) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "half.pdf";
        const std::string pdf = half_pair_pdf(c.words);
        ASSERT_TRUE(kavrin_core::file_io::write_file(path, pdf));
        PdfDocument doc = open_ok(path);
        EXPECT_EQ(engine().page_text(doc, 0).value(), c.want);
        EXPECT_TRUE(engine().has_text_layer(doc, 0).value());
    }
    // The converter on its own, at both edges: a low half with no high half before it, and a high
    // half at the very end of the text with nothing left to pair it with.
    EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', 0xDC00, 0xD800}), "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

// "A" the Devanagari letter KA and "B" U+FFFD (a glyph the writer knew no character for).
std::string marked_pdf(std::string_view content) { return mapped_pdf(content, "0915", "FFFD"); }

// A marked-content span's ActualText is what its glyphs read as, inside a text object or
// around one, an empty one as nothing; a glyph that reads as U+FFFD, after an Indic letter
// too, stays U+FFFD; other marks change nothing.
TEST(PdfText, ASpansActualTextIsWhatItsGlyphsReadAs) {
    TempDir dir;
    struct Case {
        std::string_view name, content, want, query;
    };
    // An ActualText string that begins with FEFF is UTF-16, high byte first, so <FEFF0915094B> is
    // U+0915 U+094B. Those two characters replace what "CD" would read as. In the nested case the
    // outer text stands for everything inside it, including the glyphs of the inner span.
    for (const Case& c : std::initializer_list<Case>{
             {"U+FFFD after a Devanagari letter", "BT /F1 18 Tf 72 700 Td (AB kept) Tj ET",
              "\u0915\uFFFD kept", "\u0915\uFFFD"},
             {"inside a text object",
              "BT /F1 18 Tf 72 700 Td (Salom ) Tj /Span <</ActualText <FEFF0915094B>>> BDC (CD) Tj EMC ( dunyo) Tj ET",
              "Salom \u0915\u094B dunyo", "Salom \u0915\u094B dunyo"},
             {"around a text object, as the export writes a vowel in two parts",
              "/Span <</ActualText <FEFF0B950BCA>>> BDC BT /F1 18 Tf 72 700 Td (AB) Tj ET EMC",
              "\u0B95\u0BCA", "\u0B95\u0BCA"},
             {"empty", "BT /F1 18 Tf 72 700 Td (one ) Tj /Span <</ActualText ()>> BDC (XYZ) Tj EMC (two) Tj ET",
              "one two", "one two"},
             {"nested: the outer one", "/Span <</ActualText (outer)>> BDC BT /F1 18 Tf 72 700 Td (ab) Tj "
              "/Span <</ActualText (inner)>> BDC (cd) Tj EMC ET EMC",
              "outer", "outer"},
             {"other marks", "/P <</MCID 0>> BDC /Artifact BMC BT /F1 18 Tf 72 700 Td (plain words) Tj ET EMC EMC",
              "plain words", "plain words"},
         }) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "marked.pdf";
        ASSERT_TRUE(kavrin_core::file_io::write_file(path, marked_pdf(c.content)));
        PdfDocument doc = open_ok(path);
        EXPECT_EQ(engine().page_text(doc, 0).value(), c.want);
        auto hits = engine().search(doc, c.query);
        ASSERT_TRUE(hits);
        // Recorded as a failure without leaving the test, so the remaining cases still run, and
        // the continue keeps front() from being called on an empty list.
        if (hits->size() != 1u || hits->front().rects.empty()) {
            ADD_FAILURE() << hits->size() << " hits of " << c.query;
            continue;
        }
        // The hit lies on the line's glyphs, measured from the top.
        const Rect r = hits->front().rects.front();
        // The baseline is at 700, which is 92 from the top. A rectangle that starts above that
        // line and ends below it lies on the glyphs, even where the text found is not what they
        // show.
        EXPECT_GT(r.width, 5.0f);
        EXPECT_LT(r.y, 792 - 700);
        EXPECT_GT(r.y + r.height, 792 - 700);
    }
}

TEST(PdfText, InvisibleTextLayerIsReadAndSearchedButNotDrawn) {
    TempDir dir;
    // The last value, true, makes the text invisible, like the layer that text recognition puts
    // over a scanned page.
    PagePlan scan{300, 300, {{20, 200, 14, "Skanerlangan sahifa matni", true}}};
    ASSERT_TRUE(make_pdf(dir / "scan.pdf", {scan}));
    PdfDocument doc = open_ok(dir / "scan.pdf");
    EXPECT_EQ(engine().page_text(doc, 0).value(), "Skanerlangan sahifa matni");
    EXPECT_TRUE(engine().has_text_layer(doc, 0).value());
    EXPECT_EQ(engine().search(doc, "sahifa")->size(), 1u);
    auto image = engine().render(doc, 0, 1);
    ASSERT_TRUE(image);
    // Every byte is 255, so no trace of the text was drawn although it was read and found above.
    EXPECT_TRUE(std::all_of(image->pixels.begin(), image->pixels.end(), [](uint8_t v) { return v == 255; }));
}

TEST(PdfText, DocumentFromLibreOffice) {
    if (!have_tool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    TempDir dir;
    kavrin_test::write_file(dir / "note.txt", "Kavrin test document\nQoraqalpoq tili\nДокумент на русском языке\n");
    // The converter names its result after the input, with the new extension, so note.txt becomes
    // note.pdf.
    auto made = kavrin_test::soffice_convert(dir / "note.txt", "pdf", dir.path(), dir / "profile");
    ASSERT_TRUE(made) << made.error();
    PdfDocument doc = open_ok(dir / "note.pdf");
    EXPECT_EQ(doc.pages, 1);
    auto text = engine().page_text(doc, 0);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Kavrin test document"), std::string::npos) << *text;
    EXPECT_NE(text->find("Документ на русском языке"), std::string::npos) << *text;
    EXPECT_TRUE(engine().has_text_layer(doc, 0).value());
    auto hits = engine().search(doc, "русском");
    ASSERT_TRUE(hits);
    ASSERT_EQ(hits->size(), 1u);
    ASSERT_EQ((*hits)[0].rects.size(), 1u);
    // The third line sits below the first.
    auto first = engine().search(doc, "kavrin");
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 1u);
    EXPECT_LT((*first)[0].rects[0].y, (*hits)[0].rects[0].y);
    auto image = engine().render(doc, 0, 1);
    ASSERT_TRUE(image);
}

TEST(PdfOpen, PasswordAndFormatFailures) {
    TempDir dir;
    ASSERT_TRUE(make_pdf(dir / "plain.pdf", text_pages()));
    // qpdf takes the user password first, then the owner password, then the key length in bits.
    ASSERT_EQ(run({"qpdf", "--encrypt", "secret", "owner", "256", "--", (dir / "plain.pdf").string(),
                   (dir / "locked.pdf").string()})
                  .status,
              0);
    // Noted before the failed attempts, so the check after the loop shows that they neither added
    // an entry nor pushed one out.
    auto before = cached_documents();
    // Nothing was asked without a password, so nothing is called wrong.
    for (const auto& [password, want] : std::initializer_list<std::pair<std::optional<std::string>, const char*>>{
             {std::nullopt, "pdf error: password error: the file is password-protected and cannot be opened"},
             {"wrong", "pdf error: password error: the password given is wrong"}}) {
        auto r = engine().open(dir / "locked.pdf", password);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), want);
        EXPECT_TRUE(is_password_error(r.error()));
    }
    EXPECT_EQ(cached_documents(), before);
    // Either password opens the file, the one for reading and the one of the owner.
    for (const char* pw : {"secret", "owner"}) {
        PdfDocument doc = open_ok(dir / "locked.pdf", pw);
        EXPECT_EQ(doc.pages, 1);
        EXPECT_NE(engine().page_text(doc, 0)->find("Hello World"), std::string::npos);
    }

    kavrin_test::write_file(dir / "notes.pdf", "just some text, not a PDF at all\n");
    kavrin_test::write_file(dir / "empty.pdf", "");
    std::filesystem::create_directories(dir / "folder.pdf");
    struct Case {
        const char* name;
        const char* want;
    };
    // Content that is not a PDF, even an empty file, is a format error, while a folder cannot be
    // read as a file at all. All three are of the Pdf kind, unlike the missing path below, which
    // is an Io error that carries the path.
    for (const Case& c : std::initializer_list<Case>{
             {"notes.pdf", "format error"}, {"empty.pdf", "format error"}, {"folder.pdf", "file error"}}) {
        SCOPED_TRACE(c.name);
        auto bad = engine().open(dir / c.name, std::nullopt);
        ASSERT_FALSE(bad);
        EXPECT_TRUE(bad.error().is<kavrin_core::error::Pdf>());
        EXPECT_NE(bad.error().display().find(c.want), std::string::npos) << bad.error().display();
    }

    auto missing = engine().open(dir / "missing.pdf", std::nullopt);
    ASSERT_FALSE(missing);
    ASSERT_TRUE(missing.error().is<kavrin_core::error::Io>());
    EXPECT_EQ(missing.error().get_if<kavrin_core::error::Io>()->path, dir / "missing.pdf");
}

TEST(PdfCache, SamePathRules) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Paths are compared as they are spelled. Doubled slashes, "." and a slash at the end make no
    // difference, but ".." is not resolved, as "x" could be a link that leads elsewhere. Letter
    // case counts, and a relative path is not made absolute.
    for (const Case& c : std::initializer_list<Case>{{"/tmp/a/b.pdf", "/tmp/a/b.pdf", true},
                                                     {"/tmp//a/b.pdf", "/tmp/a/b.pdf", true},
                                                     {"/tmp/./a/b.pdf", "/tmp/a/b.pdf", true},
                                                     {"/tmp/a/", "/tmp/a", true},
                                                     {"/tmp/a/B.pdf", "/tmp/a/b.pdf", false},
                                                     {"/tmp/x/../a/b.pdf", "/tmp/a/b.pdf", false},
                                                     {"tmp/a/b.pdf", "/tmp/a/b.pdf", false},
                                                     // a backslash is part of a Linux file name
                                                     {"/tmp/a\\b.pdf", "/tmp/a/b.pdf", false}}) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(same_path(c.a, c.b), c.same);
    }
}

// Gives the library's handle for a document, to be compared and nothing more: the same handle
// before and after means that the file was not loaded again.
FPDF_DOCUMENT engine_document(const PdfDocument& doc) {
    auto d = engine().with_file(doc, [](const OpenPdf& pdf) -> EngineResult<FPDF_DOCUMENT> { return pdf.document; });
    EXPECT_TRUE(d);
    return d ? *d : nullptr;
}

TEST(PdfCache, OneLoadPerFileStateAndLeastRecentlyUsedEviction) {
    TempDir dir;
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 5; ++i) {
        files.push_back(dir / fmt::format("f{}.pdf", i));
        // File i has i + 1 pages, so a page count tells which file's content was read.
        std::vector<PagePlan> pages(static_cast<size_t>(i + 1));
        ASSERT_TRUE(make_pdf(files.back(), pages));
    }
    // The same file twice, also spelled differently, is one load and one entry.
    PdfDocument a = open_ok(files[0]);
    FPDF_DOCUMENT loaded = engine_document(a);
    std::filesystem::path spelled = dir.path() / "" / "." / "f0.pdf";  // ".../dir//./f0.pdf"
    PdfDocument a2 = open_ok(spelled);
    EXPECT_EQ(engine_document(a2), loaded);
    EXPECT_EQ(engine_document(a), loaded);

    for (int i = 1; i < 4; ++i) open_ok(files[static_cast<size_t>(i)]);
    // The list runs from the least to the most recently used, and four documents are as many as
    // are kept.
    EXPECT_EQ(cached_documents(), (std::vector<std::filesystem::path>{files[0], files[1], files[2], files[3]}));
    // Using f0 makes it the most recent, so the fifth file evicts f1.
    ASSERT_TRUE(engine().page_sizes(a));
    open_ok(files[4]);
    EXPECT_EQ(cached_documents(), (std::vector<std::filesystem::path>{files[2], files[3], files[0], files[4]}));

    // A changed file is loaded again and replaces its older entry.
    std::filesystem::copy_file(files[3], files[0], std::filesystem::copy_options::overwrite_existing);
    PdfDocument changed = open_ok(files[0]);
    EXPECT_EQ(changed.pages, 4);
    EXPECT_EQ(cached_documents(), (std::vector<std::filesystem::path>{files[2], files[3], files[4], files[0]}));

    // A failed reload keeps the old entry and reports the error.
    kavrin_test::write_file(files[2], "broken now");
    auto broken = engine().open(files[2], std::nullopt);
    ASSERT_FALSE(broken);
    auto cached = cached_documents();
    // The entry of the last good load is still listed once: the error did not remove it or add a
    // second one.
    EXPECT_EQ(std::count(cached.begin(), cached.end(), files[2]), 1);
}

TEST(PdfCache, AnotherPasswordReplacesTheEntryOfThePath) {
    TempDir dir;
    ASSERT_TRUE(make_pdf(dir / "a.pdf", {PagePlan{}}));
    // The file is not encrypted, so the password is not needed and the open succeeds with it.
    // Opening again without one must leave a single entry for the path and not one for each
    // password.
    open_ok(dir / "a.pdf", "unneeded");
    open_ok(dir / "a.pdf");
    auto cached = cached_documents();
    EXPECT_EQ(std::count(cached.begin(), cached.end(), dir / "a.pdf"), 1);
}

// Job threads and the viewer's render thread share the engine; its lock keeps
// every call whole while documents are loaded and evicted under them.
TEST(PdfCache, ThreadsSharingTheEngine) {
    TempDir dir;
    std::vector<PdfDocument> docs;
    // Six documents are more than the four that are kept, so the threads go on evicting and
    // reloading each other's files.
    for (int i = 0; i < 6; ++i) {
        auto path = dir / fmt::format("t{}.pdf", i);
        ASSERT_TRUE(make_pdf(path, {PagePlan{300, 300, {{20, 200, 14, fmt::format("thread document {}", i)}}}}));
        docs.push_back(open_ok(path));
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 15; ++round) {
                // Each thread starts at a different document and moves on by one every round.
                // Fifteen rounds take it through all six at least twice.
                const PdfDocument& doc = docs[static_cast<size_t>((t + round) % 6)];
                auto image = engine().render(doc, 0, 0.5f);
                auto hits = engine().search(doc, "document");
                auto text = engine().page_text(doc, 0);
                // Each result is tied to its input: a 300 point page at half scale is 150 pixels
                // wide, the word occurs on its one page, and the text must begin with the words
                // drawn. The counter is atomic because four threads add to it, and it is checked
                // once they have all been joined.
                if (!image || image->width != 150 || !hits || hits->size() != 1 || !text ||
                    text->find("thread document") != 0)
                    ++failures;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_LE(cached_documents().size(), 4u);
}

TEST(PdfCreate, DocumentAcceptedByOutsideTools) {
    TempDir dir;
    PagePlan page;
    page.texts = {{72, 700, 20, "Kavrin eksport sinovi"}, {72, 660, 16, "Проверка экспорта"}};
    page.with_drawing = true;
    page.links = {{72, 640, 300, 660, "https://example.com/kavrin?q=1"}};
    auto target = dir / "made.pdf";
    ASSERT_TRUE(make_pdf(target, {page, PagePlan{}}));
    // The document is written under this name first, and a finished create must not leave it
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "made.pdf.part"));

    RunResult text = run({"pdftotext", "-layout", target.string(), "-"});
    ASSERT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("Kavrin eksport sinovi"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Проверка экспорта"), std::string::npos) << text.out;
    // qpdf uses separate exit codes for errors and for warnings, so 0 means that it found neither.
    EXPECT_EQ(run({"qpdf", "--check", target.string()}).status, 0);
    RunResult json = run({"qpdf", "--json", target.string()});
    EXPECT_NE(json.out.find("https://example.com/kavrin?q=1"), std::string::npos);
    EXPECT_NE(json.out.find("/Link"), std::string::npos);
    RunResult images = run({"pdfimages", "-list", target.string()});
    EXPECT_NE(images.out.find("image       2     2  rgb"), std::string::npos) << images.out;
    RunResult fonts = run({"pdffonts", target.string()});
    // Both scripts on the page are drawn with an embedded TrueType font whose glyphs are addressed
    // by number, which is how one font serves Latin and Cyrillic.
    EXPECT_NE(fonts.out.find("Noto Sans"), std::string::npos) << fonts.out;
    EXPECT_NE(fonts.out.find("CID TrueType"), std::string::npos) << fonts.out;
}

TEST(PdfCreate, ReplacesCachedDocumentAndKeepsTargetOnFailure) {
    TempDir dir;
    auto target = dir / "doc.pdf";
    ASSERT_TRUE(make_pdf(target, {PagePlan{}}));
    PdfDocument doc = open_ok(target);
    ASSERT_EQ(doc.pages, 1);

    // Written over a file whose document is still in the cache. The entry has to go with it, and
    // the next open then finds two pages.
    ASSERT_TRUE(make_pdf(target, {PagePlan{}, PagePlan{}}));
    auto cached = cached_documents();
    EXPECT_EQ(std::count(cached.begin(), cached.end(), target), 0);
    EXPECT_EQ(open_ok(target).pages, 2);

    std::string before = kavrin_test::read_file(target);
    // The callback adds a page before it fails, so there is a half-made document to throw away.
    // Its message comes back as a Pdf error, the target keeps its bytes, and the temporary file is
    // gone.
    auto failed = engine().create(target, [](const NewPdf& pdf) -> EngineResult<void> {
        pdf.api.FPDF_ClosePage(pdf.api.FPDFPage_New(pdf.document, 0, 100, 100));
        return std::unexpected(PdfiumError{"drawing stopped"});
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "pdf error: drawing stopped");
    EXPECT_EQ(kavrin_test::read_file(target), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "doc.pdf.part"));

    auto nowhere = engine().create(dir / "no" / "such" / "folder.pdf", [](const NewPdf&) -> EngineResult<void> {
        return {};
    });
    // The callback itself would succeed, so the error comes from the folder that does not exist,
    // and it is of the Pdf kind rather than Io.
    ASSERT_FALSE(nowhere);
    EXPECT_TRUE(nowhere.error().is<kavrin_core::error::Pdf>());
}

TEST(UsableText, RealTextAgainstBrokenEncodings) {
    struct Case {
        const char* name;
        std::string text;
        bool usable;
    };
    // The share of doubtful letters decides. "abc" with two accented letters has two of five and
    // passes; "ab" with three has three of five and fails, as do three private-use or replacement
    // characters after or before "ab". Cyrillic counts as real text, and a text without letters is
    // not usable, however clean its digits are.
    for (const Case& c : std::initializer_list<Case>{
             {"empty", "", false},
             {"digits and punctuation", "12, 34. (56) - 78!", false},
             {"uzbek latin", "O'zbekiston Respublikasi poytaxti Toshkent", true},
             {"russian", "Столица России Москва", true},
             {"mis-decoded", "Ã¨Ã©Ã¯ Ã¾ Ã°Ã± Â±Â§", false},
             {"private use", "\uE001\uE002\uE003 ab", false},
             {"two of five", "abc\u00e9\u00e8", true},
             {"three of five", "ab\u00e9\u00e8\u00ea", false},
             {"replacement chars", "ab\uFFFD\uFFFD\uFFFD", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_usable_text(c.text), c.usable);
    }
}

}  // namespace
