#include <benchmark/benchmark.h>

#include <string>

#include "app/text/freetype_metrics.h"
#include "app/text/galley.h"

namespace {

using namespace kavrin_desktop::text;

// 100 lines of one language laid out afresh over the interface's FreeType faces: Latin,
// Cyrillic and Arabic go a character at a time, Hindi through HarfBuzz by word.
void lay_out(benchmark::State& state, const std::string& sentence) {
    auto metrics = freetype_metrics(interface_definitions());
    LayoutJob job;
    TextFormat f;
    f.size = 15.0f;
    for (int i = 0; i < 100; ++i) job.append(sentence + "\n", 0.0f, f);
    job.wrap_width = 600.0f;
    (void)layout(*metrics, job);  // faces opened, advances known
    std::size_t chars = 0;
    for (auto _ : state) {
        Galley g = layout(*metrics, job);
        chars = g.chars;
        benchmark::DoNotOptimize(g.rows.data());
    }
    state.counters["chars"] = static_cast<double>(chars);
}

void BM_LayoutUzbekLatin(benchmark::State& state) {
    lay_out(state, "Bugun havo juda yaxshi, biz bogʻga boramiz va u yerda dam olamiz.");
}
void BM_LayoutRussian(benchmark::State& state) {
    lay_out(state, "Сегодня хорошая погода, мы пойдём в сад и будем там отдыхать.");
}
void BM_LayoutArabic(benchmark::State& state) {
    lay_out(state, "الطقس جميل اليوم، سنذهب إلى الحديقة ونستريح هناك.");
}
void BM_LayoutHindi(benchmark::State& state) {
    lay_out(state, "आज मौसम बहुत अच्छा है, हम बगीचे में जाएंगे और वहाँ क्षत्रिय हिन्दी पढ़ेंगे।");
}
BENCHMARK(BM_LayoutUzbekLatin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutRussian)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutArabic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutHindi)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
