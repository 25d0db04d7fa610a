#include "core/document/search/pattern.h"

#include <fmt/format.h>
#include <unicode/uset.h>

#include <memory>

namespace kavrin_core::document::edit {

namespace {

struct USetDeleter {
    void operator()(USet* s) const { uset_close(s); }
};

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
        if (uset_getItem(set.get(), i, &start, &end, nullptr, 0, &status) != 0) continue;  // strings: none here
        if (start >= 0xD800 && end <= 0xDFFF) continue;  // surrogates never occur in UTF-8 text
        if (start == end) body += fmt::format("\\x{{{:X}}}", start);
        else body += fmt::format("\\x{{{:X}}}-\\x{{{:X}}}", start, end);
    }
    return body;
}

// Built once from ICU's properties and kept for the life of the process.
struct Classes {
    std::string word, not_word, digit, not_digit, space, not_space;
};

const Classes& classes() {
    static const Classes* c = [] {
        // Perl's \w over Unicode: Alphabetic, marks, decimal digits, connector punctuation, joiners.
        const char16_t* word = u"[[:Alphabetic:][:M:][:Nd:][:Pc:][:Join_Control:]]";
        const char16_t* digit = u"[:Nd:]";
        const char16_t* space = u"[:White_Space:]";
        return new Classes{class_body(word, false),  class_body(word, true),   class_body(digit, false),
                           class_body(digit, true),  class_body(space, false), class_body(space, true)};
    }();
    return *c;
}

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

}  // namespace

std::string unicode_classes(std::string_view p) {
    std::string out;
    out.reserve(p.size());
    bool in_class = false;
    std::size_t i = 0;
    while (i < p.size()) {
        char c = p[i];
        if (c == '\\' && i + 1 < p.size()) {
            char e = p[i + 1];
            if (e == 'Q') {  // literal span up to \E or the end
                std::size_t end = p.find("\\E", i + 2);
                std::size_t stop = end == std::string_view::npos ? p.size() : end + 2;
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
            out.append(p.substr(i, 2));
            i += 2;
            continue;
        }
        if (in_class) {
            if (c == '[' && i + 1 < p.size() && p[i + 1] == ':') {  // [:alpha:] inside a class
                std::size_t end = p.find(":]", i + 2);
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
        if (c == '(' && p.substr(i).starts_with("(?<") && i + 3 < p.size() && p[i + 3] != '=' && p[i + 3] != '!') {
            out += "(?P<";
            i += 3;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

std::unique_ptr<RE2> compile(std::string_view expression, CompileFlags flags) {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingUTF8);
    options.set_case_sensitive(!flags.case_insensitive);
    options.set_log_errors(false);
    // RE2 gives two thirds of its budget to the forward program and lets that
    // program use a quarter of its share for instructions; the rest goes to the
    // DFA caches. Six times the limit therefore bounds the program to it.
    options.set_max_mem(static_cast<int64_t>(6 * kProgramLimit));
    std::string source = flags.multi_line ? "(?m)" + std::string(expression) : std::string(expression);
    auto re = std::make_unique<RE2>(source, options);
    if (!re->ok()) return nullptr;
    return re;
}

}  // namespace kavrin_core::document::edit
