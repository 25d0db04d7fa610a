// Renders that can be stopped, and images too large to decode: a page that would
// take minutes must neither hold the engine nor eat the machine's memory.
#include <gtest/gtest.h>

#include <atomic>
#include <array>
#include <chrono>
#include <fstream>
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

// The dictionary of an image XObject of side x side pixels whose JBIG2 data declares
// that size: past the drawing's memory budget at 60,000, refused by the image loader
// past 65,536.
std::string jbig2_image(std::uint32_t side, bool mask) {
    return stream_object(fmt::format("/Type /XObject /Subtype /Image /Width {0} /Height {0} {1} /Filter /JBIG2Decode",
                                     side, mask ? "/ImageMask true" : "/ColorSpace /DeviceGray /BitsPerComponent 1"),
                         jbig2_declaring(side));
}

// One page holding the images, each over the whole page, and a blue band drawn after them.
std::string page_of_images(const std::vector<std::string>& images) {
    std::string names, content;
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Count 1 /Kids [3 0 R] >>", ""};
    for (std::size_t i = 0; i < images.size(); ++i) {
        names += fmt::format("/Im{} {} 0 R ", i, 5 + i);
        content += fmt::format("q 200 0 0 200 0 0 cm /Im{} Do Q\n", i);
    }
    content += "0 0 1 rg 0 0 200 20 re f\n";
    objects[2] = fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                             "/Resources << /XObject << {}>> >> >>",
                             names);
    objects.push_back(stream_object("", content));
    for (const std::string& image : images) objects.push_back(image);
    return hand_pdf(objects);
}

std::array<int, 3> rgb_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &image.pixels[(y * image.width + x) * 4];
    return {p[0], p[1], p[2]};
}

constexpr std::array<int, 3> WHITE{255, 255, 255}, BLUE{0, 0, 255};

// The peak resident size of the process so far, in bytes.
std::int64_t peak_resident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;
    return 0;
}

// The peak resident size measured from here on (the kernel's high-water mark reset).
void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Before the tests that leave decodes running behind them, which would raise the peak.
// One image whose decode takes two blocks each within a drawing's budget and together
// past it (a JBIG2 page and its region of 40,000 x 40,000 pixels, 200 MB each): the
// budget counts what the drawing holds, so the second block fails and the image is
// left out without the memory of both.
TEST(PdfRenderLimits, TheBudgetCountsEverythingADrawingHolds) {
    TempDir dir;
    kavrin_test::write_file(dir / "two.pdf", page_of_images({jbig2_image(40000, false)}));
    auto doc = engine().open(dir / "two.pdf", std::nullopt);
    ASSERT_TRUE(doc) << doc.error().display();
    reset_peak_resident();
    const std::int64_t before = peak_resident();
    auto page = engine().render_page(*doc, 0, 1, [] { return false; });
    ASSERT_TRUE(page) << page.error().display();
    EXPECT_EQ(page->omitted_images, 1u);
    EXPECT_EQ(rgb_at(page->image, 100, 195), BLUE);
    EXPECT_LT(peak_resident() - before, std::int64_t{320} << 20) << "both blocks were taken";
}

