// A stop reaches whatever a page holds: pattern cells, content that inflates to
// gigabytes, forms nested to billions of runs. Each page here would keep a core busy
// for minutes; asked to stop, the engine must end within a second and leave nothing
// running behind it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "core/convert/converter.h"
#include "core/job.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core::pdf;
using namespace kavrin_test::pdf;
using kavrin_test::TempDir;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kPages = "<< /Type /Pages /Count 1 /Kids [3 0 R] >>";
const std::string kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// A page filled with a tiling pattern whose cell is `cell` pt, a red square in each
// (0.002 pt: 10^10 cells on a 200 pt page). The text and the band are drawn before it.
std::string tiling_page(std::string_view cell = "0.002") {
    return hand_pdf({kCatalog, kPages,
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                     "/Resources << /Pattern << /P0 5 0 R >> /Font << /F1 6 0 R >> >> >>",
                     stream_object("", "BT /F1 12 Tf 20 100 Td (Tiled page) Tj ET 0 0 1 rg 0 0 200 20 re f "
                                       "/Pattern cs /P0 scn 0 20 200 180 re f"),
                     stream_object(fmt::format("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                                               "/BBox [0 0 {0} {0}] /XStep {0} /YStep {0} /Resources << >>",
                                               cell),
                                   fmt::format("1 0 0 rg 0 0 {0} {0} re f", cell)),
                     kFont});
}

// Deflated data, zlib-wrapped or raw, ending with the flush asked for.
std::string deflated(std::string_view data, int flush, bool raw = false) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, raw ? -15 : 15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Content that inflates to `prefix` and then 2 GiB of blanks, coded with two Flate
// filters in a few kilobytes: a zlib stream whose fully flushed block of 1 MiB of
// blanks (it needs no history) repeats 2,048 times, deflated once more.
std::string blanks_bomb(std::string_view prefix) {
    const std::string block = deflated(std::string(1 << 20, ' '), Z_FULL_FLUSH, true);
    std::string inner = deflated(prefix, Z_FULL_FLUSH);
    for (int i = 0; i < 2048; ++i) inner += block;
    inner += std::string("\x03\x00", 2);  // a final empty block; the checksum is never reached
    return deflated(inner, Z_FINISH);
}

std::string inflating_page() {
    return hand_pdf({kCatalog, kPages,
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                     "/Resources << /Font << /F1 5 0 R >> >> >>",
                     stream_object("/Filter [/FlateDecode /FlateDecode]",
                                   blanks_bomb("BT /F1 12 Tf 20 100 Td (Inflated page) Tj ET "
                                               "0 0 1 rg 0 0 200 20 re f ")),
                     kFont});
}

// A free-form triangle mesh shading whose vertices are 2 GiB of blanks under two
// Flate filters, painted after the text and the band.
std::string shading_page() {
    return hand_pdf({kCatalog, kPages,
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                     "/Resources << /Shading << /Sh0 5 0 R >> /Font << /F1 6 0 R >> >> >>",
                     stream_object("", "BT /F1 12 Tf 20 100 Td (Shaded page) Tj ET 0 0 1 rg 0 0 200 20 re f "
                                       "q 0 20 200 180 re W n /Sh0 sh Q"),
                     stream_object("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
                                   "/BitsPerFlag 8 /Decode [0 200 0 200 0 1 0 1 0 1] "
                                   "/Filter [/FlateDecode /FlateDecode]",
                                   blanks_bomb("")),
                     kFont});
}

// A page whose band and text come before a shading of its own filling the rest:
// `function` is the shading's function object (6 0 R), `extra` any object after it.
std::string function_shading_page(int type, std::string function, std::string extra = {}) {
    std::vector<std::string> objects{
        kCatalog, kPages,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        "/Resources << /Shading << /Sh0 5 0 R >> /Font << /F1 7 0 R >> >> >>",
        stream_object("", "BT /F1 12 Tf 20 100 Td (Shaded page) Tj ET 0 0 1 rg 0 0 200 20 re f "
                          "q 0 20 200 180 re W n /Sh0 sh Q"),
        type == 1 ? "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 200 0 200] /Function 6 0 R >>"
                  : "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function 6 0 R >>",
        std::move(function), kFont};
    if (!extra.empty()) objects.push_back(std::move(extra));
    return hand_pdf(objects);
}

// A sampled function of `inputs` inputs, one sample each, of red: MuPDF interpolates
// 2^inputs samples for each of its outputs at every evaluation.
std::string sampled_red(int inputs) {
    std::string domain, size;
    for (int i = 0; i < inputs; ++i) {
        domain += "0 1 ";
        size += "1 ";
    }
    return stream_object(fmt::format("/FunctionType 0 /Domain [{}] /Range [0 1 0 1 0 1] /Size [{}] "
                                     "/BitsPerSample 8",
                                     domain, size),
                         std::string("\xFF\x00\x00", 3));
}

