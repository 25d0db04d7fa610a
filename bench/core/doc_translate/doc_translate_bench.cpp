// Extraction and write-back of a large generated DOCX: about 20,000
// paragraphs with formatted runs, and 40 MB of pictures that are never
// unpacked. Translating every paragraph rewrites document.xml; the pictures
// are copied in compressed form, so the rest costs close to copying bytes.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstring>
#include <random>

#include "core/doc_translate/doc_translate.h"
#include "core/document/package/package.h"

using namespace kavrin_core;
using namespace kavrin_core::doc_translate;

namespace {

constexpr std::string_view W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view PR_NS = "http://schemas.openxmlformats.org/package/2006/relationships";

// Builds the main part as text. Every paragraph has three runs: plain text, a bold phrase, and a
// run with a tab and an escaped ampersand. The sentence is therefore split across formatting, as
// in real documents. The last run lists its font attributes in the other order, so its properties
// are not the same text as in the first.
std::string document_xml(int paragraphs) {
    std::string xml = fmt::format(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="{}"><w:body>)", W_NS);
    for (int i = 0; i < paragraphs; ++i) {
        xml += fmt::format(
            R"(<w:p w:rsidR="00A{0}"><w:pPr><w:pStyle w:val="Normal"/></w:pPr><w:r w:rsidR="00B1"><w:rPr><w:rFonts w:ascii="Arial" w:hAnsi="Arial"/><w:lang w:val="en-US"/></w:rPr>)"
            R"(<w:t xml:space="preserve">Paragraph {0} of the report says that </w:t></w:r><w:r><w:rPr><w:rFonts w:ascii="Arial" w:hAnsi="Arial"/><w:b/></w:rPr>)"
            R"(<w:t>sales grew</w:t></w:r><w:r><w:rPr><w:rFonts w:hAnsi="Arial" w:ascii="Arial"/></w:rPr><w:tab/><w:t xml:space="preserve"> in the third quarter &amp; beyond.</w:t></w:r></w:p>)",
            i);
    }
    xml += "</w:body></w:document>";
    return xml;
}

// Builds the package once, at the first call, and keeps it. Each benchmark fetches it before its
// loop, so generating it is never timed.
const document::Bytes& big_docx() {
    static const document::Bytes bytes = [] {
        document::package::Package p;
        auto put = [&](std::string name, std::string_view text) {
            p.put(name, document::Bytes(text.begin(), text.end()));
        };
        // The parts that lead a reader to the text: the package relationships point to
        // word/document.xml, which has an empty relationship list of its own.
        put("[Content_Types].xml", R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)");
        put("_rels/.rels", fmt::format(R"(<Relationships xmlns="{}"><Relationship Id="rId1" Type="{}/officeDocument" Target="word/document.xml"/></Relationships>)",
                                       PR_NS, R_NS));
        put("word/document.xml", document_xml(20000));
        put("word/_rels/document.xml.rels", fmt::format(R"(<Relationships xmlns="{}"/>)", PR_NS));
        // The fixed seed gives the same bytes in every run, so results can be compared. Random
        // bytes also leave a compressor nothing to gain.
        std::mt19937_64 random(7);
        std::vector<std::string> names;
        for (int i = 1; i <= 8; ++i) {
            // 5 << 20 is 5,242,880 bytes, and eight pictures make 41,943,040. The size is a
            // multiple of 8, so the loop below fills every byte.
            document::Bytes picture(5 << 20);
            for (size_t k = 0; k + 8 <= picture.size(); k += 8) {
                uint64_t v = random();
                std::memcpy(picture.data() + k, &v, 8);
            }
            names.push_back(fmt::format("word/media/image{}.png", i));
            p.put(names.back(), std::move(picture));
        }
        // The views point into names, so they are taken only after the last push_back, which could
        // move the strings, and names must live until finish returns.
        std::vector<std::string_view> stored(names.begin(), names.end());
        return *document::package::Package::finish(std::move(p), stored);
    }();
    return bytes;
}

void BM_Extract(benchmark::State& state) {
    const auto& bytes = big_docx();
    size_t segments = 0;
    for (auto _ : state) {
        auto e = extract(bytes, DocFormat::Word);
        segments = e->segments.size();
        benchmark::DoNotOptimize(e->segments.data());
    }
    // The count from the last iteration. It shows how much text was found, so a sudden drop in
    // time can be told from a drop in work.
    state.counters["segments"] = static_cast<double>(segments);
    // Counts the whole package, pictures included, so the rate can be set beside those of the
    // benchmarks below.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Extract)->Unit(benchmark::kMillisecond);

// Every paragraph translated (tags kept): document.xml is rebuilt once.
void BM_ApplyAll(benchmark::State& state) {
    const auto& bytes = big_docx();
    // Extraction and the table of translations are prepared outside the loop; only apply is timed.
    auto e = extract(bytes, DocFormat::Word);
    Translations translations;
    // Keyed by segment id, so bytes must be the same package that apply receives below. All
    // segments get the same text.
    for (const auto& s : e->segments) translations.emplace(s.id, "Hisobotning paragrafi <1>savdo</1><x2/> o'sdi.");
    for (auto _ : state) {
        auto out = apply(bytes, DocFormat::Word, translations);
        benchmark::DoNotOptimize(out->first.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ApplyAll)->Unit(benchmark::kMillisecond);

// The package layer alone: the same package with nothing translated.
void BM_RewriteUntouched(benchmark::State& state) {
    const auto& bytes = big_docx();
    for (auto _ : state) {
        // Opened anew in each iteration because rewrite is called on an rvalue and uses the
        // package up. The time therefore includes opening.
        auto p = package::Package::open(bytes);
        // One small part is replaced by the same empty list written with a separate closing tag:
        // different bytes with the same meaning, while the text and the pictures keep their
        // content.
        auto out = std::move(*p).rewrite({{"word/_rels/document.xml.rels", fmt::format(R"(<Relationships xmlns="{}"></Relationships>)", PR_NS)}});
        benchmark::DoNotOptimize(out->data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_RewriteUntouched)->Unit(benchmark::kMillisecond);

// The floor: copying the package's bytes once.
void BM_RawCopy(benchmark::State& state) {
    const auto& bytes = big_docx();
    for (auto _ : state) {
        // Includes allocating the new buffer as well as copying into it.
        document::Bytes copy(bytes);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_RawCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
