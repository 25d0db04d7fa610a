// Unicode character properties from ICU, shared by the model, plain text,
// search, editing and text chunking. No tables of our own.
#pragma once

#include <string>
#include <string_view>

namespace kavrin_core::document::unicode {

bool is_alphabetic(char32_t c);   // Alphabetic property
bool is_numeric(char32_t c);      // general category Nd, Nl or No
bool is_uppercase(char32_t c);    // Uppercase property
bool is_lowercase(char32_t c);    // Lowercase property
bool is_white_space(char32_t c);  // White_Space property
inline bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

// Letters and digits plus the characters that join Uzbek and English words:
// ' (U+0027), _ (U+005F), ʻ (U+02BB), ʼ (U+02BC) and ’ (U+2019); the soft
// hyphen (U+00AD); and the marks on letters (a Devanagari virama or vowel sign).
bool is_word_char(char32_t c);

// `text` without leading, trailing or both kinds of White_Space characters.
// Ill-formed bytes count as U+FFFD, which is not white space, so they are kept.
std::string_view trim_leading_white_space(std::string_view text);
std::string_view trim_trailing_white_space(std::string_view text);
std::string_view trim_white_space(std::string_view text);

// Simple (one-to-one) case folding of one character.
char32_t fold(char32_t c);
// Full case folding of UTF-8 text (ß becomes ss).
std::string fold_case(std::string_view text);
// The full lower-case mapping of UTF-8 text, not tailored to any language.
std::string to_lower(std::string_view text);
// The full upper-case mapping of one character under the rules of a language
// ("tr", "az": i becomes İ; "" for none): ß becomes SS, so up to three characters.
std::u32string to_upper(char32_t c, std::string_view language = {});

}  // namespace kavrin_core::document::unicode