// A PostScript function of red after `pops` operator pairs, deflated.
std::string postscript_red(int pops) {
    std::string code = "{ pop pop ";
    for (int i = 0; i < pops; ++i) code += "1 pop ";
    code += "1 0 0 }";
    return stream_object("/FunctionType 4 /Domain [0 200 0 200] /Range [0 1 0 1 0 1] /Filter /FlateDecode",
                         deflated(code, Z_FINISH));
}

// A page of Type 3 text: the glyph "a" is `program`, shown `count` times in one place
// at 300 pt (too large for the glyph cache), before the band.
std::string type3_page(std::string_view program, int count, float size = 300) {
    const std::string content = fmt::format(
        "BT /F1 12 Tf 20 100 Td (Type 3 page) Tj ET BT /T3 1 Tf {0} 0 0 {0} 50 100 Tm ({1}) Tj ET "
        "0 0 1 rg 0 0 200 20 re f",
        size, std::string(static_cast<std::size_t>(count), 'a'));
    return hand_pdf({kCatalog, kPages,
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                     "/Resources << /Font << /F1 5 0 R /T3 6 0 R >> >> >>",
                     stream_object("/Filter /FlateDecode", deflated(content, Z_FINISH)), kFont,
                     "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                     "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [0] "
                     "/CharProcs << /a 7 0 R >> /Resources << >> >>",
                     stream_object("/Filter /FlateDecode", deflated(program, Z_FINISH))});
}

// A glyph program of a megabyte of tiny triangles, masked (d1) or taking its colour
// from the page (d0).
std::string long_glyph(bool masked) {
    std::string program = masked ? "1000 0 0 0 1000 1000 d1\n" : "1000 0 d0\n";
    while (program.size() < (1u << 20)) program += "0 0 m 1 0 l 0 1 l f\n";
    return program;
}

// Glyph work that leaves little room, then a second Type 3 font of a square glyph with
// 300 KB of comment in its program, shown over the middle of the page: its load must
// not depend on what the page ran before it.
std::string type3_after_glyph_work() {
    const std::string font = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
                             "/FontMatrix [0.001 0 0 0.001 0 0] /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                             "/Widths [0] /CharProcs << /a {} 0 R >> /Resources << >> >>";
    const std::string square =
        "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f\n%" + std::string(300 << 10, 'x') + "\n";
    return hand_pdf({kCatalog, kPages,
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                     "/Resources << /Font << /T3 5 0 R /S3 7 0 R >> >> >>",
                     stream_object("", "BT /T3 1 Tf 300 0 0 300 50 100 Tm (" + std::string(27, 'a') + ") Tj ET "
                                       "BT /S3 1 Tf 100 0 0 100 50 100 Tm (a) Tj ET 0 0 1 rg 0 0 200 20 re f"),
                     fmt::format(fmt::runtime(font), 6),
                     stream_object("/Filter /FlateDecode", deflated(long_glyph(true), Z_FINISH)),
                     fmt::format(fmt::runtime(font), 8),
                     stream_object("/Filter /FlateDecode", deflated(square, Z_FINISH))});
}

