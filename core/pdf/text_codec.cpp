/*
 * Converts text between UTF-16 and UTF-8 one code point at a time with ICU's macros, replacing
 * what cannot be decoded instead of failing.
 */
#include "core/pdf/text_codec.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace kavrin_core::pdf {

std::string utf16_to_utf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    std::size_t i = 0;
    while (i < units.size()) {
        UChar32 c = 0;
        // Joins a valid pair and advances past both units; a lone half comes back as itself.
        U16_NEXT(units.data(), i, units.size(), c);
        // A page with one glyph mapped to half a pair keeps its other words.
        if (U_IS_SURROGATE(c)) c = 0xFFFD;
        char buf[4];
        int32_t n = 0;
        UBool error = false;
        U8_APPEND(buf, n, 4, c, error);
        if (error) continue;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    int32_t i = 0, len = static_cast<int32_t>(text.size());
    while (i < len) {
        UChar32 c = 0;
        U8_NEXT(text.data(), i, len, c);
        // U8_NEXT reports an ill-formed sequence as a negative value.
        if (c < 0) c = 0xFFFD;
        if (c > 0xFFFF) {
            // Code points above U+FFFF need two units: U+1F600 becomes D83D DE00.
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

}  // namespace kavrin_core::pdf
