// The four AI operations the screens run on a job: generate a document from a template,
// or answer a question about a document. Each returns the trimmed answer (possibly empty)
// or the first failure; nothing is retried or cached.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/ai/chat.h"
#include "core/ai/template.h"
#include "core/config/sections.h"
#include "core/error.h"
#include "core/job.h"
#include "core/secrets/secret_store.h"

namespace kavrin_core::ai {

// Renders (a missing placeholder fails before any request), then asks `backend`.
Result<std::string> generate_with(const ChatProvider& backend, const PromptTemplate& tmpl, Values values);
// Builds the provider from the settings and the store first, then generate_with; `cancel`,
// when given, ends the request within a moment once set.
Result<std::string> generate_document(const config::AiSettings& settings, const secrets::SecretStore& secrets,
                                      const PromptTemplate& tmpl, Values values,
                                      std::optional<job::CancelToken> cancel = std::nullopt);
// The document cut to the template's limit, then "document" and "question" as values.
Result<std::string> ask_with(const ChatProvider& backend, const PromptTemplate& tmpl, std::string_view document,
                             std::string_view question);
// The "document_qa" template from the prompts folder (loaded before the provider is built),
// then ask_with, cancelled as generate_document.
Result<std::string> ask_about_document(const config::AiSettings& settings, const secrets::SecretStore& secrets,
                                       const std::filesystem::path& prompts, std::string_view document,
                                       std::string_view question, std::optional<job::CancelToken> cancel = std::nullopt);

}  // namespace kavrin_core::ai
