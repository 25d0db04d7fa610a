// Frame cost of the home screen with the real fonts and no renderer: an empty
// recent list against a full one of twelve files (each read from disk every
// frame), and the same page in the dark look.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app/app.h"
#include "core/secrets/memory_store.h"

namespace {

namespace fs = std::filesystem;

struct NoShell final : kavrin_desktop::frame::WindowShell {
    void cancel_close() override {}
    void close() override {}
    void request_repaint_after(std::chrono::milliseconds) override {}
};

// range(0): recent files; range(1): dark look.
void BM_HomeScreenFrame(benchmark::State& state) {
    ImGuiContext* gui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1240, 820);
    io.DeltaTime = 1.0f / 60.0f;
    const fs::path root = fs::temp_directory_path() / ("kavrin-bench-home-" + std::to_string(getpid()));
    auto paths = kavrin_core::paths::AppPaths::rooted(root / "data", root / "config", root / "cache");
    (void)paths.ensure();
    std::ofstream(root / "data/pdfium/libpdfium.so") << "engine";
    std::ofstream(root / "config/ui_state.toml") << "onboarded = true\n";
    kavrin_desktop::context::AppCtx ctx(paths, kavrin_core::config::Settings::defaults(),
                                        kavrin_desktop::jobs::JobRunner([] {}),
                                        kavrin_core::secrets::MemoryStore::shared());
    for (int i = 0; i < state.range(0); ++i) {
        const fs::path file = root / ("docs/file " + std::to_string(i) + (i % 2 ? ".pdf" : ".docx"));
        fs::create_directories(file.parent_path());
        if (i % 3 != 2) std::ofstream(file) << std::string(1000 * (i + 1), 'x');  // every third is missing
        ctx.ui.recent.push_back(file);
    }
    ctx.ui.dark_mode = state.range(1) != 0;
    auto app = std::make_unique<kavrin_desktop::app::KavrinApp>(std::move(ctx));
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    NoShell shell;
    io.MousePos = ImVec2(700, 700);  // over the recent list
    for (auto _ : state) {
        ImGui::NewFrame();
        app->update(kavrin_desktop::frame::FrameInput{}, shell);
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    app.reset();
    ImGui::DestroyContext(gui);
    fs::remove_all(root);
}
BENCHMARK(BM_HomeScreenFrame)->Args({0, 0})->Args({12, 0})->Args({12, 1})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
