/*
 * Counts numbered list items level by level and supplies the default number formats and bullets.
 * `ListCounter` expects every paragraph in document order, those outside lists included.
 */
#include "core/document/list_numbering.h"

namespace kavrin_core::document {

std::optional<std::size_t> ListCounter::next(const ListItem* list) {
    if (!list) {
        counts_.clear();
        starts_.clear();
        return std::nullopt;
    }
    // Items at levels 0, 1, 1, 0, 1 count 1, 1, 2, 2, 1: going back to level 0 cuts off level 1's
    // count. A bullet leaves its own level's count as it was.
    counts_.resize(static_cast<std::size_t>(list->level) + 1);
    starts_.resize(counts_.size());
    if (list->kind != ListKind::Numbered) return std::nullopt;
    std::optional<std::size_t>& count = counts_.back();
    std::optional<std::uint32_t>& began = starts_.back();
    // Start numbers 5, 5, 8 give 5, 6, 8.
    if (count && !list->restart && !(list->start && list->start != began)) {
        ++*count;
    } else {
        count = list->start.value_or(1);
        began = list->start;
    }
    return count;
}

NumberFormat default_number_format(std::size_t level) {
    switch (level % 3) {
        case 0: return NumberFormat::Decimal;
        case 1: return NumberFormat::LowerLetter;
        default: return NumberFormat::LowerRoman;
    }
}

std::string_view default_bullet(std::size_t level) {
    switch (level % 3) {
        case 0: return "\u2022";
        case 1: return "\u25E6";
        default: return "\u25AA";
    }
}

bool is_default_label(const ListLabel& label, std::size_t level, ListKind kind) {
    if (kind == ListKind::Bullet) return label.text == default_bullet(level);
    if (level >= label.formats.size()) return false;
    // A label holds its number as a character of value level + 1, so level 0 is the character 1
    // and a full stop.
    const std::string own{static_cast<char>(level + 1), '.'};
    return label.text == own && label.formats[level] == default_number_format(level);
}

}  // namespace kavrin_core::document
