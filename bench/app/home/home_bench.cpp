// Frame cost of the home screen with the real fonts and no renderer: an empty
// recent list against a full one of twelve files (each read from disk every
// frame), and the same page in the dark look.
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "../shell/headless_app.h"

namespace {

namespace fs = std::filesystem;

// range(0): recent files; range(1): dark look.
void BM_HomeScreenFrame(benchmark::State& state) {
    kavrin_bench::HeadlessApp app("kavrin-bench-home", [&](const fs::path& root, kavrin_desktop::context::AppCtx& ctx) {
        std::ofstream(root / "data/pdfium/libpdfium.so") << "engine";
        for (int i = 0; i < state.range(0); ++i) {
            const fs::path file = root / ("docs/file " + std::to_string(i) + (i % 2 ? ".pdf" : ".docx"));
            fs::create_directories(file.parent_path());
            if (i % 3 != 2) std::ofstream(file) << std::string(1000 * (i + 1), 'x');  // every third is missing
            ctx.ui.recent.push_back(file);
        }
        ctx.ui.dark_mode = state.range(1) != 0;
    });
    ImGui::GetIO().MousePos = ImVec2(700, 700);  // over the recent list
    for (auto _ : state) app.frame();
}
BENCHMARK(BM_HomeScreenFrame)->Args({0, 0})->Args({12, 0})->Args({12, 1})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
