// Words of a text as the spell checker sees them: the Uzbek apostrophe rule, the word
// tokenizer with its skip rules, and the test for words that can be stored as user words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/catalog.h"

namespace kavrin_core::spell {

// Positions in characters (Unicode scalar values) from the start of the text; end exclusive.
struct CharRange {
    size_t start = 0;
    size_t end = 0;

    bool operator==(const CharRange&) const = default;
};

struct Token {
    std::string word;  // after the apostrophe rule, case kept
    CharRange range;

    bool operator==(const Token&) const = default;
};

// Rewrites apostrophe-like characters in place (Uzbek: U+02BB after o/g, U+02BC between
// letters); every decision reads the characters as they were before any change.
void normalize(Apostrophes rule, std::u32string& chars);
// The word trimmed of white space and passed through `normalize`.
std::string normalize_word(Apostrophes rule, std::string_view word);

std::vector<Token> tokens(std::string_view text, Apostrophes rule);
std::vector<CharRange> words(std::string_view text, Apostrophes rule);

// Not empty, no "/" (it starts the flags of a word list line), no white space.
bool valid_word(std::string_view word);

}  // namespace kavrin_core::spell
