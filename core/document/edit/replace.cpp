/*
 * Replaces a pattern's matches, in one pass where the flow allows it and otherwise by editing the
 * paragraphs match by match. Both ways find the matches in a snapshot of the flow text before any
 * edit, so text that a replacement brings in is not searched again.
 */
#include "core/document/edit/replace.h"

#include <string>

#include "core/document/edit/flow.h"
#include "core/document/edit/replace_expand.h"
#include "core/document/edit/replace_fast.h"
#include "core/document/edit/style.h"
#include "core/document/edit/text_edit.h"

namespace kavrin_core::document::edit {

std::size_t replace_all_with(std::vector<Paragraph>& paragraphs, std::string_view pattern,
                             std::string_view replacement, const FindOptions& options) {
    const std::string text = flow_text(paragraphs);
    if (!replaceable_in_one_pass(paragraphs, text))
        return replace_all_one_by_one(paragraphs, pattern, replacement, options);
    const std::vector<CharRange> matches = find_with(text, pattern, options);
    ReplacementExpander expander(pattern, replacement, options);
    // A refusal comes before any paragraph changes, so the plain way starts from the same flow and
    // finds the same matches.
    if (!replace_matches(paragraphs, text, matches, expander))
        return replace_all_one_by_one(paragraphs, pattern, replacement, options);
    return matches.size();
}

std::size_t replace_all(std::vector<Paragraph>& paragraphs, std::string_view pattern, std::string_view replacement,
                        FindOptions options) {
    return replace_all_with(paragraphs, pattern, replacement, options);
}

std::size_t replace_all_one_by_one(std::vector<Paragraph>& paragraphs, std::string_view pattern,
                                   std::string_view replacement, const FindOptions& options) {
    const std::string text = flow_text(paragraphs);
    const std::vector<CharRange> matches = find_with(text, pattern, options);
    // Last to first, so the offsets of the matches still to do stay valid.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        // Read before the deletion, while the first matched character still carries its style.
        RunStyle style = style_at(paragraphs, it->start + 1);
        // Expanded from the snapshot, which the match's offsets refer to whatever was already
        // replaced behind it.
        std::string with = expand_replacement(text, *it, pattern, replacement, options);
        delete_range(paragraphs, it->start, it->end);
        insert(paragraphs, it->start, with, style);
    }
    return matches.size();
}

}  // namespace kavrin_core::document::edit
