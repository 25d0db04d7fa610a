// One chat request: sending it and reading the answer.
#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "core/ai/provider.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::ai {

namespace {

using nlohmann::json;

// How much of an answer that was not used goes to the log.
constexpr std::size_t kLoggedAnswer = 64u << 10;

// The whole of what a service said goes to the log (up to a limit); the error keeps a line of it.
void log_answer(std::string_view why, long status, std::string_view said) {
    std::fprintf(stderr, "AI request: %.*s (HTTP %ld, %zu bytes): %.*s%s\n", static_cast<int>(why.size()), why.data(),
                 status, said.size(), static_cast<int>(std::min(said.size(), kLoggedAnswer)), said.data(),
                 said.size() > kLoggedAnswer ? " [cut]" : "");
}

}  // namespace

std::string Provider::masked(std::string text) const {
    // A server may echo what it was sent; the key never reaches an error text.
    if (api_key && !api_key->empty()) {
        for (size_t at = text.find(*api_key); at != std::string::npos; at = text.find(*api_key, at + 3))
            text.replace(at, api_key->size(), "***");
    }
    return text;
}

Result<std::string> Provider::complete(std::span<const Message> messages) const {
    const std::string body_text =
        request_body(messages).dump(-1, ' ', false, json::error_handler_t::replace);
    http::Request request = http::Request::post(endpoint(), body_text, "application/json");
    authorize(request);
    // No time limit on the answer itself (a local model may think for minutes), but a
    // Cancel ends the transfer at once and silence past the stall limit ends it too.
    request.cancel = cancel;
    request.stall_limit = stall_limit;

    std::string body;
    bool too_large = false;
    bool too_slow = false;
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> window_start;  // from the first byte: thinking time is free
    std::size_t window_done = 0;
    request.on_data = [&](std::string_view chunk, uint64_t total) {
        if (total > MAX_RESPONSE_BYTES || chunk.size() > MAX_RESPONSE_BYTES - body.size()) {
            too_large = true;
            return false;
        }
        body.append(chunk);
        const Clock::time_point now = Clock::now();
        if (!window_start) window_start = now;
        if (now - *window_start >= rate_window) {
            const double seconds = std::chrono::duration<double>(now - *window_start).count();
            if (static_cast<double>(body.size() - window_done) < static_cast<double>(rate_floor) * seconds) {
                too_slow = true;
                return false;
            }
            window_start = now;
            window_done = body.size();
        }
        return true;
    };
    const Result<http::Response> response = client->send(request);
    if (too_large)
        return fail(CoreError::answer_too_large(
            fmt::format("{}: response larger than {} MiB", kind.as_str(), MAX_RESPONSE_BYTES >> 20)));
    if (too_slow)
        return fail(CoreError::network_fault(
            error::NetFault::TooSlow,
            fmt::format("{}: the answer slowed below {} bytes a second", kind.as_str(), rate_floor)));
    if (!response) {
        // Cancelled stays Cancelled; a transfer failure keeps its kind, so the interface can
        // word it, and the library's wording stays in the text for the log.
        const auto* network = response.error().get_if<error::Network>();
        if (!network) return fail(response.error());
        error::Network failed = *network;
        failed.text = masked(fmt::format("{}: {}", kind.as_str(), failed.text));
        failed.message = masked(std::move(failed.message));
        std::fprintf(stderr, "AI request failed: %s\n", failed.text.c_str());
        return fail(CoreError(std::move(failed)));
    }

    const std::string text = utf8::lossy(body);
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) value = nullptr;

    const std::optional<std::string> message = api_error_message(value);
    if (!response->is_success()) {
        const std::string_view said = message ? std::string_view(*message) : std::string_view(text);
        log_answer("error answer", response->status, masked(std::string(said)));
        const std::string words = masked(error::service_words(said));
        return fail(CoreError::service(masked(fmt::format("{}: HTTP {}: {}", kind.as_str(), response->status, words)),
                                       response->status, words));
    }
    if (message && value.is_object() && value.contains("error")) {
        log_answer("error in the answer", response->status, masked(*message));
        return fail(error(error::service_words(*message)));
    }
    const std::optional<std::string> answer = extract_text(value);
    if (!answer) {
        log_answer(value.is_null() ? "answer is not JSON" : "answer has no text", response->status, masked(text));
        const std::string words = masked(error::service_words(text));
        error::Network damaged{masked(fmt::format("{}: unexpected response: {}", kind.as_str(), words)), 0, words,
                               false, error::NetFault::Damaged};
        return fail(CoreError(std::move(damaged)));
    }
    return std::string(document::unicode::trim_white_space(*answer));
}

}  // namespace kavrin_core::ai
