// Compiling find patterns: RE2 (linear time, never backtracking on user input)
// with Unicode-aware \w \d \s \b and a bound on the compiled program.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

namespace kavrin_core::document::edit {

// The largest compiled program a pattern may produce.
inline constexpr std::size_t kProgramLimit = 1 << 20;

// A \b or \B of the pattern, compiled as an empty group whose position is
// checked against Unicode word characters after RE2 has matched.
struct Boundary {
    int group = 0;
    bool word_boundary = true;  // \b; false for \B
};

// A pattern in the syntax this RE2 reads. RE2's \w \d \s \b are ASCII; they
// are rewritten to the Unicode classes (word characters, decimal digits,
// White_Space) and checked boundaries so Cyrillic and Uzbek text match as in
// Latin. (?<name>...) becomes (?P<name>...). \Q...\E spans are left alone.
struct Translated {
    std::string expression;
    std::vector<Boundary> boundaries;
    std::vector<int> groups;  // the RE2 group of the pattern's group 1, 2, ...
};

// With `ascii_boundaries`, \b and \B stay RE2's own (ASCII) assertions.
Translated translate(std::string_view pattern, bool ascii_boundaries = false);

struct CompileFlags {
    bool case_insensitive = false;
    bool multi_line = false;
};

class Pattern {
public:
    // Null when the expression does not compile or its program exceeds the limit.
    static std::unique_ptr<Pattern> compile(std::string_view pattern, bool regex, CompileFlags flags,
                                            bool ascii_boundaries = false);

    enum class Next { Found, None, OverBudget };

    // The first match at or after byte `from` whose boundaries hold. `groups`
    // receives every RE2 group (0 = the whole match). A rejected match means
    // searching again one character later; when that has cost more than a few
    // passes over the text the answer is OverBudget, so that the caller can
    // fall back to ASCII boundaries and stay linear.
    Next next(std::string_view text, std::size_t from, std::vector<re2::StringPiece>& groups) const;

    // The RE2 group of the pattern's group n (0 = the whole match); -1 when none.
    int group(std::size_t n) const;
    // The RE2 group of a named group; -1 when none.
    int named(const std::string& name) const;
    std::size_t group_slots() const { return static_cast<std::size_t>(re_->NumberOfCapturingGroups()) + 1; }

private:
    std::unique_ptr<RE2> re_;
    Translated translated_;
    mutable std::size_t rejected_bytes_ = 0;
};

// Perl's \w over Unicode: Alphabetic, marks, decimal digits, connector punctuation, joiners.
bool is_regex_word_char(char32_t c);

}  // namespace kavrin_core::document::edit
