/*
 * Drives the account client against a scripted fake server: answers are queued with push, a client
 * is pointed at the server's address, and both the result and the recorded requests are checked.
 * The time is passed in as an argument, so expiry is tested without waiting. Session is shared,
 * mutable state: authorized and profile may replace its tokens, and some tests look at it again
 * after the call. The other tests cover error mapping, redirects, avatar limits and the JSON of
 * the login exchange.
 */
#include "core/account/client.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "tests/fakes/account_server.h"
#include "tests/support/png.h"

namespace {

using namespace kavrin_core::account;
using kavrin_test::AccountServer;
namespace err = kavrin_core::error;

// Expiry times below are offsets from this value, so the outcome does not depend on the machine's
// clock.
constexpr uint64_t kNow = 1'700'000'000;

// The base goes in exactly as given, because extra slashes and an empty string are themselves
// under test. value() makes a failed create stop the test.
AccountClient client_for(const std::string& base) {
    kavrin_core::config::AccountSettings s;
    s.api_base_url = base;
    s.timeout_secs = 10;
    return AccountClient::create(s).value();
}

// Without a time the token is built for 0, but expires_at stays empty, which the client treats as
// an unknown expiry. The id 7 and the refresh token "r-0" are compared by later assertions.
Session session_expiring(std::optional<uint64_t> at) {
    Session s;
    s.token = AccountServer::token(at.value_or(0));
    s.refresh_token = "r-0";
    s.user_id = 7;
    s.email = "ada@example.com";
    s.expires_at = at;
    return s;
}

TEST(AccountClient, SendsConnectCallsToTheJoinedPath) {
    AccountServer fake;
    // The three trailing slashes must collapse into one: "/api///" plus the method name is
    // requested as "/api/kavrin.auth.v1.AuthService/GetDetails".
    const auto client = client_for(fake.url("/api///"));
    // Two hours of validity lie outside the one-hour refresh window, so the server must see a
    // single request.
    Session s = session_expiring(kNow + 7200);
    const auto details = client.authorized<Details>(s, kNow, GET_DETAILS);
    ASSERT_TRUE(details) << details.error().display();
    EXPECT_EQ(details->user.name, "Ada");
    ASSERT_EQ(fake.requests().size(), 1u);
    const auto calls = fake.calls(GET_DETAILS);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, "/api/kavrin.auth.v1.AuthService/GetDetails");
    EXPECT_EQ(calls[0].body, "{}");
    EXPECT_EQ(calls[0].header("Connect-Protocol-Version"), "1");
    EXPECT_EQ(calls[0].header("Content-Type"), "application/json");
    EXPECT_EQ(calls[0].header("Authorization"), "Bearer " + s.token);
    EXPECT_EQ(calls[0].header("User-Agent"), "Kavrin-Desktop/0.1.9");

    const auto renewed = client.refresh(s);
    ASSERT_TRUE(renewed);
    const auto refresh = fake.calls(REFRESH);
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_EQ(refresh[0].body, R"({"refreshToken":"r-0"})");
    // The refresh token travels in the body alone; the old access token is not sent along with it.
    EXPECT_EQ(refresh[0].header("Authorization"), "");
    EXPECT_EQ(renewed->user_id, 7);  // the answer gave none

    // An empty base is accepted by create and shows up only at the call, as a network error.
    const auto none = client_for("").call<Details>(GET_DETAILS, "{}", std::nullopt);
    ASSERT_FALSE(none);
    EXPECT_TRUE(none.error().is<err::Network>());
}

TEST(AccountClient, RefreshesFirstWithinTheHour) {
    // The edge is inclusive: 3600 seconds left still refreshes, 3601 does not. An unknown expiry
    // counts as due, like one already past.
    for (const auto& [expiry, refreshes] : std::initializer_list<std::pair<std::optional<uint64_t>, size_t>>{
             {kNow + 3600, 1}, {kNow + 3601, 0}, {std::nullopt, 1}, {kNow - 10, 1}}) {
        AccountServer fake;
        Session s = session_expiring(expiry);
        ASSERT_TRUE(client_for(fake.url()).authorized<Details>(s, kNow, GET_DETAILS));
        EXPECT_EQ(fake.calls(REFRESH).size(), refreshes) << expiry.value_or(0);
        // The wanted call has to come last, after any refresh, or it would go out with the old
        // token.
        ASSERT_EQ(fake.requests().back().path, "/" + std::string(GET_DETAILS));
        if (refreshes) {
            EXPECT_EQ(s.refresh_token, "r-1");
        }
    }
    // The two times are five seconds apart, so a refresh is due; a sum that wrapped past the top
    // of the range would come out small and say otherwise.
    EXPECT_TRUE(refresh_due(UINT64_MAX, UINT64_MAX - 5));  // the window saturates
}

