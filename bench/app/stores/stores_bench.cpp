#include <stdlib.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/stores/history.h"
#include "app/stores/ocr_document.h"

namespace {

namespace fs = std::filesystem;
using kavrin_desktop::history::History;
using kavrin_desktop::history::HistoryEntry;
using kavrin_desktop::history::Translate;

// `chars` characters of Uzbek text with line breaks and quotes to escape.
std::string text(std::size_t chars, int seed) {
    const std::string sentence = fmt::format("{} Bugun havo juda yaxshi, biz bogʻga \"boramiz\".\n", seed);
    std::string out;
    std::size_t count = 0;
    while (count < chars) {
        for (std::size_t i = 0; i < sentence.size() && count < chars; ++i) {
            out += sentence[i];
            // ʻ is two bytes: count it once.
            if ((static_cast<unsigned char>(sentence[i]) & 0xC0) != 0x80) ++count;
        }
    }
    return out;
}

// A history of 50 entries of 20000 characters on each side; each iteration records
// one more (dropping the oldest) and writes the whole file, as the screen does.
void BM_RecordAndSaveFullHistory(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "kavrin-bench-history-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path dir = pattern;
    History history;
    for (int i = 0; i < 50; ++i) history.record({Translate{"en", "uz"}, text(20000, i), text(20000, -i), 1});
    int next = 50;
    for (auto _ : state) {
        state.PauseTiming();
        HistoryEntry entry{Translate{"en", "uz"}, text(20000, next), text(20000, -next), 2};
        ++next;
        state.ResumeTiming();
        benchmark::DoNotOptimize(history.record(std::move(entry)));
        if (!history.save(dir)) state.SkipWithError("save failed");
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(History::file(dir))) / 1e6;
    fs::remove_all(dir);
}
BENCHMARK(BM_RecordAndSaveFullHistory)->Unit(benchmark::kMillisecond);

// The status bar asks for the missing pages every frame: 2,000 pages, every other one filled.
void BM_MissingOf2000Pages(benchmark::State& state) {
    kavrin_desktop::ocr_document::OcrDocument doc(2000);
    for (std::size_t i = 0; i < 2000; i += 2) doc.fill(i, "page text");
    for (auto _ : state) benchmark::DoNotOptimize(doc.missing());
}
BENCHMARK(BM_MissingOf2000Pages)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
