/*
 * Tests what happens before a dictionary is asked: words are cut from text and their apostrophes
 * normalized, and dictionary files are decoded, checked for structure and rewritten as UTF-8. Each
 * test runs a table of inputs through free functions that keep no state between calls. Token
 * ranges count characters of the original text, while a token's word is already normalized.
 */
#include "core/spell/words.h"

#include <gtest/gtest.h>

#include "core/spell/decode.h"

namespace kavrin_core::spell {
namespace {

// After Latin o or g a mark becomes ʻ, even at the word's end; after another letter it becomes ʼ
// if a letter follows. So x' and 'o stay as they are, and о'збек gets ʼ because its first letter
// is Cyrillic.
TEST(SpellWords, UzbekApostropheRule) {
    struct Case {
        const char* in;
        const char* uzbek;
    };
    const Case cases[] = {
        {"o'zbek", "oʻzbek"},   {"o`zbek", "oʻzbek"},   {"o\u2018zbek", "oʻzbek"}, {"o\u2019zbek", "oʻzbek"},
        {"oʼzbek", "oʻzbek"},   {"O'zbek", "Oʻzbek"},   {"g'alaba", "gʻalaba"},    {"bog'", "bogʻ"},
        {"ta'lim", "taʼlim"},   {"ma'no", "maʼno"},     {"maʻno", "maʼno"},        {"o'", "oʻ"},
        {"(o')", "(o')"},       {"'o", "'o"},           {"о'збек", "оʼзбек"},      {"x'", "x'"},
        {"  o'q  ", "oʻq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(normalize_word(Apostrophes::Uzbek, c.in), c.uzbek);
        std::string trimmed(c.in);
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(0, 1);
        // The plain rule trims the outer spaces and leaves every mark as typed.
        EXPECT_EQ(normalize_word(Apostrophes::Plain, c.in), trimmed);
    }
}

std::vector<std::string> words_of(std::string_view text, Apostrophes rule = Apostrophes::Plain) {
    std::vector<std::string> out;
    for (const Token& t : tokens(text, rule)) out.push_back(t.word);
    return out;
}

TEST(SpellWords, TokensSkipWhatIsNoWord) {
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        V words;
    };
    // Links, addresses, names with an inner dot and words touching a digit or underscore are
    // skipped whole, not cut into pieces. Capitals are skipped up to five letters: HELLO is passed
    // over, HELLOS is checked. A hyphen or apostrophe belongs to the word only between letters.
    const Case cases[] = {
        {"Salom, dunyo!", {"Salom", "dunyo"}},
        {"see http://example.com/page now", {"see", "now"}},
        {"HTTPS://EXAMPLE.COM WWW.SITE.UZ x@y.uz a.b@c", {}},
        {"abc123 3rd _word word_ snake_case", {}},
        {"file.txt readme.md end.", {"end"}},
        {"NATO USA HELLO A Nato HELLOS", {"Nato", "HELLOS"}},
        {"well-known well- -known don't", {"well-known", "well", "known", "don't"}},
        {"\t \n  ", {}},
        {"x1y ab", {"ab"}},
        {"café naïve", {"café", "naïve"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(words_of(c.text), c.words);
    }
    EXPECT_EQ(words_of("o'zbek tili", Apostrophes::Uzbek), (V{"oʻzbek", "tili"}));
}

TEST(SpellWords, RangesCountCharacters) {
    auto t = tokens("Salom, dunyo!", Apostrophes::Plain);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].range, (CharRange{0, 5}));
    EXPECT_EQ(t[1].range, (CharRange{7, 12}));
    // ʻ takes two bytes in UTF-8 but counts as one character, so the first word ends at 6, not 7.
    EXPECT_EQ(words("Oʻzbek tili", Apostrophes::Plain), (std::vector<CharRange>{{0, 6}, {7, 11}}));
    auto dont = tokens("don't", Apostrophes::Plain);
    ASSERT_EQ(dont.size(), 1u);
    EXPECT_EQ(dont[0].range, (CharRange{0, 5}));
}

TEST(SpellWords, ValidUserWord) {
    EXPECT_TRUE(valid_word("so'z"));
    EXPECT_TRUE(valid_word("Oʻzbek"));
    // A slash would start the flags in a word list line, and the no-break space counts as a space
    // too.
    for (const char* bad : {"", "a/b", "bir so'z", "a\u00A0b", "a\tb"}) EXPECT_FALSE(valid_word(bad)) << bad;
}

TEST(SpellDecode, EncodingFromSetLine) {
    using document::text::Encoding;
    struct Case {
        std::string aff;
        Encoding want;
    };
    // The first SET line with a readable label decides. A bare SET is passed over, but an unknown
    // label ends the search with UTF-8, and lower-case "set" is no SET line.
    const Case cases[] = {
        {"SET microsoft-cp1251\n", Encoding::windows1251()},
        {"# c\nTRY abc\nSET KOI8-R\nSET UTF-8\n", Encoding::koi8r()},
        {"set UTF-8\nSET cp1251\n", Encoding::windows1251()},
        {"\xEF\xBB\xBFSET ISO8859-1\n", Encoding::windows1252()},
        {"SET\nSET cp1251", Encoding::windows1251()},
        {"SET no-such-label\nSET cp1251\n", Encoding::utf8()},
        {"SET \xFF\nSET cp1251\n", Encoding::windows1251()},  // a line that is not UTF-8 is passed over
        {"TRY abc\n", Encoding::utf8()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aff);
        EXPECT_EQ(aff_encoding(c.aff), c.want);
    }
    // Drops the byte order mark and turns CRLF into LF; a lone CR stays.
    EXPECT_EQ(decode("\xEF\xBB\xBF" "a\r\nb\r", Encoding::utf8()), "a\nb\r");
    // The mark is dropped for UTF-8 alone; in cp1251 the same three bytes are letters and signs.
    EXPECT_EQ(decode("\xEF\xBB\xBF" "a", Encoding::windows1251()), "п»їa");
    EXPECT_EQ(decode("a\xFF" "b", Encoding::utf8()), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(decode("\xCF\xF0\xE8", Encoding::windows1251()), "При");
}

TEST(SpellDecode, StructuralFaults) {
    struct Case {
        const char* aff;
        const char* dic;
        const char* fault;  // null: sound
    };
    // An affix block ends at the next other line or at the end of the file, and the rules found
    // are compared with the header's number. The last case shows that a count of 0 and an affix
    // file of comments are sound.
    const Case cases[] = {
        {"", "1\nword\n", "the affix file is empty"},
        {"SET UTF-8\n", " \n", "the word list is empty"},
        {"SET UTF-8\n", "word\n", "the first line of the word list is not a word count"},
        {"SFX A Y x\nSFX A 0 s .\n", "1\nword/A\n", "affix header on line 1 has no valid rule count"},
        {"SFX A Y 2\nSFX A 0 s .\nTRY abc\n", "1\nword/A\n", "affix A on line 1 announces 2 rules but has 1"},
        {"SFX A Y 2\nSFX A 0 s .\n", "1\nword/A\n", "affix A on line 1 announces 2 rules but has 1"},
        {"SFX A Y 1\nSFX A 0 s .\nPFX B N 1\nPFX B 0 re .\n", "1\nword/AB\n", nullptr},
        {"\xEF\xBB\xBF# only a comment\n", "\xEF\xBB\xBF" "0\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aff);
        auto fault = dictionary_fault(c.aff, c.dic);
        if (c.fault) EXPECT_EQ(fault, std::optional<std::string>(c.fault));
        else EXPECT_EQ(fault, std::nullopt);
    }
    // FLAG UTF-8 goes first because an 8-bit flag may take two bytes once converted and must still
    // be read as one. A FLAG line already there is kept, a missing SET is added, and a UTF-8 file
    // comes back unchanged.
    EXPECT_EQ(utf8_aff("# x\nSET cp1251\nTRY a\n", document::text::Encoding::windows1251()),
              "FLAG UTF-8\n# x\nSET UTF-8\nTRY a\n");
    EXPECT_EQ(utf8_aff("FLAG long\n", document::text::Encoding::windows1251()), "SET UTF-8\nFLAG long\n");
    EXPECT_EQ(utf8_aff("SET UTF-8\n", document::text::Encoding::utf8()), "SET UTF-8\n");
}

}  // namespace
}  // namespace kavrin_core::spell
