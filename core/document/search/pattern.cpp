/*
 * Runs patterns through RE2 with Unicode meanings for \w, \d, \s and \b, which RE2 itself takes as
 * ASCII. translate writes the class escapes out as ranges read from ICU and puts an empty group
 * where a boundary stood; Pattern::next then lets RE2 match and tests the boundaries itself at the
 * places those groups mark. The added groups shift RE2's numbering, so group maps the pattern's
 * own numbers to RE2's. Rejected matches add to a running byte count, and past a budget next gives
 * up so that the caller can compile again with ascii_boundaries.
 */
#include "core/document/search/pattern.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <algorithm>
#include <memory>

#include "core/utf8.h"

namespace kavrin_core::document::edit {

namespace {

struct USetDeleter {
    void operator()(USet* s) const { uset_close(s); }
};

// is_regex_word_char tests these same properties one character at a time. Change both together, or
// \b would no longer fall at the edges of \w.
constexpr const char16_t* kWordSet = u"[[:Alphabetic:][:M:][:Nd:][:Pc:][:Join_Control:]]";

// The ranges of an ICU set as the inside of an RE2 character class.
std::string class_body(const char16_t* set_pattern, bool complement) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<USet, USetDeleter> set(uset_openPattern(set_pattern, -1, &status));
    if (U_FAILURE(status)) return {};
    if (complement) uset_complement(set.get());
    std::string body;
    int32_t count = uset_getItemCount(set.get());
    for (int32_t i = 0; i < count; ++i) {
        UChar32 start = 0, end = 0;
        status = U_ZERO_ERROR;
        // A result of 0 marks a range; a string or an error gives another value and is passed
        // over.
        if (uset_getItem(set.get(), i, &start, &end, nullptr, 0, &status) != 0) continue;  // strings: none here
        if (start >= 0xD800 && end <= 0xDFFF) continue;  // surrogates never occur in UTF-8 text
        // Doubled braces are literal ones to fmt, so 0x30 to 0x39 comes out as \x{30}-\x{39}.
        if (start == end) body += fmt::format("\\x{{{:X}}}", start);
        else body += fmt::format("\\x{{{:X}}}-\\x{{{:X}}}", start, end);
    }
    return body;
}

// Built once from ICU's properties and kept for the life of the process.
struct Classes {
    std::string word, not_word, digit, not_digit, space, not_space;
};

// The object is never destroyed, so the pointers class_for hands out stay valid, even during
// shutdown. Initialising a local static is thread-safe, so first calls made at once still build it
// only once.
const Classes& classes() {
    static const Classes* c = [] {
        const char16_t* digit = u"[:Nd:]";
        const char16_t* space = u"[:White_Space:]";
        return new Classes{class_body(kWordSet, false), class_body(kWordSet, true),  class_body(digit, false),
                           class_body(digit, true),     class_body(space, false),    class_body(space, true)};
    }();
    return *c;
}

// Null tells translate that the letter is no class escape and must be handled otherwise. The
// strings carry no brackets, so they also fit inside a class that is already open.
const std::string* class_for(char letter) {
    const Classes& c = classes();
    switch (letter) {
        case 'w': return &c.word;
        case 'W': return &c.not_word;
        case 'd': return &c.digit;
        case 'D': return &c.not_digit;
        case 's': return &c.space;
        case 'S': return &c.not_space;
        default: return nullptr;
    }
}

// The ends of the text count as non-word, so a word at the very start or end still has a boundary
// there.
bool word_before(std::string_view text, std::size_t pos) {
    if (pos == 0) return false;
    return is_regex_word_char(utf8::prev(text, pos));
}

bool word_after(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return false;
    return is_regex_word_char(utf8::next(text, pos));
}

std::size_t next_char(std::string_view text, std::size_t pos) {
    ++pos;
    while (pos < text.size() && !utf8::is_lead(static_cast<unsigned char>(text[pos]))) ++pos;
    return pos;
}

}  // namespace

