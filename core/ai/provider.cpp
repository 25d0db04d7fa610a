/*
 * Holds the service-specific side of a chat request. from_settings fetches the stored key, and
 * with_key checks it and fills a Provider. Provider::complete then uses endpoint, request_body and
 * authorize to build the request, and api_error_message and extract_text to read the answer. The
 * kind decides the path, the headers, where system messages go and where the answer text is looked
 * for.
 */
#include "core/ai/provider.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "core/document/unicode.h"

namespace kavrin_core::ai {

namespace {

using nlohmann::json;
using document::unicode::trim_white_space;

constexpr std::string_view kAnthropicVersion = "2023-06-01";

// A 32-bit setting as the decimal text a person wrote (0.3, not 0.30000001192092896).
json temperature_value(float temperature) {
    // JSON has no form for NaN or infinity, so these become null.
    if (!std::isfinite(temperature)) return nullptr;
    // fmt gives the shortest text that reads back as the same float; parsing that as a double
    // avoids the extra digits a direct widening would show.
    const std::string text = fmt::format("{}", temperature);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Gives null for a non-object as well as for a missing name, so callers can probe an answer of any
// shape. The pointer is into `value` and lives no longer than it.
const json* member(const json& value, std::string_view name) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(name);
    return it == value.end() ? nullptr : &*it;
}

std::optional<std::string> string_member(const json& value, std::string_view name) {
    const json* m = member(value, name);
    if (!m || !m->is_string()) return std::nullopt;
    return m->get<std::string>();
}

}  // namespace

std::string_view wire_name(Role role) {
    switch (role) {
        case Role::System: return "system";
        case Role::User: return "user";
        case Role::Assistant: return "assistant";
    }
    // Reached only by a value outside the enum.
    return "user";
}

Result<ProviderKind> ProviderKind::parse(std::string_view text) {
    // The match is exact and case-sensitive against as_str. from_settings also uses that text as
    // the key's name in the secret store, so changing it would break both saved settings and
    // stored keys.
    for (ProviderKind kind : {ProviderKind(Anthropic), ProviderKind(OpenaiCompatible), ProviderKind(Local)})
        if (kind.as_str() == text) return kind;
    return fail(CoreError::config(fmt::format("unknown ai provider: {}", text)));
}

std::string_view ProviderKind::as_str() const {
    switch (value) {
        case Anthropic: return "anthropic";
        case OpenaiCompatible: return "openai_compatible";
        case Local: return "local";
    }
    return "anthropic";
}

// The first match wins: error.message, then "error" as a plain string, then a top-level "message",
// then "detail". The null that complete passes for an unparsable body gives none.
std::optional<std::string> api_error_message(const json& value) {
    if (const json* error = member(value, "error")) {
        if (auto inner = string_member(*error, "message")) return inner;
        if (error->is_string()) return error->get<std::string>();
    }
    if (auto message = string_member(value, "message")) return message;
    return string_member(value, "detail");
}

Result<Provider> Provider::from_settings(const config::AiSettings& settings, const secrets::SecretStore& secrets) {
    const ProviderKind kind = KV_TRY(ProviderKind::parse(settings.provider));
    std::optional<std::string> key;
    // The local kind does not touch the secret store, so a store failure cannot stop it.
    if (kind != ProviderKind::Local) key = KV_TRY(secrets.get(kind.as_str()));
    return with_key(settings, std::move(key));
}

Result<Provider> Provider::with_key(const config::AiSettings& settings, std::optional<std::string> key) {
    const ProviderKind kind = KV_TRY(ProviderKind::parse(settings.provider));
    // A key pasted with a line feed or spaces around it: they are no part of it.
    if (key) key = std::string(trim_white_space(*key));
    // A key of nothing but white space is empty after the trim and counts as unset. A local
    // provider drops even a key that was passed in, so it is not sent to the local server.
    if (kind == ProviderKind::Local || (key && key->empty())) key.reset();
    // Only Anthropic requires a key; an OpenAI-compatible server without one is asked with no
    // Authorization header.
    if (kind == ProviderKind::Anthropic && !key)
        return fail(error::AiProvider{fmt::format("API key for {} is not set", kind.as_str()), std::string(kind.as_str())});

    const bool local = kind == ProviderKind::Local;
    // Trailing slashes are cut because endpoint appends a path that starts with one: a base ending
    // in "/v1//" becomes "/v1", then "/v1/chat/completions".
    std::string_view base = local ? settings.local_base_url : settings.base_url;
    while (base.ends_with('/')) base.remove_suffix(1);
    // The key goes in a header of every request: redirects may not take it to another server.
    http::Client client = KV_TRY(http::build(std::nullopt, http::RedirectPolicy::SameOrigin));

    Provider provider;
    provider.base_url = std::string(base);
    provider.model = local ? settings.local_model : settings.model;
    provider.api_key = std::move(key);
    // Copies of the Provider share this one client.
    provider.client = std::make_shared<const http::Client>(std::move(client));
    provider.max_tokens = settings.max_tokens;
    provider.temperature = settings.temperature;
    provider.kind = kind;
    return provider;
}

std::string Provider::endpoint() const {
    // The version part is added for Anthropic only; for the other kinds it has to be in the base
    // URL already.
    return base_url + (kind == ProviderKind::Anthropic ? "/v1/messages" : "/chat/completions");
}

void Provider::authorize(http::Request& request) const {
    if (kind == ProviderKind::Anthropic) {
        // with_key has refused a missing key for this kind, so the empty fallback matters only for
        // a Provider filled in another way.
        request.headers.push_back({"x-api-key", api_key.value_or("")});
        request.headers.push_back({"anthropic-version", std::string(kAnthropicVersion)});
    } else if (kind == ProviderKind::OpenaiCompatible && api_key) {
        request.headers.push_back({"Authorization", fmt::format("Bearer {}", *api_key)});
    }
}

json Provider::request_body(std::span<const Message> messages) const {
    const bool anthropic = kind == ProviderKind::Anthropic;
    json list = json::array();
    std::string system;
    bool first_system = true;
    for (const Message& m : messages) {
        // For Anthropic, system messages leave the list and are joined by a blank line: "A" and
        // "B" give "A\n\nB". The other kinds keep them in place as ordinary messages.
        if (anthropic && m.role == Role::System) {
            // The flag, not system.empty(), decides on the separator, so an empty first system
            // message still puts one before the second.
            if (!first_system) system += "\n\n";
            system += m.content;
            first_system = false;
            continue;
        }
        list.push_back(json{{"content", m.content}, {"role", wire_name(m.role)}});
    }
    // Objects keep their members sorted by name, so the text comes out in byte order.
    json body{{"max_tokens", max_tokens}, {"messages", std::move(list)}, {"model", model},
              {"temperature", temperature_value(temperature)}};
    // With no system text the member is left out rather than sent empty.
    if (anthropic && !system.empty()) body["system"] = std::move(system);
    return body;
}

std::optional<std::string> Provider::extract_text(const json& value) const {
    if (kind != ProviderKind::Anthropic) {
        const json* choices = member(value, "choices");
        if (!choices || !choices->is_array() || choices->empty()) return std::nullopt;
        // Only the first choice is read; further ones are ignored.
        const json* message = member((*choices)[0], "message");
        if (!message) return std::nullopt;
        return string_member(*message, "content");
    }
    const json* content = member(value, "content");
    if (!content || !content->is_array()) return std::nullopt;
    std::string text;
    // Text parts are joined with nothing between them and other types are skipped: "Hi ", a
    // non-text part and "there" give "Hi there". An array without text gives an empty string,
    // which complete accepts as an answer, while none makes it report a damaged response.
    for (const json& part : *content) {
        const json* type = member(part, "type");
        if (!type || !type->is_string() || type->get_ref<const std::string&>() != "text") continue;
        if (const json* t = member(part, "text"); t && t->is_string()) text += t->get_ref<const std::string&>();
    }
    return text;
}

CoreError Provider::error(std::string_view detail) const {
    // `detail` can repeat what the server said, so the whole line is masked.
    return CoreError::ai_provider(masked(fmt::format("{}: {}", kind.as_str(), detail)));
}

}  // namespace kavrin_core::ai
