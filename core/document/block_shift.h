// Blocks put into or taken out of a document's block list. A long document's
// later blocks all move one place for an Enter or a join at its top: they move
// paragraph to paragraph, as nearly all of them are, rather than each through
// the variant's own dispatch (most of that move's cost).
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <variant>
#include <vector>

#include "core/document/document.h"

namespace kavrin_core::document {

inline void move_block(Block& to, Block&& from) {
    if (auto* p = std::get_if<Paragraph>(&from))
        if (auto* q = std::get_if<Paragraph>(&to)) {
            *q = std::move(*p);
            return;
        }
    to = std::move(from);
}

// `more` put in before block `at` (at most the end).
inline void insert_blocks(std::vector<Block>& blocks, std::size_t at, std::vector<Block>&& more) {
    const std::size_t n = blocks.size();
    const std::size_t k = more.size();
    if (k == 0) return;
    at = std::min(at, n);
    if (n + k > blocks.capacity()) blocks.reserve(std::max(n + k, 2 * n));
    blocks.resize(n + k);
    for (std::size_t j = n; j-- > at;) move_block(blocks[j + k], std::move(blocks[j]));
    for (std::size_t i = 0; i < k; ++i) move_block(blocks[at + i], std::move(more[i]));
}

// The blocks [at, at + count) taken out (as many of them as there are).
inline void erase_blocks(std::vector<Block>& blocks, std::size_t at, std::size_t count) {
    const std::size_t n = blocks.size();
    if (at >= n) return;
    count = std::min(count, n - at);
    if (count == 0) return;
    for (std::size_t j = at; j + count < n; ++j) move_block(blocks[j], std::move(blocks[j + count]));
    blocks.resize(n - count);
}

}  // namespace kavrin_core::document
