/*
 * Tests characters for Unicode properties and maps the case of text, leaving all but the ASCII
 * shortcuts to ICU. ICU's string functions work on UTF-16, so fold_case and to_upper turn one code
 * point into one or two units, map it in a small stack buffer and read code points back, while
 * to_lower converts the whole string at once. The trim functions copy nothing: they return views
 * into the caller's text, which must outlive them.
 */
#include "core/document/unicode.h"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

#include "core/utf8.h"

namespace kavrin_core::document::unicode {

bool is_alphabetic(char32_t c) {
    // Setting bit 0x20 maps A-Z onto a-z, so one range test serves both. The neighbours stay out:
    // "@" (0x40) becomes 0x60 and "[" (0x5B) becomes 0x7B.
    if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    // Goes by category, not numeric value: "½" counts, but the ideograph for one (U+4E00) is a
    // letter and does not.
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER: return true;
        default: return false;
    }
}

bool is_uppercase(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool is_lowercase(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z';
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

bool is_white_space(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

// No combining mark lies below U+0300, so the early return there spares the category lookup.
bool is_word_char(char32_t c) {
    // A soft hyphen marks where its word may break: it stays inside the word.
    if (c == U'\'' || c == U'_' || c == 0x02BB || c == 0x02BC || c == 0x2019 || c == 0x00AD || is_alphanumeric(c))
        return true;
    // Marks belong to the letter they sit on: a virama or a nukta inside a Hindi word.
    if (c < 0x300) return false;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
}

std::string_view trim_leading_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const utf8::Decoded d = utf8::decode(text, start);
        if (!is_white_space(d.ch)) break;
        start += d.len;
    }
    return text.substr(start);
}

std::string_view trim_trailing_white_space(std::string_view text) {
    // `end` is the offset just past the last character that is not white space. For "a b " it goes
    // 1, 1, 3, 3 and the result is "a b"; all-white text leaves it at 0.
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const utf8::Decoded d = utf8::decode(text, pos);
        pos += d.len;
        if (!is_white_space(d.ch)) end = pos;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
    return trim_trailing_white_space(trim_leading_white_space(text));
}

char32_t fold(char32_t c) { return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)); }

std::string fold_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One character folds to at most three, each of at most two UTF-16 units.
    UChar buf[U16_MAX_LENGTH * 3];
    std::size_t pos = 0;
    while (pos < text.size()) {
        UChar32 c = static_cast<UChar32>(utf8::next(text, pos));
        UChar in[U16_MAX_LENGTH];
        int32_t n = 0;
        U16_APPEND_UNSAFE(in, n, c);
        UErrorCode status = U_ZERO_ERROR;
        int32_t m = u_strFoldCase(buf, static_cast<int32_t>(std::size(buf)), in, n, U_FOLD_CASE_DEFAULT, &status);
        // A character ICU cannot fold is kept as it is, not dropped.
        if (U_FAILURE(status)) {
            utf8::append(out, static_cast<char32_t>(c));
            continue;
        }
        for (int32_t i = 0; i < m;) {
            UChar32 f;
            // Joins a surrogate pair into one code point and moves `i` past both units.
            U16_NEXT(buf, i, m, f);
            utf8::append(out, static_cast<char32_t>(f));
        }
    }
    return out;
}

std::string to_lower(std::string_view text) {
    // The string is mapped whole because lower case can depend on neighbours: a capital sigma at
    // the end of a word becomes "ς", elsewhere "σ".
    icu::UnicodeString wide = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string out;
    wide.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

std::u32string to_upper(char32_t c, std::string_view language) {
    // Only Turkish and Azeri tailor an ASCII letter (i); every other language maps it plainly.
    const bool dotted = language.starts_with("tr") || language.starts_with("az");
    // The prefix test only picks the path: another language code starting with "tr" still gets a
    // plain "I" for "i", from ICU.
    if (c < 0x80 && !(dotted && c == U'i')) {
        return std::u32string(1, c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c);
    }
    UChar in[U16_MAX_LENGTH];
    int32_t n = 0;
    U16_APPEND_UNSAFE(in, n, static_cast<UChar32>(c));
    UChar buf[U16_MAX_LENGTH * 3];
    UErrorCode status = U_ZERO_ERROR;
    // ICU needs a terminated string, which a view does not promise. An empty name selects the root
    // locale, where a null pointer would mean the process default.
    const std::string locale(language.substr(0, std::min<std::size_t>(language.size(), 32)));
    const int32_t m = u_strToUpper(buf, static_cast<int32_t>(std::size(buf)), in, n, locale.c_str(), &status);
    if (U_FAILURE(status)) return std::u32string(1, c);
    std::u32string out;
    for (int32_t i = 0; i < m;) {
        UChar32 u;
        U16_NEXT(buf, i, m, u);
        out.push_back(static_cast<char32_t>(u));
    }
    return out;
}

}  // namespace kavrin_core::document::unicode
