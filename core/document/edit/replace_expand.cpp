#include "core/document/edit/replace_expand.h"

#include "core/document/search/replacement.h"

namespace kavrin_core::document::edit {

namespace {

// A search that rejects matches for failing \b or \B adds to a count that
// gives up (OverBudget) past 1 MiB plus eight bytes per byte searched. One
// search of n bytes adds at most (n + 1)^2 to it.
constexpr std::size_t kBudgetFloor = std::size_t{1} << 20;

std::size_t worst_rejected(std::string_view matched) { return (matched.size() + 1) * (matched.size() + 1); }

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
        return fill_replacement(replacement_, *ascii, groups_);
    }
    if (found != Pattern::Next::Found) return replacement_;
    return fill_replacement(replacement_, *pattern, groups_);
}

}  // namespace kavrin_core::document::edit
