// Replace all over a 1 MB flow with about a hundred thousand matches, in one
// pass and, for comparison, one match at a time from the last (each located
// from the flow start and expanded with its own compiled pattern).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/document/edit/replace.h"

namespace {

using namespace kavrin_core::document;

// Paragraphs of Uzbek Latin, Cyrillic and English words in three runs (plain,
// bold, plain), a footnote reference in every fifth; `one_paragraph` puts all
// of it in a single paragraph. About `bytes` of UTF-8.
std::vector<Paragraph> make_flow(std::size_t bytes, bool one_paragraph) {
    static const char* words[] = {"oʻzbek", "tili", "Toshkent", "shahri", "город", "книги", "библиотеке",
                                  "the",    "quick", "document", "дўст",   "kitob", "maktab", "va"};
    RunStyle bold;
    bold.bold = true;
    std::vector<Paragraph> flow;
    std::size_t total = 0, k = 0;
    for (std::size_t n = 0; total < bytes; ++n) {
        if (flow.empty() || !one_paragraph) flow.emplace_back();
        Paragraph& p = flow.back();
        std::string parts[3];
        for (std::string& part : parts) {
            for (int w = 0; w < 20; ++w) {
                part += words[(k * 7 + k / 13) % std::size(words)];
                part += ' ';
                ++k;
            }
        }
        p.runs.push_back(Run::text_run(parts[0]));
        p.runs.push_back(Run::text_run(parts[1], bold));
        if (n % 5 == 0) p.runs.push_back(Run::note_run(n / 5));
        p.runs.push_back(Run::text_run(parts[2]));
        total += parts[0].size() + parts[1].size() + parts[2].size();
    }
    return flow;
}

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
