// Parsing and writing a large word-processing part through the XML tree.
#include <benchmark/benchmark.h>

#include "core/document/xml/tree.h"

using namespace kavrin_core::document;

namespace {

// About 20 MB of paragraphs with runs, properties and text.
const std::string& big_part() {
    // Built on the first call and then shared by the benchmarks below. Each takes the reference
    // before its loop, so the building is not timed.
    static const std::string xml = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
        // The limit is 20,971,520 bytes. The size is checked before each append, so the text
        // passes it by less than one paragraph, plus the closing tags.
        while (s.size() < (20u << 20)) {
            s += "<w:p w:rsidR=\"00A1B2C3\"><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr>"
                 "<w:r><w:rPr><w:b/><w:sz w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\">Salom, dunyo &amp; "
                 "Привет, мир </w:t></w:r></w:p>";
        }
        s += "</w:body></w:document>";
        return s;
    }();
    return xml;
}

void BM_ParsePart(benchmark::State& state) {
    const std::string& xml = big_part();
    for (auto _ : state) {
        // The tree lives for one iteration, so freeing it is timed along with the parse.
        auto tree = xml::parse(xml);
        benchmark::DoNotOptimize(tree->children.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_ParsePart)->Unit(benchmark::kMillisecond);

void BM_SerializePart(benchmark::State& state) {
    const std::string& xml = big_part();
    // Parsed once, outside the loop, so that only the writing is timed.
    auto tree = xml::parse(xml);
    for (auto _ : state) {
        std::string out = xml::serialize(*tree);
        benchmark::DoNotOptimize(out.data());
    }
    // The rate counts the bytes of the source text, not those of the string written, which keeps
    // the three benchmarks on the same scale.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_SerializePart)->Unit(benchmark::kMillisecond);

void BM_TokenizePart(benchmark::State& state) {
    const std::string& xml = big_part();
    for (auto _ : state) {
        xml::Reader reader(xml);
        // Only a count is kept from the events, so no tree is held here. Eof ends the loop and is
        // not counted.
        std::size_t events = 0;
        while (true) {
            auto e = reader.next();
            if (!e || e->kind == xml::EventKind::Eof) break;
            ++events;
        }
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_TokenizePart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
