// Replace all over a 1 MB flow with about a hundred thousand matches, in one
// pass and, for comparison, one match at a time from the last (each located
// from the flow start and expanded with its own compiled pattern).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/core/document/edit/sample_flow.h"
#include "core/document/edit/replace.h"

namespace {

using namespace kavrin_core::document;
using edit_sample::make_flow;

struct Job {
    const char* pattern;
    const char* replacement;
    edit::FindOptions options;
    bool one_paragraph;
};

// 0: every space by a no-break space, taken literally; 1: every word, its
// groups swapped; 2: the spaces again, all the text in one paragraph.
const Job kJobs[] = {
    {" ", "\u00A0", {}, false},
    {"(\\w)(\\w+)", "$2$1", {false, false, true}, false},
    {" ", "\u00A0", {}, true},
};

template <bool OneByOne>
void BM_ReplaceAll(benchmark::State& state) {
    const Job& job = kJobs[state.range(0)];
    const std::vector<Paragraph> base = make_flow(1 << 20, job.one_paragraph);
    std::size_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Paragraph> f = base;
        state.ResumeTiming();
        count = OneByOne ? edit::replace_all_one_by_one(f, job.pattern, job.replacement, job.options)
                         : edit::replace_all_with(f, job.pattern, job.replacement, job.options);
        benchmark::DoNotOptimize(f.data());
    }
    state.counters["matches"] = static_cast<double>(count);
    state.counters["paragraphs"] = static_cast<double>(base.size());
}

BENCHMARK(BM_ReplaceAll<false>)->Name("BM_ReplaceAll")->ArgName("job")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
// Minutes at this size: one run each.
BENCHMARK(BM_ReplaceAll<true>)
    ->Name("BM_ReplaceAllOneByOne")
    ->ArgName("job")
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
