// Cost of typing into large flows: single-character inserts, each located by
// its flow offset. The position walk from the flow start only counts run
// texts; the rest of an insert works on the paragraph touched.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/core/document/edit/sample_flow.h"
#include "core/document/edit/flow.h"
#include "core/document/edit/text_edit.h"

namespace {

using namespace kavrin_core::document;
using edit_sample::make_flow;

constexpr std::size_t kInserts = 10'000;

const std::vector<Paragraph>& flow_of(std::size_t bytes) {
    static std::vector<std::pair<std::size_t, std::vector<Paragraph>>> cache;
    for (auto& [size, f] : cache)
        if (size == bytes) return f;
    cache.emplace_back(bytes, make_flow(bytes));
    return cache.back().second;
}

void set_counters(benchmark::State& state, std::size_t paragraphs) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kInserts));
    state.counters["per_insert"] = benchmark::Counter(static_cast<double>(kInserts),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
    state.counters["paragraphs"] = static_cast<double>(paragraphs);
}

// Typing 10,000 characters at a caret near the start (arg 0), in the middle
// (1) or near the end (2) of the flow: the cost follows the text before the
// caret, not the size of the flow.
void BM_Type(benchmark::State& state) {
    const auto& base = flow_of(static_cast<std::size_t>(state.range(0)));
    const std::size_t len = edit::flow_len(base);
    const std::size_t start = state.range(1) == 0 ? 100 : state.range(1) == 1 ? len / 2 : len - 100;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Paragraph> f = base;
        state.ResumeTiming();
        std::size_t caret = start;
        for (std::size_t i = 0; i < kInserts; ++i) caret = edit::insert(f, caret, i % 7 == 6 ? " " : "ж", {});
        benchmark::DoNotOptimize(f.data());
    }
    set_counters(state, base.size());
}

// 10,000 single characters at offsets spread over the whole flow, in the
// default style (inside bold runs they split the run in three).
void BM_InsertAllOver(benchmark::State& state) {
    const auto& base = flow_of(static_cast<std::size_t>(state.range(0)));
    const std::size_t len = edit::flow_len(base);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Paragraph> f = base;
        state.ResumeTiming();
        std::uint64_t x = 88172645463325252ull;
        for (std::size_t i = 0; i < kInserts; ++i) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            edit::insert(f, x % len, "ʻ", RunStyle{});
        }
        benchmark::DoNotOptimize(f.data());
    }
    set_counters(state, base.size());
}

// The position walk alone, to the middle of the flow.
void BM_LocateMiddle(benchmark::State& state) {
    const auto& base = flow_of(static_cast<std::size_t>(state.range(0)));
    const std::size_t at = edit::flow_len(base) / 2;
    for (auto _ : state) benchmark::DoNotOptimize(edit::locate(base, at));
}

void BM_LocateAllOver(benchmark::State& state) {
    const std::vector<Paragraph> base = flow_of(static_cast<std::size_t>(state.range(0)));
    const std::size_t len = edit::flow_len(base);
    std::uint64_t x = 88172645463325252ull;
    for (auto _ : state) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        benchmark::DoNotOptimize(edit::locate(base, x % len));
    }
}
BENCHMARK(BM_LocateAllOver)->ArgName("bytes")->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Type)
    ->ArgsProduct({{64 << 10, 256 << 10, 1 << 20}, {0, 1, 2}})
    ->ArgNames({"bytes", "caret"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertAllOver)->ArgName("bytes")->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateMiddle)->ArgName("bytes")->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
