// check_updates over 30 installed models whose sources answer every HEAD after 200 ms and
// redirect once: six probes in flight give ceil(30/6) x 2 hops x 0.2 s = 2 s at best.
// "vs_bound" is our time over that bound (want <= 1.1). Digests are recorded before the
// timed runs, so the figure is the network walk, not hashing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "core/models/store.h"
#include "tests/fakes/model_host.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core;
using Clock = std::chrono::steady_clock;
using Head = kavrin_test::FakeModelHost::HeadAnswer;

void BM_CheckUpdates30Models(benchmark::State& state) {
    kavrin_test::TempDir dir;
    kavrin_test::FakeModelHost host;
    config::ModelSettings settings;
    settings.sources = {{"best", "best", host.url("/best/{code}.traineddata")}};
    models::ModelManager manager(dir / "tessdata", settings);
    const std::string model = kavrin_test::FakeModelHost::debian_model("eng");
    auto catalog = manager.catalog();
    if (!catalog) {
        state.SkipWithError(catalog.error().display().c_str());
        return;
    }
    size_t n = 0;
    for (const models::CatalogEntry& e : *catalog) {
        if (e.code.find('/') != std::string::npos) continue;
        dir.write("tessdata/best/" + e.code + ".traineddata", model);
        host.put_head("/best/" + e.code + ".traineddata",
                      Head{302, {{"x-linked-etag", "\"" + std::string(64, 'a') + "\""}, {"Location", "/blob/" + e.code}}});
        host.put_head("/blob/" + e.code, Head{200, {{"content-length", "1000"}, {"ETag", "\"x\""}}});
        if (++n == 30) break;
    }
    if (!manager.check_updates()) {  // records the digests
        state.SkipWithError("check failed");
        return;
    }
    host.set_head_latency(std::chrono::milliseconds(200));
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto checks = manager.check_updates();
        total += std::chrono::duration<double>(Clock::now() - start).count();
        if (!checks || checks->size() != 30) {
            state.SkipWithError("check failed");
            return;
        }
    }
    const double bound = 5 * 2 * 0.2;
    state.counters["vs_bound"] = total / static_cast<double>(state.iterations()) / bound;
    state.counters["peak_probes"] = host.peak_probes();
}
BENCHMARK(BM_CheckUpdates30Models)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
