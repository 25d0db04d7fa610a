// segment_text on one unspaced run and on prose, 128 KiB to 8 MiB. A per-part
// recount of the run would make the cut quadratic; the fitted complexity
// ("BigO") should stay near N.
#include <benchmark/benchmark.h>

#include <string>

#include "core/translate/segment.h"

namespace {

using kavrin_core::translate::segment_text;

void BM_SegmentUnspaced(benchmark::State& state) {
    const std::string text(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        auto segs = segment_text(text, 1800);
        benchmark::DoNotOptimize(segs);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}

void BM_SegmentProse(benchmark::State& state) {
    const std::string block = "Это предложение. Bu gap o‘zbekcha!\nNext line; more\n\n";
    std::string text;
    while (text.size() < static_cast<size_t>(state.range(0))) text += block;
    for (auto _ : state) {
        auto segs = segment_text(text, 1800);
        benchmark::DoNotOptimize(segs);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_SegmentUnspaced)->RangeMultiplier(4)->Range(128 << 10, 8 << 20)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_SegmentProse)->RangeMultiplier(4)->Range(128 << 10, 8 << 20)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
