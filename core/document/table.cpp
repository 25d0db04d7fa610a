// Table editing: rows, columns, merged cells and column widths.
#include "core/document/table.h"

#include <algorithm>
#include <numeric>
#include <ranges>

namespace kavrin_core::document {

namespace {

bool has_content(const Cell& cell) {
    for (const Paragraph& p : cell.paragraphs)
        for (const Run& r : p.runs)
            if (!r.text.empty()) return true;
    return false;
}

}  // namespace

float rule_above(const Table& table, std::size_t r) {
    const TableLook& look = table.look;
    // A table that does not say whether it has borders counts as ruled.
    if (!look.borders.value_or(true)) return 0.0f;
    if (r < table.rows.size() && table.rows[r].rule) return *table.rows[r].rule;
    const float across = look.rule.value_or(0.0f);
    return r == 0 ? look.rule_top.value_or(across) : across;
}

// Nothing changes when no line has a width or the pairs do not match the rows. For the pairs (1,
// 0.5), (1, 0.5), (2, 0.5), separate borders give 1, 1.5 and 2.5 above the rows, collapsing ones
// 1, 1 and 2.
void set_row_rules(Table& table, const std::vector<std::pair<float, float>>& rules, bool collapsing) {
    const bool lined = std::ranges::any_of(rules, [](const auto& r) { return r.first > 0.0f || r.second > 0.0f; });
    if (!lined || rules.size() != table.rows.size()) return;
    std::vector<float> above(rules.size());
    for (std::size_t r = 0; r < rules.size(); ++r) {
        const float top = rules[r].first, upper = r == 0 ? 0.0f : rules[r - 1].second;
        above[r] = collapsing ? std::max(top, upper) : top + upper;
    }
    TableLook& look = table.look;
    look.rule_top = above.front();
    look.rule_foot = rules.back().second;
    look.rule = above.size() > 1 ? above[1] : 0.0f;
    // Rows whose lines differ take their own; where they are alike the table's rule holds.
    if (std::ranges::all_of(above | std::views::drop(1), [&](float w) { return w == *look.rule; })) return;
    // Starts at the second row, since the first takes its line from rule_top.
    for (std::size_t r = 1; r < above.size(); ++r) table.rows[r].rule = above[r];
}

// Follows the merge by grid column rather than cell index, because spans and skipped columns shift
// the indices from row to row. A cell below has to start at exactly the same column to go on with
// it; its span is not compared.
std::size_t rows_covered(const Table& table, std::size_t r, std::size_t c) {
    if (r >= table.rows.size() || c >= table.rows[r].cells.size() || table.rows[r].cells[c].merged_above) return 1;
    const std::size_t g = table.rows[r].column_of(c);
    std::size_t n = 1;
    for (std::size_t below = r + 1; below < table.rows.size(); ++below, ++n) {
        const Row& row = table.rows[below];
        const auto k = row.cell_at(g);
        // A cell going on with the merge that holds text of its own keeps it in its row.
        if (!k || row.column_of(*k) != g || !row.cells[*k].merged_above || has_content(row.cells[*k])) break;
    }
    return n;
}

bool has_merges(const Table& table) {
    return std::ranges::any_of(table.rows, [](const Row& row) {
        return std::ranges::any_of(row.cells, [](const Cell& cell) { return cell.merged_above; });
    });
}

bool covered_by_merge(const Table& table, std::size_t r, std::size_t c) {
    if (r >= table.rows.size() || c >= table.rows[r].cells.size() || !table.rows[r].cells[c].merged_above) return false;
    const std::size_t g = table.rows[r].column_of(c);
    // Climbs to the cell where the merge starts, then asks rows_covered whether it really reaches
    // down to r, as a cell with text in between ends it. With a start in row 1 and text in row 3,
    // rows_covered gives 2: row 2 is covered (2 > 1), row 3 is not (2 > 2 fails).
    for (std::size_t above = r; above-- > 0;) {
        const auto k = table.rows[above].cell_at(g);
        if (!k || table.rows[above].column_of(*k) != g) return false;
        if (!table.rows[above].cells[*k].merged_above) return rows_covered(table, above, *k) > r - above;
    }
    return false;
}

bool Row::may_break() const {
    if (keep_whole) return false;
    for (const Cell& cell : cells) {
        if (cell.paragraphs.empty()) continue;
        // Only the start of a cell's first paragraph counts: runs without text or picture are
        // passed over, and the first text ends the search, so a picture after it does not hold the
        // row together.
        for (const Run& run : cell.paragraphs.front().runs) {
            if (run.image) return false;
            if (!run.text.empty()) break;
        }
    }
    return true;
}

std::size_t Row::columns() const {
    std::size_t n = skip_before + skip_after;
    for (const Cell& c : cells) n += c.effective_span();
    return n;
}

// With skip_before 1 and spans 2 and 1, the cells start at columns 1 and 3, and any k past them
// gives 4.
std::size_t Row::column_of(std::size_t k) const {
    std::size_t end = std::min(k, cells.size());
    std::size_t n = skip_before;
    for (std::size_t i = 0; i < end; ++i) n += cells[i].effective_span();
    return n;
}

// The inverse of column_of, where end is the column just past cell i. With skip_before 1 and spans
// 2 and 1, columns 1 and 2 give cell 0, column 3 gives cell 1, and 0 and 4 give none.
std::optional<std::size_t> Row::cell_at(std::size_t g) const {
    if (g < skip_before) return std::nullopt;
    std::size_t end = skip_before;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        end += cells[i].effective_span();
        if (end > g) return i;
    }
    return std::nullopt;
}

