// What translates the texts of chosen segments: an interface, and its
// implementation over the translation service for a language pair or a
// transliteration.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/job.h"
#include "core/translate/client.h"
#include "core/translate/transliteration.h"

namespace kavrin_core::doc_translate::engine {

class SegmentTranslator {
public:
    virtual ~SegmentTranslator() = default;
    // One output per text, in order. Up to the translator's own parallel
    // requests run while the calling job thread waits.
    virtual Result<std::vector<std::string>> translate(std::span<const std::string> texts,
                                                       const job::JobContext& context) const = 0;
};

class ClientTranslator final : public SegmentTranslator {
public:
    // A translation between two language codes ("auto" allowed as source).
    static ClientTranslator translation(const translate::TranslateClient& client, std::string_view from,
                                        std::string_view to);
    // A transliteration: the service codes of the choice.
    static ClientTranslator transliteration(const translate::TranslateClient& client,
                                            translate::Transliteration choice);

    Result<std::vector<std::string>> translate(std::span<const std::string> texts,
                                               const job::JobContext& context) const override;

    const std::string& from() const { return from_; }
    const std::string& to() const { return to_; }

private:
    ClientTranslator(const translate::TranslateClient& client, std::string from, std::string to)
        : client_(&client), from_(std::move(from)), to_(std::move(to)) {}

    const translate::TranslateClient* client_;  // borrowed; outlives the translator
    std::string from_;
    std::string to_;
};

}  // namespace kavrin_core::doc_translate::engine
