// Throughput of plain-text decoding and of find over large texts.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/document/io/io.h"
#include "core/document/search/find.h"
#include "tests/support/measure.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "core/document/text/decode.h"
#include "core/document/text/encode.h"
#include "core/file_io.h"

namespace {

using namespace kavrin_core::document;

// Russian and Uzbek Cyrillic prose of about `bytes` UTF-8 bytes.
std::string prose(std::size_t bytes) {
    // Every letter here exists in windows-1251, including the Uzbek ў, so encoding the prose loses
    // nothing.
    static const char* words[] = {"Москва", "город", "Ташкент", "и", "Нукус", "большие", "красивые", "дома",
                                  "улицы", "люди", "работают", "читают", "книги", "в", "библиотеке", "утром",
                                  "вечером", "Самарканд", "древний", "сад", "тили", "китоб", "мактаб", "дўст"};
    std::string out;
    // The loop can pass the target by one word and its separator, at most 23 bytes here, so 64
    // spare bytes prevent a reallocation.
    out.reserve(bytes + 64);
    std::size_t k = 0;
    while (out.size() < bytes) {
        // Steps through the 24 words by 7, which shares no factor with 24, so the order looks
        // mixed but is the same in every run: k = 0, 1, 2 pick words 0, 7 and 14. The k / 13 term
        // shifts the cycle now and then.
        out += words[(k * 7 + k / 13) % std::size(words)];
        ++k;
        // Uses k after the increment: every 11th word ends a line, and other multiples of 5 get a
        // comma. At 55 both apply, and the line end wins because it is tested first.
        out += k % 11 == 0 ? ".\r\n" : k % 5 == 0 ? ", " : " ";
    }
    return out;
}

// 50 MB of windows-1251 bytes (Cyrillic letters take one byte there, two in UTF-8).
const text::Bytes& cp1251_50mb() {
    static const text::Bytes bytes = [] {
        text::Bytes b = text::encode(prose(100u << 20), {text::Encoding::windows1251(), text::Newline::Lf, false});
        // Letters shrink from two bytes to one while spaces and punctuation keep theirs, so 100
        // MiB of prose encodes to a little over 50 MiB and this only cuts. With one byte per
        // character the cut cannot split a letter.
        b.resize(50u << 20);
        return b;
    }();
    return bytes;
}

// Shared by the encoding and find benchmarks, and made once at the first call.
const std::string& utf8_10mb() {
    static const std::string s = prose(10u << 20);
    return s;
}

void BM_DecodeDetectWindows1251(benchmark::State& state) {
    const text::Bytes& bytes = cp1251_50mb();
    for (auto _ : state) {
        text::Decoded d = text::decode(bytes);
        if (d.encoding != text::Encoding::windows1251()) state.SkipWithError("wrong encoding detected");
        benchmark::DoNotOptimize(d.text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeDetectWindows1251)->Unit(benchmark::kMillisecond);

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Opening the same 50 MB from a file (read, detect, decode) beside the uchardet program
// telling its encoding plus iconv converting it to UTF-8 (best of three each): the
// counter ratio_to_uchardet_iconv is our time over theirs.
void BM_DecodeDetectBesideUchardet(benchmark::State& state) {
    const text::Bytes& bytes = cp1251_50mb();
    kavrin_test::TempDir dir;
    const std::filesystem::path file = dir / "cp1251.txt";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the other programs read the file.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    // Larger than any real time, so the first measurement always replaces it.
    double detector = 1e30, converter = 1e30;
    // The outside programs run before the benchmark loop, so their time goes only into the
    // counters. The best time of each is kept separately and need not come from the same round.
    for (int i = 0; i < 3; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (kavrin_test::run({"uchardet", file.string()}) != 0)
            return state.SkipWithError("uchardet is not installed");
        detector = std::min(detector, seconds_since(start));
        start = std::chrono::steady_clock::now();
        if (kavrin_test::run({"iconv", "-f", "WINDOWS-1251", "-t", "UTF-8", "-o", "/dev/null", file.string()}) != 0)
            return state.SkipWithError("iconv failed");
        converter = std::min(converter, seconds_since(start));
    }
    double ours = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto read = kavrin_core::file_io::read_file_bytes(file);
        if (!read) return state.SkipWithError("cannot read the file");
        text::Decoded d = text::decode(*read);
        // Taken before the encoding check, so ours_s covers reading and decoding only.
        ours = std::min(ours, seconds_since(start));
        if (d.encoding != text::Encoding::windows1251()) state.SkipWithError("wrong encoding detected");
        benchmark::DoNotOptimize(d.text.data());
    }
    state.counters["uchardet_s"] = detector;
    state.counters["iconv_s"] = converter;
    state.counters["ours_s"] = ours;
    // Below 1 when ours is faster: 0.1 s against 0.15 s + 0.05 s gives 0.5.
    state.counters["ratio_to_uchardet_iconv"] = ours / (detector + converter);
}
BENCHMARK(BM_DecodeDetectBesideUchardet)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak memory of reading a 50 MB text file of 1.75 million short lines into the
// document model, in a child process of its own: bytes of peak RSS above what the
// child held before, per byte of the file.
void BM_ReadTextFilePeakMemory(benchmark::State& state) {
    kavrin_test::TempDir dir;
    const std::filesystem::path file = dir / "lines.txt";
    {
        std::ofstream out(file, std::ios::binary);
        // A line is 21 bytes plus the digits of its number: number 7 takes 22 bytes and number
        // 1,000,000 takes 28. The whole file comes to 47,888,890 bytes.
        for (int i = 0; i < 1'750'000; ++i) out << "Qator " << i << ": строка\n";
    }
    // The block above has closed the stream by now; otherwise buffered text could be missing from
    // the size and from what the child reads.
    const double size = static_cast<double>(std::filesystem::file_size(file));
    double per_byte = 0;
    for (auto _ : state) {
        // The document is dropped inside the callback, which returns only whether reading worked.
        // The peak still includes it, as a peak does not fall when memory is released.
        const long grown = kavrin_test::peak_memory_added([&] {
            return kavrin_core::document::read_path(file, kavrin_core::document::DocFormat::Text).has_value();
        });
        if (grown < 0) return state.SkipWithError("reading failed");
        per_byte = static_cast<double>(grown) / size;
    }
    // In units of 1,000,000 bytes, not MiB.
    state.counters["file_mb"] = size / 1e6;
    state.counters["peak_rss_per_byte"] = per_byte;
}
BENCHMARK(BM_ReadTextFilePeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The encoding is given, so setting this beside BM_DecodeDetectWindows1251 on the same bytes shows
// what detection adds.
void BM_DecodeWithWindows1251(benchmark::State& state) {
    const text::Bytes& bytes = cp1251_50mb();
    for (auto _ : state) benchmark::DoNotOptimize(text::decode_with(bytes, text::Encoding::windows1251()).text.data());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeWithWindows1251)->Unit(benchmark::kMillisecond);

void BM_EncodeWindows1251(benchmark::State& state) {
    const std::string& text = utf8_10mb();
    for (auto _ : state)
        benchmark::DoNotOptimize(text::encode(text, {text::Encoding::windows1251(), text::Newline::CrLf, false}).data());
    // Counts the UTF-8 input, not the shorter windows-1251 output.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EncodeWindows1251)->Unit(benchmark::kMillisecond);

// Shared body of the three find benchmarks. The hits counter comes from the last iteration and
// shows that the pattern really matched, since a search that finds nothing could look fast for the
// wrong reason.
void find_bench(benchmark::State& state, const char* pattern, edit::FindOptions options) {
    const std::string& text = utf8_10mb();
    std::size_t hits = 0;
    for (auto _ : state) hits = edit::find_with(text, pattern, options).size();
    state.counters["hits"] = static_cast<double>(hits);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The prose has this word only with a capital letter, so hits depend on case being ignored.
void BM_FindLiteralIgnoringCase(benchmark::State& state) { find_bench(state, "ташкент", {}); }
BENCHMARK(BM_FindLiteralIgnoringCase)->Unit(benchmark::kMillisecond);

// The options are given by position, so a change in the field order of FindOptions would change
// this search without a compile error.
void BM_FindWholeWord(benchmark::State& state) { find_bench(state, "сад", {true, true, false}); }
BENCHMARK(BM_FindWholeWord)->Unit(benchmark::kMillisecond);

// Words ending in ий, or runs of digits. In this prose only древний ends that way and there are no
// digits, so the second alternative is tried but adds no hits.
void BM_FindRegexWords(benchmark::State& state) { find_bench(state, "\\w+ий\\b|\\d+", {false, false, true}); }
BENCHMARK(BM_FindRegexWords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
