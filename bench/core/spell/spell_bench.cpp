// Finding misspelled words in 1 MB of English text paragraph by paragraph, beside
// `hunspell -l -d en_US` listing the misspelled words of the same file, and one 1 KB
// paragraph as the editor checks it on every layout.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/spell/speller.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kavrin_core::spell::Apostrophes;
using kavrin_core::spell::Speller;

// The same text in two forms: paragraphs for the speller in this process, and one file for the
// hunspell command.
struct Corpus {
    kavrin_test::TempDir dir;
    std::vector<std::string> paragraphs;
    // Counts one newline after each paragraph, so it equals the size of the file too and both
    // throughput figures rest on the same number.
    size_t bytes = 0;
    fs::path file;
    std::unique_ptr<Speller> speller;
};

// Sentences of real words with a typo in about one word of twenty, numbers and an
// address now and then; paragraphs of about 1 KB.
const Corpus& corpus() {
    // Built on the first call and shared from then on. Each benchmark calls corpus() before its
    // timing loop, so neither making the text nor loading the dictionary is timed.
    static Corpus* c = [] {
        auto* made = new Corpus;
        Corpus& out = *made;
        const std::vector<std::string> words = {
            "the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "document", "translation",
            "recognition", "paragraph", "language", "dictionary", "spelling", "checker", "window", "program",
            "people", "working", "daily", "with", "texts", "written", "in", "several", "languages", "and",
            "scripts", "careful", "reading", "matters", "because", "mistakes", "cost", "time", "Tashkent",
            "Samarkand", "however", "although", "independent", "necessary", "accommodate", "occurrence"};
        // The fixed seed gives the same text on each run, which keeps times and the misspelled
        // count comparable.
        std::mt19937 rng(7);
        std::string paragraph;
        while (out.bytes < (1u << 20)) {
            std::string w = words[rng() % words.size()];
            const unsigned r = rng() % 100;
            // r runs from 0 to 99: 0 to 4 makes a typo, 5 and 6 a number, 7 the address, and the
            // rest leave the word alone. The x goes in at the middle, so "quick" (5 / 2 = 2)
            // becomes "quxick".
            if (r < 5) w.insert(w.size() / 2, 1, 'x');
            else if (r < 7) w = std::to_string(rng() % 2000);
            else if (r == 7) w = "www.example.org";
            paragraph += w;
            paragraph += (rng() % 12 == 0) ? ". " : " ";
            if (paragraph.size() >= 1024) {
                // Both separators end in a space, so this replaces that space and never a letter.
                paragraph.back() = '.';
                out.bytes += paragraph.size() + 1;
                out.paragraphs.push_back(std::move(paragraph));
                // A moved-from string has unspecified contents, so it is emptied before the next
                // paragraph starts.
                paragraph.clear();
            }
        }
        std::string text;
        for (const std::string& p : out.paragraphs) text += p + "\n";
        out.file = out.dir / "text.txt";
        kavrin_test::write_file(out.file, text);
        auto aff = kavrin_core::file_io::read_file("/usr/share/hunspell/en_US.aff");
        auto dic = kavrin_core::file_io::read_file("/usr/share/hunspell/en_US.dic");
        auto s = Speller::from_bytes("en", Apostrophes::Plain, *aff, *dic);
        out.speller = std::make_unique<Speller>(std::move(*s));
        return made;
    }();
    return *c;
}

void BM_MisspelledOneMegabyte(benchmark::State& state) {
    const Corpus& c = corpus();
    size_t found = 0;
    for (auto _ : state) {
        // Starts again on each pass, so the counter reports the words found in one pass and does
        // not grow with the iteration count.
        found = 0;
        for (const std::string& p : c.paragraphs) found += c.speller->misspelled(p).size();
    }
    state.counters["misspelled"] = static_cast<double>(found);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_MisspelledOneMegabyte)->Unit(benchmark::kMillisecond);

void BM_HunspellListOneMegabyte(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        std::string out;
        if (kavrin_test::run({"hunspell", "-l", "-d", "en_US", c.file.string()}, &out) != 0)
            return state.SkipWithError("hunspell failed or is not installed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
}
// The work happens in a child process, which this thread's CPU time does not include, so the wall
// clock is measured.
BENCHMARK(BM_HunspellListOneMegabyte)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MisspelledParagraph(benchmark::State& state) {
    const Corpus& c = corpus();
    const std::string& p = c.paragraphs.front();
    for (auto _ : state) benchmark::DoNotOptimize(c.speller->misspelled(p));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.size()));
}
BENCHMARK(BM_MisspelledParagraph)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
