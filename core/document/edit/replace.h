// Replacing every match of a find pattern in a flow. Finding itself, pattern
// checks and replacement expansion live with the pattern search (find.h).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/document/document.h"
#include "core/document/search/find.h"

namespace kavrin_core::document::edit {

// Replaces the matches from the last to the first, each by its expanded
// replacement in the style of the first matched character; returns how many
// matches there were (0 for an empty or invalid pattern). Runs in one pass
// over the flow, however many matches there are.
std::size_t replace_all_with(std::vector<Paragraph>& paragraphs, std::string_view pattern,
                             std::string_view replacement, const FindOptions& options);
std::size_t replace_all(std::vector<Paragraph>& paragraphs, std::string_view pattern, std::string_view replacement,
                        FindOptions options);

// The same result the plain way: each match located from the flow start, its
// replacement expanded alone, then delete_range and insert. Quadratic in the
// number of matches; the reference the one-pass replacement is checked
// against, and its way for flows that pass does not model.
std::size_t replace_all_one_by_one(std::vector<Paragraph>& paragraphs, std::string_view pattern,
                                   std::string_view replacement, const FindOptions& options);

}  // namespace kavrin_core::document::edit
