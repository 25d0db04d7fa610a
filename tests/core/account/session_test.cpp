/*
 * Checks how a signed-in session is built, renewed, shown, written as JSON and kept in a secret
 * store. Token payloads are made here by hand, because a session's expiry is read out of the token
 * itself and not sent beside it. The strict base64url and number cases come first, since from_auth
 * and refreshed depend on that reading. The stored JSON form is then pinned down, and the last
 * test puts it through an in-memory store from empty to saved, damaged and forgotten.
 */
#include "core/account/session.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "core/account/random_token.h"
#include "core/secrets/memory_store.h"

namespace {

using namespace kavrin_core::account;

// The lone "h" is not decodable base64url, so the cases that expect a value also show that the
// expiry is read without decoding the first segment.
std::string token_with(std::string_view payload) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    return "h." + base64url(bytes) + ".sig";
}

// Only plain digits that fit 64 bits count: 1e3 is refused though it equals 1000, and one past
// UINT64_MAX gives nothing instead of wrapping to 0. A missing signature segment does not matter.
TEST(TokenExpiry, ReadsOnlyAWholeExp) {
    struct Case { std::string name, token; std::optional<uint64_t> want; };
    for (const Case& c : std::initializer_list<Case>{
             {"plain", token_with(R"({"exp":42})"), 42},
             {"two segments", "h." + base64url(std::vector<uint8_t>{'{', '"', 'e', 'x', 'p', '"', ':', '7', '}'}), 7},
             {"padded", token_with(R"({"exp":1})") + "", 1},
             {"largest", token_with(R"({"exp":18446744073709551615})"), UINT64_MAX},
             {"too large", token_with(R"({"exp":18446744073709551616})"), std::nullopt},
             {"one segment", "abc", std::nullopt},
             {"empty payload", "h..sig", std::nullopt},
             {"fraction", token_with(R"({"exp":4.2})"), std::nullopt},
             {"exponent", token_with(R"({"exp":1e3})"), std::nullopt},
             {"string", token_with(R"({"exp":"42"})"), std::nullopt},
             {"negative", token_with(R"({"exp":-1})"), std::nullopt},
             {"array", token_with(R"([{"exp":1}])"), std::nullopt},
             {"no exp", token_with(R"({"sub":"x"})"), std::nullopt},
             {"not json", token_with("exp"), std::nullopt},
             {"standard alphabet", "h.eyJleHAiOjQyfQ+/.sig", std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(token_expiry(c.token), c.want);
    }
    // Padding on the payload is read as if absent.
    const std::string t = token_with(R"({"exp":42})");
    // The last dot ends the payload, so "==" lands right after it. The ten payload bytes encode to
    // 14 characters, which two signs pad to 16.
    const size_t dot = t.rfind('.');
    EXPECT_EQ(token_expiry(t.substr(0, dot) + "==" + t.substr(dot)), 42u);
}

TEST(Base64UrlDecode, RefusesTrailingBitsAndStrayCharacters) {
    EXPECT_EQ(base64url_decode("Zm9vYg").value(), (std::vector<uint8_t>{'f', 'o', 'o', 'b'}));
    // The characters are 62, 63, 62, 63: 111110 111111 111110 111111 regroups into fb ff bf.
    EXPECT_EQ(base64url_decode("-_-_").value(), (std::vector<uint8_t>{0xfb, 0xff, 0xbf}));
    EXPECT_FALSE(base64url_decode("Zh"));     // "Zg" with a trailing bit set
    EXPECT_FALSE(base64url_decode("Zm9vY"));  // an impossible length
    // The decoder itself refuses padding; the tolerance tested above belongs to token_expiry
    // alone.
    EXPECT_FALSE(base64url_decode("Zg=="));
    EXPECT_FALSE(base64url_decode("+/+/"));
}

// Each part is trimmed of Unicode spaces too, so a no-break space counts as blank, and the email
// stands in only when both names are blank.
TEST(Session, DisplayName) {
    struct Case { const char *name, *surname, *email, *want; };
    for (const Case& c : std::initializer_list<Case>{
             {"Ada", "Lovelace", "a@x", "Ada Lovelace"},
             {"Ada", "", "a@x", "Ada"},
             {"  ", "\u00A0", "a@x", "a@x"},
             {"", "", "", ""},
             {"\u2003Ada", "L\u3000", "", "Ada L"},
         }) {
        Session s;
        s.name = c.name;
        s.surname = c.surname;
        s.email = c.email;
        EXPECT_EQ(s.display_name(), c.want);
    }
}

TEST(Session, FromAuthAndRefreshed) {
    AuthData auth;
    auth.token = token_with(R"({"exp":100})");
    auth.refresh_token = "r1";
    auth.user_id = 7;
    auth.name = "Ada";
    auth.email = "a@x";
    auth.role = "user";
    auth.phone = "1";
    const Session s = Session::from_auth(auth);
    EXPECT_EQ(s.expires_at, 100u);
    EXPECT_EQ(s.user_id, 7);

    // Empty email and role and a zero id mean "unchanged", but both tokens are taken as sent, even
    // empty. The expiry follows the new token, so the old 100 is dropped.
    const Session kept = s.refreshed(RefreshResponse{"", "", 0, "", ""});
    EXPECT_EQ(kept.token, "");
    EXPECT_EQ(kept.refresh_token, "");
    EXPECT_EQ(kept.user_id, 7);
    EXPECT_EQ(kept.email, "a@x");
    EXPECT_EQ(kept.role, "user");
    EXPECT_EQ(kept.expires_at, std::nullopt);

    const Session renewed = s.refreshed(RefreshResponse{token_with(R"({"exp":200})"), "r2", 9, "b@x", "admin"});
    EXPECT_EQ(renewed.expires_at, 200u);
    EXPECT_EQ(renewed.user_id, 9);
    EXPECT_EQ(renewed.email, "b@x");
    EXPECT_EQ(renewed.name, "Ada");
    EXPECT_EQ(renewed.phone, "1");

    // The server's form is looser than the stored one: an id may come as a string, and unknown or
    // absent keys pass. A null or repeated token still fails.
    const auto parsed = json::parse<AuthData>(R"({"token":"t","userId":"12","hasSubscription":true,"x":1})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->user_id, 12);
    EXPECT_FALSE(json::parse<AuthData>(R"({"token":null})"));
    EXPECT_FALSE(json::parse<AuthData>(R"({"token":"a","token":"b"})"));
}

TEST(Session, StoredFormRoundTrips) {
    // Filled by position, so a field added or moved in Session shifts these values.
    Session s{"t\"1", "r\n", -5, "Ada", "Ló", "a@x", "user", "+1", 99};
    const std::string text = s.to_json().value();
    EXPECT_TRUE(text.starts_with(R"({"token":)"));
    // The exact text fixes key order and escaping: the quote and newline are escaped, while ó
    // stays as UTF-8.
    EXPECT_EQ(text, R"({"token":"t\"1","refresh_token":"r\n","user_id":-5,"name":"Ada","surname":"Ló",)"
                    R"("email":"a@x","role":"user","phone":"+1","expires_at":99})");
    EXPECT_EQ(Session::from_json(text).value(), s);
    s.expires_at.reset();
    EXPECT_EQ(Session::from_json(s.to_json().value()).value(), s);

    // An absent expiry and a null one both read as none, which keeps sessions without a known
    // expiry loadable.
    EXPECT_EQ(Session::from_json(R"( {"token":"a","unknown":[1]} )")->expires_at, std::nullopt);
    EXPECT_EQ(Session::from_json(R"({"expires_at":null})")->expires_at, std::nullopt);
    for (const char* bad : {R"({"user_id":"5"})", R"({"name":null})", R"({"token":"a","token":"a"})", "{} {}", "",
                            R"({"expires_at":-1})"}) {
        SCOPED_TRACE(bad);
        const auto r = Session::from_json(bad);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().is<kavrin_core::error::Config>());
    }
}

TEST(Session, StoreOperations) {
    kavrin_core::secrets::MemoryStore store;
    // Nothing stored is a success holding no session, distinct from the error a damaged entry
    // gives below.
    EXPECT_EQ(Session::load(store).value(), std::nullopt);
    EXPECT_TRUE(Session::forget(store));
    const Session s{"t", "r", 1, "A", "B", "e", "role", "p", 5};
    ASSERT_TRUE(s.save(store));
    EXPECT_EQ(Session::load(store).value(), s);
    // Overwrites the entry that save wrote, so the key must match the one Session uses.
    ASSERT_TRUE(store.set("account", "not json"));
    const auto damaged = Session::load(store);
    ASSERT_FALSE(damaged);
    EXPECT_TRUE(damaged.error().display().starts_with("configuration error: "));
    EXPECT_EQ(store.get("account").value(), "not json");  // left as it was
    // Forgetting works on an entry that cannot be parsed, which gives a way out of the damaged
    // state.
    ASSERT_TRUE(Session::forget(store));
    EXPECT_EQ(store.get("account").value(), std::nullopt);
}

}  // namespace
