/*
 * Filters a UTF-8 string in its own buffer, one decoded character at a time.
 */
#include "core/translate/unicode.h"

#include <algorithm>

#include "core/utf8.h"

namespace kavrin_core::translate::unicode {

std::string without_xml_forbidden(std::string text) {
    size_t out = 0;
    for (size_t pos = 0; pos < text.size();) {
        const utf8::Decoded d = utf8::decode(text, pos);
        const char32_t c = d.ch;
        const bool forbidden = (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF;
        if (!forbidden) {
            // `out` never passes `pos`, so the copy cannot overwrite unread bytes: in "a", U+0001,
            // "b" the last byte moves from 2 to 1.
            if (out != pos) std::copy_n(text.begin() + pos, d.len, text.begin() + out);
            out += d.len;
        }
        pos += d.len;
    }
    text.resize(out);
    return text;
}

}  // namespace kavrin_core::translate::unicode
