#include <gtest/gtest.h>

#include "core/release/version.h"

namespace kavrin_core::release {
namespace {

TEST(Version, Grammar) {
    auto v = Version::parse(" v1.2.3 ");
    ASSERT_TRUE(v);
    EXPECT_EQ(std::tie(v->major, v->minor, v->patch), std::make_tuple(1u, 2u, 3u));
    EXPECT_EQ(Version::parse("\xE2\x80\x83" "1.2.3\n"), Version::parse("1.2.3"));  // Unicode white space
    EXPECT_EQ(Version::parse("1.2.3+"), Version::parse("1.2.3"));
    EXPECT_EQ(Version::parse("1.2.3+any thing"), Version::parse("1.2.3"));
    auto beta = Version::parse("1.2.3-beta+exp.sha");
    ASSERT_TRUE(beta);
    EXPECT_EQ(beta->pre, std::vector<Identifier>{std::string("beta")});
    EXPECT_EQ(Version::parse("1.0.0-0.7.007")->pre, (std::vector<Identifier>{0u, 7u, std::string("007")}));
    EXPECT_EQ(Version::parse("1.0.0-18446744073709551616")->pre,
              std::vector<Identifier>{std::string("18446744073709551616")});
    EXPECT_EQ(Version::parse("1.0.0--")->pre, std::vector<Identifier>{std::string("-")});

    for (const char* bad : {"V1.2.3", "vv1.2.3", "1.2", "1.2.3.4", "1.2.", "01.2.3", "1.-2.3", "1.2.3-", "1.2.3-a..b",
                            "1.2.3-a_b", "1.2.3-\xC3\xA9", "18446744073709551616.0.0", "", "1.2.3 x", "-1.2.3"})
        EXPECT_FALSE(Version::parse(bad)) << bad;
    EXPECT_EQ(Version::parse("18446744073709551615.0.0")->major, UINT64_MAX);
}

TEST(Version, Ordering) {
    const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                               "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0"};
    for (size_t i = 0; i + 1 < std::size(ascending); ++i)
        for (size_t j = i + 1; j < std::size(ascending); ++j)
            EXPECT_LT(*Version::parse(ascending[i]), *Version::parse(ascending[j])) << ascending[i] << " " << ascending[j];
    EXPECT_LT(*Version::parse("1.0.0-1"), *Version::parse("1.0.0-01"));
    EXPECT_LT(*Version::parse("1.0.0-A"), *Version::parse("1.0.0-a"));
    EXPECT_LT(*Version::parse("1.0.0--"), *Version::parse("1.0.0-0a"));
    EXPECT_EQ(*Version::parse("1.0.0+a"), *Version::parse("1.0.0+b"));
    EXPECT_LT(*Version::parse("0.1.9"), *Version::parse("0.1.10"));
}

}  // namespace
}  // namespace kavrin_core::release
