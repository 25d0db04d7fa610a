/*
 * Checks the one-shot hash, the incremental hasher and the two-string form against fixed digests
 * and each other.
 */
#include <gtest/gtest.h>

#include "core/siphash.h"

namespace {

using kavrin_core::SipHasher13;

std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Reference digests of SipHash-1-3 with zero keys (as other implementations give them).
TEST(SipHash13, KnownDigestsAndStreaming) {
    EXPECT_EQ(kavrin_core::siphash13(bytes("abc")), 13851880170939887858ULL);
    EXPECT_EQ(kavrin_core::siphash13(bytes("hello world, this is long")), 7650859633215404784ULL);
    SipHasher13 pieces;
    // One byte per write, so the hasher has to carry unfinished blocks from call to call.
    for (char c : std::string_view("hello world, this is long")) pieces.write(std::string_view(&c, 1));
    EXPECT_EQ(pieces.finish(), 7650859633215404784ULL);

    SipHasher13 pair;
    pair.write(bytes("en_US\xFF" "word\xFF"));
    EXPECT_EQ(kavrin_core::siphash13_pair("en_US", "word"), pair.finish());
    // Without the 0xFF closing each string, both calls would hash the same bytes, en_USword.
    EXPECT_NE(kavrin_core::siphash13_pair("en_US", "word"), kavrin_core::siphash13_pair("en_USword", ""));
}

}  // namespace
