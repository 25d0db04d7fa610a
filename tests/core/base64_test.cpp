#include "core/base64.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

using namespace kavrin_core;

namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    struct Case {
        std::string_view plain, coded;
    };
    for (const Case& c : std::initializer_list<Case>{{"", ""},
                                                     {"f", "Zg=="},
                                                     {"fo", "Zm8="},
                                                     {"foo", "Zm9v"},
                                                     {"foob", "Zm9vYg=="},
                                                     {"fooba", "Zm9vYmE="},
                                                     {"foobar", "Zm9vYmFy"},
                                                     {"\xFB\xFF", "+/8="}}) {
        SCOPED_TRACE(c.coded);
        EXPECT_EQ(base64::encode(bytes(c.plain)), c.coded);
        EXPECT_EQ(base64::decode(c.coded), bytes(c.plain));
        EXPECT_EQ(base64::decoded_size(c.coded), c.plain.size());
    }
}

TEST(Base64, RefusesAnythingButCanonicalText) {
    for (std::string_view bad : {"Zg", "Zg=", "Zg===", "Z===", "Zh==", "Zm9=", "Zm-v", "Zm_v", "Zm9v\n", "=Zg=",
                                 "Zg==Zg==", "Zm 9v"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(base64::decode(bad));
    }
}
