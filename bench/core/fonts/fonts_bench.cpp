// The font catalog: one scan of the installed fonts, then lookups on the built catalog.
#include <benchmark/benchmark.h>

#include "core/fonts/catalog.h"

namespace {

using kavrin_core::fonts::FontCatalog;

void BM_CatalogFirstBuild(benchmark::State& state) {
    for (auto _ : state) {
        FontCatalog catalog = FontCatalog::system();
        benchmark::DoNotOptimize(catalog.size());
    }
}
BENCHMARK(BM_CatalogFirstBuild)->Unit(benchmark::kMillisecond);

// face() on the shared catalog once it is built, by kind of answer.
void BM_Face(benchmark::State& state, const char* family, bool bold) {
    const FontCatalog& catalog = FontCatalog::shared();
    for (auto _ : state) benchmark::DoNotOptimize(catalog.face(family, bold, false));
}
BENCHMARK_CAPTURE(BM_Face, built_in, "Noto Serif", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Face, system_file, "DejaVu Sans", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Face, not_installed_fallback, "Courier New", true)->Unit(benchmark::kMicrosecond);

void BM_Families(benchmark::State& state) {
    const FontCatalog& catalog = FontCatalog::shared();
    for (auto _ : state) benchmark::DoNotOptimize(catalog.families());
}
BENCHMARK(BM_Families)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
