// Replacing all matches of a flow in one pass over it. The result is the one
// of replacing them one by one from the last to the first with delete_range
// and insert: the same paragraphs, runs, styles and properties.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/document/document.h"
#include "core/document/edit/replace_expand.h"
#include "core/document/search/find.h"

namespace kavrin_core::document::edit {

// False for flows the one-pass build does not model: an object run whose text
// is not the one object character, or text that is not valid UTF-8.
bool replaceable_in_one_pass(const std::vector<Paragraph>& paragraphs, std::string_view text);

// Replaces `matches` (found in `text`, the flow text of the paragraphs, in
// text order, non-overlapping, non-empty). False, with nothing changed, when a
// replacement splits or joins a paragraph whose kept markup holds range marks:
// those go the plain way, where each mark goes to one paragraph.
bool replace_matches(std::vector<Paragraph>& paragraphs, std::string_view text,
                     const std::vector<CharRange>& matches, ReplacementExpander& expander);

}  // namespace kavrin_core::document::edit
