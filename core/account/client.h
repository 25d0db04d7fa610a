// The client of the account service: Connect protocol version 1, unary calls with JSON
// bodies over HTTP POST. Redirects are followed only within the service's own origin, since
// every call carries a token, a refresh token or a sign-in code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/account/json_reader.h"
#include "core/account/records.h"
#include "core/account/session.h"
#include "core/config/sections.h"
#include "core/http.h"

namespace kavrin_core::account {

inline constexpr std::string_view GET_DETAILS = "kavrin.auth.v1.AuthService/GetDetails";
inline constexpr std::string_view GET_CURRENT_PLANS = "kavrin.billing.v1.BillingService/GetCurrentPlans";
inline constexpr std::string_view GET_USAGE = "kavrin.documents.v1.DocumentsService/GetUsage";
inline constexpr std::string_view REFRESH = "kavrin.auth.v1.AuthService/Refresh";
inline constexpr std::string_view EXCHANGE_DESKTOP_CODE = "kavrin.auth.v1.AuthService/ExchangeDesktopCode";

// A session expiring within this many seconds is refreshed before a call.
inline constexpr uint64_t REFRESH_WINDOW_SECS = 3600;

// The largest avatar body read, and the largest picture decoded.
inline constexpr size_t MAX_AVATAR_BYTES = 8 * 1024 * 1024;
inline constexpr uint32_t MAX_AVATAR_SIDE = 4096;

// The answer of the code exchange.
struct ExchangeResponse {
    AuthData data;
};
Result<void> read(json::Reader& r, ExchangeResponse& out);

// The body of an error answer.
struct ErrorBody {
    std::string code;
    std::string message;
};
Result<void> read(json::Reader& r, ErrorBody& out);

// A decoded picture: 8-bit RGBA rows, straight alpha.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// A success whose body is not the record asked for: Network, NetFault::Damaged, with a line of it.
CoreError damaged_answer(std::string_view body);

class AccountClient {
public:
    static Result<AccountClient> create(const config::AccountSettings& settings);

    // One call: POST of the compact JSON `body` to the base address, "/" and `path`.
    template <class T>
    Result<T> call(std::string_view path, std::string body, const std::optional<std::string>& token) const {
        const std::string text = KV_TRY(send(path, std::move(body), token));
        auto parsed = json::parse<T>(text);
        // A success that is not the answer asked for is a damaged answer, not a parser's words.
        if (!parsed) return fail(damaged_answer(text));
        return parsed;
    }

    // The session renewed with its refresh token; `session` is untouched.
    Result<Session> refresh(const Session& session) const;

    // A call with the session's token: refreshed first when the token expires within the
    // hour, and once more after a refusal as unauthenticated. A refresh replaces `session`.
    template <class T>
    Result<T> authorized(Session& session, uint64_t now, std::string_view path) const {
        KV_CHECK(refresh_if_due(session, now));
        auto first = call<T>(path, "{}", session.token);
        if (first || !first.error().template is<error::Unauthenticated>()) return first;
        session = KV_TRY(refresh(session));
        return call<T>(path, "{}", session.token);
    }

    // Details, plans and usage, one after the other; the first failure ends it.
    Result<Profile> profile(Session& session, uint64_t now) const;

    // The avatar's bytes: an http(s) GET without credentials, at most MAX_AVATAR_BYTES.
    Result<std::string> avatar(const std::string& address) const;

    const std::string& base() const { return base_; }

private:
    AccountClient(std::string base, http::Client http) : base_(std::move(base)), http_(std::move(http)) {}

    // The answer text of a 2xx status, else the error of the status.
    Result<std::string> send(std::string_view path, std::string body, const std::optional<std::string>& token) const;
    Result<void> refresh_if_due(Session& session, uint64_t now) const;

    std::string base_;
    http::Client http_;
};

// The request body of the code exchange: code, verifier and the port as a number.
Result<std::string> exchange_body(std::string_view code, std::string_view verifier, uint16_t port);

// The error an error answer stands for: Unauthenticated for the code "unauthenticated";
// else Other with the service's message; else a service error "HTTP <status>" carrying a line
// of a body that was not the service's JSON.
CoreError answer_error(long status, std::string_view body);

// Whether a session expiring at `expires_at` is refreshed before a call at `now`.
bool refresh_due(std::optional<uint64_t> expires_at, uint64_t now);

// The picture in `bytes` (PNG, JPEG, WebP, GIF, BMP, TIFF, known by content) as RGBA;
// a picture over MAX_AVATAR_SIDE on a side is refused before it is decoded.
Result<Image> decode_avatar(std::string_view bytes);

}  // namespace kavrin_core::account
