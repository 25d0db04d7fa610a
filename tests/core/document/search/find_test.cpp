/*
 * Checks text search from pattern to result: `find_with` must return the right ranges, `translate`
 * must rewrite a pattern into syntax RE2 accepts, and `expand_replacement` must fill in a
 * replacement for one match. Ranges are half-open and count characters, not bytes, which is why
 * many cases use Cyrillic, emoji and combining marks. Word boundaries get tests of their own,
 * because they are turned into empty groups and checked against Unicode letters outside RE2, which
 * also shifts the numbers of the pattern's own groups.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/document/search/find.h"
#include "core/document/search/pattern.h"

namespace kavrin_core::document::edit {
namespace {

using Ranges = std::vector<CharRange>;

// The three flags are, in order, match case, whole word and regular expression. None of these
// helpers turns on matching of case.
FindOptions literal() { return {}; }
FindOptions regex() { return {false, false, true}; }
FindOptions words() { return {false, true, false}; }

TEST(Find, Cases) {
    struct Case {
        const char* name;
        std::string text;
        std::string pattern;
        FindOptions options;
        Ranges want;
    };
    const std::vector<Case> cases = {
        {"empty pattern", "abc", "", literal(), {}},
        {"empty regex", "abc", "", regex(), {}},
        {"literal dot", "a.b axb", "a.b", literal(), {{0, 3}}},
        {"regex dot", "a.b axb", "a.b", regex(), {{0, 3}, {4, 7}}},
        {"empty matches skipped", "bab", "a*", regex(), {{1, 2}}},
        {"empty matches around a run", "baaa", "a*", regex(), {{1, 4}}},
        {"cyrillic ignoring case", "Тили тили", "тили", literal(), {{0, 4}, {5, 9}}},
        {"cyrillic with case", "ЁЛ ёл Ёл", "ЁЛ", {true, false, false}, {{0, 2}}},
        {"cyrillic folding ё", "ЁЛ ёл Ёл", "ЁЛ", literal(), {{0, 2}, {3, 5}, {6, 8}}},
        {"multi-line anchor", "a\nb", "^b", regex(), {{2, 3}}},
        {"end anchor per line", "ab\nab", "b$", regex(), {{1, 2}, {4, 5}}},
        {"dot stops at line end", "a\nb", "a.b", regex(), {}},
        {"invalid regex", "a(b", "(", regex(), {}},
        {"invalid pattern taken literally", "a(b", "(", literal(), {{1, 2}}},
        {"whole word letter in oʻzbek", "oʻzbek o", "o", words(), {{7, 8}}},
        {"whole word with apostrophe", "o'zbek", "o", words(), {}},
        {"whole word with right quote", "o’zbek", "o", words(), {}},
        {"whole word cat", "the cat. cats _cat", "cat", words(), {{4, 7}}},
        {"whole word tili", "tili tilida", "tili", words(), {{0, 4}}},
        {"whole word digits glue", "cat5 cat", "cat", words(), {{5, 8}}},
        {"whole word soft hyphen glue", "mahsulot\u00ADlari lari", "lari", words(), {{14, 18}}},
        {"unicode \\w", "Ўзбек тили, 2024", "\\w+", regex(), {{0, 5}, {6, 10}, {12, 16}}},
        {"unicode \\w keeps marks", "йо\xCC\x81д", "\\w+", regex(), {{0, 4}}},
        {"unicode \\d", "١٢3 x", "\\d+", regex(), {{0, 3}}},
        {"unicode \\s", "a\xC2\xA0" "b\xE2\x80\x83" "c", "\\s", regex(), {{1, 2}, {3, 4}}},
        {"negated class \\W", "ab, вг", "\\W+", regex(), {{2, 4}}},
        {"\\w inside a class", "а-б_в!", "[\\w-]+", regex(), {{0, 5}}},
        {"\\D inside a negated class", "a1b", "[^\\D]", regex(), {{1, 2}}},
        {"\\Q literal span", "\\w+ x", "\\Q\\w+\\E", regex(), {{0, 3}}},
        {"named group (?<>)", "ab", "(?<x>b)", regex(), {{1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_with(c.text, c.pattern, c.options), c.want);
    }
}

TEST(Find, ValidPatterns) {
    EXPECT_TRUE(is_valid_pattern("(", literal()));
    EXPECT_TRUE(is_valid_pattern("", regex()));
    EXPECT_FALSE(is_valid_pattern("(", regex()));
    EXPECT_FALSE(is_valid_pattern("a(?=b)", regex()));  // no look-around
    EXPECT_FALSE(is_valid_pattern("(a)\\1", regex()));  // no backreferences
    // `\w` is replaced by a bracketed class, so a repeat count multiplies the size of the compiled
    // program: 20 copies fit, 1000 don't.
    EXPECT_TRUE(is_valid_pattern("\\w{20}", regex()));
    // A program past the limit does not compile.
    EXPECT_FALSE(is_valid_pattern("\\w{1000}", regex()));
    // A pattern that does not compile finds nothing, so a caller sees an empty result and no
    // error.
    EXPECT_TRUE(find_with("xxx", "\\w{1000}", regex()).empty());
}

TEST(Find, CharRangesCountCharacters) {
    std::string text = "aёb😀c";
    // In bytes, "ё" is 1 to 3 and the emoji 4 to 8; in characters they are 1 to 2 and 3 to 4. The
    // ranges are given out of order on purpose: results keep the order of the input.
    EXPECT_EQ(char_ranges(text, {{1, 3}, {0, 1}, {4, 8}, {8, 9}}), (Ranges{{1, 2}, {0, 1}, {3, 4}, {4, 5}}));
    EXPECT_EQ(char_ranges(text, {}), Ranges{});
    EXPECT_EQ(find("x😀y😀", "😀", true, false, false), (Ranges{{1, 2}, {3, 4}}));
}

TEST(Find, ReplacementExpansion) {
    struct Case {
        const char* name;
        std::string text;
        CharRange match;
        std::string pattern, replacement;
        FindOptions options;
        std::string want;
    };
    // A name after `$` runs as far as it can, so `$1x` asks for a group called "1x" and gives
    // nothing, while `${1}x` gives group 1 and an x. A group that is missing or took no part
    // becomes empty text. In literal mode, or when the pattern is invalid, the replacement is
    // returned as it is.
    const std::vector<Case> cases = {
        {"swap groups", "ab-cd", {0, 5}, "(\\w+)-(\\w+)", "$2-$1", regex(), "cd-ab"},
        {"no group named 1x", "ab-cd", {0, 5}, "(\\w+)-(\\w+)", "$1x", regex(), ""},
        {"braced number", "ab-cd", {0, 5}, "(\\w+)-(\\w+)", "${1}x", regex(), "abx"},
        {"whole match and dollar", "ab", {0, 2}, "a(b)", "$$0=$0", regex(), "$0=ab"},
        {"named groups", "ўзб-тил", {0, 7}, "(?P<a>\\w+)-(?<b>\\w+)", "${b} $a", regex(), "тил ўзб"},
        {"missing group", "ab", {0, 2}, "(a)|(z)", "[$2][$9][${nope}]", regex(), "[][][]"},
        {"dollar without name", "ab", {0, 2}, "ab", "$ ${} $", regex(), "$ ${} $"},
        {"literal mode keeps it", "ab", {0, 2}, "ab", "$1", literal(), "$1"},
        {"case-insensitive re-match", "xAByz", {1, 3}, "(a)(b)", "$2$1", regex(), "BA"},
        {"match offsets in characters", "ёё-аб", {3, 5}, "(\\w)(\\w)", "$2$1", regex(), "ба"},
        {"invalid pattern", "ab", {0, 2}, "(", "$1", regex(), "$1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expand_replacement(c.text, c.match, c.pattern, c.replacement, c.options), c.want);
    }
}

TEST(Find, TranslationLeavesOtherSyntaxAlone) {
    // A `]` straight after the opening bracket is a member of the class and does not close it, so
    // the class here ends at the second one.
    EXPECT_EQ(translate("a\\.b[]x]\\p{L}(?P<n>c)").expression, "a\\.b[]x]\\p{L}(?P<n>c)");
    EXPECT_EQ(translate("[[:alpha:]\\]]").expression, "[[:alpha:]\\]]");
    std::string w = translate("x\\w").expression;
    EXPECT_TRUE(w.starts_with("x[") && w.ends_with("]"));
    // Boundaries become groups; the pattern's own groups are renumbered around them.
    Translated t = translate("\\b(a)(?:b)\\B(?<n>c)(?i)");
    EXPECT_EQ(t.expression, "()(a)(?:b)()(?P<n>c)(?i)");
    ASSERT_EQ(t.boundaries.size(), 2u);
    EXPECT_EQ(t.boundaries[0].group, 1);
    EXPECT_FALSE(t.boundaries[1].word_boundary);
    // The rewritten pattern has four groups: the first boundary, (a), the second boundary and (c).
    // The pattern's own groups 1 and 2 are therefore 2 and 4; `(?:b)` and `(?i)` take no number.
    EXPECT_EQ(t.groups, (std::vector<int>{2, 4}));
}

TEST(Find, WordBoundariesAreUnicode) {
    struct Case {
        const char* name;
        std::string text, pattern;
        Ranges want;
    };
    // In "скот кот котик" the words start at 0, 5 and 9, so `\Bкот` can match only inside the
    // first, at 1. In the last case the boundary belongs to a branch that took no part in the
    // match, and it must not reject "ab".
    const std::vector<Case> cases = {
        {"cyrillic word", "скот кот котик", "\\bкот\\b", {{5, 8}}},
        {"word start", "скот кот котик", "\\bкот", {{5, 8}, {9, 12}}},
        {"not a boundary", "скот кот", "\\Bкот", {{1, 4}}},
        {"words ending in ий", "древний синий сад", "\\w+ий\\b", {{0, 7}, {8, 13}}},
        {"latin still works", "cat cats", "\\bcat\\b", {{0, 3}}},
        {"boundary in an unused branch", "ab", "x\\b|ab", {{0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_with(c.text, c.pattern, regex()), c.want);
    }
    // The two boundaries add groups before and between the written ones, so `$2` has to be mapped
    // to group 4 of the rewritten pattern.
    EXPECT_EQ(expand_replacement("ab-cd", {0, 5}, "\\b(\\w+)\\b-(\\w+)", "$2-$1", regex()), "cd-ab");
}

TEST(Find, RejectedBoundariesStayLinear) {
    // Every match of .+ runs to the end of this one long line, where the boundary
    // fails; searching again from each character would be quadratic, so the
    // search falls back to RE2's ASCII boundaries.
    std::string line = "ab ";
    for (int i = 0; i < 1 << 20; ++i) line += "ж";
    line += "!";
    // The result shows which boundaries were used. By Unicode rules the match would run up to the
    // "!", ending at 3 + 1048576 = 1048579; by ASCII rules "ж" is no word character, so the last
    // boundary is after "ab".
    EXPECT_EQ(find_with(line, "\\b.+\\b", regex()), (Ranges{{0, 2}}));
}

}  // namespace
}  // namespace kavrin_core::document::edit
