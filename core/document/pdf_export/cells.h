// What a table cell holds, set as lines: its paragraphs one below the other,
// and a table inside it as bands of lines, each band the lines of its cells
// that start in it and the cells' rules. Both the export's pages and the
// editor's kept objects set nested tables through it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/document/list_numbering.h"
#include "core/document/pdf_export/typeset.h"
#include "core/document/table.h"

namespace kavrin_core::document::pdf_export {

// Lines set one below the other at their offsets.
struct Stack {
    std::vector<std::pair<float, Line>> lines;
    float height = 0.0f;
};

// The room inside a cell's edges when the file gives none, in points.
inline constexpr float kCellInset = 4.0f;

// A row's height: its tallest cell with the cells' margins, or the least the file asks.
inline float row_height_of(const Row& row, float tallest, float insets) {
    return std::max(tallest + insets, row.height.value_or(0.0f));
}

// Moves a cell's lines down by the share of `room` (the row's height left under
// them) its alignment asks.
inline void align_in_row(Stack& stack, CellAlign align, float room) {
    const float shift = align == CellAlign::center ? room / 2.0f : align == CellAlign::bottom ? room : 0.0f;
    if (shift <= 0.0f) return;
    for (auto& [offset, line] : stack.lines) offset += shift;
}


// The table a paragraph holds when it is a kept nested table alone.
const Table* nested_table(const Paragraph& paragraph);

// Whether a cell's paragraph, its last (`last`) after `before`, is empty right
// after a nested table: LibreOffice gives it no room (DOCX and ODT alike).
bool hidden_after_table(const Paragraph* before, const Paragraph& paragraph, bool last);

// The least of the row's cells' last spaces after: room at the row's foot
// that may lie past a page's foot, so a row whose text fits stays on the
// page (LibreOffice breaks the page below it).
float row_tail(const Row& row);

// `cell`: a table cell's paragraphs, whose first space before and last space
// after lie inside the cell, as LibreOffice lays them; elsewhere the flow's
// ends take none.
Stack stack_lines(Typesetter& typesetter, const std::vector<Paragraph>& paragraphs, float width,
                  const Context& context, bool cell = false);

// The table at its own widths (equal shares of `width` without them), one
// band a line: a band ends where no cell's line runs across, so a page can
// break the table between bands as between the lines of a paragraph.
std::vector<Line> table_bands(Typesetter& typesetter, const Table& table, float width, const Context& context);

}  // namespace kavrin_core::document::pdf_export
