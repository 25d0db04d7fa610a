// Rewriting a large package with one changed part against copying its bytes:
// untouched entries are copied in compressed form, so the two should be close.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "core/document/package/package.h"

using namespace kavrin_core::document;

namespace {

// About 200 MB: a small document part and forty 5 MB pictures of noise,
// deflated like a producer would store them.
const Bytes& big_package() {
    static const Bytes bytes = [] {
        package::Package p;
        std::string xml = "<w:document><w:body>";
        for (int i = 0; i < 2000; ++i) xml += "<w:p><w:r><w:t>Paragraph text</w:t></w:r></w:p>";
        xml += "</w:body></w:document>";
        p.put("word/document.xml", Bytes(xml.begin(), xml.end()));
        std::mt19937_64 random(42);
        std::vector<std::string> names;
        for (int i = 1; i <= 40; ++i) {
            Bytes picture(5 << 20);
            for (std::size_t k = 0; k + 8 <= picture.size(); k += 8) {
                std::uint64_t v = random();
                std::memcpy(picture.data() + k, &v, 8);
            }
            names.push_back("word/media/image" + std::to_string(i) + ".png");
            p.put(names.back(), std::move(picture));
        }
        // Noise does not compress: store the pictures to build the fixture quickly.
        std::vector<std::string_view> stored(names.begin(), names.end());
        return *package::Package::finish(std::move(p), stored);
    }();
    return bytes;
}

void BM_RewriteOnePart(benchmark::State& state) {
    const Bytes& source = big_package();
    for (auto _ : state) {
        auto p = package::Package::open(source);
        auto part = p->read("word/document.xml");
        Bytes changed = **part;
        changed.push_back('\n');
        p->put("word/document.xml", std::move(changed));
        auto out = package::Package::finish(std::move(*p));
        benchmark::DoNotOptimize(out->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_RewriteOnePart)->Unit(benchmark::kMillisecond);

// The floor: copying the package's bytes once.
void BM_RawCopy(benchmark::State& state) {
    const Bytes& source = big_package();
    for (auto _ : state) {
        Bytes copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_RawCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
