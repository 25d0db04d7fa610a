/*
 * Binds a translation client to one pair of language codes, given directly or taken from a
 * transliteration choice, and passes each batch of texts on to it together with the job context.
 */
#include "core/doc_translate/engine.h"

namespace kavrin_core::doc_translate::engine {

// Copies both codes, so the views need not outlive the call.
ClientTranslator ClientTranslator::translation(const translate::TranslateClient& client, std::string_view from,
                                               std::string_view to) {
    return ClientTranslator(client, std::string(from), std::string(to));
}

ClientTranslator ClientTranslator::transliteration(const translate::TranslateClient& client,
                                                   translate::Transliteration choice) {
    auto [from, to] = choice.codes();
    return ClientTranslator(client, std::move(from), std::move(to));
}

Result<std::vector<std::string>> ClientTranslator::translate(std::span<const std::string> texts,
                                                             const job::JobContext& context) const {
    return client_->translate_many(texts, from_, to_, context);
}

}  // namespace kavrin_core::doc_translate::engine