TEST(PdfRenderLimits, ImagesThatCannotBeDecodedAreLeftOutAndTheRestOfThePageDrawn) {
    struct Case {
        const char* name;
        std::vector<std::string> images;
    };
    const std::vector<Case> cases{
        {"three images past the budget", {jbig2_image(60000, false), jbig2_image(60000, false), jbig2_image(60000, false)}},
        {"an image mask past the budget", {jbig2_image(60000, true)}},
        {"an image the loader refuses", {jbig2_image(70000, false)}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kavrin_test::write_file(dir / "huge.pdf", page_of_images(c.images));
        auto doc = engine().open(dir / "huge.pdf", std::nullopt);
        ASSERT_TRUE(doc) << doc.error().display();

        const auto started = Clock::now();
        auto page = engine().render_page(*doc, 0, 1, [] { return false; });
        ASSERT_TRUE(page) << page.error().display();
        EXPECT_LT(Clock::now() - started, 5s);
        EXPECT_FALSE(page->stopped);
        EXPECT_EQ(page->omitted_images, c.images.size());
        // The band after the images is drawn, and the images left no pixels.
        EXPECT_EQ(rgb_at(page->image, 100, 195), BLUE);
        EXPECT_EQ(rgb_at(page->image, 100, 50), WHITE);

        // A plain render leaves them out just the same.
        auto plain = engine().render(*doc, 0, 1);
        ASSERT_TRUE(plain);
        EXPECT_EQ(rgb_at(*plain, 100, 195), BLUE);
        EXPECT_EQ(rgb_at(*plain, 100, 50), WHITE);
    }
}

// An inline image of w x h one-bit pixels, unfiltered: all white, so it leaves no mark.
std::string inline_image(int w, int h) {
    const std::size_t row = (static_cast<std::size_t>(w) + 7) / 8;
    return fmt::format("q 200 0 0 200 0 0 cm BI /W {} /H {} /BPC 1 /CS /G /D [1 0] ID\n{}\nEI Q\n", w, h,
                       std::string(row * static_cast<std::size_t>(h), '\0'));
}

// A page whose one annotation (a stamp over the whole page) shows `appearance`, with
// the image XObjects /Im0... of `images` in the appearance's resources.
std::string annotated_page(const std::string& appearance, const std::vector<std::string>& images) {
    std::string names;
    for (std::size_t i = 0; i < images.size(); ++i) names += fmt::format("/Im{} {} 0 R ", i, 6 + i);
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Stamp /Rect [0 0 200 200] /F 4 /AP << /N 5 0 R >> >>",
        stream_object(fmt::format("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << {}>> >>",
                                  names),
                      appearance)};
    for (const std::string& image : images) objects.push_back(image);
    return hand_pdf(objects);
}

TEST(PdfRenderLimits, AnImageThatCannotBeDrawnLeavesTheRestOfItsContentStreamDrawn) {
    const std::string band = "0 0 1 rg 0 0 200 20 re f\n";
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>", pages = "<< /Type /Pages /Count 1 /Kids [3 0 R] >>";
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>";
    struct Case {
        const char* name;
        std::string pdf;
        std::uint32_t omitted;
    };
    const std::vector<Case> cases{
        {"an inline image too wide", hand_pdf({catalog, pages, page, stream_object("", inline_image(70000, 1) + band)}),
         1},
        {"an inline image too tall", hand_pdf({catalog, pages, page, stream_object("", inline_image(8, 70000) + band)}),
         1},
        {"an appearance with an image the loader refuses",
         annotated_page("q 200 0 0 200 0 0 cm /Im0 Do Q\n" + band, {jbig2_image(70000, false)}), 1},
        {"an appearance with an image past the budget",
         annotated_page("q 200 0 0 200 0 0 cm /Im0 Do Q\n" + band, {jbig2_image(60000, false)}), 1},
        {"an inline image past the budget",
         hand_pdf({catalog, pages, page,
                   stream_object("", "q 200 0 0 200 0 0 cm BI /W 60000 /H 60000 /IM true /F /JBIG2Decode ID\n" +
                                         jbig2_declaring(60000) + "\nEI Q\n" + band)}),
         1},
        {"an appearance with an inline image too wide", annotated_page(inline_image(70000, 1) + band, {}), 1},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kavrin_test::write_file(dir / "page.pdf", c.pdf);
        auto doc = engine().open(dir / "page.pdf", std::nullopt);
        ASSERT_TRUE(doc) << doc.error().display();
        for (bool stoppable : {false, true}) {
            SCOPED_TRACE(stoppable ? "stoppable" : "plain");
            auto drawn = stoppable ? engine().render_page(*doc, 0, 1, [] { return false; })
                                   : engine().render_page(*doc, 0, 1, {});
            ASSERT_TRUE(drawn) << drawn.error().display();
            EXPECT_EQ(rgb_at(drawn->image, 100, 195), BLUE);
            EXPECT_EQ(rgb_at(drawn->image, 100, 50), WHITE);
            EXPECT_EQ(drawn->omitted_images, c.omitted);
        }
    }
}

