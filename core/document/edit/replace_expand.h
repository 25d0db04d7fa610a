// Expanding the replacement of many matches of one pattern. The result for a
// match is the one expand_replacement gives: the pattern is run again on the
// matched text alone and its groups fill $1, ${1}, $name, ${name} and $$. The
// pattern is compiled once instead of once per match.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/search/find.h"
#include "core/document/search/pattern.h"

namespace kavrin_core::document::edit {

class ReplacementExpander {
public:
    ReplacementExpander(std::string_view pattern, std::string_view replacement, const FindOptions& options);

    // The text that replaces a match whose characters are `matched`.
    std::string expand(std::string_view matched);

private:
    // A compiled pattern ready for a search of `matched` that behaves as the
    // search of a freshly compiled one would.
    const Pattern* fresh_enough(std::string_view matched);

    std::string pattern_;
    std::string replacement_;
    FindOptions options_;
    bool verbatim_ = true;        // the replacement comes out unchanged for every match
    bool checks_words_ = false;   // the pattern has \b or \B, checked after each RE2 match
    std::unique_ptr<Pattern> compiled_;
    std::size_t spent_ = 0;       // bound on the rejected bytes counted by compiled_
    std::vector<re2::StringPiece> groups_;
};

}  // namespace kavrin_core::document::edit
