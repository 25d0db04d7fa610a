// Changing the text of a flow in place: typing, pasting, objects, deleting,
// splitting and copying ranges. Every operation leaves the paragraphs it
// touched with canonical runs (see normalize); none of them fails.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/document/document.h"

namespace kavrin_core::document::edit {

using Flow = std::vector<Paragraph>;

// Drops empty text runs and merges neighbouring text runs of equal style,
// change mark and preserved properties. Object runs are never merged or dropped.
void normalize(Paragraph& paragraph);

// Inserts text in a style (carriage returns dropped, each line feed splits the
// paragraph); returns the offset just after it.
std::size_t insert(Flow& paragraphs, std::size_t at, std::string_view text, const RunStyle& style);
// Inserts an object run; returns the offset just after it.
std::size_t insert_atom(Flow& paragraphs, std::size_t at, const Run& run);
// Pastes paragraphs: the first joins the paragraph at the offset (taking on its
// properties), the last takes the rest of that paragraph; returns the offset
// just after the pasted text.
std::size_t insert_fragment(Flow& paragraphs, std::size_t at, const Flow& fragment);
// Removes the characters start..end; across paragraphs the first keeps its
// properties and takes the rest of the last. (Named so since `delete` is taken.)
void delete_range(Flow& paragraphs, std::size_t start, std::size_t end);
// delete_range, then insert at start; returns the offset after the new text.
std::size_t replace(Flow& paragraphs, std::size_t start, std::size_t end, std::string_view text,
                    const RunStyle& style);
// Cuts a paragraph at a paragraph offset and returns the tail, which keeps the
// paragraph's properties (a title or heading tail without text becomes Normal).
Paragraph split_paragraph(Paragraph& paragraph, std::size_t offset);
// Splits the paragraph holding the offset; returns the index of the tail.
std::size_t split_at(Flow& paragraphs, std::size_t at);
// A copy of the range start..end; its first paragraph carries the properties
// of the flow's first paragraph.
Flow slice(const Flow& paragraphs, std::size_t start, std::size_t end);
// Appends an empty paragraph unless the body ends in a paragraph without
// pictures; returns that last paragraph.
Paragraph& ensure_editable(std::vector<Block>& blocks);

}  // namespace kavrin_core::document::edit
