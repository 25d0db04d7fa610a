/*
 * Checks that PageRange::parse_list turns a typed list of pages counted from 1 into inclusive
 * ranges counted from 0, and that a refused list names the offending text. Both tests walk a table
 * of texts, each with the page count that bounds it, and compare whole results: the ranges in one,
 * the displayed message in the other.
 */
#include <gtest/gtest.h>

#include "core/ops/page_range.h"

namespace kavrin_core::ops {
namespace {

using Ranges = std::vector<PageRange>;

TEST(PageRange, ParsesListsInTextOrder) {
    struct Case { std::string_view text; std::size_t count; Ranges want; };
    // Order and repeats of the text survive: "3,1-2,3" gives {2,2}, {0,1}, {2,2}. An open end is
    // filled from the count, so "5-" of 7 pages becomes {4,6}.
    for (const Case& c : std::initializer_list<Case>{
             {"1, 3-4 ,6", 6, {{0, 0}, {2, 3}, {5, 5}}},
             {"3,3", 5, {{2, 2}, {2, 2}}},
             {"3,1-2,3", 5, {{2, 2}, {0, 1}, {2, 2}}},
             {"5-", 7, {{4, 6}}},
             {"-3", 7, {{0, 2}}},
             {"-", 4, {{0, 3}}},
             {"2 - 4", 5, {{1, 3}}},
             {"+2", 5, {{1, 1}}},
             {",,2,,", 5, {{1, 1}}},
             {"\u00a01\u3000", 2, {{0, 0}}},
         }) {
        SCOPED_TRACE(c.text);
        auto got = PageRange::parse_list(c.text, c.count);
        ASSERT_TRUE(got) << got.error().display();
        EXPECT_EQ(*got, c.want);
    }
}

TEST(PageRange, RefusesWithTheOffendingText) {
    struct Case { std::string_view text; std::size_t count; std::string_view want; };
    // The first bad piece decides the message: "2, x, 9" names "x", although 9 lies outside 1-5 as
    // well.
    for (const Case& c : std::initializer_list<Case>{
             {"", 5, "pdf error: no pages selected in \"\""},
             {" , ,", 5, "pdf error: no pages selected in \" , ,\""},
             {"0", 5, "pdf error: page 0 is outside 1-5"},
             {"9", 5, "pdf error: page 9 is outside 1-5"},
             {"5-2", 5, "pdf error: invalid page range \"5-2\""},
             {"1-2-3", 5, "pdf error: invalid page number \"2-3\""},
             {"a", 5, "pdf error: invalid page number \"a\""},
             {"1 2", 5, "pdf error: invalid page number \"1 2\""},
             {"+", 5, "pdf error: invalid page number \"+\""},
             {"++1", 5, "pdf error: invalid page number \"++1\""},
             {"1--", 5, "pdf error: invalid page number \"-\""},
             {"99999999999999999999", 5, "pdf error: invalid page number \"99999999999999999999\""},
             {"-", 0, "pdf error: invalid page range \"-\""},
             {"1", 0, "pdf error: page 1 is outside 1-0"},
             {"2, x, 9", 5, "pdf error: invalid page number \"x\""},
         }) {
        SCOPED_TRACE(c.text);
        auto got = PageRange::parse_list(c.text, c.count);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().display(), c.want);
    }
}

}  // namespace
}  // namespace kavrin_core::ops
