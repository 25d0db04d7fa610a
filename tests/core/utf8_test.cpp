#include "core/utf8.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kavrin_core::utf8 {
namespace {

// Each ill-formed part reads as one U+FFFD covering its maximal subpart; the rest of the
// input then goes on after it. lossy, lossy_count, valid and first_invalid all read the
// bytes this same way.
TEST(Utf8, IllFormedPartsAreMaximalSubparts) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t len;  // of the first character
        bool valid;
        std::size_t chars;  // as lossy reads the whole input
    };
    const Case cases[] = {
        {"ascii", "a", 1, true, 1},
        {"two bytes", "\xD1\x9E" "b", 2, true, 2},
        {"four bytes", "\xF0\x9F\x98\x80", 4, true, 1},
        {"stray continuation", "\x80" "a", 1, false, 2},
        {"never a lead", "\xFF\xC1\xF5", 1, false, 3},
        {"truncated in the middle", "\xE2\x82" "b", 2, false, 2},
        {"truncated at the end", "\xF0\x9F\x98", 3, false, 1},
        {"overlong three bytes", "\xE0\x80\xAF", 1, false, 3},
        {"surrogate", "\xED\xA0\x80", 1, false, 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 1, false, 4},
        {"lead then ascii", "\xF1\x80" "\x41", 2, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.bytes, 0);
        EXPECT_EQ(d.len, c.len);
        EXPECT_EQ(d.valid, c.valid);
        EXPECT_EQ(d.ch == U'\uFFFD', !c.valid);
        EXPECT_EQ(valid_length(c.bytes), c.valid ? c.len : 0);
        EXPECT_EQ(lossy_count(c.bytes), c.chars);
        EXPECT_EQ(count(lossy(c.bytes)), c.chars);
        EXPECT_EQ(valid(c.bytes), first_invalid(c.bytes) == std::string_view::npos);
    }
    EXPECT_EQ(decode("\xF0\x9F\x98\x80", 0).ch, U'😀');
    EXPECT_EQ(decode("a\xD1\x9E", 1).ch, U'ў');
}

// The ASCII fast path skips eight bytes at a time: an ill-formed byte is found at every
// place relative to those blocks, and appending keeps what `out` had.
TEST(Utf8, FirstInvalidAndAppendLossyAroundAsciiBlocks) {
    for (std::size_t at = 0; at < 20; ++at) {
        SCOPED_TRACE(at);
        std::string bytes = std::string(at, 'x') + "\xC3" + std::string(9, 'y');
        EXPECT_EQ(first_invalid(bytes), at);
        EXPECT_FALSE(valid(bytes));
        std::string out = "<";
        append_lossy(out, bytes);
        std::string want = "<";
        want.append(at, 'x').append(kReplacement).append(9, 'y');
        EXPECT_EQ(out, want);
        bytes[at] = 'z';
        EXPECT_TRUE(valid(bytes));
        EXPECT_EQ(lossy(bytes), bytes);
    }
    EXPECT_TRUE(valid(""));
    EXPECT_EQ(lossy(""), "");
}

TEST(Utf8, StepsOverWellFormedText) {
    std::string s = "aё😀";
    EXPECT_EQ(count(s), 3u);
    std::size_t pos = 1;
    EXPECT_EQ(next(s, pos), U'ё');
    EXPECT_EQ(pos, 3u);
    pos = s.size();
    EXPECT_EQ(prev(s, pos), U'😀');
    EXPECT_EQ(pos, 3u);
    EXPECT_TRUE(valid(s));
    for (std::string_view bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ab\xE2\x82", "\x80"})
        EXPECT_FALSE(valid(bad)) << bad;
    std::string round;
    for (char32_t c : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600', U'\U0010FFFF'}) append(round, c);
    EXPECT_EQ(round, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
    EXPECT_EQ(encode(U'ў'), "\xD1\x9E");
}

}  // namespace
}  // namespace kavrin_core::utf8
