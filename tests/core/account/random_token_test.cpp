/*
 * Checks the unpadded URL-safe base64 encoder against fixed pairs, then the random tokens by
 * length, alphabet and lack of repeats.
 */
#include "core/account/random_token.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string_view>

namespace {

using kavrin_core::account::base64url;
using kavrin_core::account::random_token;

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64Url, UrlAlphabetWithoutPadding) {
    struct Case { std::vector<uint8_t> in; const char* want; };
    // The inputs cover each remainder of a division by three: one byte left over gives two
    // characters, two give three, and a full group gives four.
    for (const Case& c : std::initializer_list<Case>{
             {bytes(""), ""},
             {bytes("f"), "Zg"},
             {bytes("fo"), "Zm8"},
             {bytes("foo"), "Zm9v"},
             {bytes("foob"), "Zm9vYg"},
             {bytes("fooba"), "Zm9vYmE"},
             {bytes("foobar"), "Zm9vYmFy"},
             {{0xfb, 0xff, 0xbf}, "-_-_"},  // the two characters that differ from plain base64
             {{0x00, 0x10, 0x83}, "ABCD"},
         }) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(base64url(c.in), c.want);
    }
}

TEST(RandomToken, LengthsAndAlphabet) {
    struct Case { size_t bytes, chars; };
    // The length is the byte count times 4/3, rounded up: 32 bytes give 42.67, so 43 characters.
    // Zero bytes give an empty token and no error.
    for (const Case& c : std::initializer_list<Case>{{32, 43}, {24, 32}, {1, 2}, {0, 0}}) {
        auto token = random_token(c.bytes);
        ASSERT_TRUE(token) << token.error().display();
        EXPECT_EQ(token->size(), c.chars);
        EXPECT_EQ(token->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
    }
    std::set<std::string> seen;
    // With 32 random bytes a repeat is practically impossible, so a set smaller than 100 points to
    // a broken source.
    for (int i = 0; i < 100; ++i) seen.insert(*random_token(32));
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