// The CPU time the whole process has used.
std::chrono::nanoseconds process_cpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Waits for the work; one that never ends cannot be joined, so the process ends with
// the failure rather than hang the suite.
template <class T>
T within(std::future<T>& work, std::chrono::seconds deadline, const std::string& what) {
    if (work.wait_for(deadline) != std::future_status::ready) {
        ADD_FAILURE() << what << " still runs " << deadline.count() << " s after its stop";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return work.get();
}

struct Shape {
    const char* name;
    std::string pdf;
    const char* word;  // shown before the hostile part
};

std::vector<Shape> shapes() {
    return {{"a 0.002 pt tiling pattern", tiling_page(), "Tiled page"},
            {"2 GiB of blanks under two Flate filters", inflating_page(), "Inflated page"},
            {"a mesh shading of 2 GiB under two Flate filters", shading_page(), "Shaded page"},
            {"forms nested to 8^12 runs", nested_forms_pdf(), "Nested page"},
            {"an axial shading of a 32-input function", function_shading_page(2, sampled_red(32)), "Shaded page"},
            {"Type 3 glyphs of a megabyte each, shown 100,000 times", type3_page(long_glyph(false), 100000),
             "Type 3 page"}};
}

TEST(PdfStopReach, ARenderEndsWithinASecondOfItsStopAndLeavesNoCoreBusy) {
    TempDir dir;
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        kavrin_test::write_file(dir / "hostile.pdf", shape.pdf);
        auto doc = engine().open(dir / "hostile.pdf", std::nullopt);
        ASSERT_TRUE(doc) << doc.error().display();
        std::atomic<bool> stop{false};
        auto render = std::async(std::launch::async, [&] {
            return engine().render_page(*doc, 0, 2, [&] { return stop.load(); });
        });
        std::this_thread::sleep_for(300ms);
        const auto asked = Clock::now();
        stop = true;
        auto page = within(render, 30s, std::string("the render of ") + shape.name);
        const auto took = Clock::now() - asked;
        EXPECT_LT(took, 1500ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        ASSERT_TRUE(page) << page.error().display();

        // Nothing keeps working for it: the process is idle while this thread sleeps.
        const auto cpu_before = process_cpu();
        std::this_thread::sleep_for(500ms);
        EXPECT_LT(process_cpu() - cpu_before, 200ms);
    }
}

TEST(PdfStopReach, TextSearchAndTheConvertProbeEndWithinASecondOfTheirStop) {
    using kavrin_core::job::JobContext;
    TempDir dir;
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        kavrin_test::write_file(dir / "hostile.pdf", shape.pdf);
        auto doc = engine().open(dir / "hostile.pdf", std::nullopt);
        ASSERT_TRUE(doc) << doc.error().display();
        struct Work {
            const char* name;
            std::function<kavrin_core::Result<void>(const StopRequest&, const JobContext&)> run;
        };
        const std::vector<Work> works{
            {"page text",
             [&](const StopRequest& stop, const JobContext&) -> kavrin_core::Result<void> {
                 auto text = engine().page_text(*doc, 0, stop);
                 if (!text) return std::unexpected(text.error());
                 return {};
             }},
            {"search",
             [&](const StopRequest& stop, const JobContext&) -> kavrin_core::Result<void> {
                 auto hits = engine().search(*doc, "page", stop);
                 if (!hits) return std::unexpected(hits.error());
                 return {};
             }},
            {"Convert's probe",
             [&](const StopRequest&, const JobContext& job) -> kavrin_core::Result<void> {
                 const kavrin_core::convert::Converter converter{std::nullopt, engine()};
                 auto needs = converter.needs_ocr(dir / "hostile.pdf", kavrin_core::convert::Format::Txt, job);
                 if (!needs) return std::unexpected(needs.error());
                 return {};
             }},
        };
        for (const Work& work : works) {
            SCOPED_TRACE(work.name);
            const JobContext job = JobContext::silent();
            std::atomic<bool> stop{false};
            auto running = std::async(std::launch::async, [&] {
                return work.run([&] { return stop.load(); }, job);
            });
            std::this_thread::sleep_for(300ms);
            const auto asked = Clock::now();
            stop = true;
            job.cancel.cancel();
            auto done = within(running, 30s, std::string(work.name) + " of " + shape.name);
            const auto took = Clock::now() - asked;
            EXPECT_LT(took, 1500ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
            // Finished before the stop, or ended by it as a cancel.
            if (!done) {
                EXPECT_TRUE(done.error().is<kavrin_core::error::Cancelled>()) << done.error().display();
            }
        }
        // The text before the hostile part is read when no stop comes (the forms would
        // take minutes).
        if (std::string_view(shape.name).starts_with("forms")) continue;
        auto text = engine().page_text(*doc, 0, [] { return false; });
        ASSERT_TRUE(text) << text.error().display();
        EXPECT_NE(text->find(shape.word), std::string::npos) << *text;
    }
}

std::array<int, 3> rgb_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &image.pixels[(y * image.width + x) * 4];
    return {p[0], p[1], p[2]};
}

constexpr std::array<int, 3> WHITE{255, 255, 255}, RED{255, 0, 0}, BLUE{0, 0, 255}, BLACK{0, 0, 0};

