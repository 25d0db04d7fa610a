// Small UTF-8 steps over text that is already valid UTF-8 (std::string in the
// model always is), plus a validity check for outside bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavrin_core::document::utf8 {

// True for bytes that begin a character (not 10xxxxxx).
constexpr bool is_lead(unsigned char c) { return (c & 0xC0) != 0x80; }

// Characters (Unicode scalar values) of valid UTF-8.
inline std::size_t count(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += is_lead(c);
    return n;
}

// The character starting at `pos` of valid UTF-8; advances `pos` past it.
inline char32_t next(std::string_view s, std::size_t& pos) {
    auto c = static_cast<unsigned char>(s[pos++]);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    char32_t cp = c & (0x3F >> extra);
    for (int i = 0; i < extra && pos < s.size(); ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[pos++]) & 0x3F);
    return cp;
}

// The character ending just before `pos` of valid UTF-8; moves `pos` to its start.
inline char32_t prev(std::string_view s, std::size_t& pos) {
    std::size_t start = pos;
    do {
        --start;
    } while (start > 0 && !is_lead(static_cast<unsigned char>(s[start])));
    std::size_t p = start;
    pos = start;
    return next(s, p);
}

inline void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

inline std::string encode(char32_t cp) {
    std::string s;
    append(s, cp);
    return s;
}

// Length of the well-formed character at the start of `s`, 0 when it is malformed
// or cut short (overlongs, surrogates and values past U+10FFFF are malformed).
inline std::size_t valid_char_len(std::string_view s) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(0);
    if (c < 0x80) return 1;
    if (c < 0xC2 || c > 0xF4) return 0;
    std::size_t len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (s.size() < len) return 0;
    unsigned char c1 = b(1);
    unsigned char lo = 0x80, hi = 0xBF;
    if (c == 0xE0) lo = 0xA0;
    else if (c == 0xED) hi = 0x9F;
    else if (c == 0xF0) lo = 0x90;
    else if (c == 0xF4) hi = 0x8F;
    if (c1 < lo || c1 > hi) return 0;
    for (std::size_t i = 2; i < len; ++i)
        if ((b(i) & 0xC0) != 0x80) return 0;
    return len;
}

// The whole input is well-formed UTF-8.
bool is_valid(std::string_view s);

}  // namespace kavrin_core::document::utf8
