// Renders that can be stopped, and images too large to decode: a page that would
// take minutes must neither hold the engine nor eat the machine's memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "tests/core/pdf/pdf_support.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core::pdf;
using namespace kavrin_test::pdf;
using kavrin_test::TempDir;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// An embedded JBIG2 stream whose page and generic region declare side x side pixels:
// a decoder allocates the whole bitmap and decodes every pixel of it.
std::string jbig2_declaring(std::uint32_t side) {
    auto segment = [](std::uint32_t number, unsigned char type, const std::string& data) {
        return be32(number) + static_cast<char>(type) + '\0' + '\x01' + be32(static_cast<std::uint32_t>(data.size())) +
               data;
    };
    const std::string page_info = be32(side) + be32(side) + be32(0) + be32(0) + std::string(3, '\0');
    const std::string region = be32(side) + be32(side) + be32(0) + be32(0) + '\0'  // region information
                               + '\0'                                                 // arithmetic, template 0
                               + std::string("\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 8)   // nominal AT pixels
                               + std::string(32, '\0');
    return segment(0, 48, page_info) + segment(1, 39, region);
}

std::string stream_object(std::string_view dict, std::string_view data) {
    return fmt::format("<< {} /Length {} >> stream\n{}\nendstream", dict, data.size(), data);
}

// One page holding `images` JBIG2 images of 60,000 x 60,000 pixels (sides past 65,536
// are refused at once), and a blue band drawn after them.
std::string huge_image_pdf(int images) {
    std::string names, content;
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Count 1 /Kids [3 0 R] >>", ""};
    for (int i = 0; i < images; ++i) {
        const int number = 5 + i;
        names += fmt::format("/Im{} {} 0 R ", i, number);
        content += fmt::format("q 200 0 0 200 0 0 cm /Im{} Do Q\n", i);
    }
    content += "0 0 1 rg 0 0 200 20 re f\n";
    objects[2] = fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                             "/Resources << /XObject << {}>> >> >>",
                             names);
    objects.push_back(stream_object("", content));
    for (int i = 0; i < images; ++i)
        objects.push_back(stream_object("/Type /XObject /Subtype /Image /Width 60000 /Height 60000 "
                                        "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode",
                                        jbig2_declaring(60000)));
    return hand_pdf(objects);
}

TEST(PdfRenderLimits, ImagesPastThePixelCapAreLeftOutAndCounted) {
    TempDir dir;
    kavrin_test::write_file(dir / "huge.pdf", huge_image_pdf(3));
    auto doc = engine().open(dir / "huge.pdf", std::nullopt);
    ASSERT_TRUE(doc) << doc.error().display();

    const auto started = Clock::now();
    auto page = engine().render_page(*doc, 0, 1, [] { return false; });
    ASSERT_TRUE(page) << page.error().display();
    EXPECT_LT(Clock::now() - started, 5s);
    EXPECT_FALSE(page->stopped);
    EXPECT_EQ(page->omitted_images, 3u);
    // The rest of the page is drawn: the band after the images, white above it.
    auto px = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = &page->image.pixels[(y * page->image.width + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(px(100, 195), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(px(100, 50), (std::array<int, 3>{255, 255, 255}));

    // A plain render leaves them out just the same.
    auto plain = engine().render(*doc, 0, 1);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->pixels.size(), page->image.pixels.size());
}

TEST(PdfRenderLimits, AStopEndsTheDrawingAndFreesTheEngineForAnotherDocument) {
    TempDir dir;
    kavrin_test::write_file(dir / "slow.pdf", slow_page_pdf());
    ASSERT_TRUE(make_pdf(dir / "other.pdf", {PagePlan{}}));
    auto slow = engine().open(dir / "slow.pdf", std::nullopt);
    ASSERT_TRUE(slow);

    std::atomic<bool> drawing{false}, stop{false};
    auto render = std::async(std::launch::async, [&] {
        return engine().render_page(*slow, 0, 4, [&] {
            drawing = true;
            return stop.load();
        });
    });
    const auto deadline = Clock::now() + 10s;
    while (!drawing && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(drawing);
    std::this_thread::sleep_for(100ms);

    const auto stopped_at = Clock::now();
    stop = true;
    auto other = engine().open(dir / "other.pdf", std::nullopt);
    const auto opened_after = Clock::now() - stopped_at;
    ASSERT_TRUE(other) << other.error().display();
    EXPECT_EQ(other->pages, 1);
    EXPECT_LT(opened_after, 1s);

    ASSERT_EQ(render.wait_for(1s), std::future_status::ready);
    auto page = render.get();
    ASSERT_TRUE(page) << page.error().display();
    EXPECT_TRUE(page->stopped);

    // A request already set when the engine comes free draws nothing.
    auto at_once = engine().render_page(*slow, 0, 4, [] { return true; });
    ASSERT_TRUE(at_once);
    EXPECT_TRUE(at_once->stopped);
}

}  // namespace
