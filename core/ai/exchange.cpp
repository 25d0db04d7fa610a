// One chat request: sending it and reading the answer.
#include <fmt/format.h>

#include "core/ai/provider.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::ai {

namespace {

using nlohmann::json;

// The transfer library's own wording, without the "network error" frame around it.
std::string client_text(const CoreError& error) {
    if (const auto* network = error.get_if<error::Network>()) return network->text;
    return error.display();
}

}  // namespace

Result<std::string> Provider::complete(std::span<const Message> messages) const {
    const std::string body_text =
        request_body(messages).dump(-1, ' ', false, json::error_handler_t::replace);
    http::Request request = http::Request::post(endpoint(), body_text, "application/json");
    authorize(request);

    std::string body;
    bool too_large = false;
    request.on_data = [&](std::string_view chunk, uint64_t total) {
        if (total > MAX_RESPONSE_BYTES || chunk.size() > MAX_RESPONSE_BYTES - body.size()) {
            too_large = true;
            return false;
        }
        body.append(chunk);
        return true;
    };
    const Result<http::Response> response = client->send(request);
    // The cap is ours, not the provider's failure: the user is told the answer was too large.
    if (too_large)
        return fail(CoreError::answer_too_large(
            fmt::format("{}: response larger than {} MiB", kind.as_str(), MAX_RESPONSE_BYTES >> 20)));
    if (!response) return fail(error(client_text(response.error())));

    const std::string text = utf8::lossy(body);
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) value = nullptr;

    const std::optional<std::string> message = api_error_message(value);
    if (!response->is_success())
        return fail(error(fmt::format("HTTP {}: {}", response->status, message ? *message : text)));
    if (message && value.is_object() && value.contains("error")) return fail(error(*message));
    const std::optional<std::string> answer = extract_text(value);
    if (!answer) return fail(error(fmt::format("unexpected response: {}", text)));
    return std::string(document::unicode::trim_white_space(*answer));
}

}  // namespace kavrin_core::ai
