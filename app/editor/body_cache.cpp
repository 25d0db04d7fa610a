/*
 * Saves and restores the pager's position around body segments, so that layout can resume in the
 * middle of the document. `mark_of` takes the small snapshot, `meeting` picks the segments that
 * touch a range of places, and `restore` rebuilds the pager from a mark plus the lists stored at
 * the end of the frame.
 */
#include "app/editor/body_cache.h"

#include <algorithm>
#include <variant>

namespace kavrin_desktop::editor::rich {

namespace doc = kavrin_core::document;

// Only the number of footnotes is kept; `restore` gets the entries back from `notes_`. The values
// follow the field order of `PagerMark`.
PagerMark mark_of(const layout::Pager& pager) {
    return {pager.page, pager.used, pager.reserved, pager.notes.size(), pager.broken, pager.section};
}

void BodyCache::restore(layout::Pager& pager, const PagerMark& mark) const {
    pager.page = mark.page;
    pager.used = mark.used;
    pager.reserved = mark.reserved;
    pager.broken = mark.broken;
    pager.section = mark.section;
    // The sections begun by then: a span begins as the pager enters its first page.
    pager.grid.spans.clear();
    for (const page::Span& s : spans_)
        if (s.first <= mark.page) pager.grid.spans.push_back(s);
    pager.grid.blanks.clear();
    for (std::size_t b : blanks_)
        if (b <= mark.page) pager.grid.blanks.push_back(b);
    // Needs the page and the spans set above, since the grid is asked for that page's height.
    pager.limit = pager.grid.content_height(pager.page);
    // The pager's own notes are taken as the start of `notes_`. For a mark with 5 notes, a pager
    // holding 7 is cut to 5, and one holding 2 gains entries 2 to 4.
    const std::size_t n = std::min(mark.notes, notes_.size());
    if (pager.notes.size() > n) pager.notes.resize(n);
    pager.notes.insert(pager.notes.end(), notes_.begin() + static_cast<std::ptrdiff_t>(pager.notes.size()),
                       notes_.begin() + static_cast<std::ptrdiff_t>(n));
}

std::pair<std::size_t, std::size_t> meeting(const std::vector<std::pair<PagerMark, PagerMark>>& marks,
                                            std::pair<std::size_t, float> low, std::pair<std::size_t, float> high) {
    // Places only move forward through the segments, so both ends are found by bisection.
    auto place = [](const PagerMark& m) { return std::pair{m.page, m.used}; };
    // Both ends are inclusive. With segments at 0-100, 100-250 and 250-400 on page 0, the range
    // 120 to 250 gives {1, 3}: the first ends too early, and the third starts right at 250.
    const auto first = std::ranges::partition_point(marks, [&](const auto& m) { return place(m.second) < low; });
    const auto end = std::ranges::partition_point(marks, [&](const auto& m) { return !(high < place(m.first)); });
    const auto b = static_cast<std::size_t>(first - marks.begin());
    return {b, std::max(b, static_cast<std::size_t>(end - marks.begin()))};
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0x100000001b3ull; }

// Reads no block, so its cost is constant, but a block changed in place leaves the stamp as it
// was.
std::uint64_t block_stamp(const std::vector<doc::Block>& blocks) {
    return mix(mix(0xcbf29ce484222325ull, blocks.size()), reinterpret_cast<std::uintptr_t>(blocks.data()));
}

}  // namespace kavrin_desktop::editor::rich
