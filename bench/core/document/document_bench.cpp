// Throughput of plain-text decoding and of find over large texts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/document/search/find.h"
#include "core/document/text/decode.h"
#include "core/document/text/encode.h"

namespace {

using namespace kavrin_core::document;

// Russian and Uzbek Cyrillic prose of about `bytes` UTF-8 bytes.
std::string prose(std::size_t bytes) {
    static const char* words[] = {"Москва", "город", "Ташкент", "и", "Нукус", "большие", "красивые", "дома",
                                  "улицы", "люди", "работают", "читают", "книги", "в", "библиотеке", "утром",
                                  "вечером", "Самарканд", "древний", "сад", "тили", "китоб", "мактаб", "дўст"};
    std::string out;
    out.reserve(bytes + 64);
    std::size_t k = 0;
    while (out.size() < bytes) {
        out += words[(k * 7 + k / 13) % std::size(words)];
        ++k;
        out += k % 11 == 0 ? ".\r\n" : k % 5 == 0 ? ", " : " ";
    }
    return out;
}

// 50 MB of windows-1251 bytes (Cyrillic letters take one byte there, two in UTF-8).
const text::Bytes& cp1251_50mb() {
    static const text::Bytes bytes = [] {
        text::Bytes b = text::encode(prose(100u << 20), {text::Encoding::windows1251(), text::Newline::Lf, false});
        b.resize(50u << 20);
        return b;
    }();
    return bytes;
}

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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EncodeWindows1251)->Unit(benchmark::kMillisecond);

void find_bench(benchmark::State& state, const char* pattern, edit::FindOptions options) {
    const std::string& text = utf8_10mb();
    std::size_t hits = 0;
    for (auto _ : state) hits = edit::find_with(text, pattern, options).size();
    state.counters["hits"] = static_cast<double>(hits);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_FindLiteralIgnoringCase(benchmark::State& state) { find_bench(state, "ташкент", {}); }
BENCHMARK(BM_FindLiteralIgnoringCase)->Unit(benchmark::kMillisecond);

void BM_FindWholeWord(benchmark::State& state) { find_bench(state, "сад", {true, true, false}); }
BENCHMARK(BM_FindWholeWord)->Unit(benchmark::kMillisecond);

void BM_FindRegexWords(benchmark::State& state) { find_bench(state, "\\w+ий\\b|\\d+", {false, false, true}); }
BENCHMARK(BM_FindRegexWords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
