/*
 * Splits text into words for spell checking. The text is decoded to code points, its apostrophes
 * are rewritten by the rule, and it is cut at white space into pieces; a piece that looks like an
 * address is passed over, and the others are searched for runs of letters. Both public tokenizers
 * share this path and differ only in what they keep of each run. Rewriting swaps one character for
 * one character, so positions in the rewritten buffer are also character positions in the input.
 */
#include "core/spell/words.h"

#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::spell {

namespace uni = document::unicode;

namespace {

// Combining marks U+0300 to U+036F count as letters, so a base letter followed by a separate
// accent does not break the word.
bool is_letter(char32_t c) { return uni::is_alphabetic(c) || (c >= 0x300 && c <= 0x36F); }

bool is_apostrophe_like(char32_t c) {
    return c == 0x27 || c == 0x60 || c == 0x2BB || c == 0x2BC || c == 0x2018 || c == 0x2019;
}

bool is_joiner(char32_t c) { return is_apostrophe_like(c) || c == 0x2D || c == 0x2010; }

std::u32string to_chars(std::string_view text) {
    std::u32string out;
    // A character takes at least one byte, so the byte count is an upper bound for the characters.
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const utf8::Decoded d = utf8::decode(text, pos);
        out.push_back(d.ch);
        pos += d.len;
    }
    return out;
}

// Web and e-mail addresses: only ASCII letters fold onto the letters looked for.
bool is_address(std::u32string_view piece) {
    std::string lower;
    lower.reserve(piece.size());
    for (char32_t c : piece) lower.push_back(c < 0x80 ? static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c) : '\x80');
    return lower.find("://") != std::string::npos || lower.find("www.") != std::string::npos ||
           lower.find('@') != std::string::npos;
}

// Scans one whitespace-free piece [begin, end) of `c`.
template <class Emit>
void scan_piece(const std::u32string& c, size_t begin, size_t end, Emit&& emit) {
    size_t i = begin;
    while (i < end) {
        if (!is_letter(c[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < end) {
            if (is_letter(c[i])) {
                ++i;
            } else if (is_joiner(c[i]) && i + 1 < end && is_letter(c[i + 1])) {
                // A joiner belongs to the word only between two letters, so the joiner and the
                // letter after it are taken together: "well-known" is one run, while a hyphen at
                // the end of "well-" stays outside.
                i += 2;
            } else {
                break;
            }
        }
        const size_t stop = i;
        bool drop = stop - start < 2;
        if (!drop && start > begin) {
            const char32_t b = c[start - 1];
            // A run that touches a digit, an underscore or a dotted name is dropped from either
            // side: in "main.cpp" the dot has letters on both sides, so "main" and "cpp" both go,
            // while "end." keeps its word because no letter follows the dot.
            drop = uni::is_numeric(b) || b == '_' || (b == '.' && start - 1 > begin && is_letter(c[start - 2]));
        }
        if (!drop && stop < end) {
            const char32_t a = c[stop];
            drop = uni::is_numeric(a) || a == '_' || (a == '.' && stop + 1 < end && is_letter(c[stop + 1]));
        }
        // Up to five characters without a lowercase letter are taken as an abbreviation: "NATO" is
        // dropped, "Nato" and the six-letter "LONDON" are kept.
        if (!drop && stop - start <= 5) {
            bool any_lower = false;
            for (size_t k = start; k < stop && !any_lower; ++k) any_lower = uni::is_lowercase(c[k]);
            drop = !any_lower;
        }
        if (!drop) emit(start, stop);
    }
}

template <class Emit>
void scan(std::string_view text, Apostrophes rule, Emit&& emit, std::u32string& c) {
    c = to_chars(text);
    normalize(rule, c);
    const size_t n = c.size();
    size_t i = 0;
    while (i < n) {
        while (i < n && uni::is_white_space(c[i])) ++i;
        const size_t begin = i;
        while (i < n && !uni::is_white_space(c[i])) ++i;
        if (begin == i) break;
        if (is_address(std::u32string_view(c).substr(begin, i - begin))) continue;
        scan_piece(c, begin, i, emit);
    }
}

}  // namespace

void normalize(Apostrophes rule, std::u32string& c) {
    if (rule == Apostrophes::Plain) return;
    const size_t n = c.size();
    if (n < 2) return;
    const std::u32string o = c;
    for (size_t k = 1; k < n; ++k) {
        if (!is_apostrophe_like(o[k])) continue;
        const char32_t before = o[k - 1];
        const bool letter_after = k + 1 < n && is_letter(o[k + 1]);
        // After o or g the mark needs a letter behind it or a word in front of it: in "bog'"
        // nothing follows, but the "o" before the "g" is a letter, so the mark still becomes
        // U+02BB. In "ma'no" the branch below gives U+02BC.
        if ((before == 'o' || before == 'O' || before == 'g' || before == 'G') &&
            (letter_after || k == 1 || is_letter(o[k - 2]))) {
            c[k] = 0x2BB;
        } else if (is_letter(before) && letter_after) {
            c[k] = 0x2BC;
        }
    }
}

std::string normalize_word(Apostrophes rule, std::string_view word) {
    std::u32string chars = to_chars(uni::trim_white_space(word));
    normalize(rule, chars);
    std::string out;
    out.reserve(chars.size());
    for (char32_t ch : chars) utf8::append(out, ch);
    return out;
}

std::vector<Token> tokens(std::string_view text, Apostrophes rule) {
    std::vector<Token> out;
    std::u32string c;
    // The callback reads `c` by reference; scan has filled and rewritten it before the first call,
    // so the copied word carries the new apostrophes.
    scan(text, rule, [&](size_t start, size_t stop) {
        Token t;
        for (size_t k = start; k < stop; ++k) utf8::append(t.word, c[k]);
        t.range = {start, stop};
        out.push_back(std::move(t));
    }, c);
    return out;
}

std::vector<CharRange> words(std::string_view text, Apostrophes rule) {
    std::vector<CharRange> out;
    std::u32string c;
    scan(text, rule, [&](size_t start, size_t stop) { out.push_back({start, stop}); }, c);
    return out;
}

bool valid_word(std::string_view word) {
    if (word.empty()) return false;
    for (size_t pos = 0; pos < word.size();) {
        const utf8::Decoded d = utf8::decode(word, pos);
        if (d.ch == '/' || uni::is_white_space(d.ch)) return false;
        pos += d.len;
    }
    return true;
}

}  // namespace kavrin_core::spell
