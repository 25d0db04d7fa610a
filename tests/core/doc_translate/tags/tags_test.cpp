#include "core/doc_translate/tags/tags.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace kavrin_core::doc_translate::tags {
namespace {

// Text tokens as "T:...", tags in their written form.
std::vector<std::string> show(std::string_view text) {
    std::vector<std::string> out;
    for (const Token& t : tokenize(text)) out.push_back(t.is_tag() ? t.tag.to_string() : "T:" + std::string(t.text));
    return out;
}

TEST(Tags, WrittenForms) {
    EXPECT_EQ((Tag{TagKind::Open, 12}).to_string(), "<12>");
    EXPECT_EQ((Tag{TagKind::Close, 12}).to_string(), "</12>");
    EXPECT_EQ((Tag{TagKind::Empty, 3}).to_string(), "<x3/>");
}

TEST(Tags, WhatIsAndIsNotATag) {
    struct Case {
        std::string_view input;
        std::vector<std::string> want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"<1>", {"<1>"}},
             {"< 1 >", {"<1>"}},
             {"<01>", {"<1>"}},
             {"<007>", {"<7>"}},
             {"<0>", {"<0>"}},
             {"<4294967295>", {"<4294967295>"}},
             {"</1>", {"</1>"}},
             {"< / 1 >", {"</1>"}},
             {"</ 1>", {"</1>"}},
             {"<x1/>", {"<x1/>"}},
             {"<X1/>", {"<x1/>"}},
             {"<x1 />", {"<x1/>"}},
             {"<x1>", {"<x1/>"}},
             {"<\u00A01>", {"<1>"}},
             {"<x 1/>", {"T:<x 1/>"}},
             {"<1/>", {"T:<1/>"}},
             {"</x1>", {"T:</x1>"}},
             {"</1/>", {"T:</1/>"}},
             {"<a>", {"T:<a>"}},
             {"<>", {"T:<>"}},
             {"<+1>", {"T:<+1>"}},
             {"<-1>", {"T:<-1>"}},
             {"<1", {"T:<1"}},
             {"<4294967296>", {"T:<4294967296>"}},
             {"<99999999999999999999999>", {"T:<99999999999999999999999>"}},
             {"a < b", {"T:a < b"}},
             {"x<y", {"T:x<y"}},
             {"a<b>c", {"T:a<b>c"}},
             {"", {}},
             {"plain text", {"T:plain text"}},
             {"<1></1>", {"<1>", "</1>"}},
             {"<1>x</1>", {"<1>", "T:x", "</1>"}},
             {"<x3/>", {"<x3/>"}},
             {"<<1>", {"T:<", "<1>"}},
             {"a<1>b</1>c<x2/>d", {"T:a", "<1>", "T:b", "</1>", "T:c", "<x2/>", "T:d"}},
             {"Привет <1>мир</1>!", {"T:Привет ", "<1>", "T:мир", "</1>", "T:!"}},
             {"</2>out of order<2>", {"</2>", "T:out of order", "<2>"}},
         }) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(show(c.input), c.want);
    }
}

TEST(Tags, TextTokensBorrowTheInput) {
    const std::string text = "ab<1>cd";
    const auto tokens = tokenize(text);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].text.data(), text.data());
    EXPECT_EQ(tokens[2].text.data(), text.data() + 5);
    EXPECT_EQ(tokens[1].tag, (Tag{TagKind::Open, 1}));
    EXPECT_NE(tokens[1].tag, (Tag{TagKind::Close, 1}));
}

}  // namespace
}  // namespace kavrin_core::doc_translate::tags