// A page of four content streams: a line of text, then three JBIG2 streams whose page
// declares 100,000 x 100,000 pixels (1.25 GB each once decoded).
std::string content_bomb_pdf() {
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents [4 0 R 5 0 R 6 0 R 7 0 R] "
        "/Resources << /Font << /F1 8 0 R >> >> >>",
        stream_object("", "BT /F1 24 Tf 20 100 Td (Bomb line) Tj ET")};
    for (int i = 0; i < 3; ++i) objects.push_back(stream_object("/Filter /JBIG2Decode", jbig2_declaring(100000)));
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    return hand_pdf(objects);
}

TEST(PdfRenderLimits, AContentStreamBombFailsAtOnceAndHoldsUpNoOtherDocument) {
    TempDir dir;
    kavrin_test::write_file(dir / "bomb.pdf", content_bomb_pdf());
    PagePlan plan;
    plan.texts = {{72, 700, 20, "Other document"}};
    ASSERT_TRUE(make_pdf(dir / "other.pdf", {plan}));
    const std::int64_t peak_before = peak_resident();

    const auto started = Clock::now();
    auto bomb = engine().open(dir / "bomb.pdf", std::nullopt);
    ASSERT_TRUE(bomb) << bomb.error().display();
    EXPECT_EQ(bomb->pages, 1);
    std::atomic<bool> stop{false};
    auto render = std::async(std::launch::async, [&] {
        return engine().render_page(*bomb, 0, 2, [&] { return stop.load(); });
    });

    // Meanwhile another document opens, draws and is searched.
    auto other = engine().open(dir / "other.pdf", std::nullopt);
    ASSERT_TRUE(other) << other.error().display();
    auto drawn = engine().render(*other, 0, 0.5f);
    ASSERT_TRUE(drawn) << drawn.error().display();
    auto hits = engine().search(*other, "Other");
    ASSERT_TRUE(hits);
    EXPECT_EQ(hits->size(), 1u);

    stop = true;
    ASSERT_EQ(render.wait_for(1s), std::future_status::ready);
    EXPECT_LT(Clock::now() - started, 3s);
    auto page = render.get();
    // The streams past the budget end where they fail: the text before them is drawn.
    ASSERT_TRUE(page) << page.error().display();
    if (!page->stopped) {
        int dark = 0;
        for (std::uint32_t y = 180; y < 220; ++y)
            for (std::uint32_t x = 40; x < 300; ++x) dark += rgb_at(page->image, x, y)[0] < 128;
        EXPECT_GT(dark, 100);
    }
    // Its text layer is read as quickly, and no decode took the memory it asked for.
    auto text = engine().page_text(*bomb, 0);
    EXPECT_LT(Clock::now() - started, 4s);
    ASSERT_TRUE(text) << text.error().display();
    EXPECT_NE(text->find("Bomb line"), std::string::npos) << *text;
    EXPECT_LT(peak_resident() - peak_before, std::int64_t{600} << 20);
}

