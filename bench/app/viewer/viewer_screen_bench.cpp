// The viewer screen's frame on the UI thread with the real fonts and no renderer:
// a 1,000-page PDF with the thumbnails column, held still or scrolled a page
// per frame, with the textures it keeps; and the render requests a fit-width
// view makes while the window is resized within a quarter step of texture zoom
// and across steps.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app/context.h"
#include "app/screens/viewer/screen.h"
#include "app/text/context.h"
#include "bench/app/headless_gui.h"
#include "core/secrets/memory_store.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace sv = kavrin_desktop::screens::viewer;
namespace vrender = kavrin_desktop::viewer::renderer;

kavrin_test::TempDir& scratch() {
    static kavrin_test::TempDir dir;
    return dir;
}

// A thousand copies of one letter page with a line of text and a drawing.
const fs::path& thousand_pages() {
    static const fs::path path = [] {
        const fs::path one = scratch() / "one.pdf";
        kavrin_test::pdf::PagePlan page;
        page.with_drawing = true;
        page.texts = {{72, 700, 24, "A page of the long document"}};
        (void)kavrin_test::pdf::make_pdf(one, {page});
        const fs::path out = scratch() / "thousand.pdf";
        if (!kavrin_test::pdf::repeat_page(one, 1000, out)) return fs::path();
        return out;
    }();
    return path;
}

// The screen in a window of the given width, its context and the GUI around it.
struct Bench {
    ImGuiContext* gui = kavrin_bench::headless_gui();
    std::unique_ptr<kavrin_desktop::context::AppCtx> ctx;
    sv::ViewerScreen screen;
    float width = 1240;

    Bench() {
        auto paths = kavrin_core::paths::AppPaths::rooted(scratch() / "data", scratch() / "config", scratch() / "cache")
                         .with_resources(kavrin_core::paths::resources_beside(fs::read_symlink("/proc/self/exe")));
        (void)paths.ensure();
        ctx = std::make_unique<kavrin_desktop::context::AppCtx>(paths, kavrin_core::config::Settings::defaults(),
                                                                 kavrin_desktop::jobs::JobRunner([] {}),
                                                                 kavrin_core::secrets::MemoryStore::shared());
    }
    ~Bench() {
        screen = sv::ViewerScreen();
        ctx.reset();
        ImGui::DestroyContext(gui);
    }
    void frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 820));
        ImGui::Begin("##bench", nullptr, ImGuiWindowFlags_NoDecoration);
        screen.show(*ctx);
        ImGui::End();
        ImGui::Render();
    }
    bool open(const fs::path& pdf) {
        screen.open_files({pdf}, *ctx);
        for (int i = 0; i < 2000 && !screen.document; ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return screen.document.has_value();
    }
    // The long document open, or the state skipped with the reason.
    bool open_thousand(benchmark::State& state) {
        if (thousand_pages().empty()) {
            state.SkipWithError("qpdf could not make the document");
            return false;
        }
        if (!open(thousand_pages())) {
            state.SkipWithError("the document did not open");
            return false;
        }
        return true;
    }
    std::size_t resident(vrender::Surface surface) const {
        std::size_t n = 0;
        for (std::size_t i = 0; i < screen.page_count(); ++i) n += screen.textures->get(surface, i) != nullptr;
        return n;
    }
};

void BM_ViewerFrameThousandPages(benchmark::State& state) {
    const bool scrolling = state.range(0) == 1;
    Bench b;
    if (!b.open_thousand(state)) return;
    // The first screenful's textures are in before timing starts.
    for (int i = 0; i < 400 && !b.screen.textures->get(vrender::Surface::Page, 0); ++i) {
        b.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::size_t page = 0;
    for (auto _ : state) {
        if (scrolling) b.screen.jump_to(page = (page + 1) % 1000);
        b.frame();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    state.counters["page_textures"] = static_cast<double>(b.resident(vrender::Surface::Page));
    state.counters["thumbnail_textures"] = static_cast<double>(b.resident(vrender::Surface::Thumbnail));
}
BENCHMARK(BM_ViewerFrameThousandPages)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Each iteration narrows the window by 1 px over `range(0)` px and widens it back;
// renders answer at once with a tiny image, so a request is only made for a zoom
// whose texture is not there yet.
void BM_FitWidthResizeSweep(benchmark::State& state) {
    const float sweep = static_cast<float>(state.range(0));
    Bench b;
    if (!b.open_thousand(state)) return;
    auto requests = std::make_shared<std::atomic<long>>(0);
    b.screen.textures.emplace(
        kavrin_desktop::text::Context::current().texture_sink(),
        vrender::PageRenderer(
            [requests](const vrender::Request& r) -> std::optional<kavrin_core::pdf::RgbaImage> {
                if (r.key.surface == vrender::Surface::Page) requests->fetch_add(1);
                kavrin_core::pdf::RgbaImage image;
                image.width = image.height = 1;
                image.pixels.assign(4, 255);
                return image;
            },
            std::make_shared<const std::function<void()>>([] {})));
    auto settle = [&] {
        for (int i = 0; i < 20; ++i) {
            b.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    settle();
    long frames = 0;
    requests->store(0);
    for (auto _ : state) {
        for (float w = 0; w < sweep; ++w, ++frames) {
            b.width = 1240 - w;
            b.frame();
        }
        for (float w = sweep; w > 0; --w, ++frames) {
            b.width = 1240 - w;
            b.frame();
        }
        state.PauseTiming();
        settle();  // late answers of this sweep are counted with it
        state.ResumeTiming();
    }
    state.counters["requests_per_sweep"] =
        benchmark::Counter(static_cast<double>(requests->load()), benchmark::Counter::kAvgIterations);
    state.counters["frames_per_sweep"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
// 40 px stays inside one quarter step of texture zoom at this width; 400 px crosses several.
BENCHMARK(BM_FitWidthResizeSweep)->Arg(40)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
