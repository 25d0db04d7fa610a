/*
 * Translates batches of texts through the engine. Each text is cut into segments; those holding
 * text to translate go to the engine as one flat list of chunks, and the answers are joined again
 * with the untouched segments between them. The calls for a single text and for transliteration
 * end in the same batch call.
 */
#include "core/translate/client.h"

#include <algorithm>
#include <optional>

#include "core/translate/segment.h"

namespace kavrin_core::translate {

void ChunkProgress::advance() {
    // fetch_add returns the count before the addition, hence the + 1; being atomic, it gives each
    // caller its own number.
    const size_t now = done.fetch_add(1, std::memory_order_relaxed) + 1;
    context.report(now, total, "translating");
}

Result<TranslateClient> TranslateClient::create(config::TranslateSettings settings) {
    // The engine is built first because the next line moves the settings away.
    OnlineEngine engine = KV_TRY(OnlineEngine::create(settings));
    return TranslateClient(std::move(settings), std::make_shared<const OnlineEngine>(std::move(engine)));
}

Result<std::string> TranslateClient::translate(std::string_view text, std::string_view from,
                                               std::string_view to) const {
    const std::string_view texts[] = {text};
    auto outputs = KV_TRY(translate_many(texts, from, to, job::JobContext::silent()));
    // One input gives one output, so the front element exists.
    return std::move(outputs.front());
}

Result<std::string> TranslateClient::transliterate(std::string_view text, Transliteration choice) const {
    const auto [source, target] = choice.codes();
    return translate(text, source, target);
}

Result<std::vector<std::string>> TranslateClient::translate_many(std::span<const std::string> texts,
                                                                 std::string_view from, std::string_view to,
                                                                 const job::JobContext& context) const {
    std::vector<std::string_view> views(texts.begin(), texts.end());
    return translate_many(views, from, to, context);
}

Result<std::vector<std::string>> TranslateClient::translate_many(std::span<const std::string_view> texts,
                                                                 std::string_view from, std::string_view to,
                                                                 const job::JobContext& context) const {
    // Cut every text; pieces of all texts form one list, text by text.
    struct Piece {
        size_t text;
        Segment segment;
    };
    // A setting of 0 is raised to 1, so a chunk may hold at least one character.
    const size_t limit = std::max<uint64_t>(settings_.chunk_chars, 1);
    std::vector<Piece> pieces;
    std::vector<std::string_view> chunks;
    for (size_t t = 0; t < texts.size(); ++t) {
        for (const Segment& s : segment_text(texts[t], limit)) {
            pieces.push_back({t, s});
            if (s.is_text()) chunks.push_back(s.text);
        }
    }

    ChunkProgress progress{context};
    progress.total = chunks.size();
    std::vector<Result<std::string>> answers;
    if (!chunks.empty()) {
        // Stop as soon as the earliest failure has no unfinished chunk before it.
        std::vector<bool> finished(chunks.size(), false);
        size_t first_unfinished = 0;
        std::optional<size_t> first_error;
        const auto on_done = [&](size_t index, const Result<std::string>& answer) {
            finished[index] = true;
            while (first_unfinished < finished.size() && finished[first_unfinished]) ++first_unfinished;
            if (answer) {
                progress.advance();
            } else if (!first_error || index < *first_error) {
                first_error = index;
            }
            // If chunk 2 fails while chunk 1 is running, `first_unfinished` is at most 1 and work
            // goes on, as chunk 1 could still fail and would then be the error to return. Once 0
            // and 1 have finished it moves to 3, and 2 < 3 ends the call.
            return !(first_error && *first_error < first_unfinished);
        };
        const size_t in_flight = std::max<uint64_t>(settings_.parallel_requests, 1);
        answers = engine_->translate_chunks(chunks, from, to, in_flight, context.cancel, on_done);
        // Answers are in list order, so the first failure met is the earliest one.
        for (Result<std::string>& answer : answers)
            if (!answer) return fail(std::move(answer).error());
    }

    std::vector<std::string> outputs(texts.size());
    size_t next_answer = 0;
    for (const Piece& p : pieces) {
        if (p.segment.is_text()) {
            // Pieces are walked in the order that filled `chunks`, with the same test, so the next
            // answer always belongs to this piece. For text, space, text the answers used are 0
            // and 1.
            outputs[p.text] += answers[next_answer++].value();
        } else {
            outputs[p.text] += p.segment.text;
        }
    }
    return outputs;
}

}  // namespace kavrin_core::translate
