// Latin/Cyrillic conversion of a 10,000-run document as the editor screen runs
// it (texts collected, one job, write-back as one undo step) against a loopback
// service that answers each request after 50 ms. Every run is its own request,
// so the least time possible is ceil(requests / in flight) x 50 ms: "vs_limit"
// is the measured wall time over that. The write-back alone is timed apart,
// since it runs on the UI thread inside one frame.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/context.h"
#include "app/screens/editor/screen.h"
#include "core/document/edit/stats.h"
#include "core/secrets/memory_store.h"
#include "tests/fakes/translate_server.h"

namespace {

namespace fs = std::filesystem;
namespace doc = kavrin_core::document;
namespace ed = kavrin_desktop::screens::editor;
using kavrin_core::translate::Script;
using kavrin_core::translate::ScriptLanguage;

constexpr int kRuns = 10'000;
constexpr auto kLatency = std::chrono::milliseconds(50);

// 2,500 paragraphs of four runs each (alternating bold), about 12 characters a run.
doc::Document runs_document() {
    doc::Document d;
    for (int p = 0; p < kRuns / 4; ++p) {
        doc::Paragraph para;
        for (int r = 0; r < 4; ++r) {
            doc::RunStyle style;
            style.bold = r % 2 == 1;
            para.runs.push_back(doc::Run::text_run("so‘z " + std::to_string(p * 4 + r) + " ", style));
        }
        d.blocks.emplace_back(std::move(para));
    }
    return d;
}

struct Context {
    fs::path root = fs::temp_directory_path() / ("kavrin-bench-translit-" + std::to_string(getpid()));
    std::unique_ptr<kavrin_desktop::context::AppCtx> ctx;

    explicit Context(const std::string& base_url, std::uint64_t parallel) {
        auto paths = kavrin_core::paths::AppPaths::rooted(root / "data", root / "config", root / "cache");
        (void)paths.ensure();
        auto settings = kavrin_core::config::Settings::defaults();
        settings.translate.base_url = base_url;
        settings.translate.parallel_requests = parallel;
        ctx = std::make_unique<kavrin_desktop::context::AppCtx>(paths, std::move(settings),
                                                                kavrin_desktop::jobs::JobRunner([] {}),
                                                                kavrin_core::secrets::MemoryStore::shared());
    }
    ~Context() {
        ctx.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_Transliterate10kRuns(benchmark::State& state) {
    const auto parallel = static_cast<std::uint64_t>(state.range(0));
    kavrin_test::TranslateServer fake(std::chrono::minutes(10));
    fake.set_delay(kLatency);
    Context c(fake.base_url(), parallel);
    const doc::Document source = runs_document();

    double seconds = 0;
    std::size_t requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ed::EditorScreen screen;
        screen.body.kind = std::make_unique<ed::RichEditor>(source, ImHashStr("rich", 0, screen.id));
        const std::size_t before = fake.request_count();
        state.ResumeTiming();

        const auto started = std::chrono::steady_clock::now();
        screen.transliterate(*c.ctx, {ScriptLanguage::Uzbek, Script::Latin});
        while (screen.transliterate_job) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            screen.poll_transliteration(*c.ctx);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        requests = fake.request_count() - before;
        if (!screen.body.rich()->is_dirty()) {
            const auto& toasts = c.ctx->toasts.items;
            state.SkipWithError(toasts.empty() ? "the conversion failed" : toasts.back().text.c_str());
            return;
        }
    }
    const double limit_ms =
        static_cast<double>((requests + parallel - 1) / parallel) * static_cast<double>(kLatency.count());
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["limit_ms"] = limit_ms;
    state.counters["vs_limit"] = seconds * 1000.0 / static_cast<double>(state.iterations()) / limit_ms;
    state.counters["peak_in_flight"] = fake.peak_in_flight();
}

// The UI thread's share: snapshot, 10,000 texts written back, the undo step recorded.
void BM_WriteBack10kRuns(benchmark::State& state) {
    ed::RichEditor body(runs_document(), 1);
    std::vector<std::string> texts = doc::edit::run_texts(body.document.blocks);
    for (std::string& t : texts) t = kavrin_test::TranslateServer::transform(t);
    for (auto _ : state) {
        body.update_texts(texts);
        benchmark::DoNotOptimize(body.revision);
    }
}

}  // namespace

// 4 is the default number of requests in flight.
BENCHMARK(BM_Transliterate10kRuns)->Arg(4)->Arg(16)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WriteBack10kRuns)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
