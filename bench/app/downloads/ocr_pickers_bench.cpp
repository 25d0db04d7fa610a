// One frame of the settings screen's OCR language picker and of the OCR language step
// with its other-languages list open, over the 164 languages of the built-in catalog,
// with the real fonts and no renderer.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/app/headless_gui.h"
#include <imgui.h>

#include "app/context.h"
#include "app/theme.h"
#include "app/widgets/ocr_options.h"
#include "app/widgets/ocr_start.h"
#include "core/secrets/memory_store.h"

namespace {

namespace fs = std::filesystem;
using kavrin_desktop::widgets::ocr_options::LanguageOption;

// Holds what both benchmarks need: a toolkit context, an app context rooted in a temporary
// directory and the language list. Each benchmark function makes its own before its loop, so none
// of this set-up is timed.
class Bench {
public:
    // The process id in the name keeps two runs at the same time from sharing, and deleting, one
    // directory.
    Bench() : gui_(kavrin_bench::headless_gui()), root_(fs::temp_directory_path() / ("kavrin-bench-ocr-" + std::to_string(getpid()))) {
        auto paths = kavrin_core::paths::AppPaths::rooted(root_ / "data", root_ / "config", root_ / "cache");
        (void)paths.ensure();
        // The job runner's callback does nothing: no window loop sleeps here that a job would have
        // to wake.
        ctx_ = std::make_unique<kavrin_desktop::context::AppCtx>(paths, kavrin_core::config::Settings::defaults(),
                                                                 kavrin_desktop::jobs::JobRunner([] {}),
                                                                 kavrin_core::secrets::MemoryStore::shared());
        auto catalog = ctx_->kit().models().catalog();
        if (catalog) {
            // The last field is true at indexes 0, 4, 8 and so on: 41 of 164 entries. If the
            // catalog fails, the list stays empty.
            for (size_t i = 0; i < catalog->size(); ++i)
                options_.push_back({(*catalog)[i].code, (*catalog)[i].name, i % 4 == 0});
        }
    }
    ~Bench() {
        // The app context goes before the directory it is rooted in. The error code overload keeps
        // a failed removal from throwing out of the destructor.
        ctx_.reset();
        ImGui::DestroyContext(gui_);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    kavrin_desktop::context::AppCtx& ctx() { return *ctx_; }
    const std::vector<LanguageOption>& options() const { return options_; }

    template <class Body>
    void frame(Body&& body) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(900, 800));
        ImGui::Begin("##bench", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
        ImGui::Render();
        // Render only builds the draw lists. Reading their vertex count gives the frame a result
        // the optimiser must keep.
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }

private:
    ImGuiContext* gui_;
    fs::path root_;
    std::unique_ptr<kavrin_desktop::context::AppCtx> ctx_;
    std::vector<LanguageOption> options_;
};

void BM_LanguagePickerFrame(benchmark::State& state) {
    Bench bench;
    kavrin_desktop::widgets::ocr_options::LanguagePicker picker;
    // The load is polled until its job is done, outside the timed loop; only then does the bench's
    // own list replace the options.
    picker.load(bench.ctx());
    while (!picker.job->done) picker.poll();
    picker.options = bench.options();
    std::vector<std::string> selected = {"uzb", "eng", "rus"};
    for (auto _ : state) bench.frame([&] { picker.ui(bench.ctx(), selected, "best"); });
    state.counters["options"] = static_cast<double>(picker.options.size());
}
BENCHMARK(BM_LanguagePickerFrame)->Unit(benchmark::kMicrosecond);

void BM_LanguageStepFrame(benchmark::State& state) {
    Bench bench;
    kavrin_desktop::widgets::ocr_start::LanguageStep step;
    step.options = bench.options();
    step.preset({{"uzb", "eng", "deu"}, "best", 300});
    // Set directly, as no click opens the list here.
    step.show_others = true;
    for (auto _ : state) bench.frame([&] { step.ui(bench.ctx(), "Start"); });
    state.counters["options"] = static_cast<double>(step.options.size());
}
BENCHMARK(BM_LanguageStepFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
