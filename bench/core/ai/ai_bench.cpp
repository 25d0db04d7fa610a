// Preparing a document question: the built-in "document_qa" template rendered with a
// 100,000-character Cyrillic document (cut to its 60,000-character limit) and the
// request body written as JSON text. Bytes/s counts the document's bytes.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "core/ai/defaults.h"
#include "core/ai/provider.h"
#include "core/ai/render.h"
#include "core/ai/template.h"
#include "core/config/settings.h"

namespace {

using namespace kavrin_core;

std::string cyrillic_document(size_t chars) {
    const std::string_view sentence = "Договор заключён между сторонами в городе Нукус. ";
    std::string out;
    while (out.size() < chars * 2) out += sentence;
    return std::string(ai::truncate_chars(out, chars));
}

void BM_RenderAndBodyDocumentQa(benchmark::State& state) {
    auto tmpl = ai::parse_template_text(ai::DEFAULT_TEMPLATES[0].text);
    config::AiSettings settings = config::Settings::defaults().ai;
    auto provider = ai::Provider::with_key(settings, std::string("sk-bench"));
    if (!tmpl || !provider) {
        state.SkipWithError("built-in template or provider");
        return;
    }
    const std::string document = cyrillic_document(100000);
    for (auto _ : state) {
        const std::pair<std::string, std::string> values[] = {
            {"document", std::string(ai::truncate_chars(document, tmpl->max_document_chars))},
            {"question", "Shartnoma muddati qancha?"},
        };
        auto messages = tmpl->render(values);
        std::string body = provider->request_body(*messages).dump();
        benchmark::DoNotOptimize(body);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_RenderAndBodyDocumentQa)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
