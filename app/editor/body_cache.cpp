#include "app/editor/body_cache.h"

#include <algorithm>
#include <variant>

namespace kavrin_desktop::editor::rich {

namespace doc = kavrin_core::document;

PagerMark mark_of(const layout::Pager& pager) {
    return {pager.page, pager.used, pager.reserved, pager.notes.size()};
}

void BodyCache::restore(layout::Pager& pager, const PagerMark& mark) const {
    pager.page = mark.page;
    pager.used = mark.used;
    pager.reserved = mark.reserved;
    const std::size_t n = std::min(mark.notes, notes_.size());
    if (pager.notes.size() > n) pager.notes.resize(n);
    pager.notes.insert(pager.notes.end(), notes_.begin() + static_cast<std::ptrdiff_t>(pager.notes.size()),
                       notes_.begin() + static_cast<std::ptrdiff_t>(n));
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0x100000001b3ull; }

std::uint64_t block_stamp(const std::vector<doc::Block>& blocks) {
    return mix(mix(0xcbf29ce484222325ull, blocks.size()), reinterpret_cast<std::uintptr_t>(blocks.data()));
}

std::uint64_t paragraphs_stamp(std::uint64_t h, const std::vector<doc::Paragraph>& paragraphs) {
    h = mix(h, paragraphs.size());
    for (const doc::Paragraph& p : paragraphs) {
        h = mix(h, p.runs.size());
        for (const doc::Run& run : p.runs) h = mix(h, run.text.size());
    }
    return h;
}

}  // namespace kavrin_desktop::editor::rich
