/*
 * Checks how segment_text slices a text into chunks to translate and whitespace runs to keep,
 * without losing or moving a byte. Table cases pin exact results through show, which flattens
 * segments into tagged strings. expect_well_formed checks the rules that hold for whatever text
 * and limit it is given. literal_segments works the same cut out slowly on a vector of characters,
 * and a seeded random test demands that both agree. Limits count characters, not bytes, which is
 * why so many inputs are Cyrillic.
 */
#include "core/translate/segment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/translate/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::translate {
namespace {

using utf8::decode;
using utf8::lossy_count;
using unicode::is_white_space;

// T:"..." for a chunk, K:"..." for a kept run.
std::vector<std::string> show(const std::vector<Segment>& segs) {
    std::vector<std::string> out;
    for (const Segment& s : segs) out.push_back((s.is_text() ? "T:" : "K:") + std::string(s.text));
    return out;
}

// The last character is found by stepping back from the final byte to a lead byte: a trailing
// no-break space is C2 A0, and decoding A0 alone would not read as whitespace. Empty text counts
// as having no white edge.
bool starts_or_ends_white(std::string_view t) {
    if (t.empty()) return false;
    if (is_white_space(decode(t, 0).ch)) return true;
    size_t last = t.size() - 1;
    while (last > 0 && !utf8::is_lead(static_cast<unsigned char>(t[last]))) --last;
    return is_white_space(decode(t, last).ch);
}

// The properties every result must have, whatever the input.
void expect_well_formed(std::string_view text, size_t limit, const std::vector<Segment>& segs) {
    std::string joined;
    // Walks along the input by address, not by content, so a segment that copied equal bytes
    // elsewhere, or skipped or repeated some, fails at once.
    const char* expected_at = text.data();
    for (const Segment& s : segs) {
        EXPECT_FALSE(s.text.empty());
        EXPECT_EQ(s.text.data(), expected_at) << "segments must be consecutive slices of the input";
        expected_at = s.text.data() + s.text.size();
        joined += s.text;
        if (s.is_text()) {
            // Limit 0 is held to the same bound as limit 1, since a chunk needs at least one
            // character.
            EXPECT_LE(lossy_count(s.text), limit == 0 ? 1 : limit);
            EXPECT_FALSE(starts_or_ends_white(s.text)) << s.text;
        } else {
            for (size_t pos = 0; pos < s.text.size();) {
                const auto d = decode(s.text, pos);
                EXPECT_TRUE(is_white_space(d.ch));
                pos += d.len;
            }
        }
    }
    // The address check cannot notice a tail left out after the last segment; comparing the joined
    // text does.
    EXPECT_EQ(joined, text);
}

struct Case {
    std::string_view name;
    std::string_view text;
    size_t limit;
    std::vector<std::string> want;
};

TEST(SegmentText, CutsAndPacksAsDescribed) {
    // Trace of the sentence row at limit 5: "Hello" ends at a space, "world" has no break in reach
    // and is cut hard before its full stop. The rest, ". Bye now", has a sentence end after 1
    // character and a word break after 5, and the earlier sentence end wins, giving "." as a chunk
    // of its own.
    const std::initializer_list<Case> cases = {
        {"empty", "", 10, {}},
        {"only whitespace", " \n\n\t ", 10, {"K: \n\n\t "}},
        {"one short text keeps inner breaks", "a\nb\n\nc", 100, {"T:a\nb\n\nc"}},
        {"edges kept", "  word  ", 100, {"K:  ", "T:word", "K:  "}},
        {"paragraphs packed", "a\n\nb", 10, {"T:a\n\nb"}},
        {"paragraphs apart when too long", "a\n\nb", 3, {"T:a", "K:\n\n", "T:b"}},
        {"separator counts toward the limit", "ab\n\ncd", 5, {"T:ab", "K:\n\n", "T:cd"}},
        {"single line feed stays inside", "one\ntwo", 100, {"T:one\ntwo"}},
        {"carriage returns stay inside", "one\r\r\rtwo", 3, {"T:one", "K:\r\r\r", "T:two"}},
        {"two line feeds with spaces between are kept", "ab \n \r\n cd", 4, {"T:ab", "K: \n \r\n ", "T:cd"}},
        {"limit 0 acts as 1", "ab c", 0, {"T:a", "T:b", "K: ", "T:c"}},
        {"limit 1", "ab c", 1, {"T:a", "T:b", "K: ", "T:c"}},
        {"hard cut of one long word", "abcdefghijk", 4, {"T:abcd", "T:efgh", "T:ijk"}},
        {"sentence end wins over later word break",
         "Hello world. Bye now",
         5,
         {"T:Hello", "K: ", "T:world", "T:.", "K: ", "T:Bye", "K: ", "T:now"}},
        {"break at the sixth character", "Hello world", 5, {"T:Hello", "K: ", "T:world"}},
        {"word break when no sentence end", "aa bb cc dd", 7, {"T:aa bb", "K: ", "T:cc dd"}},
        {"long whitespace run after a cut kept whole", "aaaa          bbbb", 5, {"T:aaaa", "K:          ", "T:bbbb"}},
        {"piece after a cut piece starts a new chunk",
         "aaa bbb\n\nc",
         5,
         {"T:aaa", "K: ", "T:bbb", "K:\n\n", "T:c"}},
        {"short paragraphs fill a chunk", "a\n\nb\n\nc\n\nd", 7, {"T:a\n\nb\n\nc", "K:\n\n", "T:d"}},
        {"cyrillic counted in characters", "Привет мир. Как дела", 11, {"T:Привет мир.", "K: ", "T:Как дела"}},
        {"uzbek latin apostrophes", "O‘zbekiston go‘zal. Biz", 19, {"T:O‘zbekiston go‘zal.", "K: ", "T:Biz"}},
        {"hard cut between cyrillic letters", "ЖЖЖЖЖЖЖ", 3, {"T:ЖЖЖ", "T:ЖЖЖ", "T:Ж"}},
        {"no-break space is whitespace", "ab\u00A0cd", 3, {"T:ab", "K:\u00A0", "T:cd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segs = segment_text(c.text, c.limit);
        EXPECT_EQ(show(segs), c.want);
        expect_well_formed(c.text, c.limit, segs);
    }
}

TEST(SegmentText, OnlyTheSixMarksEndASentence) {
    // With limit 6 the window of "aaM bb cc" is "aaM bb ": a sentence end
    // after M cuts there, otherwise the later word break after "bb" wins.
    for (std::string_view mark : {"!", ".", ":", ";", "?", "\u2026"}) {
        SCOPED_TRACE(mark);
        // The mark has to count as one character for the window to end just after "bb"; U+2026
        // takes three bytes but still counts as one.
        const std::string text = "aa" + std::string(mark) + " bb cc";
        EXPECT_EQ(show(segment_text(text, 6)),
                  (std::vector<std::string>{"T:aa" + std::string(mark), "K: ", "T:bb cc"}));
    }
    for (std::string_view mark : {"\"", ")", "\u00BB", "\u3002", ","}) {
        SCOPED_TRACE(mark);
        const std::string text = "aa" + std::string(mark) + " bb cc";
        EXPECT_EQ(show(segment_text(text, 6)),
                  (std::vector<std::string>{"T:aa" + std::string(mark) + " bb", "K: ", "T:cc"}));
    }
}

TEST(SegmentText, DefaultLimitTakes1800CyrillicLettersInOneChunk) {
    std::string text;
    for (int i = 0; i < 1800; ++i) text += "д";
    // Each letter takes two bytes, so a limit counted in bytes would split this text at 900
    // letters.
    ASSERT_EQ(text.size(), 3600u);
    EXPECT_EQ(show(segment_text(text, 1800)), std::vector<std::string>{"T:" + text});

    // One letter more and no whitespace anywhere: the hard cut falls exactly at 1800 and leaves a
    // single letter.
    const std::string longer = text + "д";
    const auto segs = segment_text(longer, 1800);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(lossy_count(segs[0].text), 1800u);
    EXPECT_EQ(segs[1].text, "д");
}

TEST(SegmentText, MixedTextKeepsEveryPropertyAtManyLimits) {
    const std::string text =
        "  Birinchi gap. Ikkinchi gap juda uzun bo‘lib, ko‘p so‘zdan iborat!\n"
        "Второй абзац: предложение; ещё одно… И последнее?\n\n\n"
        "Superlongwordwithoutanybreakswhatsoever\r\n\r\nEnd.\t ";
    for (size_t limit : {0, 1, 2, 3, 5, 7, 11, 40, 100, 1800}) {
        SCOPED_TRACE(limit);
        expect_well_formed(text, limit, segment_text(text, limit));
    }
}

// The cutting done the slow, literal way on decoded characters: pieces and
// kept runs first, then packing, recounting the rest of a long piece for
// every part. The real cutter must give the same segments.
std::vector<std::string> literal_segments(std::string_view text, size_t limit) {
    // Without this a limit of 0 would never move rest forward, and the cutting loop below would
    // not end.
    limit = std::max<size_t>(limit, 1);
    // One element per decoded character, so a difference of two indexes is directly a length in
    // characters.
    std::vector<std::string> chars;
    for (size_t pos = 0; pos < text.size();) {
        const size_t len = decode(text, pos).len;
        chars.emplace_back(text.substr(pos, len));
        pos += len;
    }
    const auto white = [&](size_t i) { return is_white_space(decode(chars[i], 0).ch); };
    const auto join = [&](size_t a, size_t b) {
        std::string s;
        for (size_t i = a; i < b; ++i) s += chars[i];
        return s;
    };
    // A half-open range [a, b) of indexes into chars; keep marks a whitespace run.
    struct Item { bool keep; size_t a, b; };
    std::vector<Item> items;
    size_t start = 0;
    for (size_t i = 0; i < chars.size();) {
        if (!white(i)) { ++i; continue; }
        size_t j = i, feeds = 0;
        for (; j < chars.size() && white(j); ++j) feeds += chars[j] == "\n";
        // A whitespace run splits the text only at its edges or with two or more line feeds;
        // otherwise it stays inside the piece. Carriage returns do not count: " \n \r\n " has two
        // feeds and splits, "\r\r\r" has none.
        if (i == 0 || j == chars.size() || feeds >= 2) {
            // Only a run at the very start has nothing before it, and the test avoids an empty
            // piece there.
            if (i > start) items.push_back({false, start, i});
            items.push_back({true, i, j});
            start = j;
        }
        i = j;
    }
    if (start < chars.size()) items.push_back({false, start, chars.size()});

    std::vector<std::string> out;
    // current is the chunk still being filled, and separator the kept run seen after it, whose
    // fate depends on whether the next piece fits. separator is set only while current is.
    std::optional<Item> current, separator;
    const auto flush = [&] {
        if (current) out.push_back("T:" + join(current->a, current->b));
        if (separator) out.push_back("K:" + join(separator->a, separator->b));
        current.reset();
        separator.reset();
    };
    for (const Item& it : items) {
        if (it.keep) {
            // With no open chunk, as at the start of the text or after a long piece was cut, the
            // run has nothing to join and goes out at once.
            if (current) separator = it;
            else out.push_back("K:" + join(it.a, it.b));
            continue;
        }
        const size_t sep = separator ? separator->b - separator->a : 0;
        // The separator counts as well. For "a\n\nb\n\nc\n\nd" at limit 7 the chunk grows 1, 4, 7,
        // and adding "d" would make 10, so it starts a new one.
        if (current && (current->b - current->a) + sep + (it.b - it.a) <= limit) {
            // Items lie back to back, so moving the end also takes in the separator, which must
            // then be dropped or flush would emit it twice.
            current->b = it.b;
            separator.reset();
            continue;
        }
        flush();
        if (it.b - it.a <= limit) { current = it; continue; }
        size_t rest = it.a;
        while (it.b - rest > limit) {
            std::optional<size_t> sentence, word;
            // Starting at rest + 1 keeps each part non-empty. The upper end is included so that
            // whitespace just past a full window still counts: "Hello world" at limit 5 breaks at
            // index 5. That index is in range because more than limit characters remain.
            for (size_t p = rest + 1; p <= rest + limit; ++p) {
                // Only the first whitespace of a run is a break, so no part ends in whitespace.
                if (!white(p) || white(p - 1)) continue;
                word = p;
                const std::string& before = chars[p - 1];
                if (before == "!" || before == "." || before == ":" || before == ";" || before == "?" ||
                    before == "\u2026")
                    sentence = p;
            }
            const size_t cut = sentence ? *sentence : word ? *word : rest + limit;
            out.push_back("T:" + join(rest, cut));
            // The run after the cut is taken whole, even beyond the window. A piece never ends in
            // whitespace, so something always remains for the last part.
            size_t after = cut;
            while (after < it.b && white(after)) ++after;
            if (after > cut) out.push_back("K:" + join(cut, after));
            rest = after;
        }
        // The last part is not stored in current, so a following short piece starts a new chunk
        // instead of being packed onto it.
        out.push_back("T:" + join(rest, it.b));
    }
    flush();
    return out;
}

TEST(SegmentText, MatchesTheLiteralCutOnRandomTexts) {
    const std::vector<std::string> alphabet = {"a", "b", " ", " ", "\n", "\r", ".", "?", "!", ":", ";", "\u2026", "\"",
                                               "Ж", "ў", "\u00A0", "\t", "o‘"};
    // The fixed seed gives the same texts on each run, so a failure can be repeated. Space is
    // listed twice to come up more often, and limits run from 0 to 9.
    std::mt19937 random(7);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 30);
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        const size_t limit = random() % 10;
        ASSERT_EQ(show(segment_text(text, limit)), literal_segments(text, limit))
            << "limit " << limit << ", text \"" << text << "\"";
    }
}

TEST(SegmentText, TenMegabytesCutIntoWholeParts) {
    // One unspaced 10 MB run cuts into full parts and a remainder; how fast it cuts is
    // measured in bench/core/translate/segment_bench.cpp.
    std::string unspaced(10u << 20, 'x');
    auto segs = segment_text(unspaced, 1800);
    // Division rounded up: 10485760 characters make 5825 full parts of 1800 and one of 760, so
    // 5826.
    EXPECT_EQ(segs.size(), (unspaced.size() + 1799) / 1800);
    expect_well_formed(unspaced, 1800, segs);

    // Sentences and paragraphs of Cyrillic and Latin text, also 10 MB.
    const std::string block = "Это предложение. Bu gap o‘zbekcha!\nNext line; more\n\n";
    std::string prose;
    while (prose.size() < (10u << 20)) prose += block;
    segs = segment_text(prose, 1800);
    expect_well_formed(prose, 1800, segs);
}

}  // namespace
}  // namespace kavrin_core::translate
