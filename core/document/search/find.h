// Find and replace over a text: literal or regular-expression patterns, case
// folding, whole words; hits as character offsets (Unicode scalar values).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavrin_core::document::edit {

struct FindOptions {
    bool match_case = false;
    bool whole_word = false;
    bool regex = false;

    bool operator==(const FindOptions&) const = default;
};

// A half-open range of character offsets.
struct CharRange {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const CharRange&) const = default;
};

struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;
};

// Every non-empty, non-overlapping match, left to right. An empty pattern or one
// that does not compile finds nothing.
std::vector<CharRange> find_with(std::string_view text, std::string_view pattern, const FindOptions& options);
std::vector<CharRange> find(std::string_view text, std::string_view pattern, FindOptions options);
std::vector<CharRange> find(std::string_view text, std::string_view pattern, bool match_case, bool whole_word,
                            bool regex);

// False only for a regular expression that does not compile within the limit.
bool is_valid_pattern(std::string_view pattern, const FindOptions& options);

// Byte ranges of valid UTF-8 text as character ranges.
std::vector<CharRange> char_ranges(std::string_view text, const std::vector<ByteRange>& ranges);

// The text to put in place of a match: with `regex`, the pattern is matched
// again in the matched text alone and $1, ${1}, $name, ${name} are filled from
// it ($$ is one dollar); otherwise the replacement as it is.
std::string expand_replacement(std::string_view text, CharRange match, std::string_view pattern,
                               std::string_view replacement, const FindOptions& options);

}  // namespace kavrin_core::document::edit
