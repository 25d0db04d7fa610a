// The signed-in session: tokens and identity, kept in the secret store under "account".
// Its stored text holds the tokens: it goes to the secret store and nowhere else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/account/json_reader.h"
#include "core/error.h"
#include "core/secrets/secret_store.h"

namespace kavrin_core::account {

inline constexpr std::string_view SESSION_KEY = "account";

// The user and tokens of a sign-in answer.
struct AuthData {
    std::string token;
    std::string refresh_token;
    std::string name;
    std::string surname;
    int64_t user_id = 0;
    std::string email;
    std::string role;
    std::string phone;
    bool has_subscription = false;
    std::string telegram_username;
};
Result<void> read(json::Reader& r, AuthData& out);

// The answer of a token refresh.
struct RefreshResponse {
    std::string token;
    std::string refresh_token;
    int64_t user_id = 0;
    std::string email;
    std::string role;
};
Result<void> read(json::Reader& r, RefreshResponse& out);

struct Session {
    std::string token;
    std::string refresh_token;
    int64_t user_id = 0;
    std::string name;
    std::string surname;
    std::string email;
    std::string role;
    std::string phone;
    std::optional<uint64_t> expires_at;  // Unix seconds, from the token

    bool operator==(const Session&) const = default;

    static Session from_auth(AuthData auth);
    // The session renewed by a refresh answer: both tokens always, id, e-mail and role
    // where the answer gives them, the rest kept.
    Session refreshed(const RefreshResponse& answer) const;
    // "name surname" trimmed, else the e-mail.
    std::string display_name() const;

    // Compact JSON with snake_case keys, "token" first.
    Result<std::string> to_json() const;
    static Result<Session> from_json(std::string_view text);

    static Result<std::optional<Session>> load(const secrets::SecretStore& store);
    Result<void> save(const secrets::SecretStore& store) const;
    static Result<void> forget(const secrets::SecretStore& store);
};

// The stored form, keys in snake_case.
Result<void> read(json::Reader& r, Session& out);

// Base64url (RFC 4648 section 5) without padding; none for a stray character, an
// impossible length or non-zero trailing bits.
std::optional<std::vector<uint8_t>> base64url_decode(std::string_view text);

// The "exp" of an access token's payload when it is a whole number from 0 to 2^64-1.
// The signature is not checked: the value only schedules refreshes.
std::optional<uint64_t> token_expiry(std::string_view token);

}  // namespace kavrin_core::account
