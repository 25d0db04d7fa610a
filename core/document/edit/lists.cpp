/*
 * Numbers a flow's list items by passing the paragraphs in order through one counter, and moves
 * the list items a range touches in or out.
 */
#include "core/document/edit/lists.h"

#include <algorithm>

#include "core/document/edit/flow.h"

namespace kavrin_core::document::edit {

std::vector<std::optional<std::size_t>> list_numbers(const std::vector<Paragraph>& paragraphs) {
    ListCounter counter;
    std::vector<std::optional<std::size_t>> out;
    out.reserve(paragraphs.size());
    for (const Paragraph& p : paragraphs) out.push_back(counter.next(p.format.list));
    return out;
}

bool shift_list_level(std::vector<Paragraph>& paragraphs, std::size_t start, std::size_t end, std::int8_t step) {
    if (paragraphs.empty()) return false;
    IndexRange range = paragraphs_in(paragraphs, start, end);
    bool changed = false;
    for (std::size_t i = range.start; i < range.end; ++i) {
        Boxed<ListItem>& list = paragraphs[i].format.list;
        if (!list) continue;
        // The sum is taken as an int, so level 0 with step -1 gives -1 and clamps to 0 instead of
        // wrapping; the level then equals the old one, and the item keeps its start and label.
        int level = std::clamp(static_cast<int>(list->level) + step, 0, static_cast<int>(kMaxListLevel));
        if (level != list->level) {
            // The start and the label were the old level's.
            *list = ListItem{list->kind, static_cast<std::uint8_t>(level)};
            changed = true;
        }
    }
    return changed;
}

}  // namespace kavrin_core::document::edit
