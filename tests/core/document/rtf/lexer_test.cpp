/*
 * Checks how RTF source is cut into tokens and how the numbers RTF uses for character sets lead to
 * a decoder. The lexer cases run input through a printer that pulls tokens until none is left and
 * writes each in a short notation, so a whole token sequence is compared as one string. The
 * encoding cases look up code pages and character sets separately, then chain them: character set
 * to code page, code page to encoding, and raw bytes to UTF-8.
 */
#include "core/document/rtf/encodings.h"
#include "core/document/rtf/lexer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include <fmt/format.h>

#include "core/document/text/encoding.h"
#include "tests/support/bytes.h"

using namespace kavrin_core::document;
using namespace kavrin_core::document::rtf;

namespace {

constexpr auto bytes = kavrin_test::byte_view;

constexpr auto text_of = kavrin_test::string_of;

// Tokens as short texts: W(name[,param]) { } S(c) H(xx) B(bytes) T(bytes).
std::string show(std::string_view input) {
    std::string out;
    Lexer lexer(bytes(input));
    while (auto token = lexer.next()) {
        std::visit(
            [&](const auto& t) {
                using T = std::decay_t<decltype(t)>;
                if constexpr (std::is_same_v<T, ControlWord>) {
                    out += "W(";
                    out += t.name;
                    // A missing parameter prints differently from zero, which keeps \b and \b0
                    // apart.
                    if (t.param) out += fmt::format(",{}", *t.param);
                    out += ")";
                } else if constexpr (std::is_same_v<T, GroupStart>) {
                    out += fmt::format("{{{}", t.offset);
                } else if constexpr (std::is_same_v<T, GroupEnd>) {
                    // The end offset is one past the brace. In "{\rtf1 a}b" the closing brace is
                    // at 8 and prints as 9, so the two offsets of a group bound it as a half-open
                    // range.
                    out += fmt::format("}}{}", t.offset);
                } else if constexpr (std::is_same_v<T, ControlSymbol>) {
                    out += std::string("S(") + t.symbol + ")";
                } else if constexpr (std::is_same_v<T, HexByte>) {
                    // The value prints in decimal: \'e9 shows as H(233).
                    out += fmt::format("H({})", t.value);
                } else if constexpr (std::is_same_v<T, BinaryData>) {
                    out += "B(" + text_of(t.bytes) + ")";
                } else {
                    // The last branch takes whatever type the ones above did not name, so a new
                    // token type with a bytes member would print as text until it gets its own
                    // branch.
                    out += "T(" + text_of(t.bytes) + ")";
                }
            },
            *token);
    }
    return out;
}

}  // namespace

// Limits worth knowing: a control word ends after 32 letters, and the rest becomes text. A
// parameter of 10 digits is clamped to the 32-bit range, but one of 20 digits is dropped and its
// digits turn into text. One space after a word is swallowed, and a second one is text.
TEST(RtfLexer, CutsTokens) {
    struct Case {
        std::string_view name, input, want;
    };
    // \bin3 takes the next three bytes raw, braces and backslashes included, so they open or close
    // no group; a count beyond the input stops at its end. Bare line ends vanish but still split
    // the text around them, while an escaped one stays as a symbol.
    for (const Case& c : std::initializer_list<Case>{
             {"groups and text", "{\\rtf1 a}b", "{0W(rtf,1)T(a)}9T(b)"},
             {"zero parameter", "\\b0x", "W(b,0)T(x)"},
             {"negative", "\\li-20 x", "W(li,-20)T(x)"},
             {"lone minus", "\\b-x", "W(b)T(-x)"},
             {"one delimiter space", "\\b  x", "W(b)T( x)"},
             {"huge parameter dropped", "\\li99999999999999999999 x", "W(li)T(99999999999999999999 x)"},
             {"clamped", "\\li9999999999 \\fi-9999999999 ", "W(li,2147483647)W(fi,-2147483648)"},
             {"long word", "\\abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN", "W(abcdefghijklmnopqrstuvwxyzABCDEF)T(GHIJKLMN)"},
             {"hex", "\\'e9\\'4 \\'Ab", "H(233)H(4)T( )H(171)"},
             {"no hex digit", "\\'zz", "S(')T(zz)"},
             {"symbols", "\\{\\}\\\\\\~\\_\\-\\*", "S({)S(})S(\\)S(~)S(_)S(-)S(*)"},
             {"trailing backslash", "a\\", "T(a)S(\\)"},
             {"line ends skipped", "a\r\nb\n\\par\r\n", "T(a)T(b)W(par)"},
             {"escaped line end", "\\\nx", "S(\n)T(x)"},
             {"binary", "\\bin3 a}\\b{x", "B(a}\\)T(b){10T(x)"},
             {"binary cut", "\\bin10 ab", "B(ab)"},
             {"binary without count", "\\bin x", "B()T(x)"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(c.input), c.want);
    }
}

TEST(RtfEncodings, MapsCodePagesAndCharacterSets) {
    struct Case {
        std::int32_t codepage;
        std::string_view name;
    };
    for (const Case& c : std::initializer_list<Case>{{866, "IBM866"},
                                                     {874, "windows-874"},
                                                     {932, "Shift_JIS"},
                                                     {936, "GBK"},
                                                     {949, "EUC-KR"},
                                                     {950, "Big5"},
                                                     {1250, "windows-1250"},
                                                     {1251, "windows-1251"},
                                                     {1258, "windows-1258"},
                                                     {10000, "macintosh"},
                                                     {10007, "x-mac-cyrillic"},
                                                     {20866, "KOI8-R"},
                                                     {21866, "KOI8-U"},
                                                     {28595, "ISO-8859-5"},
                                                     {65001, "UTF-8"}}) {
        SCOPED_TRACE(c.codepage);
        auto e = codepage_encoding(c.codepage);
        // Ends the test here on an unknown code page, since the next line dereferences the result.
        ASSERT_TRUE(e);
        EXPECT_EQ(e->name(), c.name);
    }
    // 1249 and 1259 sit just outside the run of Windows pages, so a range check that is off by one
    // would show here.
    for (std::int32_t unknown : {0, 437, 1249, 1259, 65000, -1}) EXPECT_FALSE(codepage_encoding(unknown)) << unknown;

    EXPECT_EQ(charset_codepage(204), 1251);
    EXPECT_EQ(charset_codepage(128), 932);
    EXPECT_EQ(charset_codepage(2), 1252);
    EXPECT_EQ(charset_codepage(0), 1252);
    EXPECT_EQ(charset_codepage(238), 1250);
    // Some character sets name no code page, so a caller has to test the result before using it.
    for (std::int32_t none : {1, 255, 3}) EXPECT_FALSE(charset_codepage(none)) << none;

    // \'82\'a0 in a Shift_JIS font is one character.
    std::string out;
    // Both bytes go to the decoder in one call, because the first is only the lead byte of a
    // two-byte character and means nothing alone.
    std::uint8_t sjis[] = {0x82, 0xA0};
    text::decode_into(*codepage_encoding(*charset_codepage(128)), sjis, out);
    EXPECT_EQ(out, "\xE3\x81\x82");  // HIRAGANA LETTER A
    out.clear();
    std::uint8_t cyr[] = {0xE9};
    // The same byte value, 0xE9, would be another letter in windows-1252, so a hex byte has no
    // meaning until its code page is known.
    text::decode_into(*codepage_encoding(1251), cyr, out);
    EXPECT_EQ(out, "\xD0\xB9");  // U+0439
}