TEST(AccountClient, UnauthenticatedTwiceMakesOneRefresh) {
    AccountServer fake;
    // The session is still fresh, so no early refresh happens. The first 401 causes the one
    // refresh and a repeat of the call; the second is returned to the caller, which rules out an
    // endless loop.
    fake.push(GET_DETAILS, {401, R"({"code":"unauthenticated"})", {}});
    fake.push(GET_DETAILS, {401, R"({"code":"unauthenticated","message":"Token revoked"})", {}});
    Session s = session_expiring(kNow + 7200);
    const auto p = client_for(fake.url()).profile(s, kNow);
    ASSERT_FALSE(p);
    EXPECT_TRUE(p.error().is<err::Unauthenticated>());
    EXPECT_EQ(p.error().display(), "Token revoked");
    EXPECT_EQ(fake.calls(REFRESH).size(), 1u);
    EXPECT_EQ(fake.calls(GET_DETAILS).size(), 2u);
    // profile gives up once the details fail and does not ask for the plans.
    EXPECT_EQ(fake.calls(GET_CURRENT_PLANS).size(), 0u);
    EXPECT_EQ(s.refresh_token, "r-1");  // the caller keeps the refreshed tokens
}

TEST(AccountClient, FailingEarlyRefreshSendsNoCall) {
    AccountServer fake;
    // The unknown expiry forces a refresh before the call. When that fails, its error is the
    // result, and with no message in the body the text falls back to the status.
    fake.push(REFRESH, {401, R"({"code":"unauthenticated"})", {}});
    Session s = session_expiring(std::nullopt);
    const auto d = client_for(fake.url()).authorized<Details>(s, kNow, GET_DETAILS);
    ASSERT_FALSE(d);
    EXPECT_TRUE(d.error().is<err::Unauthenticated>());
    EXPECT_EQ(d.error().display(), "HTTP 401");
    EXPECT_EQ(fake.calls(GET_DETAILS).size(), 0u);
}

TEST(AccountClient, ErrorAnswers) {
    // Service and Damaged are both network errors: the first carries the HTTP status, the second
    // marks a 200 whose body could not be read and has status 0.
    enum class Kind { Unauthenticated, Other, Service, Damaged };
    // text is the full display string, words the readable part of the body kept in the message
    // field.
    struct Case { int status; std::string body; Kind kind; std::string text; std::string words = {}; };
    // The code in the body decides, not the status: 403 with "unauthenticated" counts as such,
    // while a 401 in HTML does not. The code is compared with case. Title and heading with the
    // same words yield them once.
    for (const Case& c : std::initializer_list<Case>{
             {401, "<html>denied</html>", Kind::Service, "network error: HTTP 401", "denied"},
             {401, R"({"code":"Unauthenticated","message":"m"})", Kind::Other, "m"},
             {500, R"({"code":"internal","message":null})", Kind::Service, "network error: HTTP 500"},
             {403, R"({"code":"unauthenticated","message":"No"})", Kind::Unauthenticated, "No"},
             {502, "<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body></html>",
              Kind::Service, "network error: HTTP 502", "502 Bad Gateway"},
             {200, "", Kind::Damaged, "network error: unexpected answer: "},
             {200, "not json", Kind::Damaged, "network error: unexpected answer: not json", "not json"},
             {200, "<html>", Kind::Damaged, "network error: unexpected answer: "},  // markup, no words
         }) {
        SCOPED_TRACE(c.body);
        AccountServer fake;
        fake.push(GET_USAGE, {c.status, c.body, {}});
        const auto r = client_for(fake.url()).call<Usage>(GET_USAGE, "{}", "x.t");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().is<err::Unauthenticated>(), c.kind == Kind::Unauthenticated);
        EXPECT_EQ(r.error().is<err::Other>(), c.kind == Kind::Other);
        const auto* network = r.error().get_if<err::Network>();
        EXPECT_EQ(network != nullptr, c.kind == Kind::Service || c.kind == Kind::Damaged);
        if (network) {
            EXPECT_EQ(network->status, c.kind == Kind::Service ? c.status : 0);
            EXPECT_EQ(network->fault == err::NetFault::Damaged, c.kind == Kind::Damaged);
            EXPECT_EQ(network->message, c.words);
        }
        EXPECT_EQ(r.error().display(), c.text);
    }
}

