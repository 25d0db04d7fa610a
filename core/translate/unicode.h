// Small UTF-8 helpers for the translation code: stepping through characters
// of text that may hold malformed bytes, lossy decoding and trimming.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/document/unicode.h"

namespace kavrin_core::translate::unicode {

// One decoded character and its length in bytes. A malformed sequence decodes
// as U+FFFD covering its maximal invalid prefix (at least one byte).
struct Decoded {
    char32_t ch;
    size_t len;
    bool valid = true;
};

// Decodes the character at byte `pos` (pos < text.size()).
Decoded decode_at(std::string_view text, size_t pos);

// The Unicode White_Space property (the program's shared ICU helper).
inline bool is_white_space(char32_t c) { return document::unicode::is_white_space(c); }

// The number of characters (Unicode scalar values) in `text`.
size_t char_count(std::string_view text);

// `bytes` as valid UTF-8: every malformed sequence becomes U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// `text` without leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view text);

// Removes the characters an XML document cannot hold: C0 controls other than
// tab, line feed and carriage return, and the noncharacters U+FFFE and U+FFFF.
std::string without_xml_forbidden(std::string text);

}  // namespace kavrin_core::translate::unicode