TEST(PdfRenderLimits, ContentCodedAsAnImageIsNotDecoded) {
    // 40,000 x 40,000 pixels is 200 MB, within a drawing's budget, and most of a minute
    // to decode and read: content so coded holds no operators and is passed over, in
    // the page's contents as in a form.
    const std::string coded = stream_object("/Filter /JBIG2Decode", jbig2_declaring(40000));
    const std::string band = stream_object("", "0 0 1 rg 0 0 200 20 re f");
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>", pages = "<< /Type /Pages /Count 1 /Kids [3 0 R] >>";
    struct Case {
        const char* name;
        std::vector<std::string> objects;
    };
    const std::vector<Case> cases{
        {"a content stream",
         {catalog, pages, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [4 0 R 5 0 R] >>", coded,
          band}},
        {"a form",
         {catalog, pages,
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
          "/Resources << /XObject << /Fm0 5 0 R >> >> >>",
          stream_object("", "/Fm0 Do 0 0 1 rg 0 0 200 20 re f"),
          stream_object("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Filter /JBIG2Decode",
                        jbig2_declaring(40000))}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kavrin_test::write_file(dir / "coded.pdf", hand_pdf(c.objects));
        auto doc = engine().open(dir / "coded.pdf", std::nullopt);
        ASSERT_TRUE(doc) << doc.error().display();
        const auto started = Clock::now();
        auto page = engine().render_page(*doc, 0, 1, [&] { return Clock::now() - started > 2s; });
        ASSERT_TRUE(page) << page.error().display();
        EXPECT_LT(Clock::now() - started, 1s);
        EXPECT_FALSE(page->stopped);
        EXPECT_EQ(rgb_at(page->image, 100, 195), BLUE);
    }
}

TEST(PdfRenderLimits, ALargeGreyScanDrawsAtTheResolutionAsked) {
    TempDir dir;
    kavrin_test::write_file(dir / "scan.pdf", grey_scan_pdf());
    auto doc = engine().open(dir / "scan.pdf", std::nullopt);
    ASSERT_TRUE(doc) << doc.error().display();
    for (float scale : {0.1f, 0.5f}) {
        SCOPED_TRACE(scale);
        auto page = engine().render_page(*doc, 0, scale, {});
        ASSERT_TRUE(page) << page.error().display();
        EXPECT_EQ(page->omitted_images, 0u);
        const RgbaImage& image = page->image;
        // Rows 7,000-7,999 of 14,000 are the band: from half to 8/14 of the page down.
        const auto x = image.width / 2;
        EXPECT_EQ(rgb_at(image, x, image.height * 15 / 28), (std::array<int, 3>{0, 0, 0}));
        EXPECT_EQ(rgb_at(image, x, image.height / 4), WHITE);
        EXPECT_EQ(rgb_at(image, x, image.height * 3 / 4), WHITE);
    }
}

// The threads the process runs now.
std::size_t thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST(PdfRenderLimits, AStopEndsTheDrawingWhileALargeImageDecodes) {
    // 20,000 x 20,000 pixels fits a drawing's budget, and its decode takes seconds in
    // one call of the decoder: a stop asked meanwhile must not wait for it. Four such
    // pages stopped one after another (scrolled past) leave no more than two decodes
    // running behind them.
    TempDir dir;
    const std::size_t threads_before = thread_count();
    std::vector<PdfDocument> docs;
    for (int i = 0; i < 4; ++i) {
        const auto path = dir / fmt::format("large{}.pdf", i);
        kavrin_test::write_file(path, page_of_images({jbig2_image(20000 + static_cast<std::uint32_t>(i), false)}));
        auto doc = engine().open(path, std::nullopt);
        ASSERT_TRUE(doc) << doc.error().display();
        docs.push_back(*doc);
    }
    for (const PdfDocument& doc : docs) {
        SCOPED_TRACE(doc.path);
        const auto started = Clock::now();
        auto page = engine().render_page(doc, 0, 1, [&] { return Clock::now() - started > 200ms; });
        const auto took = Clock::now() - started;
        ASSERT_TRUE(page) << page.error().display();
        EXPECT_TRUE(page->stopped);
        EXPECT_LT(took, 1200ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    }
    EXPECT_LE(thread_count(), threads_before + 2);

    // The next drawing gets the image whole, and the page's band after it.
    auto again = engine().render_page(docs[0], 0, 1, [] { return false; });
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_FALSE(again->stopped);
    EXPECT_EQ(again->omitted_images, 0u);
    EXPECT_EQ(rgb_at(again->image, 100, 195), BLUE);
}

TEST(PdfRenderLimits, AnotherDocumentIsWorkedOnWhileOneIsDrawnAndAStopEndsTheDrawing) {
    TempDir dir;
    kavrin_test::write_file(dir / "slow.pdf", slow_page_pdf());
    PagePlan plan;
    plan.texts = {{72, 700, 20, "Other document"}};
    ASSERT_TRUE(make_pdf(dir / "other.pdf", {plan}));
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

    // The other document opens, draws, gives its text and is searched while the slow
    // page is still being drawn.
    auto other = engine().open(dir / "other.pdf", std::nullopt);
    ASSERT_TRUE(other) << other.error().display();
    EXPECT_EQ(other->pages, 1);
    auto drawn = engine().render(*other, 0, 0.5f);
    ASSERT_TRUE(drawn) << drawn.error().display();
    auto text = engine().page_text(*other, 0);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Other document"), std::string::npos);
    auto hits = engine().search(*other, "Other");
    ASSERT_TRUE(hits);
    EXPECT_EQ(hits->size(), 1u);
    EXPECT_NE(render.wait_for(0s), std::future_status::ready) << "the slow page was drawn before the other work";

    stop = true;
    ASSERT_EQ(render.wait_for(1s), std::future_status::ready);
    auto page = render.get();
    ASSERT_TRUE(page) << page.error().display();
    EXPECT_TRUE(page->stopped);

    // A request already set when the engine comes free draws nothing.
    auto at_once = engine().render_page(*slow, 0, 4, [] { return true; });
    ASSERT_TRUE(at_once);
    EXPECT_TRUE(at_once->stopped);
}

// Content coded as an image behind another filter, in a filter array: passed over as
// when the image filter stands alone, in the page's contents as in a form.
TEST(PdfRenderLimits, ContentCodedAsAnImageInAFilterArrayIsNotDecoded) {
    std::string hex;
    for (unsigned char ch : jbig2_declaring(40000)) hex += fmt::format("{:02X}", static_cast<unsigned>(ch));
    hex += '>';
    const std::string band = stream_object("", "0 0 1 rg 0 0 200 20 re f");
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>", pages = "<< /Type /Pages /Count 1 /Kids [3 0 R] >>";
    struct Case {
        const char* name;
        std::vector<std::string> objects;
    };
    const std::vector<Case> cases{
        {"a content stream, [/ASCIIHexDecode /JBIG2Decode]",
         {catalog, pages, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [4 0 R 5 0 R] >>",
          stream_object("/Filter [/ASCIIHexDecode /JBIG2Decode]", hex), band}},
        {"a form, [/JBIG2Decode]",
         {catalog, pages,
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
          "/Resources << /XObject << /Fm0 5 0 R >> >> >>",
          stream_object("", "/Fm0 Do 0 0 1 rg 0 0 200 20 re f"),
          stream_object("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Filter [/JBIG2Decode]",
                        jbig2_declaring(40000))}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kavrin_test::write_file(dir / "coded.pdf", hand_pdf(c.objects));
        auto doc = engine().open(dir / "coded.pdf", std::nullopt);
        ASSERT_TRUE(doc) << doc.error().display();
        const auto started = Clock::now();
        // Decoded, it would be stopped at half a minute; passed over, it is drawn at once.
        auto page = engine().render_page(*doc, 0, 1, [&] { return Clock::now() - started > 30s; });
        ASSERT_TRUE(page) << page.error().display();
        EXPECT_FALSE(page->stopped) << "the image-coded content was decoded";
        EXPECT_EQ(rgb_at(page->image, 100, 195), BLUE);
    }
}

// A page of half a million marked-content operators: the interpreter allocates for each
// and draws nothing, so the stop is asked where memory is taken, again and again while
// the page is read, and the drawing ends at the stop, not at the band after the marks.
TEST(PdfRenderLimits, AStopIsSeenWhileContentOnlyAllocates) {
    std::string content;
    content.reserve(24u << 20);
    for (int i = 0; i < 500000; ++i) content += "/P << /MCID 0 /Alt (x) /A [1 2 3] >> BDC EMC\n";
    content += "0 0 1 rg 0 0 200 20 re f\n";
    TempDir dir;
    kavrin_test::write_file(dir / "marks.pdf",
                            hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                                      stream_object("", content)}));
    auto doc = engine().open(dir / "marks.pdf", std::nullopt);
    ASSERT_TRUE(doc) << doc.error().display();
    // Asked until it has been asked four times, then stopped.
    std::atomic<int> asked{0};
    auto page = engine().render_page(*doc, 0, 1, [&] { return ++asked > 4; });
    ASSERT_TRUE(page) << page.error().display();
    EXPECT_TRUE(page->stopped) << "the stop was asked " << asked << " times while the page was read";
    EXPECT_EQ(rgb_at(page->image, 100, 195), WHITE) << "the band after the marks was drawn";
}

}  // namespace
