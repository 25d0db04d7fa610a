// One frame of the models screen with 300 catalog languages and 100 installed models,
// with the real fonts and no renderer; the snapshot is already loaded.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/app/headless_gui.h"
#include <imgui.h>

#include "app/context.h"
#include "app/screens/models/screen.h"
#include "app/theme.h"
#include "core/secrets/memory_store.h"

namespace {

namespace fs = std::filesystem;

void BM_ModelsScreenFrame(benchmark::State& state) {
    ImGuiContext* gui = kavrin_bench::headless_gui();
    // The process id keeps runs at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("kavrin-bench-models-" + std::to_string(getpid()));
    auto paths = kavrin_core::paths::AppPaths::rooted(root / "data", root / "config", root / "cache");
    (void)paths.ensure();
    {
        // This scope ends before the cleanup below, so the screen and its context are gone before
        // the GUI context and the folders are.
        kavrin_desktop::context::AppCtx ctx(paths, kavrin_core::config::Settings::defaults(),
                                            kavrin_desktop::jobs::JobRunner([] {}),
                                            kavrin_core::secrets::MemoryStore::shared());
        kavrin_desktop::screens::models::ModelsScreen screen;
        // The first frame starts the snapshot job; wait for it, then replace its data.
        ImGui::NewFrame();
        screen.show(ctx);
        ImGui::Render();
        while (!screen.snapshot_job->done) screen.snapshot_job->poll();
        // A second frame with the job finished: whatever the screen takes from it is in place
        // before the snapshot is replaced, and cannot overwrite the made-up entries.
        ImGui::NewFrame();
        screen.show(ctx);
        ImGui::Render();
        screen.snapshot = {};
        for (int i = 0; i < 300; ++i)
            screen.snapshot.catalog.push_back({"l" + std::to_string(i), "Language " + std::to_string(i), "Latin", {}});
        // Codes go up in steps of three, l0, l3 to l297, so each installed model matches a catalog
        // language and one language in three has a model.
        for (int i = 0; i < 100; ++i)
            screen.snapshot.installed.push_back(
                {"l" + std::to_string(i * 3), "best", root / "x.traineddata", 1u << 20, false});
        for (auto _ : state) {
            ImGui::NewFrame();
            // The window covers the whole 1240 by 820 display set in `headless_gui`.
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1240, 820));
            ImGui::Begin("##bench", nullptr, ImGuiWindowFlags_NoDecoration);
            screen.show(ctx);
            ImGui::End();
            // Ends the frame and builds the vertex lists, so their cost is part of the measured
            // time though nothing draws them.
            ImGui::Render();
            benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
        }
    }
    ImGui::DestroyContext(gui);
    std::error_code ec;
    // With an error code given, a failed removal is ignored instead of throwing after the
    // measurement.
    fs::remove_all(root, ec);
}
BENCHMARK(BM_ModelsScreenFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
