// The batch plan over the real catalog with a hundred installed models and a few
// queued, with and without a search text: it runs once per frame of the models screen.
#include <vector>

#include <benchmark/benchmark.h>

#include "app/downloads/model_state.h"
#include "core/config/sections.h"
#include "core/models/store.h"

namespace {

namespace models = kavrin_core::models;
using kavrin_desktop::downloads::ModelDownloads;
using kavrin_desktop::downloads::ModelRequest;
using kavrin_desktop::downloads::RequestKind;

std::vector<models::CatalogEntry> full_catalog() {
    kavrin_core::config::ModelSettings settings;
    settings.sources = {{"best", "best", "https://models.test/best/{code}.traineddata"},
                        {"fast", "fast", "https://models.test/fast/{code}.traineddata"}};
    auto catalog = models::ModelManager("/nonexistent", settings).catalog();
    return catalog ? *catalog : std::vector<models::CatalogEntry>{};
}

// range(0): 1 with the search text " LATIN ".
void BM_PlanBatch(benchmark::State& state) {
    const std::vector<models::CatalogEntry> catalog = full_catalog();
    std::vector<models::InstalledModel> installed;
    for (size_t i = 0; i < catalog.size() && installed.size() < 100; i += 1)
        installed.push_back({catalog[i].code, i % 3 ? "best" : "fast", "/m", 1000, false});
    ModelDownloads queue;
    for (size_t i = 100; i < catalog.size() && i < 110; ++i)
        queue.request(ModelRequest::make(catalog[i], "best", RequestKind::Download));
    const char* search = state.range(0) ? " LATIN " : "";
    for (auto _ : state) {
        benchmark::DoNotOptimize(kavrin_desktop::model_state::plan_batch(catalog, installed, "best", search, queue));
    }
    state.counters["catalog"] = static_cast<double>(catalog.size());
}
BENCHMARK(BM_PlanBatch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
