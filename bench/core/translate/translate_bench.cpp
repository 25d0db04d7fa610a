// translate_many against a loopback service that answers each request after
// 50 ms: 40 chunks with 1, 4 and 16 requests in flight. "vs_limit" is the
// wall time over the least possible, ceil(40 / n) x 50 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/translate/client.h"
#include "tests/fakes/translate_server.h"

namespace {

using namespace kavrin_core;
constexpr int CHUNKS = 40;
constexpr auto LATENCY = std::chrono::milliseconds(50);

// Times whole batches against the fake service, with the number of requests in flight as the
// benchmark's argument.
void BM_TranslateMany40Chunks(benchmark::State& state) {
    const auto parallel = static_cast<uint64_t>(state.range(0));
    kavrin_test::TranslateServer fake;
    fake.set_delay(LATENCY);
    auto client = translate::TranslateClient::create(
        config::TranslateSettings{fake.base_url(), "/api/v1/translate", "uzn_Latn", "kaa", "latin", 1800, parallel, 30});
    if (!client) {
        state.SkipWithError(client.error().display().c_str());
        return;
    }
    std::vector<std::string> texts;
    // The number makes each chunk's text different from the others.
    for (int i = 0; i < CHUNKS; ++i) texts.push_back("Matn bo‘lagi raqami " + std::to_string(i) + ".");

    double seconds = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        auto out = client->translate_many(texts, "uzn_Latn", "kaa", job::JobContext::silent());
        if (!out) {
            state.SkipWithError(out.error().display().c_str());
            return;
        }
        benchmark::DoNotOptimize(out);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    // Integer division rounded up gives the number of rounds: with 16 in flight (40 + 15) / 16 = 3
    // rounds, so 150 ms; with 4 it is 10 rounds and 500 ms; with 1 it is 2000 ms.
    const double limit_ms = static_cast<double>((CHUNKS + parallel - 1) / parallel) * LATENCY.count();
    state.counters["limit_ms"] = limit_ms;
    // Mean wall time of one batch over the limit: 1.0 would mean no cost beyond the service's
    // delay.
    state.counters["vs_limit"] = seconds * 1000.0 / static_cast<double>(state.iterations()) / limit_ms;
    state.counters["peak_in_flight"] = fake.peak_in_flight();
}

}  // namespace

// The thread mostly waits for answers, so wall time is what counts. The fixed five iterations
// bound the run: one request in flight already needs about 2 s for each batch.
BENCHMARK(BM_TranslateMany40Chunks)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
