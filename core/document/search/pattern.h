// Compiling find patterns: RE2 (linear time, never backtracking on user input)
// with Unicode-aware \w \d \s and a bound on the compiled program.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <re2/re2.h>

namespace kavrin_core::document::edit {

// The largest compiled program a pattern may produce.
inline constexpr std::size_t kProgramLimit = 1 << 20;

// RE2's \w \d \s (and \W \D \S) are ASCII; this rewrites them, in and outside
// character classes, to the Unicode classes (word characters, decimal digits,
// White_Space) so Cyrillic and Uzbek text match. (?<name>...) becomes the
// (?P<name>...) that this RE2 reads. \Q...\E spans are left alone.
std::string unicode_classes(std::string_view pattern);

struct CompileFlags {
    bool case_insensitive = false;
    bool multi_line = false;
};

// The compiled expression, or null when it does not compile or exceeds the limit.
std::unique_ptr<RE2> compile(std::string_view expression, CompileFlags flags);

}  // namespace kavrin_core::document::edit
