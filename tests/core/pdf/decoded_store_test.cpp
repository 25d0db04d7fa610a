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

}  // namespace
