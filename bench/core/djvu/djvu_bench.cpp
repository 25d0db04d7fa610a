// Rendering a DjVu page through the tools beside a bare ddjvu call writing the
// same TIFF, in the same run.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "core/djvu/djvu.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kavrin_core;

// One 2550 x 3300 page at 300 dpi (US letter), made by c44.
struct Book {
    // Declared before path, which is initialised from it.
    kavrin_test::TempDir dir;
    fs::path path = dir / "page.djvu";
    // Stays false when c44 is absent or fails. The benchmarks test it and skip themselves, so the
    // rest of the program can still run.
    bool made = false;

    Book() {
        const int w = 2550, h = 3300;
        std::string ppm = fmt::format("P6\n{} {}\n255\n", w, h);
        // Three bytes a pixel: 2550 x 3300 x 3 = 25,245,000 bytes, reserved at once so that the
        // appends below do not regrow the string.
        ppm.reserve(ppm.size() + static_cast<std::size_t>(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Cells of 30 x 18 pixels, one in seven black, along diagonals: x = 0, y = 0 gives
                // 0 and is black, x = 30 gives 1 and is white, x = 210 gives 7 % 7 = 0 and is
                // black again.
                const char v = ((x / 30 + y / 18) % 7 == 0) ? 0 : static_cast<char>(255);
                ppm.append(3, v);
            }
        fs::path ppm_path = dir.write("page.ppm", ppm);
        made = kavrin_test::run({"c44", "-dpi", "300", ppm_path.string(), path.string()}) == 0;
    }
};

const Book& book() {
    static Book b;
    return b;
}

void BM_DjvuRender(benchmark::State& state) {
    const Book& b = book();
    auto tools = djvu::DjvuTools::locate(std::nullopt);
    if (!b.made || !tools) return state.SkipWithError("DjVuLibre is not installed");
    // Opened once before the loop, so only rendering is timed here; BM_DjvuOpen measures the
    // opening.
    auto document = tools->open(b.path);
    if (!document) return state.SkipWithError(document.error().display().c_str());
    // The argument is a percentage: 100 gives scale 1 and 200 gives scale 2.
    const float scale = static_cast<float>(state.range(0)) / 100.0f;
    for (auto _ : state) {
        auto image = tools->render(*document, 0, scale);
        if (!image) return state.SkipWithError(image.error().display().c_str());
        benchmark::DoNotOptimize(image->pixels.data());
    }
}
BENCHMARK(BM_DjvuRender)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareDdjvu(benchmark::State& state) {
    const Book& b = book();
    if (!b.made) return state.SkipWithError("DjVuLibre is not installed");
    // The page size in points: 2550 / 300 x 72 = 612 and 3300 / 300 x 72 = 792. Argument 200 asks
    // for 1224 x 1584 pixels.
    const int w = 612 * static_cast<int>(state.range(0)) / 100, h = 792 * static_cast<int>(state.range(0)) / 100;
    const std::string out = (b.dir / "bare.tiff").string();
    // ddjvu counts pages from 1, so page 1 here is the page that BM_DjvuRender asks for as 0.
    for (auto _ : state)
        if (kavrin_test::run({"ddjvu", "-format=tiff", "-page=1", fmt::format("-size={}x{}", w, h), b.path.string(), out}) != 0)
            return state.SkipWithError("ddjvu failed");
}
BENCHMARK(BM_BareDdjvu)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DjvuOpen(benchmark::State& state) {
    const Book& b = book();
    auto tools = djvu::DjvuTools::locate(std::nullopt);
    if (!b.made || !tools) return state.SkipWithError("DjVuLibre is not installed");
    for (auto _ : state) {
        auto document = tools->open(b.path);
        if (!document) return state.SkipWithError(document.error().display().c_str());
    }
}
BENCHMARK(BM_DjvuOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