TEST(AccountClient, RedirectToAnotherServerIsRefused) {
    AccountServer fake;
    AccountServer elsewhere;
    // A 307 asks for the same method and body again, so following it would hand the refresh token
    // to the second server.
    fake.push(REFRESH, {307, "", elsewhere.url("/kavrin.auth.v1.AuthService/Refresh")});
    const auto r = client_for(fake.url()).refresh(session_expiring(std::nullopt));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is<err::Network>());
    EXPECT_EQ(elsewhere.requests().size(), 0u);
}

TEST(AccountClient, AvatarDownloadAndDecode) {
    AccountServer fake;
    const auto client = client_for(fake.url());
    // Red follows the column and green the row, so swapped axes or a wrong stride would change the
    // checked pixel.
    fake.set_avatar(kavrin_test::rgb_png(3, 2, [](uint32_t x, uint32_t y) {
        return kavrin_test::Rgb{static_cast<uint8_t>(x * 100), static_cast<uint8_t>(y * 100), 7};
    }));
    const auto bytes = client.avatar(fake.url("/avatar.png"));
    ASSERT_TRUE(bytes) << bytes.error().display();
    const auto image = decode_avatar(*bytes);
    ASSERT_TRUE(image) << image.error().display();
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 2u);
    // Offset of the pixel at column 2, row 1: (1 * 3 + 2) * 4 = 20. Its colour is 2 * 100, 1 *
    // 100, 7, and the decoder adds alpha 255.
    const size_t last = (1 * 3 + 2) * 4;
    EXPECT_EQ(std::vector<uint8_t>(image->rgba.begin() + last, image->rgba.begin() + last + 4),
              (std::vector<uint8_t>{200, 100, 7, 255}));

    EXPECT_EQ(client.avatar(fake.url("/missing.png")).error().display(), "HTTP 404");
    EXPECT_TRUE(client.avatar("127.0.0.1/avatar.png").error().is<err::Network>());
    EXPECT_TRUE(client.avatar("file:///etc/passwd").error().is<err::Network>());
    EXPECT_TRUE(decode_avatar("not a picture").error().is<err::Other>());
    EXPECT_TRUE(decode_avatar("").error().is<err::Other>());
    // One byte over the limit is enough to be refused.
    fake.set_avatar(std::string(MAX_AVATAR_BYTES + 1, 'x'));
    EXPECT_TRUE(client.avatar(fake.url("/avatar.png")).error().is<err::Other>());
    // A wide picture of a single row is small in bytes, so the refusal comes from its dimensions.
    const auto huge = decode_avatar(kavrin_test::rgb_png(4097, 1, [](uint32_t, uint32_t) { return kavrin_test::Rgb{}; }));
    ASSERT_FALSE(huge);
    EXPECT_TRUE(huge.error().is<err::Other>());
}

TEST(AccountClient, ExchangeBodyKeepsItsKeyOrderAndNumberPort) {
    EXPECT_EQ(exchange_body("c", "v", 5123).value(), R"({"code":"c","codeVerifier":"v","redirectPort":5123})");
    // A missing "data" still parses and leaves the token empty, so a successful parse alone does
    // not prove that a token came. A repeated "data" is an error.
    const auto answer = json::parse<ExchangeResponse>("{}");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->data.token, "");
    EXPECT_FALSE(json::parse<ExchangeResponse>(R"({"data":{},"data":{}})"));
}

}  // namespace
