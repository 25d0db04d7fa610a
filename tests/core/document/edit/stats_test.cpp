/*
 * Checks the text statistics and the pair run_texts and set_run_texts, which take the texts out of
 * a body of blocks and put them back. Both walk the text runs in the same order, through table
 * cells as well, so a list can be matched to runs by position alone.
 */
#include <gtest/gtest.h>

#include "core/document/edit/stats.h"
#include "tests/core/document/edit/flow_notation.h"

namespace kavrin_core::document::edit {
namespace {

using testing::para;

TEST(Stats, Counts) {
    struct Case {
        const char* name;
        std::string text;
        Stats want;
    };
    // The numbers are words, characters, characters without spaces and lines. Line feeds and
    // objects are not counted as characters, and a line counts only if it holds something besides
    // white space and objects. So x, a line of space and tab, then y gives 4 characters, 2 without
    // spaces and 2 lines.
    const std::vector<Case> cases = {
        {"empty", "", {0, 0, 0, 0}},
        {"dash is no word", "hello — 42", {2, 10, 8, 1}},
        {"empty middle paragraph", "ab\n\ncd", {2, 4, 4, 2}},
        {"picture only paragraph", "a\n\xEF\xBF\xBC", {1, 1, 1, 1}},
        {"picture inside a word", "ab\xEF\xBF\xBC" "cd", {1, 4, 4, 1}},
        {"no-break space separates", "a\u00A0b", {2, 3, 2, 1}},
        {"blank line of spaces", "x\n \t\ny\n", {2, 4, 2, 2}},
        {"carriage return counts as a character", "a\r\nb", {2, 3, 2, 2}},
        {"uzbek and cyrillic words", "oʻzbek tili — ўзбек тили", {4, 24, 20, 1}},
        {"punctuation alone", "... ,", {0, 5, 4, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stats got = stats(c.text);
        EXPECT_EQ(got.words, c.want.words);
        EXPECT_EQ(got.characters, c.want.characters);
        EXPECT_EQ(got.characters_without_spaces, c.want.characters_without_spaces);
        EXPECT_EQ(got.lines, c.want.lines);
    }
}

// Objects and the rule between blocks give no text, so the six text runs are a, b, x, y, z, c.
std::vector<Block> body() {
    Table table = Table::grid(1, 2);
    table.rows[0].cells[0].paragraphs = {para("x")};
    table.rows[0].cells[1].paragraphs = {para("y|%"), para("@+z")};
    return {para("*a|b"), table, Rule{}, para("#|c|$")};
}

TEST(RunTexts, TakenOutInRunOrder) {
    EXPECT_EQ(run_texts(body()), (std::vector<std::string>{"a", "b", "x", "y", "z", "c"}));
    EXPECT_TRUE(run_texts({}).empty());
}

TEST(RunTexts, PutBackWithoutChangingStructure) {
    const std::vector<Block> before = body();
    std::vector<Block> blocks = before;
    // The empty text empties its run but keeps it in place; were the run dropped, the later texts
    // would land one run too early.
    set_run_texts(blocks, {"A", "", "X", "Y", "Z"});  // one short: the last run keeps its text
    EXPECT_EQ(run_texts(blocks), (std::vector<std::string>{"A", "", "X", "Y", "Z", "c"}));
    // Styles, objects and run counts stay: putting the old texts back restores the body.
    set_run_texts(blocks, {"a", "b", "x", "y", "z", "c", "extra"});
    EXPECT_TRUE(blocks == before);
}

}  // namespace
}  // namespace kavrin_core::document::edit