bool is_regex_word_char(char32_t c) {
    // Setting bit 0x20 folds ASCII capitals onto small letters: 'A' (0x41) becomes 0x61, while '@'
    // gives 0x60 and '[' gives 0x7B, both just outside a to z.
    if (c < 0x80) return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9') || c == '_';
    auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || u_hasBinaryProperty(u, UCHAR_JOIN_CONTROL)) return true;
    switch (u_charType(u)) {
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_COMBINING_SPACING_MARK:
        case U_DECIMAL_DIGIT_NUMBER:
        case U_CONNECTOR_PUNCTUATION: return true;
        default: return false;
    }
}

// Copies the pattern piece by piece while tracking whether it is inside a class and how many
// groups RE2 will count. For \b(\d+) the output starts with "()(", boundaries holds group 1 and
// groups holds 2, so the pattern's first group is RE2's second.
Translated translate(std::string_view p, bool ascii_boundaries) {
    Translated t;
    t.expression.reserve(p.size());
    std::string& out = t.expression;
    int group = 0;  // RE2 groups opened so far
    bool in_class = false;
    std::size_t i = 0;
    while (i < p.size()) {
        char c = p[i];
        if (c == '\\' && i + 1 < p.size()) {
            char e = p[i + 1];
            if (e == 'Q') {  // literal span up to \E or the end
                std::size_t end = p.find("\\E", i + 2);
                std::size_t stop = end == std::string_view::npos ? p.size() : end + 2;
                // Copied whole, so that a parenthesis, bracket or \d in the span is neither
                // counted nor rewritten.
                out.append(p.substr(i, stop - i));
                i = stop;
                continue;
            }
            if (const std::string* body = class_for(e)) {
                if (in_class) out += *body;
                else out += '[' + *body + ']';
                i += 2;
                continue;
            }
            if (!in_class && !ascii_boundaries && (e == 'b' || e == 'B')) {
                out += "()";
                // The marker takes a group number like any other, so it must be counted here or
                // every later group would be off by one. With ascii_boundaries the escape is
                // passed on to RE2 instead.
                t.boundaries.push_back({++group, e == 'b'});
                i += 2;
                continue;
            }
            // Both characters go out together, so an escaped parenthesis opens no group and an
            // escaped bracket neither opens nor closes a class.
            out.append(p.substr(i, 2));
            i += 2;
            continue;
        }
        if (in_class) {
            if (c == '[' && i + 1 < p.size() && p[i + 1] == ':') {  // [:alpha:] inside a class
                std::size_t end = p.find(":]", i + 2);
                // The whole name is copied so that its ']' does not end the class; with no ":]"
                // ahead, the '[' is an ordinary member.
                std::size_t stop = end == std::string_view::npos ? i + 1 : end + 2;
                out.append(p.substr(i, stop - i));
                i = stop;
                continue;
            }
            if (c == ']') in_class = false;
            out += c;
            ++i;
            continue;
        }
        if (c == '[') {
            in_class = true;
            out += c;
            ++i;
            // A ']' right after '[' or '[^' is a literal member.
            if (i < p.size() && p[i] == '^') out += p[i++];
            if (i < p.size() && p[i] == ']') out += p[i++];
            continue;
        }
        if (c == '(') {
            std::string_view rest = p.substr(i);
            // (?<= and (?<! are lookbehinds, not names. They pass through unchanged, and RE2,
            // which has no lookbehind, refuses the pattern.
            bool named_angle = rest.starts_with("(?<") && rest.size() > 3 && rest[3] != '=' && rest[3] != '!';
            // Only capturing parentheses take a number; forms such as (?: and (?i) do not. The
            // count must follow RE2's, by order of opening.
            if (!rest.starts_with("(?") || named_angle || rest.starts_with("(?P<")) t.groups.push_back(++group);
            if (named_angle) {
                out += "(?P<";
                i += 3;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return t;
}

std::unique_ptr<Pattern> Pattern::compile(std::string_view pattern, bool regex, CompileFlags flags,
                                          bool ascii_boundaries) {
    auto compiled = std::unique_ptr<Pattern>(new Pattern);
    // A literal records no boundaries, so next takes its first match unchecked.
    if (regex) compiled->translated_ = translate(pattern, ascii_boundaries);
    else compiled->translated_.expression = RE2::QuoteMeta(re2::StringPiece(pattern.data(), pattern.size()));
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingUTF8);
    options.set_case_sensitive(!flags.case_insensitive);
    options.set_log_errors(false);
    // RE2 gives two thirds of its budget to the forward program and lets that
    // program use a quarter of its share for instructions; the rest goes to the
    // DFA caches. Six times the limit therefore bounds the program to it.
    options.set_max_mem(static_cast<int64_t>(6 * kProgramLimit));
    const std::string& expression = compiled->translated_.expression;
    // The flag prefix captures nothing, so group numbers stay as translate recorded them.
    std::string source = flags.multi_line ? "(?m)" + expression : expression;
    compiled->re_ = std::make_unique<RE2>(source, options);
    // Covers both a syntax error and a program too large for the memory limit.
    if (!compiled->re_->ok()) return nullptr;
    return compiled;
}

Pattern::Next Pattern::next(std::string_view text, std::size_t from, std::vector<re2::StringPiece>& groups) const {
    re2::StringPiece subject(text.data(), text.size());
    const bool checked = !translated_.boundaries.empty();
    // For a text of 1,000 bytes this is 8,000 + 1,048,576 = 1,056,576. The count it limits is not
    // reset here, so it adds up over successive calls on one Pattern.
    const std::size_t budget = 8 * text.size() + (1u << 20);
    // RE2 fills only the slots it is given: checking needs the marker groups too, and the caller
    // reads at least the whole match.
    groups.assign(std::max(groups.size(), checked ? group_slots() : std::size_t{1}), re2::StringPiece());
    while (from <= text.size()) {
        // RE2 gets the whole text and a start offset rather than a cut string, so ^ and its own \b
        // still see what precedes from.
        if (!re_->Match(subject, from, text.size(), RE2::UNANCHORED, groups.data(), static_cast<int>(groups.size())))
            return Next::None;
        if (!checked) return Next::Found;
        bool holds = true;
        for (const Boundary& b : translated_.boundaries) {
            const re2::StringPiece& mark = groups[static_cast<std::size_t>(b.group)];
            if (mark.data() == nullptr) continue;  // in a branch that did not take part
            auto at = static_cast<std::size_t>(mark.data() - text.data());
            // A boundary lies where exactly one side is a word character; \B needs both sides
            // alike.
            bool boundary = word_before(text, at) != word_after(text, at);
            if (boundary != b.word_boundary) {
                holds = false;
                break;
            }
        }
        if (holds) return Next::Found;
        // Try again from the next character after the start of the rejected match.
        auto start = static_cast<std::size_t>(groups[0].data() - text.data());
        std::size_t end = start + groups[0].size();
        rejected_bytes_ += end - from + 1;
        if (rejected_bytes_ > budget) return Next::OverBudget;
        if (start >= text.size()) return Next::None;
        // Stepping from the start, not the end, keeps matches that begin inside the rejected one.
        // With \bcat on "concat cat", the match at 3 fails, the count grows by 6 - 0 + 1 = 7, and
        // the search from 4 finds the one at 7.
        from = next_char(text, start);
    }
    return Next::None;
}

// Takes a group number as the pattern's writer counts it and gives RE2's, or -1 if there is no
// such group. For \b(\d+), 1 gives 2 and 2 gives -1.
int Pattern::group(std::size_t n) const {
    if (n == 0) return 0;
    if (n > translated_.groups.size()) return -1;
    return translated_.groups[n - 1];
}

// The result is already RE2's number, markers included, so it must not go through group as well.
int Pattern::named(const std::string& name) const {
    const auto& names = re_->NamedCapturingGroups();
    auto it = names.find(name);
    return it == names.end() ? -1 : it->second;
}

}  // namespace kavrin_core::document::edit
