// List numbers from the kind and level of consecutive paragraphs, and moving a
// selection's list items a level in or out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/document/document.h"
#include "core/document/list_numbering.h"

namespace kavrin_core::document::edit {

// The deepest list level (levels count from 0).
inline constexpr std::uint8_t kMaxListLevel = 8;

// One number per paragraph, for the numbered items.
std::vector<std::optional<std::size_t>> list_numbers(const std::vector<Paragraph>& paragraphs);
// Moves the list paragraphs that the range touches by `step` levels (within
// 0..8); true when some level changed. Non-list paragraphs are left alone.
bool shift_list_level(std::vector<Paragraph>& paragraphs, std::size_t start, std::size_t end, std::int8_t step);

}  // namespace kavrin_core::document::edit
