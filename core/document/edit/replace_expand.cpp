#include "core/document/edit/replace_expand.h"

#include <algorithm>

namespace kavrin_core::document::edit {

namespace {

// A search that rejects matches for failing \b or \B adds to a count that
// gives up (OverBudget) past 1 MiB plus eight bytes per byte searched. One
// search of n bytes adds at most (n + 1)^2 to it.
constexpr std::size_t kBudgetFloor = std::size_t{1} << 20;

std::size_t worst_rejected(std::string_view matched) { return (matched.size() + 1) * (matched.size() + 1); }

bool is_name_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The number after '$' or inside braces names a group by number, else by name.
int group_index(const Pattern& pattern, std::string_view name) {
    if (name.empty()) return -1;
    if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        if (name.size() > 9) return -1;
        return pattern.group(static_cast<std::size_t>(std::stoul(std::string(name))));
    }
    return pattern.named(std::string(name));
}

// Fills the group references exactly as expand_replacement does.
std::string fill(std::string_view replacement, const Pattern& pattern, const std::vector<re2::StringPiece>& groups) {
    std::string out;
    out.reserve(replacement.size());
    auto group_text = [&](std::string_view name) {
        int g = group_index(pattern, name);
        if (g >= 0 && static_cast<std::size_t>(g) < groups.size() && groups[static_cast<std::size_t>(g)].data())
            out.append(groups[static_cast<std::size_t>(g)].data(), groups[static_cast<std::size_t>(g)].size());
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
            if (close == std::string_view::npos || close == i + 2) {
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

ReplacementExpander::ReplacementExpander(std::string_view pattern, std::string_view replacement,
                                         const FindOptions& options)
    : pattern_(pattern), replacement_(replacement), options_(options) {
    // Without a dollar sign nothing is filled in, whatever the pattern does.
    if (!options.regex || replacement.find('$') == std::string_view::npos) return;
    compiled_ = Pattern::compile(pattern_, true, {!options.match_case, false});
    if (!compiled_) return;
    verbatim_ = false;
    checks_words_ = !translate(pattern_).boundaries.empty();
}

const Pattern* ReplacementExpander::fresh_enough(std::string_view matched) {
    if (!checks_words_) return compiled_.get();  // nothing is counted between searches
    // A search gives up by a count kept across searches; while every search so
    // far could not have brought it near the floor, a reused pattern answers
    // as a new one. Past that, start over with a new one.
    std::size_t cost = worst_rejected(matched);
    if (spent_ > 0 && spent_ + cost > kBudgetFloor) {
        compiled_ = Pattern::compile(pattern_, true, {!options_.match_case, false});
        spent_ = 0;
        if (!compiled_) {  // compiled before, so not expected; expand as for a pattern that does not compile
            verbatim_ = true;
            return nullptr;
        }
    }
    spent_ += cost;
    return compiled_.get();
}

std::string ReplacementExpander::expand(std::string_view matched) {
    if (verbatim_) return replacement_;
    const Pattern* pattern = fresh_enough(matched);
    if (!pattern) return replacement_;
    groups_.assign(pattern->group_slots(), re2::StringPiece());
    Pattern::Next found = pattern->next(matched, 0, groups_);
    if (found == Pattern::Next::OverBudget) {
        // RE2's own ASCII boundaries, as a single expansion falls back to; rare
        // enough to compile each time.
        std::unique_ptr<Pattern> ascii = Pattern::compile(pattern_, true, {!options_.match_case, false}, true);
        if (!ascii) return replacement_;
        groups_.assign(ascii->group_slots(), re2::StringPiece());
        if (ascii->next(matched, 0, groups_) != Pattern::Next::Found) return replacement_;
        return fill(replacement_, *ascii, groups_);
    }
    if (found != Pattern::Next::Found) return replacement_;
    return fill(replacement_, *pattern, groups_);
}

}  // namespace kavrin_core::document::edit
