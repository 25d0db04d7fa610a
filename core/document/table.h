// Tables: rows of cells, each cell covering `span` grid columns (0 counts as 1),
// and the operations of the table commands and the layout.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/document/paragraph.h"

namespace kavrin_core::document {

// The narrowest a column is made by set_width, in points.
inline constexpr float kMinColumnWidth = 12.0f;
// The most grid columns a table read from a file is given: a span or repeat
// count past it (a tiny file can ask for billions) is not taken as read.
inline constexpr std::size_t kMaxTableColumns = 1024;
// A table's kept markup when a reader flattened a table inside one of its cells
// into that cell's paragraphs (RTF): a save cannot give the nesting back.
inline constexpr std::string_view kNestedTables = "nested";
// The kept markup of an object standing for a table inside a header, footer or note,
// whose model holds paragraphs only (RTF): the object's table is the table.
inline constexpr std::string_view kStoryTable = "story table";

// Where a cell's text stands in a row taller than it.
enum class CellAlign : unsigned char { top, center, bottom };

struct Cell {
    std::vector<Paragraph> paragraphs;
    std::size_t span = 1;  // grid columns covered
    // The width the file asks of the cell, for layout only: points, or a share
    // of the table's width (writers keep their own markup).
    std::optional<float> width;
    std::optional<float> share;
    // For layout only, as the widths.
    CellAlign align = CellAlign::top;
    // The room inside the cell's edges on the sides the cell gives its own, in
    // points, over its table's look.
    std::optional<float> inset_top, inset_bottom, inset_left, inset_right;
    // Goes on with the cell above it at the same grid column (merged down): the
    // cell where the merge starts lays its text over both rows.
    bool merged_above = false;

    // Span 1 holding one empty paragraph.
    static Cell empty();
    // The span, or 1 when it is 0.
    std::size_t effective_span() const { return span == 0 ? 1 : span; }
    // The paragraphs' texts joined with "\n".
    std::string text() const;

    bool operator==(const Cell&) const = default;
};

struct Row {
    std::vector<Cell> cells;
    std::size_t skip_before = 0;  // grid columns left empty before the first cell
    std::size_t skip_after = 0;   // and after the last
    bool header = false;          // a heading row, repeated on each page the table runs onto
    // The least height the file asks of the row in points, edges and cell margins
    // included, for layout only (writers keep their own markup). A height the
    // file calls exact is taken as a least one too: its text is never cut off.
    std::optional<float> height;
    // Never split over pages: a row that does not fit the room left starts the next page.
    bool keep_whole = false;
    // Points: the width of the line above the row where the file gives each row
    // its own (the widest border meeting there), over the table look's rule; for
    // layout only.
    std::optional<float> rule;

    // n empty cells.
    static Row empty(std::size_t n);
    // The sum of the cells' effective spans and the skipped columns.
    std::size_t columns() const;
    // Whether the row may run on over a page's end: not kept whole, and no cell
    // opening with a picture, which cannot be cut (such a row moves whole).
    bool may_break() const;
    // The grid column where cell k starts (past the last cell for k past the end).
    std::size_t column_of(std::size_t k) const;
    // The cell covering grid column g; absent in skipped columns and at or past the row's cells.
    std::optional<std::size_t> cell_at(std::size_t g) const;

    bool operator==(const Row&) const = default;
};

// What a file says of how its table's cells are drawn, for layout only: the
// room inside a cell's edges and whether the cells are ruled. Readers fill it;
// writers never put it out. Absent: the program's own choice.
struct TableLook {
    std::optional<float> inset_top, inset_bottom, inset_left, inset_right;  // points
    std::optional<bool> borders;
    std::optional<float> indent;  // points from the text's left edge to the table's
    // Points: the width of the rules across the table, which each row's top
    // adds to its height (where the table is ruled); the first row's top and
    // the table's foot take their own where given.
    std::optional<float> rule;
    std::optional<float> rule_top, rule_foot;
    // The table's width as a share of the text's (a width the file gives in
    // percent): its widths are proportions, scaled to that share.
    std::optional<float> share;
    // Each cell's text below its own top margin, not the row's largest (ODT).
    bool own_tops = false;

    bool operator==(const TableLook&) const = default;
};

struct Table {
    std::vector<Row> rows;
    std::vector<float> widths;  // points per grid column; may be empty or incomplete
    Boxed<Native> native;
    TableLook look;

    // max(rows, 1) rows of max(columns, 1) empty cells, no widths.
    static Table grid(std::size_t rows, std::size_t columns);
    // The widest row's column count; 0 without rows.
    std::size_t columns() const;
    // One width per column fitting `total`: the stored widths scaled when there is
    // exactly one per column with a positive sum, else equal shares.
    std::vector<float> column_widths(float total) const;
    // The widths the table is laid out at: its own, unscaled, when there is one
    // per column with a positive sum (a table wider than the text runs into
    // the margin, a narrow one stays narrow), scaled to its look's share of
    // `total` where it has one, else equal shares of `total`.
    std::vector<float> laid_widths(float total) const;
    // Resizes column i to about `width`, taking the difference from its neighbour.
    void set_width(std::size_t column, float width, float total);
    void insert_row(std::size_t index);
    // False (and nothing removed) for a bad index or the last row.
    bool delete_row(std::size_t index);
    void insert_column(std::size_t column);
    // False for a bad column or a table of one column.
    bool delete_column(std::size_t column);
    // Merges cell k of row r with its right neighbour.
    bool merge_right(std::size_t row, std::size_t cell);
    // Splits one column off the right of a merged cell.
    bool split(std::size_t row, std::size_t cell);

    bool operator==(const Table&) const = default;
};

// The width of the line above row r that its height takes in: none where the
// table is not ruled; the row's own, else the table's top rule over its first
// row and its rule across over the others.
float rule_above(const Table& table, std::size_t r);
// Sets the rows' lines from each row's widest top and bottom cell lines (in
// order, one pair a row): where two rows meet, separate borders add the upper's
// bottom and the lower's top, collapsing ones take the wider, as LibreOffice
// lays them out. The table's rule holds where the rows' lines are alike.
void set_row_rules(Table& table, const std::vector<std::pair<float, float>>& rules, bool collapsing);
// The rows cell c of row r covers downwards: 1, and one more for each row
// below whose cell at its grid column goes on with it; 1 for a cell that
// itself goes on with the one above. A cell going on that holds text ends it.
std::size_t rows_covered(const Table& table, std::size_t r, std::size_t c);
// Whether any cell goes on with the one above: without, a table has no merge
// down and a wide one need not be walked cell by cell for them.
bool has_merges(const Table& table);
// Whether cell c of row r goes on with a merge starting above it, whose text stands there.
bool covered_by_merge(const Table& table, std::size_t r, std::size_t c);

}  // namespace kavrin_core::document
