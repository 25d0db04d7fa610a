/*
 * Checks the character predicates, case folding and white space trimming on code points where
 * ASCII rules are not enough. The predicates are called one character at a time, while the
 * trimming functions run over a table that gives the expected leading, trailing and two-sided
 * result for one input.
 */
#include <gtest/gtest.h>

#include "core/document/unicode.h"

namespace kavrin_core::document {
namespace {

TEST(Unicode, PropertiesComeFromTheCharacterDatabase) {
    using namespace unicode;
    EXPECT_TRUE(is_alphabetic(U'ў') && is_alphabetic(U'Қ') && is_alphabetic(U'z'));
    EXPECT_TRUE(is_alphabetic(U'ʼ'));  // U+02BC is a modifier letter
    // U+2019 is punctuation, so it is not alphabetic, yet the loop below accepts it as a word
    // character: the two predicates are not interchangeable.
    EXPECT_FALSE(is_alphabetic(U'’') || is_alphabetic(U'1') || is_alphabetic(U'_'));
    EXPECT_TRUE(is_numeric(U'7') && is_numeric(U'١') && is_numeric(U'Ⅻ') && is_numeric(U'½'));
    EXPECT_TRUE(is_uppercase(U'Ў') && is_lowercase(U'ғ') && !is_uppercase(U'ғ'));
    EXPECT_TRUE(is_white_space(U'\u00A0') && is_white_space(U'\u2003') && is_white_space(U'\n'));
    EXPECT_FALSE(is_white_space(U'\u200B'));
    for (char32_t c : {U'\'', U'_', U'\u02BB', U'\u02BC', U'\u2019', U'ш', U'5', U'\u094D', U'\u093F', U'\u0301'}) EXPECT_TRUE(is_word_char(c));
    for (char32_t c : {U'-', U' ', U'\u2018', U'.'}) EXPECT_FALSE(is_word_char(c));
    EXPECT_EQ(fold(U'Ё'), U'ё');
    // Folding can change the length of a string: ß becomes ss, which a function from one character
    // to one character cannot express.
    EXPECT_EQ(fold_case("Straße ЎЗБЕК"), "strasse ўзбек");
}

TEST(Unicode, TrimsWhiteSpaceByTheProperty) {
    struct Case {
        std::string_view name, input, leading, trailing, both;
    };
    // In the last row the cut-off sequence E2 80 stands before a space. The trailing trim must
    // drop that space alone and not read the two bytes as part of a wide space such as U+2003 (E2
    // 80 83).
    for (const Case& c : std::initializer_list<Case>{
             {"empty", "", "", "", ""},
             {"only white space", " \t\n\u00A0\u3000", "", "", ""},
             {"ascii", "  a b \r\n", "a b \r\n", "  a b", "a b"},
             {"no-break and ideographic spaces", "\u00A0\u2003тил\u3000", "тил\u3000", "\u00A0\u2003тил", "тил"},
             {"zero width space is not white space", "\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B",
              "\u200Bx\u200B"},
             {"ill-formed bytes are kept", " \xFF a \xE2\x80 ", "\xFF a \xE2\x80 ", " \xFF a \xE2\x80",
              "\xFF a \xE2\x80"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unicode::trim_leading_white_space(c.input), c.leading);
        EXPECT_EQ(unicode::trim_trailing_white_space(c.input), c.trailing);
        EXPECT_EQ(unicode::trim_white_space(c.input), c.both);
    }
}

}  // namespace
}  // namespace kavrin_core::document
