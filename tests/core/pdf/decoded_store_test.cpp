// What the engine keeps decoded: a page drawn once (OCR, page images) leaves nothing
// behind, so reading a long scan page after page holds one page's images at a time.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "tests/core/pdf/pdf_support.h"
#include "tests/support/files.h"
#include "tests/support/measure.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core::pdf;
using namespace kavrin_test::pdf;
using kavrin_test::TempDir;

TEST(PdfDecodedStore, PagesDrawnOnceKeepTheEnginesMemoryFlatInThePageCount) {
    TempDir dir;
    kavrin_test::write_file(dir / "scan.pdf", grey_scans_pdf(30));
    auto doc = engine().open(dir / "scan.pdf", std::nullopt);
    ASSERT_TRUE(doc) << doc.error().display();
    ASSERT_EQ(doc->pages, 30);
    // As OCR reads them: each page once, at 300 dpi.
    auto read_pages = [&](std::size_t count) {
        return kavrin_test::peak_memory_added([&] {
            for (std::size_t i = 0; i < count; ++i)
                if (!engine().render(*doc, i, 300.0f / 72)) return false;
            return true;
        });
    };
    const long five = read_pages(5);
    const long thirty = read_pages(30);
    ASSERT_GT(five, 0);
    ASSERT_GT(thirty, 0);
    // Before, every decoded page stayed in the engine's store up to its 160 MiB.
    EXPECT_LT(thirty - five, 40L << 20)
        << "5 pages: " << (five >> 20) << " MiB, 30 pages: " << (thirty >> 20) << " MiB";

    // A page the viewer draws keeps its decoded image for the next drawing.
    auto kept = kavrin_test::peak_memory_added([&] {
        for (std::size_t i = 0; i < 30; ++i)
            if (!engine().render_page(*doc, i, 300.0f / 72, [] { return false; })) return false;
        return true;
    });
    EXPECT_GT(kept - five, 80L << 20);
}

// The viewer draws page after page of a long scan at its zoom: the engine keeps the
// decoded images of about the pages the viewer keeps, not every page up to 160 MiB.
TEST(PdfDecodedStore, PagesTheViewerDrawsKeepTheStoreToWhatItShows) {
    TempDir dir;
    kavrin_test::write_file(dir / "scan.pdf", grey_scans_pdf(60));
    auto doc = engine().open(dir / "scan.pdf", std::nullopt);
    ASSERT_TRUE(doc) << doc.error().display();
    // At 150 % each page's image decodes to 2 MiB and its bitmap takes 4.5 MiB.
    auto view_pages = [&](std::size_t count) {
        return kavrin_test::peak_memory_added([&] {
            for (std::size_t i = 0; i < count; ++i) {
                auto page = engine().render_page(*doc, i, 1.5f, [] { return false; });
                if (!page || page->stopped) return false;
            }
            return true;
        });
    };
    const long ten = view_pages(10);
    const long sixty = view_pages(60);
    ASSERT_GT(ten, 0);
    ASSERT_GT(sixty, 0);
    // Before, 50 pages more kept 100 MiB more.
    EXPECT_LT(sixty - ten, 32L << 20) << "10 pages: " << (ten >> 20) << " MiB, 60 pages: " << (sixty >> 20) << " MiB";
}

// Whether a drawing decoded the page's image again is seen in what it reads: the
// image's coded bytes are spoilt in place, under the file's old size and time, so the
// engine keeps the document open and only a new decode reads them.
TEST(PdfDecodedStore, ARedrawOfAPageInViewDecodesNothingAndAPageLongGoneIsLetGo) {
    TempDir dir;
    const auto path = dir / "scan.pdf";
    std::string bytes = grey_scans_pdf(40);
    kavrin_test::write_file(path, bytes);
    auto doc = engine().open(path, std::nullopt);
    ASSERT_TRUE(doc) << doc.error().display();
    std::vector<PixelBytes> first;
    for (std::size_t i = 0; i < 40; ++i) {
        auto page = engine().render_page(*doc, i, 1.5f, [] { return false; });
        ASSERT_TRUE(page && !page->stopped) << "page " << i;
        first.push_back(std::move(page->image.pixels));
    }
    const auto modified = std::filesystem::last_write_time(path);
    std::size_t at = 0;
    for (int i = 0; i < 40; ++i) {
        at = bytes.find("/Subtype /Image", at);
        ASSERT_NE(at, std::string::npos);
        at = bytes.find("stream\n", at) + 7;
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 2, 64, '\xff');
    }
    kavrin_test::write_file(path, bytes);
    std::filesystem::last_write_time(path, modified);

    auto redrawn = [&](std::size_t i) {
        auto page = engine().render_page(*doc, i, 1.5f, [] { return false; });
        return page && !page->stopped && page->image.pixels == first[i];
    };
    // The pages about the view are drawn from what was decoded.
    for (std::size_t i : {39u, 38u, 37u}) EXPECT_TRUE(redrawn(i)) << "page " << i;
    // The first page left the view long ago: its decode was let go, so it reads the
    // spoilt bytes.
    EXPECT_FALSE(redrawn(0));
}

}  // namespace
