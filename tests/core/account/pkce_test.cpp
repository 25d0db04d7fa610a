/*
 * Checks the values that tie a browser login to this client, and the addresses built from them.
 * The challenge must be derivable from the verifier alone, while verifier and state must differ
 * between two generated sets.
 */
#include "core/account/pkce.h"

#include <gtest/gtest.h>

namespace {

using namespace kavrin_core::account;

TEST(Pkce, ChallengeIsTheRfc7636Vector) {
    EXPECT_EQ(Pkce::challenge_for("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, GenerateGivesFreshValuesOfTheRightLength) {
    const Pkce a = Pkce::generate().value();
    const Pkce b = Pkce::generate().value();
    // In unpadded base64url 43 characters hold 32 bytes, and the 32 characters of the state hold
    // 24.
    EXPECT_EQ(a.verifier.size(), 43u);
    EXPECT_EQ(a.challenge.size(), 43u);
    EXPECT_EQ(a.state.size(), 32u);
    EXPECT_EQ(a.challenge, Pkce::challenge_for(a.verifier));
    EXPECT_NE(a.verifier, b.verifier);
    EXPECT_NE(a.state, b.state);
}

TEST(Pkce, Addresses) {
    const Pkce p{"v", std::string(43, 'c'), std::string(32, 's')};
    // Both placeholders are filled in, the one in the path and the one in the query.
    EXPECT_EQ(login_url("https://x.example/{locale}/desktop-login?from={locale}", "kaa", 5123, p),
              "https://x.example/kaa/desktop-login?from=kaa?port=5123&challenge=" + std::string(43, 'c') +
                  "&state=" + std::string(32, 's'));
    EXPECT_EQ(locale_url("https://x.example/{locale}/profile/current-plans", "ru"),
              "https://x.example/ru/profile/current-plans");
    EXPECT_EQ(locale_url("no placeholder {loc}", "en"), "no placeholder {loc}");
}

}  // namespace
