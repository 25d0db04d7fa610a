// Undo steps hold the document's blocks as shared storage: a block equal to
// one of the step before shares that one's storage, so a step costs what
// changed rather than a copy of the whole document, in time and in memory.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "core/document/document.h"

namespace kavrin_desktop::editor::rich {

using SharedBlock = std::shared_ptr<const kavrin_core::document::Block>;

// One block of a snapshot being made: a document block, or a paragraph of a
// story that is out of the document while it is shown.
struct BlockSource {
    const kavrin_core::document::Block* block = nullptr;
    const kavrin_core::document::Paragraph* paragraph = nullptr;
};

// The blocks, each equal to one of `last` at its place counted from the start
// or from the end being that one; the others copied. `from`, when given,
// receives for each block the index in `last` it shares, or kCopied.
inline constexpr std::size_t kCopied = static_cast<std::size_t>(-1);
std::vector<SharedBlock> share_blocks(std::span<const BlockSource> blocks, const std::vector<SharedBlock>& last,
                                      std::vector<std::size_t>* from = nullptr);
std::vector<SharedBlock> share_blocks(std::span<const kavrin_core::document::Block> blocks,
                                      const std::vector<SharedBlock>& last, std::vector<std::size_t>* from = nullptr);
// Copies for the document to own.
std::vector<kavrin_core::document::Block> own_blocks(const std::vector<SharedBlock>& blocks);

}  // namespace kavrin_desktop::editor::rich
