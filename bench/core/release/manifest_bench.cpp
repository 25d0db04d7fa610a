// A release manifest filled with objects up to a quarter of the size cap and up to the
// cap: the time should grow with the size, four times for four times the bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "core/release/manifest.h"

namespace {

using kavrin_core::release::MAX_MANIFEST_BYTES;
using kavrin_core::release::ReleaseManifest;

// A valid manifest of about `bytes` bytes: unknown fields holding many small objects.
std::string manifest_of(std::size_t bytes) {
    std::string text = R"({"version":"1.2.3","notes":[)";
    while (text.size() + 16 < bytes) text += R"({"a":{}},)";
    text += R"({}]})";
    return text;
}

void BM_ManifestParse(benchmark::State& state) {
    const std::string text = manifest_of(MAX_MANIFEST_BYTES / static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto m = ReleaseManifest::parse(text);
        if (!m) return state.SkipWithError(m.error().display().c_str());
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// Arg: the cap divided by it; 4 is a quarter of the cap, 1 the cap.
BENCHMARK(BM_ManifestParse)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
