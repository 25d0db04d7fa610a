// The one way the program reaches the translation service: translation and
// Latin/Cyrillic transliteration of one or many texts, and the language list.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/sections.h"
#include "core/error.h"
#include "core/job.h"
#include "core/translate/engine.h"
#include "core/translate/language.h"
#include "core/translate/transliteration.h"

namespace kavrin_core::translate {

// Progress of one translate_many call: text chunks finished out of all.
struct ChunkProgress {
    const job::JobContext& context;
    std::atomic<size_t> done{0};
    size_t total = 0;

    // Counts one more finished chunk and reports it as "translating".
    void advance();
};

// Built for a job from a copy of the translation settings; read-only after.
// Nothing is retried or cached.
class TranslateClient {
public:
    static Result<TranslateClient> create(config::TranslateSettings settings);

    const config::TranslateSettings& settings() const { return settings_; }
    const TranslationEngine& engine() const { return *engine_; }

    // One text; not cancellable from outside and without progress.
    Result<std::string> translate(std::string_view text, std::string_view from, std::string_view to) const;

    // Every text with the same codes; one output per input, in input order.
    // Texts are cut into chunks of at most `chunk_chars` characters, sent with
    // up to `parallel_requests` requests in flight. Whitespace kept out of the
    // requests is put back unchanged. The first failure in list order ends the
    // call; cancellation is seen before each chunk starts.
    Result<std::vector<std::string>> translate_many(std::span<const std::string_view> texts, std::string_view from,
                                                    std::string_view to, const job::JobContext& context) const;
    Result<std::vector<std::string>> translate_many(std::span<const std::string> texts, std::string_view from,
                                                    std::string_view to, const job::JobContext& context) const;

    // A translation between the two service codes of the choice.
    Result<std::string> transliterate(std::string_view text, Transliteration choice) const;

    // The built-in language catalog; nothing is sent to the service.
    Result<std::vector<Language>> languages() const { return engine_->languages(); }

private:
    TranslateClient(config::TranslateSettings settings, std::shared_ptr<const TranslationEngine> engine)
        : settings_(std::move(settings)), engine_(std::move(engine)) {}

    config::TranslateSettings settings_;
    std::shared_ptr<const TranslationEngine> engine_;
};

}  // namespace kavrin_core::translate
