// The chat client built from the [ai] settings and the secret store, and its wire
// format: the Messages API for "anthropic", chat completions for the other kinds.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/ai/chat.h"
#include "core/config/sections.h"
#include "core/error.h"
#include "core/http.h"
#include "core/job.h"
#include "core/secrets/secret_store.h"

namespace kavrin_core::ai {

// The back end kind. Its text is the `provider` setting, the secret-store key of its
// API key and the first word of every request error.
struct ProviderKind {
    enum Value : std::uint8_t { Anthropic, OpenaiCompatible, Local };

    constexpr ProviderKind(Value v) : value(v) {}  // NOLINT: a kind is its value

    // Exactly one of the three texts, byte for byte; anything else is a Config error.
    static Result<ProviderKind> parse(std::string_view text);
    std::string_view as_str() const;

    bool operator==(const ProviderKind&) const = default;
    Value value;
};

// How long an AI request may receive nothing before it ends as stalled: long enough for a
// slow local model to think before its first byte.
inline constexpr std::chrono::seconds AI_STALL_LIMIT{300};

// Once an answer has begun, it must keep to this many bytes a second over each window, as
// downloads must: a service dripping a few bytes a second would hold the request forever.
inline constexpr std::size_t AI_RATE_FLOOR = 1024;
inline constexpr std::chrono::milliseconds AI_RATE_WINDOW{60'000};

// Answers larger than this are not read to the end.
inline constexpr std::size_t MAX_RESPONSE_BYTES = 16u << 20;

// The message inside an error answer: error.message, error, message or detail, the first
// that is a string.
std::optional<std::string> api_error_message(const nlohmann::json& value);

// A ready client for one operation; built afresh every time, so changed settings and keys
// apply to the next request.
class Provider final : public ChatProvider {
public:
    // Parses the kind before the store is read; "local" never reads it.
    static Result<Provider> from_settings(const config::AiSettings& settings, const secrets::SecretStore& secrets);
    static Result<Provider> with_key(const config::AiSettings& settings, std::optional<std::string> key);

    std::string endpoint() const;
    // Adds the kind's authorisation headers.
    void authorize(http::Request& request) const;
    nlohmann::json request_body(std::span<const Message> messages) const;
    // The answer inside a successful response, if it has one.
    std::optional<std::string> extract_text(const nlohmann::json& value) const;
    // A request failure: "<kind>: <detail>", with any echo of the key masked.
    CoreError error(std::string_view detail) const;
    // `text` with any echo of the key masked.
    std::string masked(std::string text) const;

    Result<std::string> complete(std::span<const Message> messages) const override;

    std::string base_url;  // without a trailing "/"
    std::string model;
    std::optional<std::string> api_key;
    std::shared_ptr<const http::Client> client;
    std::uint32_t max_tokens = 0;
    float temperature = 0;
    ProviderKind kind = ProviderKind::Anthropic;
    // Once set, the request ends within a moment with Cancelled, whether or not bytes arrive.
    std::optional<job::CancelToken> cancel;
    // Receiving nothing for this long ends the request (a Network error, NetFault::Stalled).
    std::chrono::seconds stall_limit = AI_STALL_LIMIT;
    // An answer slower than this after its first byte ends (a Network error, NetFault::TooSlow).
    std::size_t rate_floor = AI_RATE_FLOOR;
    std::chrono::milliseconds rate_window = AI_RATE_WINDOW;
};

}  // namespace kavrin_core::ai
