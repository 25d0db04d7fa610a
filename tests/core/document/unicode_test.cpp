#include <gtest/gtest.h>

#include "core/document/unicode.h"

namespace kavrin_core::document {
namespace {

TEST(Unicode, PropertiesComeFromTheCharacterDatabase) {
    using namespace unicode;
    EXPECT_TRUE(is_alphabetic(U'ў') && is_alphabetic(U'Қ') && is_alphabetic(U'z'));
    EXPECT_TRUE(is_alphabetic(U'ʼ'));  // U+02BC is a modifier letter
    EXPECT_FALSE(is_alphabetic(U'’') || is_alphabetic(U'1') || is_alphabetic(U'_'));
    EXPECT_TRUE(is_numeric(U'7') && is_numeric(U'١') && is_numeric(U'Ⅻ') && is_numeric(U'½'));
    EXPECT_TRUE(is_uppercase(U'Ў') && is_lowercase(U'ғ') && !is_uppercase(U'ғ'));
    EXPECT_TRUE(is_white_space(U'\u00A0') && is_white_space(U'\u2003') && is_white_space(U'\n'));
    EXPECT_FALSE(is_white_space(U'\u200B'));
    for (char32_t c : {U'\'', U'_', U'\u02BB', U'\u02BC', U'\u2019', U'ш', U'5'}) EXPECT_TRUE(is_word_char(c));
    for (char32_t c : {U'-', U' ', U'\u2018', U'.'}) EXPECT_FALSE(is_word_char(c));
    EXPECT_EQ(fold(U'Ё'), U'ё');
    EXPECT_EQ(fold_case("Straße ЎЗБЕК"), "strasse ўзбек");
}

}  // namespace
}  // namespace kavrin_core::document
