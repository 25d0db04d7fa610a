// Running numbers of consecutive list paragraphs, as the editor and the PDF
// export both count them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/document/paragraph.h"

namespace kavrin_core::document {

// One counter per level. A non-list paragraph restarts every level; a level
// forgets the counters deeper than itself; a level counted for the first time
// begins at its item's start number, and an item with a start number other than
// the one its level began at, or marked to restart, counts again from there.
class ListCounter {
public:
    // The number of a paragraph with this list (none for bullets and non-list paragraphs).
    std::optional<std::size_t> next(const ListItem* list);
    std::optional<std::size_t> next(const ListItem& list) { return next(&list); }
    std::optional<std::size_t> next(const Boxed<ListItem>& list) { return next(list ? &*list : nullptr); }
    std::optional<std::size_t> next(const std::optional<ListItem>& list) { return next(list ? &*list : nullptr); }
    std::optional<std::size_t> next(std::nullopt_t) { return next(static_cast<const ListItem*>(nullptr)); }
    // The counters of the last paragraph's level and the levels above it; a
    // level not counted since its last restart has none.
    std::span<const std::optional<std::size_t>> levels() const { return counts_; }

private:
    std::vector<std::optional<std::size_t>> counts_;
    std::vector<std::optional<std::uint32_t>> starts_;  // the start number each level began at
};

// The format a numbered level is counted in when its file names none: 1., a.,
// i. in turn down the levels.
NumberFormat default_number_format(std::size_t level);

// The bullet a level draws when its file names none: a disc, a circle, a
// square in turn down the levels.
std::string_view default_bullet(std::size_t level);

// Whether a label draws what a level without one draws: its own number in the
// default format, then a full stop; for a bullet, the level's own bullet.
bool is_default_label(const ListLabel& label, std::size_t level, ListKind kind = ListKind::Numbered);

}  // namespace kavrin_core::document
