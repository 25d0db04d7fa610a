// Frame cost of the document translation panel with the real fonts and no
// renderer: one open group of N segments, then the same with a search typed.
// Only the rows in view are laid out, so the cost should not follow N.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/app/headless_gui.h"
#include <imgui.h>

#include "app/context.h"
#include "app/theme.h"
#include "app/widgets/doc_translate_panel.h"
#include "core/secrets/memory_store.h"

namespace {

namespace fs = std::filesystem;
namespace dt = kavrin_core::doc_translate;
namespace dtp = kavrin_desktop::widgets::doc_translate_panel;

dt::Extraction extraction(int segments) {
    dt::Extraction e;
    dt::SegmentGroup group{dt::locate::Section::sheet("Data"), {}};
    for (int i = 0; i < segments; ++i) {
        const dt::SegmentId id{static_cast<uint32_t>(i)};
        dt::DocSegment segment;
        segment.id = id;
        segment.text = "Cell text number " + std::to_string(i) + " of the sheet";
        e.segments.push_back(std::move(segment));
        group.ids.push_back(id);
    }
    e.groups.push_back(std::move(group));
    return e;
}

// range(0): segments; range(1): with a search that keeps a tenth of them.
void BM_DocTranslatePanelFrame(benchmark::State& state) {
    ImGuiContext* gui = kavrin_bench::headless_gui();
    const fs::path root = fs::temp_directory_path() / ("kavrin-bench-panel-" + std::to_string(getpid()));
    auto paths = kavrin_core::paths::AppPaths::rooted(root / "data", root / "config", root / "cache");
    kavrin_desktop::context::AppCtx ctx(paths, kavrin_core::config::Settings::defaults(),
                                        kavrin_desktop::jobs::JobRunner([] {}),
                                        kavrin_core::secrets::MemoryStore::shared());
    {
        dtp::DocTranslatePanel panel;
        panel.path = root / "sheet.xlsx";
        panel.mode = kavrin_core::translate::Transliteration{};  // no language list to load
        panel.arrived(extraction(static_cast<int>(state.range(0))));
        if (state.range(1) != 0) panel.search = "7 of";
        const auto frame = [&] {
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(420, 820));
            ImGui::Begin("##panel", nullptr, ImGuiWindowFlags_NoDecoration);
            benchmark::DoNotOptimize(panel.ui(ctx, false));
            ImGui::End();
            ImGui::Render();
        };
        frame();  // the first frame builds the rows
        for (auto _ : state) frame();
    }
    ImGui::DestroyContext(gui);
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_DocTranslatePanelFrame)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
