/*
 * Checks the HTML tokenizer and the entity decoder on short literal inputs, without building a
 * document. A helper pulls tokens until the tokenizer returns nothing and folds them into one
 * string, so a table entry can state its whole expected result. That string leaves out a tag's raw
 * source and attribute lookup, which have their own test. Entities are decoded directly from text
 * that starts at the ampersand, and both the character and the consumed length are compared.
 */
#include "core/document/html/tokenizer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/utf8.h"

using namespace kavrin_core::document::html;

namespace {

// Tokens as short texts: T(text), <name a=v …>, </name>.
std::string show(std::string_view input) {
    std::string out;
    Tokenizer t(input);
    while (auto token = t.next()) {
        if (auto* text = std::get_if<TextToken>(&*token)) {
            out += "T(" + std::string(text->text) + ")";
        } else if (auto* tag = std::get_if<Tag>(&*token)) {
            out += "<" + tag->name;
            // Values are shown without quotes, so a bare attribute such as nowrap appears as
            // "nowrap=" with nothing after it.
            for (const auto& [n, v] : tag->attrs) out += " " + n + "=" + v;
            out += ">";
        } else {
            // Relies on there being just three token kinds; std::get would throw on a fourth.
            out += "</" + std::get<EndTag>(*token).name + ">";
        }
    }
    return out;
}

}  // namespace

TEST(HtmlTokenizer, CutsTextTagsAndAttributes) {
    struct Case {
        std::string_view name, input, want;
    };
    // Neighbouring text tokens are not joined: in "a < 3<4" a "<" before a space or digit is no
    // tag and comes out as its own T(<). At the end of input an unclosed tag is still delivered,
    // while an open comment swallows the rest.
    for (const Case& c : std::initializer_list<Case>{
             {"plain", "a<b>c</b>", "T(a)<b>T(c)</b>"},
             {"lt not a tag", "a < 3<4", "T(a )T(<)T( 3)T(<)T(4)"},
             {"lone lt at end", "x<", "T(x)T(<)"},
             {"comment", "a<!-- <b> -->b", "T(a)T(b)"},
             {"short comment", "a<!-->b", "T(a)T(b)"},
             {"open comment swallows", "a<!-- b", "T(a)"},
             {"doctype and pi", "<!DOCTYPE html><?xml v?>x", "T(x)"},
             {"case folded", "<P CLASS=Big>", "<p class=Big>"},
             {"quoted values", R"(<a href="x>y" title='a"b'>)", "<a href=x>y title=a\"b>"},
             {"unquoted keeps slash", "<a href=/x/y/>", "<a href=/x/y/>"},
             {"bare attribute", "<td nowrap colspan=2>", "<td nowrap= colspan=2>"},
             {"self closing slash", "<br/>", "<br>"},
             {"end tag attrs dropped", "</p class=x>", "</p>"},
             {"entities in values", R"(<a title="&lt;&amp&amp;&#65;&bogus;">)", "<a title=<&amp&A&bogus;>"},
             {"empty name value dropped", "<p =x id=y>", "<p id=y>"},
             {"unclosed tag", "<p id=x", "<p id=x>"},
             {"script content", "<script>if (a<b) x='</p>'</SCRIPT>z", "<script></script>T(z)"},
             {"style without end", "<style>p{}", "<style>"},
             {"textarea", "<textarea><b></textarea>", "<textarea></textarea>"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(c.input), c.want);
    }
}

TEST(HtmlTokenizer, KeepsTheRawTagAndFindsAttributes) {
    Tokenizer t(R"(<img src="a.png" ALT=x alt=y>rest)");
    auto token = t.next();
    ASSERT_TRUE(token);
    // The reference points into token, so token must outlive it.
    const Tag& tag = std::get<Tag>(*token);
    EXPECT_EQ(tag.raw, R"(<img src="a.png" ALT=x alt=y>)");
    // raw keeps the source spelling, while lookup uses folded names: ALT=x and alt=y are the same
    // attribute, and the first one wins.
    EXPECT_EQ(tag.attr("alt"), "x");
    EXPECT_FALSE(tag.attr("title"));
}

TEST(HtmlEntities, DecodesNumbersAndTheNamedSet) {
    struct Case {
        std::string_view input;
        std::optional<char32_t> ch;
        std::size_t length;
    };
    // length counts from "&" through ";", so "&#65;x" gives 5 and leaves the x. Surrogates and
    // values above 0x10FFFF are refused, names are case-sensitive, and a missing ";" means no
    // entity.
    for (const Case& c : std::initializer_list<Case>{
             {"&#65;x", U'A', 5},
             {"&#x41;", U'A', 6},
             {"&#X41;", U'A', 6},
             {"&#+65;", U'A', 6},
             {"&#0;", U'\0', 4},
             {"&#xD800;", std::nullopt, 0},
             {"&#x110000;", std::nullopt, 0},
             {"&#99999999999;", std::nullopt, 0},
             {"&#;", std::nullopt, 0},
             {"&#x;", std::nullopt, 0},
             {"&#6a;", std::nullopt, 0},
             {"&amp;", U'&', 5},
             {"&AMP;", std::nullopt, 0},
             {"&nbsp;", 0xA0, 6},
             {"&hellip;", 0x2026, 8},
             {"&trade;", 0x2122, 7},
             {"&;", std::nullopt, 0},
             {"&amp", std::nullopt, 0},
             {"&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;", std::nullopt, 0},
         }) {
        SCOPED_TRACE(c.input);
        auto e = decode_entity(c.input);
        // Must stop the test on a mismatch, since *c.ch below is valid only when both sides hold a
        // value.
        ASSERT_EQ(e.has_value(), c.ch.has_value());
        if (e) {
            EXPECT_EQ(e->ch, *c.ch);
            EXPECT_EQ(e->length, c.length);
        }
    }
    // The ";" must come within 32 characters of the "&".
    EXPECT_TRUE(decode_entity("&#0000000000000000000000000065;"));
    // The same number with more leading zeros, so only the distance to the ";" makes it fail.
    EXPECT_FALSE(decode_entity("&#00000000000000000000000000000065;"));
}
