#include "core/document/search/find.h"

#include <algorithm>

#include "core/document/search/pattern.h"
#include "core/document/unicode.h"
#include "core/document/utf8.h"

namespace kavrin_core::document::edit {

namespace {

std::string expression_of(std::string_view pattern, bool regex) {
    return regex ? unicode_classes(pattern) : RE2::QuoteMeta(re2::StringPiece(pattern.data(), pattern.size()));
}

std::string_view view(const re2::StringPiece& p) { return {p.data(), p.size()}; }

// Whole words: the characters around a hit must not be word characters.
bool stands_alone(std::string_view text, ByteRange r) {
    if (r.start > 0) {
        std::size_t pos = r.start;
        if (unicode::is_word_char(utf8::prev(text, pos))) return false;
    }
    if (r.end < text.size()) {
        std::size_t pos = r.end;
        if (unicode::is_word_char(utf8::next(text, pos))) return false;
    }
    return true;
}

std::size_t next_char_end(std::string_view text, std::size_t pos) {
    ++pos;
    while (pos < text.size() && !utf8::is_lead(static_cast<unsigned char>(text[pos]))) ++pos;
    return pos;
}

// The number after '$' or inside braces names a group by number, else by name.
int group_index(const RE2& re, std::string_view name) {
    if (name.empty()) return -1;
    if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        if (name.size() > 9) return -1;
        return std::stoi(std::string(name));
    }
    const auto& named = re.NamedCapturingGroups();
    auto it = named.find(std::string(name));
    return it == named.end() ? -1 : it->second;
}

bool is_name_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

std::string expand(std::string_view replacement, const RE2& re, const std::vector<re2::StringPiece>& groups) {
    std::string out;
    out.reserve(replacement.size());
    auto group_text = [&](std::string_view name) {
        int g = group_index(re, name);
        if (g >= 0 && static_cast<std::size_t>(g) < groups.size() && groups[static_cast<std::size_t>(g)].data())
            out += view(groups[static_cast<std::size_t>(g)]);
    };
    std::size_t i = 0;
    while (i < replacement.size()) {
        char c = replacement[i];
        if (c != '$' || i + 1 >= replacement.size()) {
            out += c;
            ++i;
            continue;
        }
        char n = replacement[i + 1];
        if (n == '$') {
            out += '$';
            i += 2;
        } else if (n == '{') {
            std::size_t close = replacement.find('}', i + 2);
            if (close == std::string_view::npos || close == i + 2) {  // not a reference: a plain dollar
                out += '$';
                ++i;
                continue;
            }
            group_text(replacement.substr(i + 2, close - i - 2));
            i = close + 1;
        } else if (is_name_char(n)) {
            std::size_t end = i + 1;
            while (end < replacement.size() && is_name_char(replacement[end])) ++end;
            group_text(replacement.substr(i + 1, end - i - 1));
            i = end;
        } else {
            out += '$';
            ++i;
        }
    }
    return out;
}

}  // namespace

std::vector<CharRange> char_ranges(std::string_view text, const std::vector<ByteRange>& ranges) {
    // Every boundary is looked up once in one walk over the text.
    std::vector<std::size_t> bounds;
    bounds.reserve(ranges.size() * 2);
    for (const ByteRange& r : ranges) {
        bounds.push_back(r.start);
        bounds.push_back(r.end);
    }
    std::vector<std::size_t> sorted = bounds;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // chars[k] = characters starting before byte sorted[k].
    std::vector<std::size_t> chars(sorted.size());
    std::size_t pos = 0, count = 0;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        std::size_t limit = std::min(sorted[k], text.size());
        for (; pos < limit; ++pos) count += utf8::is_lead(static_cast<unsigned char>(text[pos]));
        chars[k] = count + (sorted[k] > text.size() ? 1 : 0);
    }
    auto lookup = [&](std::size_t byte) {
        return chars[static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), byte) - sorted.begin())];
    };
    std::vector<CharRange> out;
    out.reserve(ranges.size());
    for (const ByteRange& r : ranges) out.push_back({lookup(r.start), lookup(r.end)});
    return out;
}

std::vector<CharRange> find_with(std::string_view text, std::string_view pattern, const FindOptions& options) {
    if (pattern.empty()) return {};
    std::unique_ptr<RE2> re = compile(expression_of(pattern, options.regex), {!options.match_case, true});
    if (!re) return {};
    re2::StringPiece subject(text.data(), text.size());
    std::vector<ByteRange> hits;
    std::size_t pos = 0;
    re2::StringPiece m;
    while (pos <= text.size() && re->Match(subject, pos, text.size(), RE2::UNANCHORED, &m, 1)) {
        auto start = static_cast<std::size_t>(m.data() - text.data());
        std::size_t end = start + m.size();
        if (end == start) {  // empty matches are skipped
            if (start >= text.size()) break;
            pos = next_char_end(text, start);
            continue;
        }
        ByteRange hit{start, end};
        if (!options.whole_word || stands_alone(text, hit)) hits.push_back(hit);
        pos = end;
    }
    return char_ranges(text, hits);
}

std::vector<CharRange> find(std::string_view text, std::string_view pattern, FindOptions options) {
    return find_with(text, pattern, options);
}

std::vector<CharRange> find(std::string_view text, std::string_view pattern, bool match_case, bool whole_word,
                            bool regex) {
    return find_with(text, pattern, FindOptions{match_case, whole_word, regex});
}

bool is_valid_pattern(std::string_view pattern, const FindOptions& options) {
    if (!options.regex) return true;
    return compile(expression_of(pattern, true), {}) != nullptr;
}

std::string expand_replacement(std::string_view text, CharRange match, std::string_view pattern,
                               std::string_view replacement, const FindOptions& options) {
    if (!options.regex) return std::string(replacement);
    // The matched characters.
    std::size_t pos = 0, index = 0;
    while (pos < text.size() && index < match.start) {
        utf8::next(text, pos);
        ++index;
    }
    std::size_t start = pos;
    for (std::size_t n = match.start; n < match.end && pos < text.size(); ++n) utf8::next(text, pos);
    std::string_view matched = text.substr(start, pos - start);

    std::unique_ptr<RE2> re = compile(expression_of(pattern, true), {!options.match_case, false});
    if (!re) return std::string(replacement);
    std::vector<re2::StringPiece> groups(static_cast<std::size_t>(re->NumberOfCapturingGroups()) + 1);
    re2::StringPiece subject(matched.data(), matched.size());
    if (!re->Match(subject, 0, matched.size(), RE2::UNANCHORED, groups.data(), static_cast<int>(groups.size())))
        return std::string(replacement);
    return expand(replacement, *re, groups);
}

}  // namespace kavrin_core::document::edit
