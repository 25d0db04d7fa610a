/*
 * Times the steps that bring a document to the viewer's screen, from opening and layout to page
 * textures, and sets some of them beside command-line tools doing comparable work. The benchmarks
 * share one scratch folder for the life of the process, and sample files are built once and
 * reused. In the texture benchmarks request_visible asks for pages, receive takes in what the
 * render thread has finished, and get tells whether a page's texture is there. The spreadsheet
 * benchmarks depend on their order, because later ones use files left by earlier ones.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/viewer/layout.h"
#include "app/viewer/open.h"
#include "app/viewer/renderer.h"
#include "core/paths.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace viewer = kavrin_desktop::viewer;
using viewer::renderer::PageTextures;
using viewer::renderer::Surface;

// Created on first use and destroyed at process exit. Since the benchmarks all write here, each
// file or profile needs a name of its own unless sharing is intended.
kavrin_test::TempDir& scratch() {
    static kavrin_test::TempDir dir;
    return dir;
}

// Each call makes a new kit over the same data, config and cache folders, so what one benchmark
// leaves in the cache is there for the next.
kavrin_desktop::kit::Kit bench_kit() {
    auto& dir = scratch();
    kavrin_desktop::kit::Kit kit{kavrin_core::paths::AppPaths::rooted(dir / "data", dir / "config", dir / "cache"),
                                 kavrin_core::config::Settings::defaults(), {}};
    // Resources are looked up from the real path of the running executable, so the working
    // directory does not matter.
    kit.paths.resources = kavrin_core::paths::resources_beside(fs::read_symlink("/proc/self/exe"));
    return kit;
}

// 20 letter pages with a line of text and a drawing each.
const fs::path& sample_pdf() {
    // The initializer runs once, on the first call. The result of make_pdf is dropped here, so a
    // failure only shows when a benchmark tries to open the file.
    static const fs::path path = [] {
        fs::path p = scratch() / "twenty.pdf";
        std::vector<kavrin_test::pdf::PagePlan> pages(20);
        for (int i = 0; i < 20; ++i) {
            pages[i].with_drawing = true;
            pages[i].texts = {{72, 700, 24, "Page " + std::to_string(i + 1)}};
        }
        (void)kavrin_test::pdf::make_pdf(p, pages);
        return p;
    }();
    return path;
}

// The layout is made again in each iteration, so the time covers building it from 10,000
// letter-size pages as well as the lookup of the visible ones.
void BM_LayoutNewAndVisible10000Pages(benchmark::State& state) {
    std::vector<std::pair<float, float>> sizes(10000, {612, 792});
    for (auto _ : state) {
        auto l = viewer::layout::PageLayout::make(sizes, 1.25f, viewer::layout::Rotation::R0, 16);
        benchmark::DoNotOptimize(l.visible(500000, 501000));
    }
}
BENCHMARK(BM_LayoutNewAndVisible10000Pages)->Unit(benchmark::kMicrosecond);

// Wakes the waiting "UI thread" when the render thread asks for a frame.
struct Waker {
    std::mutex mutex;
    std::condition_variable cv;
    // Counts redraw requests under the mutex instead of keeping a flag, so a waiter can tell a new
    // request from one it has already handled.
    int calls = 0;
    // The callback holds a bare pointer to this object, so the Waker must outlive whatever may
    // still call it.
    std::shared_ptr<const std::function<void()>> redraw() {
        return std::make_shared<const std::function<void()>>([this] {
            std::lock_guard lock(mutex);
            ++calls;
            cv.notify_all();
        });
    }
    // Returns at once if the count has already moved on: with seen at 3 and calls at 4 the
    // condition holds and nothing blocks. A redraw that arrives just before the wait is therefore
    // not lost.
    void wait_past(int seen) {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return calls > seen; });
    }
};

// From request_visible to a texture in the cache, one page at a time, the UI
// side woken by the redraw callback as in the window.
void BM_RequestToTexture(benchmark::State& state) {
    const float zoom = static_cast<float>(state.range(0));
    auto kit = bench_kit();
    auto prepared = viewer::open::open_pdf(kit, sample_pdf(), kavrin_core::job::JobContext::silent());
    if (!prepared) {
        state.SkipWithError(prepared.error().display().c_str());
        return;
    }
    auto sink = std::make_shared<kavrin_desktop::text::FakeTextureSink>();
    // Declared before the textures so that it is destroyed after them, as their redraw callback
    // points to it.
    Waker waker;
    PageTextures textures = PageTextures::with_source(sink, kit, prepared->source, waker.redraw());
    std::size_t page = 0;
    for (auto _ : state) {
        int seen = waker.calls;
        textures.request_visible(Surface::Page, page, page + 1, zoom);
        while (!textures.get(Surface::Page, page)) {
            waker.wait_past(seen);
            seen = waker.calls;
            textures.receive();
        }
        // Without this, a page coming round again after 20 iterations could still have its
        // texture, and the wait above would be skipped.
        textures.clear();
        sink->frame_rendered();
        page = (page + 1) % 20;
    }
}
BENCHMARK(BM_RequestToTexture)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline for BM_RequestToTexture: the same pages and zooms rendered by a direct call, with
// no request, wake-up or texture in between. The difference between the two is what the viewer's
// own path adds.
void BM_BarePdfEngineRender(benchmark::State& state) {
    const float zoom = static_cast<float>(state.range(0));
    auto kit = bench_kit();
    auto engine = kit.pdf();
    auto prepared = viewer::open::open_pdf(kit, sample_pdf(), kavrin_core::job::JobContext::silent());
    if (!engine || !prepared) {
        state.SkipWithError("no engine");
        return;
    }
    // A reference into prepared, which has to stay alive through the loop. std::get throws if the
    // source holds another kind than a PDF.
    const auto& doc = std::get<viewer::renderer::PdfSource>(prepared->source.kind).doc;
    std::size_t page = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine->render(doc, page, zoom));
        page = (page + 1) % 20;
    }
}
BENCHMARK(BM_BarePdfEngineRender)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// mutool drawing one page of the same file, process start included.
void BM_MutoolDrawOnePage(benchmark::State& state) {
    // PDF units are 1/72 inch, so 72 dpi matches zoom 1. Argument 2 gives 144 dpi, which turns a
    // 612 by 792 page into 1224 by 1584 pixels.
    const int dpi = 72 * static_cast<int>(state.range(0));
    fs::path out = scratch() / "mutool.png";
    for (auto _ : state)
        kavrin_test::run({"mutool", "draw", "-r", std::to_string(dpi), "-o", out.string(), sample_pdf().string(), "3"});
}
BENCHMARK(BM_MutoolDrawOnePage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

const fs::path& sample_djvu() {
    static const fs::path path = [] {
        fs::path ppm = scratch() / "page.ppm";
        // A binary PPM has a short text header followed by three bytes per pixel, here 1275 * 1650
        // * 3 = 6,311,250 bytes of one light grey. At the 150 dpi passed to c44 that makes a page
        // of 8.5 by 11 inches.
        std::string bytes = "P6\n1275 1650\n255\n" + std::string(1275 * 1650 * 3, '\xF0');
        std::FILE* f = std::fopen(ppm.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        fs::path djvu = scratch() / "page.djvu";
        kavrin_test::run({"c44", "-dpi", "150", ppm.string(), djvu.string()});
        return djvu;
    }();
    return path;
}

void BM_DjvuRequestToTexture(benchmark::State& state) {
    auto kit = bench_kit();
    auto prepared = viewer::open::prepare(kit, sample_djvu(), kavrin_core::document::kind::DocumentKind::Djvu{},
                                          kavrin_core::job::JobContext::silent());
    if (!prepared) {
        state.SkipWithError(prepared.error().display().c_str());
        return;
    }
    auto sink = std::make_shared<kavrin_desktop::text::FakeTextureSink>();
    // An empty callback is enough because the loop below polls receive and never sleeps.
    auto redraw = std::make_shared<const std::function<void()>>([] {});
    for (auto _ : state) {
        // Made anew in each iteration so that no texture is left from the last one. Setting it up
        // and tearing it down is therefore part of the measured time, unlike in
        // BM_RequestToTexture.
        PageTextures textures = PageTextures::with_source(sink, kit, prepared->source, redraw);
        textures.request_visible(Surface::Page, 0, 1, 1);
        while (!textures.get(Surface::Page, 0)) textures.receive();
    }
}
BENCHMARK(BM_DjvuRequestToTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

// The command-line counterpart of BM_DjvuRequestToTexture, with process start and writing the
// output file included.
void BM_DdjvuOnePage(benchmark::State& state) {
    fs::path out = scratch() / "ddjvu.ppm";
    for (auto _ : state)
        kavrin_test::run({"ddjvu", "-format=ppm", "-scale=72", sample_djvu().string(), out.string()});
}
BENCHMARK(BM_DdjvuOnePage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The UI thread's share of a 20-page frame: receive, get and request_visible,
// with the render thread idle (arg 0) or busy rendering (arg 1).
void BM_FrameCostTwentyPages(benchmark::State& state) {
    const bool busy = state.range(0) == 1;
    auto kit = bench_kit();
    auto prepared = viewer::open::open_pdf(kit, sample_pdf(), kavrin_core::job::JobContext::silent());
    if (!prepared) {
        state.SkipWithError("no engine");
        return;
    }
    auto sink = std::make_shared<kavrin_desktop::text::FakeTextureSink>();
    auto redraw = std::make_shared<const std::function<void()>>([] {});
    PageTextures textures = PageTextures::with_source(sink, kit, prepared->source, redraw);
    // Idle: every page already has its texture. Busy: each frame asks a new zoom,
    // so the thread always has pages to render.
    textures.request_visible(Surface::Page, 0, 20, 1);
    while (!textures.get(Surface::Page, 19) || !textures.get(Surface::Page, 0)) textures.receive();
    // The loop above waits only for the first and last page. The pause gives the pages between
    // them time to finish, and the receive after it takes them in before timing starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    textures.receive();
    float zoom = 1;
    for (auto _ : state) {
        textures.receive();
        for (std::size_t i = 0; i < 20; ++i) benchmark::DoNotOptimize(textures.get(Surface::Page, i));
        // Climbs by a quarter from 1.25 to 3 and then starts again at 1.25, so two frames in a row
        // never ask for the same zoom. When idle, the zoom stays at the 1 already rendered.
        if (busy) zoom = zoom >= 3 ? 1.25f : zoom + 0.25f;
        textures.request_visible(Surface::Page, 0, 20, zoom);
    }
}
// Without UseRealTime the iterations are scaled by the CPU time of the calling thread, which
// leaves the render thread's work out.
BENCHMARK(BM_FrameCostTwentyPages)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Opening an .ods: the first time converts it into the preview cache, later times reuse it.
void BM_OpenOds(benchmark::State& state) {
    const bool cached = state.range(0) == 1;
    auto kit = bench_kit();
    // Static, so both arguments use the same sheet, and a failed conversion is remembered and not
    // tried again.
    static const std::optional<fs::path> ods = [] {
        fs::path csv = scratch() / "ods" / "sheet.csv";
        fs::create_directories(csv.parent_path());
        std::FILE* f = std::fopen(csv.c_str(), "wb");
        std::fputs("a,b,c\n1,2,3\n4,5,6\n", f);
        std::fclose(f);
        auto made = kavrin_test::soffice_convert(csv, "ods", csv.parent_path(), scratch() / "profile");
        return made ? std::optional<fs::path>(*made) : std::nullopt;
    }();
    if (!ods) {
        state.SkipWithError("LibreOffice could not make the sheet");
        return;
    }
    kavrin_core::document::kind::DocumentKind kind =
        kavrin_core::document::kind::DocumentKind::Spreadsheet{kavrin_core::document::kind::OfficeFamily::OpenDocument};
    for (auto _ : state) {
        if (!cached) {
            state.PauseTiming();
            std::error_code ec;
            // Removing the stored preview makes the next prepare convert again. The timer is
            // paused so that the deletion is not counted.
            fs::remove_all(kit.paths.cache / "preview", ec);
            state.ResumeTiming();
        }
        auto prepared = viewer::open::prepare(kit, *ods, kind, kavrin_core::job::JobContext::silent());
        if (!prepared) state.SkipWithError(prepared.error().display().c_str());
    }
}
// The order of the arguments matters: the run with 1 finds the preview that the last iteration
// with 0 left in the shared cache folder.
BENCHMARK(BM_OpenOds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SofficeConvertToPdf(benchmark::State& state) {
    // This is the sheet BM_OpenOds makes, so that benchmark has to run earlier in the same
    // process.
    fs::path ods = scratch() / "ods" / "sheet.ods";
    for (auto _ : state) {
        auto made = kavrin_test::soffice_convert(ods, "pdf", scratch() / "ods-out", scratch() / "profile2");
        if (!made) state.SkipWithError("soffice failed");
    }
}
BENCHMARK(BM_SofficeConvertToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
