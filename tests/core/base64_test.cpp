// The standard Base64 codec: round trips, white space, and what strict decoding refuses.
#include <gtest/gtest.h>

#include "core/base64.h"
#include "tests/support/bytes.h"

using kavrin_core::base64_decode;
using kavrin_core::base64_encode;
using kavrin_test::bytes_of;

// Leftover bits decide the padding: "f" (0x66) splits into 011001 and 100000, so "Zg" plus two
// pads.
TEST(Base64, EncodesWithPadding) {
    struct Case {
        std::string_view in, want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xfb\xff", "+/8="}}) {
        EXPECT_EQ(base64_encode(bytes_of(c.in)), c.want) << c.in;
        EXPECT_EQ(base64_decode(c.want), bytes_of(c.in)) << c.want;
    }
}

TEST(Base64, DecodesStrictly) {
    EXPECT_EQ(base64_decode(" Zm9v\r\nYg==\n\t"), bytes_of("foob"));
    // Length alone isn't enough: "Zh==" is refused because h is 100001 and its low four bits,
    // which belong to no byte, must be zero.
    for (std::string_view bad : {"Zg", "Zg=", "Zm9vY", "Z===", "Zm=v", "Zh==", "Zm9=", "Zm9v!A==", "-_8=", "=Zm9"}) {
        EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
    }
}