Table Table::grid(std::size_t rows, std::size_t columns) {
    Table t;
    std::size_t r = std::max<std::size_t>(rows, 1);
    std::size_t c = std::max<std::size_t>(columns, 1);
    t.rows.reserve(r);
    for (std::size_t i = 0; i < r; ++i) t.rows.push_back(Row::empty(c));
    return t;
}

std::size_t Table::columns() const {
    std::size_t n = 0;
    for (const Row& row : rows) n = std::max(n, row.columns());
    return n;
}

std::vector<float> Table::column_widths(float total) const {
    std::size_t n = std::max<std::size_t>(columns(), 1);
    if (widths.size() == n) {
        float sum = std::accumulate(widths.begin(), widths.end(), 0.0f);
        // Also keeps the division below from dividing by zero.
        if (sum > 0.0f) {
            std::vector<float> out;
            out.reserve(n);
            for (float w : widths) out.push_back(w / sum * total);
            return out;
        }
    }
    return std::vector<float>(n, total / static_cast<float>(n));
}

std::vector<float> Table::laid_widths(float total) const {
    const std::size_t n = std::max<std::size_t>(columns(), 1);
    // A share of 0.5 with a total of 400 scales the stored widths to add up to 200.
    if (widths.size() == n && std::accumulate(widths.begin(), widths.end(), 0.0f) > 0.0f)
        return look.share ? column_widths(*look.share * total) : widths;
    return column_widths(total);
}

void Table::set_width(std::size_t column, float width, float total) {
    std::size_t n = columns();
    if (rows.empty() || column >= n) return;
    // Resized by hand, the columns keep the widths they were shown at.
    if (look.share) {
        // Has to run before the share is reset, as laid_widths reads it.
        widths = laid_widths(total);
        look.share.reset();
    }
    if (widths.size() != n) widths = column_widths(total);
    // The right neighbour gives or takes the difference, or the left one for the last column, so
    // the sum of the two stays the same. A lone column is its own partner and simply changes.
    std::size_t partner = column + 1 < n ? column + 1 : (column > 0 ? column - 1 : column);
    float a = widths[column];
    float b = widths[partner];
    float sum = a + b;
    float w = std::max(width, kMinColumnWidth);
    // Leaves the neighbour its minimum where the two have room: columns of 100 and 50 asked for
    // 145 become 138 and 12.
    w = std::min(w, std::max(sum - kMinColumnWidth, kMinColumnWidth));
    widths[column] = w;
    if (partner != column) widths[partner] = sum - w;
}

