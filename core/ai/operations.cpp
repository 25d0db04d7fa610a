/*
 * Turns a template and its values into chat messages and sends them to a back end.
 * generate_document and ask_about_document build a Provider from the settings and secrets and give
 * it the cancel token; generate_with and ask_with accept any ChatProvider. All paths end in
 * generate_with, which renders and then calls complete.
 */
#include "core/ai/operations.h"

#include <utility>
#include <vector>

#include "core/ai/library.h"
#include "core/ai/provider.h"
#include "core/ai/render.h"

namespace kavrin_core::ai {

Result<std::string> generate_with(const ChatProvider& backend, const PromptTemplate& tmpl, Values values) {
    const std::vector<Message> messages = KV_TRY(tmpl.render(values));
    return backend.complete(messages);
}

Result<std::string> generate_document(const config::AiSettings& settings, const secrets::SecretStore& secrets,
                                      const PromptTemplate& tmpl, Values values, std::optional<job::CancelToken> cancel) {
    Provider provider = KV_TRY(Provider::from_settings(settings, secrets));
    // This must come before the request: complete copies the token into its HTTP request when it
    // starts.
    provider.cancel = std::move(cancel);
    return generate_with(provider, tmpl, values);
}

Result<std::string> ask_with(const ChatProvider& backend, const PromptTemplate& tmpl, std::string_view document,
                             std::string_view question) {
    // Only the document is cut; the question goes in whole. The array owns both strings and
    // outlives the generate_with call that reads them.
    const std::pair<std::string, std::string> values[] = {
        {"document", std::string(truncate_chars(document, tmpl.max_document_chars))},
        {"question", std::string(question)},
    };
    return generate_with(backend, tmpl, values);
}

Result<std::string> ask_about_document(const config::AiSettings& settings, const secrets::SecretStore& secrets,
                                       const std::filesystem::path& prompts, std::string_view document,
                                       std::string_view question, std::optional<job::CancelToken> cancel) {
    const PromptTemplate tmpl = KV_TRY(load_template(prompts, "document_qa"));
    Provider provider = KV_TRY(Provider::from_settings(settings, secrets));
    provider.cancel = std::move(cancel);
    return ask_with(provider, tmpl, document, question);
}

}  // namespace kavrin_core::ai
