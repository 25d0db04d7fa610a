/*
 * Feeds parse_tsv literal rows of twelve tab-separated columns and compares the words that come
 * back. The first test runs a table of single-row inputs: a row yields one word or is dropped
 * without an error, and an odd number is either clamped or costs the whole row. The second gives
 * several rows at once, so it covers the header, a non-word level and the order of the result.
 */
#include <gtest/gtest.h>

#include "core/ocr/tsv.h"

namespace kavrin_core::ocr {
namespace {

TEST(ParseTsv, KeepsWordRowsAndSkipsTheRest) {
    struct Case {
        std::string_view name, tsv;
        std::vector<OcrWord> want;
    };
    // The order here is text, left, top, width, height, confidence, block, paragraph, line, while
    // the row puts block, paragraph and line before the box.
    const OcrWord hello{"Hello", 10, 20, 30, 40, 96.5f, 1, 1, 1};
    for (const Case& c : std::initializer_list<Case>{
             {"word", "5\t1\t1\t1\t1\t1\t10\t20\t30\t40\t96.5\tHello\n", {hello}},
             {"no final line feed", "5\t1\t1\t1\t1\t1\t10\t20\t30\t40\t96.5\tHello", {hello}},
             {"crlf", "5\t1\t1\t1\t1\t1\t10\t20\t30\t40\t96.5\tHello\r\n", {hello}},
             {"line level", "4\t1\t1\t1\t1\t0\t10\t20\t30\t40\t-1\t\n", {}},
             {"eleven columns", "5\t1\t1\t1\t1\t1\t10\t20\t30\t40\t96.5\n", {}},
             {"padded level", " 5\t1\t1\t1\t1\t1\t10\t20\t30\t40\t96.5\tHello\n", {}},
             {"conf -1", "5\t1\t1\t1\t1\t1\t10\t20\t30\t40\t-1\tHello\n", {}},
             {"blank text", "5\t1\t1\t1\t1\t1\t10\t20\t30\t40\t90\t  \n", {}},
             {"bad conf", "5\t1\t1\t1\t1\t1\t10\t20\t30\t40\tx\tHello\n", {}},
             {"bad box", "5\t1\t1\t1\t1\t1\t10\t2O\t30\t40\t90\tHello\n", {}},
             {"bad line", "5\t1\t1\t1\tone\t1\t10\t20\t30\t40\t90\tHello\n", {}},
             {"trimmed text and numbers", "5\t1\t1\t1\t1\t1\t 10 \t20\t30\t40\t 96.5\t  Hello \n", {hello}},
             {"tab inside the text", "5\t1\t1\t1\t1\t1\t10\t20\t30\t40\t96.5\ta\tb\n",
              {{"a\tb", 10, 20, 30, 40, 96.5f, 1, 1, 1}}},
             {"numbers saturate", "5\t1\t2.9\t-3\t4294967296\t1\t1e1\t20\t30\t40\t96.5\tHello\n",
              {{"Hello", 10, 20, 30, 40, 96.5f, 2, 0, 4294967295u}}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_tsv(c.tsv), c.want);
    }
}

TEST(ParseTsv, WordsKeepTheirLineOrder) {
    std::string_view tsv =
        "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n"
        "1\t1\t0\t0\t0\t0\t0\t0\t100\t100\t-1\t\n"
        "5\t1\t2\t1\t1\t1\t5\t6\t7\t8\t90\tone\n"
        "5\t1\t1\t1\t1\t1\t1\t2\t3\t4\t80\ttwo\n";
    // Neither the header nor the level 1 row is a word. Block 2 comes before block 1 in the input
    // and must stay first, so nothing may sort by block number.
    auto words = parse_tsv(tsv);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].text, "one");
    EXPECT_EQ(words[0].block, 2u);
    EXPECT_EQ(words[1].text, "two");
}

}  // namespace
}  // namespace kavrin_core::ocr
