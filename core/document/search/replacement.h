// Filling a replacement text from the groups of one match.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "core/document/search/pattern.h"

namespace kavrin_core::document::edit {

// `replacement` with $1, ${1}, $name and ${name} replaced by the text of that
// group of `pattern` in `groups` (nothing for a group that did not take part
// or does not exist) and $$ by one dollar; any other dollar stays as it is.
std::string fill_replacement(std::string_view replacement, const Pattern& pattern,
                             const std::vector<re2::StringPiece>& groups);

}  // namespace kavrin_core::document::edit
