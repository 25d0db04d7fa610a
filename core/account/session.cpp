/*
 * Builds, renews, stores and reloads the signed-in user's session. The service's answers arrive
 * through the read overloads for AuthData and RefreshResponse; from_auth starts a session from the
 * first, and refreshed derives a new one from the second. save writes the session as JSON under
 * SESSION_KEY in the secret store, and load reads that text back through from_json. The expiry is
 * not a field of the answers: from_auth and refreshed both take it from the token itself with
 * token_expiry, which relies on base64url_decode.
 */
#include "core/account/session.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <exception>

namespace kavrin_core::account {

using json::field;

Result<void> read(json::Reader& r, AuthData& out) {
    const json::Field fields[] = {
        field("token", out.token),
        field("refreshToken", out.refresh_token),
        field("name", out.name),
        field("surname", out.surname),
        field("userId", out.user_id),
        field("email", out.email),
        field("role", out.role),
        field("phone", out.phone),
        field("hasSubscription", out.has_subscription),
        field("telegramUsername", out.telegram_username),
    };
    return json::record(r, "struct AuthData", fields);
}

Result<void> read(json::Reader& r, RefreshResponse& out) {
    const json::Field fields[] = {
        field("token", out.token), field("refreshToken", out.refresh_token), field("userId", out.user_id),
        field("email", out.email), field("role", out.role),
    };
    return json::record(r, "struct RefreshResponse", fields);
}

Session Session::from_auth(AuthData auth) {
    Session s;
    // Must run before the token is moved out in the next statement, or there would be no text left
    // to read the expiry from.
    s.expires_at = token_expiry(auth.token);
    s.token = std::move(auth.token);
    s.refresh_token = std::move(auth.refresh_token);
    s.user_id = auth.user_id;
    s.name = std::move(auth.name);
    s.surname = std::move(auth.surname);
    s.email = std::move(auth.email);
    s.role = std::move(auth.role);
    s.phone = std::move(auth.phone);
    return s;
}

Session Session::refreshed(const RefreshResponse& answer) const {
    Session s = *this;
    s.token = answer.token;
    s.refresh_token = answer.refresh_token;
    // 0 and empty text count as not given, so the earlier value stays. Both tokens are replaced
    // without such a test, and name, surname and phone carry over from this session.
    if (answer.user_id != 0) s.user_id = answer.user_id;
    if (!answer.email.empty()) s.email = answer.email;
    if (!answer.role.empty()) s.role = answer.role;
    s.expires_at = token_expiry(s.token);
    return s;
}

namespace {

// Trims Unicode white space from both ends of UTF-8 text.
std::string_view trim_unicode(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        // c is negative for an ill-formed sequence; trimming stops there, so such bytes stay in
        // the text.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t prev = end;
        UChar32 c = 0;
        U8_PREV(bytes, start, prev, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = prev;
    }
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

// A JSON integer in the signed 64-bit range; anything else is a type failure.
Result<void> read_strict(json::Reader& r, int64_t& out) {
    if (KV_TRY(r.peek()) != json::Kind::Number) return fail(r.type_error("i64"));
    const json::Number n = KV_TRY(r.number());
    const auto* end = n.text.data() + n.text.size();
    if (!n.integer || std::from_chars(n.text.data(), end, out).ptr != end)
        return fail(r.error("invalid type: number, expected i64"));
    return {};
}

std::optional<uint64_t> whole_u64(const json::Number& n) {
    // "1.7e9", "1.0" and "-0" all give none, as does a value above 2^64 - 1 such as
    // 18446744073709551616.
    if (!n.integer || n.text.starts_with('-')) return std::nullopt;
    uint64_t v = 0;
    const auto* end = n.text.data() + n.text.size();
    const auto [ptr, ec] = std::from_chars(n.text.data(), end, v);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return v;
}

Result<void> read_expiry(json::Reader& r, std::optional<uint64_t>& out) {
    const json::Kind kind = KV_TRY(r.peek());
    if (kind == json::Kind::Null) {
        out.reset();
        return r.null();
    }
    if (kind != json::Kind::Number) return fail(r.type_error("u64"));
    out = whole_u64(KV_TRY(r.number()));
    if (!out) return fail(r.error("invalid type: number, expected u64"));
    return {};
}

}  // namespace

Result<void> read(json::Reader& r, Session& out) {
    // These keys must stay in step with the ones to_json writes. The two lambdas bypass the
    // tolerant integer overloads, so a stored "user_id" given as the string "7" fails instead of
    // being read.
    const json::Field fields[] = {
        field("token", out.token),
        field("refresh_token", out.refresh_token),
        {"user_id", [&out](json::Reader& rr) { return read_strict(rr, out.user_id); }},
        field("name", out.name),
        field("surname", out.surname),
        field("email", out.email),
        field("role", out.role),
        field("phone", out.phone),
        {"expires_at", [&out](json::Reader& rr) { return read_expiry(rr, out.expires_at); }},
    };
    return json::record(r, "struct Session", fields);
}

std::string Session::display_name() const {
    // With one name missing, the join leaves a space at one end, which the trim removes: "Ana" and
    // "" give "Ana". joined must outlive trimmed, which is a view into it.
    const std::string joined = name + " " + surname;
    const std::string_view trimmed = trim_unicode(joined);
    if (trimmed.empty()) return email;
    return std::string(trimmed);
}

Result<std::string> Session::to_json() const {
    try {
        // The ordered type keeps the keys as inserted. dump throws on text that is not UTF-8,
        // which the catch turns into a config error.
        nlohmann::ordered_json j;
        j["token"] = token;
        j["refresh_token"] = refresh_token;
        j["user_id"] = user_id;
        j["name"] = name;
        j["surname"] = surname;
        j["email"] = email;
        j["role"] = role;
        j["phone"] = phone;
        j["expires_at"] = expires_at ? nlohmann::ordered_json(*expires_at) : nlohmann::ordered_json(nullptr);
        return j.dump();
    } catch (const std::exception& e) {
        return fail(CoreError::config(e.what()));
    }
}

Result<Session> Session::from_json(std::string_view text) {
    auto parsed = json::parse<Session>(text);
    if (!parsed) {
        const auto* other = parsed.error().get_if<error::Other>();
        return fail(CoreError::config(other ? other->text : parsed.error().display()));
    }
    return std::move(*parsed);
}

Result<std::optional<Session>> Session::load(const secrets::SecretStore& store) {
    auto text = KV_TRY(store.get(SESSION_KEY));
    if (!text) return std::optional<Session>{};
    return std::optional<Session>(KV_TRY(from_json(*text)));
}

Result<void> Session::save(const secrets::SecretStore& store) const {
    // Made before the store is touched, so a failure here leaves the stored session as it was.
    const std::string text = KV_TRY(to_json());
    return store.set(SESSION_KEY, text);
}

Result<void> Session::forget(const secrets::SecretStore& store) { return store.remove(SESSION_KEY); }

std::optional<std::vector<uint8_t>> base64url_decode(std::string_view text) {
    static constexpr auto table = [] {
        std::array<int8_t, 256> t{};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
        return t;
    }();
    // A single leftover character carries 6 bits, too few for a byte; two leftover characters give
    // one byte and three give two.
    if (text.size() % 4 == 1) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const int8_t v = table[static_cast<uint8_t>(c)];
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        // "TQ" is 19 and 16: acc becomes 19 * 64 + 16 = 1232 with 12 bits, 1232 >> 4 gives 77
        // ("M") and the low 4 bits are 0. "TR" leaves 1 there and is refused at the end.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    if (acc != 0) return std::nullopt;  // trailing bits must be zero
    return out;
}

std::optional<uint64_t> token_expiry(std::string_view token) {
    const size_t dot = token.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view payload = token.substr(dot + 1);
    // A token with a single dot has no second one to find, so the whole rest is the payload.
    // Padding is stripped next because base64url_decode refuses "=".
    payload = payload.substr(0, payload.find('.'));
    while (payload.ends_with('=')) payload.remove_suffix(1);
    const auto bytes = base64url_decode(payload);
    if (!bytes) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());

    json::Reader r(text);
    auto kind = r.peek();
    if (!kind) return std::nullopt;
    if (*kind != json::Kind::Object) return std::nullopt;
    std::optional<uint64_t> exp;
    if (!r.begin_object()) return std::nullopt;
    bool first = true;
    for (;;) {
        auto key = r.next_key(first);
        if (!key) return std::nullopt;
        if (!*key) break;
        if (**key == "exp") {
            // The last "exp" counts, like any repeated member of a parsed document.
            auto value_kind = r.peek();
            if (!value_kind) return std::nullopt;
            // Cleared even when the new value is not a number, so {"exp":5,"exp":"x"} gives none.
            exp.reset();
            if (*value_kind == json::Kind::Number) {
                auto n = r.number();
                if (!n) return std::nullopt;
                exp = whole_u64(*n);
                // The number is already read, so falling through to skip would read past the wrong
                // thing.
                continue;
            }
        }
        if (!r.skip()) return std::nullopt;
    }
    // Text after the object gives none like the failures above, so a caller cannot tell a
    // malformed payload from one without "exp".
    if (!r.finish()) return std::nullopt;
    return exp;
}

}  // namespace kavrin_core::account
