#include "core/document/list_numbering.h"

namespace kavrin_core::document {

std::optional<std::size_t> ListCounter::next(const std::optional<ListItem>& list) {
    if (!list) {
        counts_.clear();
        return std::nullopt;
    }
    counts_.resize(static_cast<std::size_t>(list->level) + 1);
    if (list->kind != ListKind::Numbered) return std::nullopt;
    std::optional<std::size_t>& count = counts_.back();
    count = count ? *count + 1 : list->start.value_or(1);
    return count;
}

}  // namespace kavrin_core::document
