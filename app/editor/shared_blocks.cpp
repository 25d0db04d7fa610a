/*
 * Builds an undo step's block list by reusing the previous step's storage where a block is found
 * unchanged and copying the rest. The overload for plain blocks wraps them as sources for the main
 * share_blocks(), while own_blocks() goes the other way and makes independent copies.
 */
#include "app/editor/shared_blocks.h"

namespace kavrin_desktop::editor::rich {

namespace doc = kavrin_core::document;

namespace {

// A source without a block must carry a paragraph, which equals only a block holding an equal
// paragraph.
bool same(const BlockSource& source, const doc::Block& block) {
    if (source.block) return *source.block == block;
    const auto* p = std::get_if<doc::Paragraph>(&block);
    return p && *p == *source.paragraph;
}

}  // namespace

std::vector<SharedBlock> share_blocks(std::span<const BlockSource> blocks, const std::vector<SharedBlock>& last,
                                      std::vector<std::size_t>* from) {
    std::vector<SharedBlock> out;
    out.reserve(blocks.size());
    if (from) {
        from->clear();
        from->reserve(blocks.size());
    }
    const std::size_t n = blocks.size();
    auto take = [&](SharedBlock block, std::size_t index) {
        out.push_back(std::move(block));
        if (from) from->push_back(index);
    };
    // Each block is compared with at most two old ones. With A B C before and A X B C now, X is
    // copied, and B at 2 finds index 2 + 3 - 4 = 1. An old block can be shared twice: A A grown to
    // A A A gives indexes 0, 1, 1.
    for (std::size_t i = 0; i < n; ++i) {
        const BlockSource& source = blocks[i];
        if (i < last.size() && same(source, *last[i])) {
            take(last[i], i);
            continue;
        }
        // An edit before it added or removed blocks: the same block counted from the end.
        if (const std::size_t from_end = i + last.size(); from_end >= n && from_end - n < last.size() &&
                                                          same(source, *last[from_end - n])) {
            take(last[from_end - n], from_end - n);
            continue;
        }
        take(source.block ? std::make_shared<const doc::Block>(*source.block)
                          : std::make_shared<const doc::Block>(*source.paragraph),
             kCopied);
    }
    return out;
}

std::vector<SharedBlock> share_blocks(std::span<const doc::Block> blocks, const std::vector<SharedBlock>& last,
                                      std::vector<std::size_t>* from) {
    std::vector<BlockSource> sources;
    sources.reserve(blocks.size());
    for (const doc::Block& b : blocks) sources.push_back({&b, nullptr});
    return share_blocks(sources, last, from);
}

std::vector<doc::Block> own_blocks(const std::vector<SharedBlock>& blocks) {
    std::vector<doc::Block> out;
    out.reserve(blocks.size());
    for (const SharedBlock& b : blocks) out.push_back(*b);
    return out;
}

}  // namespace kavrin_desktop::editor::rich
