// UTF-8 for the whole code base: checking and repairing bytes from outside (files, paths,
// answers of servers), and stepping through text that is already well-formed (every
// std::string of the document model is).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavrin_core::utf8 {

// U+FFFD as UTF-8: what every ill-formed part is replaced with.
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// ---- Bytes that may be ill-formed ----
// An ill-formed part is a maximal subpart: the longest prefix of a well-formed sequence (a
// truncated sequence is one part), or one byte that cannot begin a character. Overlong forms,
// surrogates and values past U+10FFFF are ill-formed.

// One character and its length in bytes; an ill-formed part reads as U+FFFD covering it.
struct Decoded {
    char32_t ch = 0;
    std::size_t len = 0;
    bool valid = true;
};

// The character at byte `pos` (pos < bytes.size()).
Decoded decode(std::string_view bytes, std::size_t pos);

// Length of the well-formed character at the start of `bytes` (not empty); 0 when it is
// ill-formed or cut short.
std::size_t valid_length(std::string_view bytes);

// Byte offset of the first ill-formed part, npos when `bytes` is well-formed.
std::size_t first_invalid(std::string_view bytes);

// Whether `bytes` is well-formed UTF-8.
bool valid(std::string_view bytes);

// `bytes` with one U+FFFD for each ill-formed part, as readers of outside text show it.
std::string lossy(std::string_view bytes);
void append_lossy(std::string& out, std::string_view bytes);

// The number of characters lossy(bytes) holds.
std::size_t lossy_count(std::string_view bytes);

// ---- Text that is well-formed ----
// Fast steps that trust the text; give them only well-formed UTF-8.

// True for bytes that begin a character (not 10xxxxxx).
constexpr bool is_lead(unsigned char c) { return (c & 0xC0) != 0x80; }

// Characters (Unicode scalar values).
inline std::size_t count(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += is_lead(c);
    return n;
}

// The character starting at `pos`; advances `pos` past it.
inline char32_t next(std::string_view text, std::size_t& pos) {
    auto c = static_cast<unsigned char>(text[pos++]);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    char32_t cp = c & (0x3F >> extra);
    for (int i = 0; i < extra && pos < text.size(); ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(text[pos++]) & 0x3F);
    return cp;
}

// The character ending just before `pos`; moves `pos` to its start.
inline char32_t prev(std::string_view text, std::size_t& pos) {
    std::size_t start = pos;
    do {
        --start;
    } while (start > 0 && !is_lead(static_cast<unsigned char>(text[start])));
    std::size_t p = start;
    pos = start;
    return next(text, p);
}

// Appends the scalar value `cp`.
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

}  // namespace kavrin_core::utf8