void Table::insert_row(std::size_t index) {
    std::size_t n = std::max<std::size_t>(columns(), 1);
    auto at = rows.begin() + static_cast<std::ptrdiff_t>(std::min(index, rows.size()));
    rows.insert(at, Row::empty(n));
}

bool Table::delete_row(std::size_t index) {
    if (index >= rows.size() || rows.size() <= 1) return false;
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// Each row takes the new column in its own way, depending on what it has at p. Where a cell starts
// at p, a new cell goes before it; where one runs across p, it widens instead: a cell over columns
// 1 to 3 with p at 2 goes from span 3 to 4. A row ending before p with nothing skipped after it
// gets the cell at its own end.
void Table::insert_column(std::size_t column) {
    std::size_t count = columns();
    std::size_t p = std::min(column, count);
    for (Row& row : rows) {
        std::optional<std::size_t> k = row.cell_at(p);
        if (!k && p < row.skip_before) {
            ++row.skip_before;  // a column among the skipped ones is skipped too
        } else if (!k && row.skip_after > 0) {
            ++row.skip_after;
        } else if (!k) {
            row.cells.push_back(Cell::empty());
        } else if (row.column_of(*k) < p) {
            row.cells[*k].span = row.cells[*k].effective_span() + 1;
        } else {
            row.cells.insert(row.cells.begin() + static_cast<std::ptrdiff_t>(*k), Cell::empty());
        }
    }
    // Compared with the count from before the rows changed. The new column copies the width of the
    // one to its left, or of the first when it goes in front, but is at least kMinColumnWidth.
    if (widths.size() == count) {
        float w = kMinColumnWidth;
        if (count > 0) w = std::max(widths[p > 0 ? p - 1 : 0], kMinColumnWidth);
        widths.insert(widths.begin() + static_cast<std::ptrdiff_t>(p), w);
    }
}

bool Table::delete_column(std::size_t column) {
    std::size_t count = columns();
    if (rows.empty() || column >= count || count <= 1) return false;
    for (Row& row : rows) {
        std::optional<std::size_t> k = row.cell_at(column);
        // No cell here means the column is a skipped one, which shrinks the skip, or lies past the
        // row's end, which leaves the row as it is.
        if (!k) {
            if (column < row.skip_before) --row.skip_before;
            else if (column < row.columns() && row.skip_after > 0) --row.skip_after;
            continue;
        }
        Cell& cell = row.cells[*k];
        // A span of 0 counts as 1, so such a cell goes away whole.
        if (cell.span > 1) --cell.span;
        else row.cells.erase(row.cells.begin() + static_cast<std::ptrdiff_t>(*k));
    }
    if (widths.size() == count) widths.erase(widths.begin() + static_cast<std::ptrdiff_t>(column));
    return true;
}

bool Table::merge_right(std::size_t row, std::size_t cell) {
    if (row >= rows.size()) return false;
    std::vector<Cell>& cells = rows[row].cells;
    if (cell + 1 >= cells.size()) return false;
    // Moved out before the erase, which would destroy its paragraphs.
    Cell right = std::move(cells[cell + 1]);
    cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(cell) + 1);
    Cell& left = cells[cell];
    left.span = left.effective_span() + right.effective_span();
    // A side without text adds no paragraphs, so no blank lines gather around the other's text.
    // Spans add up either way: 0 and 2 give 3.
    if (has_content(right)) {
        if (has_content(left)) {
            for (Paragraph& p : right.paragraphs) left.paragraphs.push_back(std::move(p));
        } else {
            left.paragraphs = std::move(right.paragraphs);
        }
    }
    return true;
}

bool Table::split(std::size_t row, std::size_t cell) {
    if (row >= rows.size()) return false;
    std::vector<Cell>& cells = rows[row].cells;
    if (cell >= cells.size() || cells[cell].span <= 1) return false;
    // The text stays in the left cell and the row keeps its column count: a span of 3 becomes 2
    // and a new empty cell of 1.
    --cells[cell].span;
    cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(cell) + 1, Cell::empty());
    return true;
}

}  // namespace kavrin_core::document
