// Positions in a flow: a list of paragraphs edited as one text. Offsets count
// characters (Unicode scalar values); paragraphs are joined by one line feed
// and every atomic run is the one character U+FFFC. Nothing here keeps state:
// each call walks the paragraphs from the start and counts run texts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/document/document.h"
#include "core/document/edit/chars.h"
#include "core/document/search/find.h"
#include "core/document/unicode.h"

namespace kavrin_core::document::edit {

// A paragraph index and an offset inside that paragraph.
struct Location {
    std::size_t paragraph = 0;
    std::size_t offset = 0;

    bool operator==(const Location&) const = default;
};

// A half-open range of indices (paragraphs or blocks).
struct IndexRange {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const IndexRange&) const = default;
};

// One piece of a body as the rich editor lays it out: a run of text paragraphs
// edited as one flow, or a single block of any other kind.
struct Segment {
    struct Flow {
        std::size_t start = 0;  // block indices, end exclusive
        std::size_t end = 0;
        bool operator==(const Flow&) const = default;
    };
    struct Block {
        std::size_t index = 0;
        bool operator==(const Block&) const = default;
    };
    using Kind = std::variant<Flow, Block>;

    Kind kind;

    Segment(Flow f) : kind(f) {}   // NOLINT: implicit by design
    Segment(Block b) : kind(b) {}  // NOLINT
    const Flow* flow() const { return std::get_if<Flow>(&kind); }
    const Block* block() const { return std::get_if<Block>(&kind); }

    bool operator==(const Segment&) const = default;
};

// Text runs: none of image, note, comment, native object or field.
inline bool is_text_run(const Run& run) { return !run.is_atomic(); }
// Some run shows a picture: such a paragraph is laid out as a block of its own.
bool has_image(const Paragraph& paragraph);

// Letters and digits plus ' _ ʻ ʼ ’ (the one table lives in unicode.h).
inline bool is_word_char(char32_t c) { return unicode::is_word_char(c); }

std::string flow_text(std::span<const Paragraph> paragraphs);
std::size_t flow_len(std::span<const Paragraph> paragraphs);
// Flow offset of paragraph k's first character; past the end: flow length + 1
// (0 for an empty flow).
std::size_t paragraph_start(std::span<const Paragraph> paragraphs, std::size_t k);
// The paragraph holding a flow offset; an offset past the flow lands at the end
// of the last paragraph; (0, 0) for an empty flow.
Location locate(std::span<const Paragraph> paragraphs, std::size_t at);
// The paragraphs a flow range touches (the caret's paragraph when collapsed).
IndexRange paragraphs_in(std::span<const Paragraph> paragraphs, std::size_t start, std::size_t end);
// Makes a run boundary at a paragraph offset, splitting a text run when the
// offset falls inside it, and returns the index of the run after the boundary.
std::size_t boundary(Paragraph& paragraph, std::size_t offset);
// Flows of image-free paragraph blocks and every other block on its own.
std::vector<Segment> segments(std::span<const document::Block> blocks);
// The word around a character offset of a text: (start, end) as characters.
CharRange word_at(std::string_view text, std::size_t at);

// Takes the paragraphs of blocks [start, end) out as one list (other blocks in
// the range are dropped), runs `op` on it, puts the resulting paragraphs back
// in place of the range and returns what `op` returned.
template <class Op>
decltype(auto) with_flow(std::vector<document::Block>& blocks, std::size_t start, std::size_t end, Op&& op) {
    end = std::min(end, blocks.size());
    start = std::min(start, end);
    std::vector<Paragraph> flow;
    flow.reserve(end - start);
    for (std::size_t i = start; i < end; ++i)
        if (auto* p = std::get_if<Paragraph>(&blocks[i])) flow.push_back(std::move(*p));
    auto put_back = [&] {
        auto first = blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(start),
                                  blocks.begin() + static_cast<std::ptrdiff_t>(end));
        std::vector<document::Block> back;
        back.reserve(flow.size());
        for (Paragraph& p : flow) back.emplace_back(std::move(p));
        blocks.insert(first, std::make_move_iterator(back.begin()), std::make_move_iterator(back.end()));
    };
    if constexpr (std::is_void_v<std::invoke_result_t<Op, std::vector<Paragraph>&>>) {
        std::forward<Op>(op)(flow);
        put_back();
    } else {
        auto result = std::forward<Op>(op)(flow);
        put_back();
        return result;
    }
}

}  // namespace kavrin_core::document::edit
