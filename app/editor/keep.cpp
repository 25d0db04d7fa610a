/*
 * Sums the height that must stay on one page from a paragraph's first row on, following the chain
 * of `keep_next` paragraphs.
 */
#include "app/editor/keep.h"

#include <algorithm>

namespace kavrin_desktop::editor::layout {
namespace {

float rows_height(const Placement& pl, const text::Galley& galley, std::size_t most) {
    float h = 0.0f;
    for (std::size_t r = 0; r < std::min(pl.rows.second, most); ++r) h += galley.rows[pl.rows.first + r].height();
    return h;
}

}  // namespace

float kept_need(const Paragraphs& paragraphs, const std::vector<Placement>& placements, const text::Galley& galley,
                std::size_t i, float fresh, float then) {
    const kavrin_core::document::ResolvedFormat& first = paragraphs[i].format.resolved.get();
    if (!first.keep_next && !first.keep_lines) return 0.0f;
    float need = rows_height(placements[i], galley, placements[i].rows.second);
    for (std::size_t k = i; need <= fresh && paragraphs[k].format.resolved->keep_next; ++k) {
        if (k + 1 >= placements.size()) return then > 0.0f ? need + placements[k].space_after + then : need;
        const Placement& next = placements[k + 1];
        need += placements[k].space_after + next.space_before;
        // The chain's end adds two rows at most: 40 px of rows, 8 after, 4 before and three 15 px
        // rows need 40 + 12 + 30 = 82.
        if (!paragraphs[k + 1].format.resolved->keep_next) return need + rows_height(next, galley, 2);
        need += rows_height(next, galley, next.rows.second);
    }
    // Reached with `keep_lines` alone, where the loop never starts, or once the sum passes
    // `fresh`.
    return need;
}

}  // namespace kavrin_desktop::editor::layout
