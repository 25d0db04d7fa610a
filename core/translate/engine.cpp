/*
 * Sends chunks of text to the translation service over HTTP and gives back one result per chunk,
 * in chunk order. The address and the client are fixed at creation. For a batch, one request is
 * built per chunk; each response is decoded as it arrives and shown to the caller's callback,
 * whose return value is passed on to the sender.
 */
#include "core/translate/engine.h"

#include <chrono>
#include <optional>

#include "core/translate/wire.h"

namespace kavrin_core::translate {

Result<OnlineEngine> OnlineEngine::create(const config::TranslateSettings& settings) {
    http::Client client =
        KV_TRY(http::build(http::timeout_secs(settings.timeout_secs), http::RedirectPolicy::Follow));
    // Trailing slashes are dropped before the path is joined on: a base ending in "/api//" with
    // the path "/t" gives "/api/t".
    std::string_view base = settings.base_url;
    while (base.ends_with('/')) base.remove_suffix(1);
    std::string url(base);
    url += settings.translate_path;
    return OnlineEngine(std::move(url), settings.result_case, std::move(client));
}

Result<std::vector<Language>> OnlineEngine::languages() const { return builtin_languages(); }

std::vector<Result<std::string>> OnlineEngine::translate_chunks(std::span<const std::string_view> chunks,
                                                                std::string_view from, std::string_view to,
                                                                size_t max_in_flight, const job::CancelToken& cancel,
                                                                const ChunkDone& on_done) const {
    std::vector<http::Request> requests;
    requests.reserve(chunks.size());
    for (std::string_view chunk : chunks) {
        requests.push_back(
            http::Request::post(url_, wire::request_body(chunk, from, to, result_case_), "application/json"));
    }

    // Answers are read as they arrive, so the caller sees each chunk's outcome.
    std::vector<std::optional<Result<std::string>>> answers(chunks.size());
    const auto read = [&](size_t index, const Result<http::Response>& response) {
        // A failed transfer and an answer the service refused both end up as an error in the same
        // type, so the callback need not tell them apart.
        Result<std::string> answer =
            response ? wire::read_answer(response->status, response->body) : fail(response.error());
        // Stored before the callback runs, because the callback is given a reference to the stored
        // value. With no callback the batch goes on.
        answers[index] = std::move(answer);
        return on_done ? on_done(index, *answers[index]) : true;
    };
    auto responses = http::send_many(client_, requests, max_in_flight, cancel, read, http::InFlight::Window);

    std::vector<Result<std::string>> results;
    results.reserve(chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (answers[i]) {
            results.push_back(std::move(*answers[i]));
        } else {
            // An empty slot means `read` did not handle this chunk: a response that came in
            // regardless counts as cancelled, otherwise the sender's own error is passed on.
            results.push_back(fail(responses[i] ? CoreError::cancelled() : std::move(responses[i]).error()));
        }
    }
    return results;
}

}  // namespace kavrin_core::translate
