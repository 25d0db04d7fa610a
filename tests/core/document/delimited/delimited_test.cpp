#include <gtest/gtest.h>

#include <initializer_list>

#include "core/document/delimited/delimited.h"

using kavrin_core::document::delimited::Row;
using kavrin_core::document::delimited::rows;

TEST(DelimitedRows, SplitsLikeCommonCsv) {
    struct Case {
        std::string_view name, text;
        std::vector<Row> want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"empty text", "", {}},
             {"one line feed", "\n", {{""}}},
             {"two line feeds", "\n\n", {{""}, {""}}},
             {"final line feed adds no row", "a,b,c\n", {{"a", "b", "c"}}},
             {"no final line feed", "a,b,c", {{"a", "b", "c"}}},
             {"trailing delimiter", "a,\n", {{"a", ""}}},
             {"quoted comma, line feed and quote", "\"x,\ny\"\"z\",w\n", {{"x,\ny\"z", "w"}}},
             {"quoted part inside a field", "ab\"c,d\"e", {{"abc,de"}}},
             {"unclosed quote takes the rest", "a,\"b\nc\nd", {{"a", "b\nc\nd"}}},
             {"crlf like lf", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
             {"cr inside quotes stays", "\"a\r\nb\"", {{"a\r\nb"}}},
             {"utf-8 text untouched", "ўзбек,Қарақалпақ\n", {{"ўзбек", "Қарақалпақ"}}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rows(c.text, ',', 500), c.want);
    }
    EXPECT_EQ(rows("a,b\tc\n", '\t', 500), (std::vector<Row>{{"a,b", "c"}}));
    EXPECT_EQ(rows("a\"b\"c", '"', 500), (std::vector<Row>{{"abc"}}));
}

TEST(DelimitedRows, StopsAtTheRowLimit) {
    std::string text;
    for (int i = 0; i < 600; ++i) text += "row" + std::to_string(i) + ",x\n";
    auto got = rows(text, ',', 500);
    ASSERT_EQ(got.size(), 500u);
    EXPECT_EQ(got.back(), (Row{"row499", "x"}));
    // The 501st line is never read: an unclosed quote there changes nothing.
    std::string first = "a\n";
    for (int i = 0; i < 2; ++i) first += "b\n";
    EXPECT_EQ(rows(first + "\"open", ',', 3).size(), 3u);
    // A limit of 0 is reached by the first complete row.
    EXPECT_EQ(rows(text, ',', 0), (std::vector<Row>{{"row0", "x"}}));
}

TEST(DelimitedRows, KeepsAtMostTheFieldsAsked) {
    EXPECT_EQ(rows("a,b,\"c,\nd\",e\nf,g\nh,i,j", ',', 500, 2),
              (std::vector<Row>{{"a", "b"}, {"f", "g"}, {"h", "i"}}));
    EXPECT_EQ(rows("a,b\n", ',', 500, 0), (std::vector<Row>{{}}));
    EXPECT_EQ(rows(",", ',', 500, 1), (std::vector<Row>{{""}}));
}
