/*
 * Reads a document again, has the chosen segments translated in one call and writes the resulting
 * package. The bytes must match the listed fingerprint before they are analysed. Segments go to
 * the translator without their edge whitespace, which is put back around each result. Selected
 * segments, sent texts and results are matched by index alone, so all three must keep the same
 * order.
 */
#include "core/doc_translate/translate_selected.h"

#include <fmt/format.h>

#include "core/atomic_file.h"
#include "core/translate/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::doc_translate {

namespace uni = translate::unicode;

std::tuple<std::string_view, std::string_view, std::string_view> split_edges(std::string_view text) {
    std::string_view core = uni::trim_white_space(text);
    // Returns before the subtraction below, which needs a core that points into text.
    if (core.empty()) return {text, text.substr(text.size()), text.substr(text.size())};
    // For '  Hi ' lead is 2 and the trailing part starts at 2 + 2 = 4.
    const size_t lead = static_cast<size_t>(core.data() - text.data());
    return {text.substr(0, lead), core, text.substr(lead + core.size())};
}

Result<TranslationReport> translate_selected(const std::filesystem::path& source, const std::filesystem::path& output,
                                             const Selection& selection, const Fingerprint& listed,
                                             const engine::SegmentTranslator& translator,
                                             const job::JobContext& context) {
    const DocFormat format = KV_TRY(detect_format(source));
    const std::string file = KV_TRY(read_whole_file(source));
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    // Checked on the same buffer that is analysed below, so a change on disk after the read cannot
    // slip in between.
    if (Fingerprint::of(bytes) != listed) {
        return fail(CoreError::other(fmt::format(
            "{} changed after its segments were listed; open it again and choose the segments anew",
            utf8::lossy(source.filename().native()))));
    }
    Analysis analysis = KV_TRY(analyze(bytes, format));
    const Extraction extraction = extract(analysis);

    std::vector<const DocSegment*> selected;
    for (const DocSegment& s : extraction.segments)
        if (selection.contains(s.id)) selected.push_back(&s);
    std::vector<std::string> texts;
    texts.reserve(selected.size());
    for (const DocSegment* s : selected) texts.emplace_back(std::get<1>(split_edges(s->tagged)));

    std::vector<std::string> outputs;
    if (!texts.empty()) outputs = KV_TRY(translator.translate(texts, context));
    // Results are read by index below, so the counts must agree. With nothing selected the
    // translator is not called and both are 0.
    if (outputs.size() != texts.size()) {
        return fail(CoreError::other(
            fmt::format("translator returned {} results for {} segments", outputs.size(), texts.size())));
    }

    Translations translations;
    translations.reserve(selected.size());
    for (size_t i = 0; i < selected.size(); ++i) {
        auto [lead, core, trail] = split_edges(selected[i]->tagged);
        std::string text(lead);
        // Whitespace the translator added at the edges is dropped, so only the source's own
        // remains: ' Hi ' with the result 'Salut ' still ends in one space.
        text += uni::trim_white_space(outputs[i]);
        text += trail;
        translations.emplace(selected[i]->id, std::move(text));
    }
    // The last look at cancellation here, before the package is built and written.
    KV_CHECK(context.cancel.check());

    auto [package, report] = KV_TRY(doc_translate::apply(std::move(analysis), translations));
    report.skipped += selection.size() - selected.size();
    KV_CHECK(atomic_file::write(output, std::string_view(reinterpret_cast<const char*>(package.data()), package.size())));
    return report;
}

}  // namespace kavrin_core::doc_translate
