// What the engine keeps decoded: a page drawn once (OCR, page images) leaves nothing
// behind, so reading a long scan page after page holds one page's images at a time.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fmt/format.h>

#include "tests/core/pdf/pdf_support.h"
#include "tests/support/files.h"
#include "tests/support/measure.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core::pdf;
using namespace kavrin_test::pdf;
using kavrin_test::TempDir;

// A scan of `count` A4 pages at 300 dpi, each a grey image of its own (white, with a
// black band at a row of its own), Flate-coded: 8.7 MB of pixels a page once decoded.
std::string scans(int count) {
    constexpr int W = 2480, H = 3508;
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < count; ++i) {
        std::string pixels(static_cast<std::size_t>(W) * H, '\xff');
        const std::size_t band = static_cast<std::size_t>(100 + 100 * i) * W;
        std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(band), 50 * W, '\0');
        uLongf size = compressBound(static_cast<uLong>(pixels.size()));
        std::string coded(size, '\0');
        compress2(reinterpret_cast<Bytef*>(coded.data()), &size, reinterpret_cast<const Bytef*>(pixels.data()),
                  static_cast<uLong>(pixels.size()), 1);
        coded.resize(size);
        const int page = 3 + 3 * i;
        kids += fmt::format("{} 0 R ", page);
        objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents {} 0 R "
                                      "/Resources << /XObject << /Im0 {} 0 R >> >> >>",
                                      page + 1, page + 2));
        const std::string content = "q 595 0 0 842 0 0 cm /Im0 Do Q";
        objects.push_back(fmt::format("<< /Length {} >> stream\n{}\nendstream", content.size(), content));
        objects.push_back(fmt::format("<< /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceGray "
                                      "/BitsPerComponent 8 /Filter /FlateDecode /Length {} >> stream\n{}\nendstream",
                                      W, H, coded.size(), coded));
    }
    objects[1] = fmt::format("<< /Type /Pages /Count {} /Kids [{}] >>", count, kids);
    return hand_pdf(objects);
}

TEST(PdfDecodedStore, PagesDrawnOnceKeepTheEnginesMemoryFlatInThePageCount) {
    TempDir dir;
    kavrin_test::write_file(dir / "scan.pdf", scans(30));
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
    EXPECT_LT(thirty - five, 40L << 20) << "5 pages: " << (five >> 20) << " MiB, 30 pages: " << (thirty >> 20) << " MiB";

    // A page the viewer draws keeps its decoded image for the next drawing.
    auto kept = kavrin_test::peak_memory_added([&] {
        for (std::size_t i = 0; i < 30; ++i)
            if (!engine().render_page(*doc, i, 300.0f / 72, [] { return false; })) return false;
        return true;
    });
    EXPECT_GT(kept - five, 80L << 20);
}

}  // namespace
