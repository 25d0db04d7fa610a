// What the engine keeps decoded: a page drawn once (OCR, page images) leaves nothing
// behind, so reading a long scan page after page holds one page's images at a time,
// while the fonts the pages share stay loaded for the next page.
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

// `count` pages that each show the one glyph of a Type 3 font they share, a program of
// a megabyte of small triangles: each load of the font holds the program and its list.
std::string type3_pages(int count) {
    std::string program = "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f\n";
    while (program.size() < (1u << 20)) program += "0 0 m 1 0 l 0 1 l f\n";
    uLongf packed_size = compressBound(static_cast<uLong>(program.size()));
    std::string packed(packed_size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(program.data()),
             static_cast<uLong>(program.size()));
    packed.resize(packed_size);
    std::string kids;
    for (int i = 0; i < count; ++i) kids += fmt::format("{} 0 R ", 6 + i);
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", fmt::format("<< /Type /Pages /Count {} /Kids [{}] >>", count, kids),
        stream_object("", "BT /T3 1 Tf 100 0 0 100 50 50 Tm (a) Tj ET"),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] "
        "/CharProcs << /a 5 0 R >> /Resources << >> >>",
        stream_object("/Filter /FlateDecode", packed)};
    for (int i = 0; i < count; ++i)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 3 0 R "
                          "/Resources << /Font << /T3 4 0 R >> >> >>");
    return hand_pdf(objects);
}

TEST(PdfDecodedStore, PagesDrawnOnceKeepTheFontsTheyShare) {
    TempDir dir;
    kavrin_test::write_file(dir / "type3.pdf", type3_pages(30));
    auto doc = engine().open(dir / "type3.pdf", std::nullopt);
    ASSERT_TRUE(doc) << doc.error().display();
    ASSERT_EQ(doc->pages, 30);
    auto read_pages = [&](std::size_t count) {
        return kavrin_test::peak_memory_added([&] {
            for (std::size_t i = 0; i < count; ++i) {
                auto image = engine().render(*doc, i, 1);
                // The glyph is drawn on every page.
                if (!image || image->pixels[(100 * image->width + 60) * 4] != 0) return false;
            }
            return true;
        });
    };
    const long five = read_pages(5);
    const long thirty = read_pages(30);
    ASSERT_GT(five, 0);
    ASSERT_GT(thirty, 0);
    // Before, the font was loaded again for every page, and the document held each load
    // (its programs and their lists) until it closed.
    EXPECT_LT(thirty - five, 16L << 20)
        << "5 pages: " << (five >> 20) << " MiB, 30 pages: " << (thirty >> 20) << " MiB";
}

}  // namespace