TEST(PdfStopReach, WithoutAStopTheHostilePartIsLeftOutAndWhatCameBeforeIsDrawn) {
    struct Case {
        const char* name;
        std::string pdf;
        std::uint32_t omitted;
        std::array<int, 3> above_band;
    };
    const std::vector<Case> cases{
        // A pattern of more cells than the budget pays for is left out like an image past it.
        {"a 0.002 pt tiling pattern", tiling_page(), 1, WHITE},
        {"a 10 pt tiling pattern", tiling_page("10"), 0, RED},
        // The content ends where it has inflated past what its coded bytes can hold.
        {"2 GiB of blanks under two Flate filters", inflating_page(), 0, WHITE},
        // A mesh is left out when it decodes past what its coded bytes can hold.
        {"a mesh shading of 2 GiB under two Flate filters", shading_page(), 1, WHITE},
        // A shading is left out when sampling its functions would cost past a drawing's work.
        {"an axial shading of a 32-input function", function_shading_page(2, sampled_red(32)), 1, WHITE},
        {"a function-based shading of a 24-input function", function_shading_page(1, sampled_red(24)), 1, WHITE},
        {"a function-based shading of 3.4 million PostScript operators",
         function_shading_page(1, postscript_red(1700000)), 1, WHITE},
        {"an axial shading of a two-input function", function_shading_page(2, sampled_red(2)), 0, RED},
        {"an axial shading of an exponential function",
         function_shading_page(2, "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 0 0] /N 1 >>"), 0, RED},
        {"a function-based shading of a short PostScript function", function_shading_page(1, postscript_red(100)), 0,
         RED},
        // Type 3 text past what a drawing may run of glyph programs is left out.
        {"masked Type 3 glyphs of a megabyte each, shown 100,000 times", type3_page(long_glyph(true), 100000), 1,
         WHITE},
        {"coloured Type 3 glyphs of a megabyte each, shown 100,000 times", type3_page(long_glyph(false), 100000), 1,
         WHITE},
        {"a Type 3 glyph of a square", type3_page("1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f", 3, 100), 0, BLACK},
        {"a Type 3 font loaded after glyph work that left little room", type3_after_glyph_work(), 0, BLACK},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kavrin_test::write_file(dir / "page.pdf", c.pdf);
        auto doc = engine().open(dir / "page.pdf", std::nullopt);
        ASSERT_TRUE(doc) << doc.error().display();
        const auto started = Clock::now();
        auto render = std::async(std::launch::async, [&] { return engine().render_page(*doc, 0, 1, {}); });
        auto page = within(render, 30s, std::string("the render of ") + c.name);
        EXPECT_LT(Clock::now() - started, 5s);
        ASSERT_TRUE(page) << page.error().display();
        EXPECT_EQ(page->omitted_images, c.omitted);
        EXPECT_EQ(rgb_at(page->image, 100, 195), BLUE);
        EXPECT_EQ(rgb_at(page->image, 100, 60), c.above_band);
        // Drawn again as the first time: nothing left out was kept as if drawn.
        auto again = engine().render_page(*doc, 0, 1, {});
        ASSERT_TRUE(again) << again.error().display();
        EXPECT_EQ(rgb_at(again->image, 100, 60), c.above_band);
    }
}

// A page of one masked Type 3 glyph, a square over the middle, whose program first runs
// a form of 4 runs of 60 MiB of blanks: the font's load, which runs each program once,
// takes a while.
std::string slow_type3_font_page() {
    return hand_pdf({kCatalog, kPages,
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                     "/Resources << /Font << /T3 5 0 R >> >> >>",
                     stream_object("", "BT /T3 100 Tf 50 50 Td (a) Tj ET"),
                     "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                     "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [0] "
                     "/CharProcs << /a 6 0 R >> /Resources << /XObject << /Fm0 7 0 R >> >> >>",
                     stream_object("", "1000 0 0 0 1000 1000 d1 /Fm0 Do 0 0 1000 1000 re f"),
                     stream_object("/Type /XObject /Subtype /Form /BBox [0 0 1 1] "
                                   "/Resources << /XObject << /Fm1 8 0 R >> >>",
                                   "/Fm1 Do /Fm1 Do /Fm1 Do /Fm1 Do"),
                     stream_object("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Filter /FlateDecode",
                                   deflated(std::string(std::size_t{60} << 20, ' '), Z_FINISH))});
}

TEST(PdfStopReach, AStopWhileAType3FontLoadsLeavesItsGlyphsForTheNextDrawing) {
    TempDir dir;
    kavrin_test::write_file(dir / "page.pdf", slow_type3_font_page());
    auto doc = engine().open(dir / "page.pdf", std::nullopt);
    ASSERT_TRUE(doc) << doc.error().display();
    // The page holds nothing else that takes time: the stop lands in the font's load.
    const auto started = Clock::now();
    auto stopped = engine().render_page(*doc, 0, 1, [&] { return Clock::now() - started > 100ms; });
    ASSERT_TRUE(stopped) << stopped.error().display();
    ASSERT_TRUE(stopped->stopped) << "the font loaded before the stop";
    for (int round = 0; round < 2; ++round) {
        auto page = engine().render_page(*doc, 0, 1, {});
        ASSERT_TRUE(page) << page.error().display();
        EXPECT_FALSE(page->stopped);
        EXPECT_EQ(rgb_at(page->image, 100, 100), BLACK) << "drawing " << round;
    }
}

}  // namespace
