/*
 * Exercises editing of a table whose cells may span several columns, so that a column number and a
 * cell index can differ. Small tables are built, an operation is run, and spans, widths and
 * paragraphs are compared with worked-out values. Rows may have unequal lengths and stored widths
 * may be absent, and the operations have to cope with both.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/document/model.h"

namespace kavrin_core::document {
namespace {

Cell span_cell(std::size_t span, const char* text = nullptr) {
    Cell c = Cell::empty();
    c.span = span;
    if (text) c.paragraphs[0] = Paragraph::plain(text);
    return c;
}

Table three_and_two() {
    Table t;
    t.rows.push_back(Row::empty(3));
    t.rows.push_back(Row::empty(2));
    return t;
}

std::vector<std::size_t> spans(const Row& r) {
    std::vector<std::size_t> out;
    for (const Cell& c : r.cells) out.push_back(c.span);
    return out;
}

TEST(Table, GridMakesAtLeastOneEmptyCell) {
    Table one = Table::grid(0, 0);
    ASSERT_EQ(one.rows.size(), 1u);
    ASSERT_EQ(one.rows[0].cells.size(), 1u);
    EXPECT_EQ(one.rows[0].cells[0], Cell::empty());
    Table t = Table::grid(2, 3);
    EXPECT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.columns(), 3u);
    EXPECT_EQ(t.rows[1].cells[2].paragraphs, std::vector<Paragraph>{Paragraph{}});
    EXPECT_TRUE(t.widths.empty());
}

TEST(Table, RowGeometryCountsSpanZeroAsOne) {
    // The cells cover columns 0 to 1, 2 and 3. A cell index past the end gives the full column
    // count, 4, while a column past the end has no cell.
    Row r{{span_cell(2), span_cell(0), span_cell(1)}};
    EXPECT_EQ(r.columns(), 4u);
    EXPECT_EQ(r.column_of(1), 2u);
    EXPECT_EQ(r.column_of(9), 4u);
    EXPECT_EQ(r.cell_at(1), 0u);
    EXPECT_EQ(r.cell_at(2), 1u);
    EXPECT_EQ(r.cell_at(3), 2u);
    EXPECT_EQ(r.cell_at(4), std::nullopt);
}

TEST(Table, ColumnWidths) {
    Table t = three_and_two();
    EXPECT_EQ(t.columns(), 3u);
    struct Case { std::vector<float> stored, want; };
    // Stored widths are proportions: 10, 20 and 30 sum to 60, so a total of 300 scales them by 5.
    // When their number differs from the column count or they sum to zero, the total is split
    // evenly.
    for (const Case& c : std::initializer_list<Case>{
             {{}, {100, 100, 100}},
             {{10, 20, 30}, {50, 100, 150}},
             {{10, 20}, {100, 100, 100}},
             {{0, 0, 0}, {100, 100, 100}},
         }) {
        t.widths = c.stored;
        EXPECT_EQ(t.column_widths(300), c.want);
    }
    EXPECT_EQ(Table{}.column_widths(250), std::vector<float>{250});
}

TEST(Table, SetWidthKeepsThePairSum) {
    struct Case { std::size_t column; float width; std::vector<float> want; };
    // Columns start at 100 each, and a change is taken from the right neighbour, or from the left
    // one for the last column. Columns 1 and 2 share 200, so a wish for 195 is cut to 188 to leave
    // the neighbour the minimum of 12.
    for (const Case& c : std::initializer_list<Case>{
             {1, 180, {100, 180, 20}},
             {1, 195, {100, 188, 12}},
             {1, 5, {100, 12, 188}},
             {2, 150, {100, 50, 150}},
         }) {
        Table t = Table::grid(1, 3);
        t.set_width(c.column, c.width, 300);
        EXPECT_EQ(t.widths, c.want);
    }
    Table single = Table::grid(1, 1);
    single.set_width(0, 500, 100);
    EXPECT_EQ(single.widths, std::vector<float>{188});
    Table unchanged = Table::grid(1, 2);
    unchanged.set_width(2, 50, 100);
    EXPECT_TRUE(unchanged.widths.empty());
}

TEST(Table, RowsInsertAndDelete) {
    Table t = three_and_two();
    t.insert_row(99);
    EXPECT_EQ(t.rows.size(), 3u);
    // The new row gets 3 cells to match the widest row, although the row before it has 2.
    EXPECT_EQ(t.rows[2].cells.size(), 3u);
    EXPECT_TRUE(t.delete_row(0));
    EXPECT_FALSE(t.delete_row(5));
    Table one = Table::grid(1, 2);
    EXPECT_FALSE(one.delete_row(0));
    EXPECT_EQ(one.rows.size(), 1u);
    Table empty;
    empty.insert_row(0);
    EXPECT_EQ(empty.rows[0].cells.size(), 1u);
}

TEST(Table, InsertColumnGrowsMergedCellsAndWidths) {
    Table t;
    t.rows.push_back(Row{{span_cell(2, "m"), span_cell(1)}});
    t.rows.push_back(Row::empty(3));
    t.rows.push_back(Row::empty(1));
    t.widths = {100, 60, 80};
    // Column 1 lies inside the merged cell of the first row, so that cell widens instead of being
    // cut, and the one-cell row gets a cell at its end. The new width copies the column to the
    // left, 100.
    t.insert_column(1);
    EXPECT_EQ(spans(t.rows[0]), (std::vector<std::size_t>{3, 1}));
    EXPECT_EQ(spans(t.rows[1]), (std::vector<std::size_t>{1, 1, 1, 1}));
    EXPECT_EQ(spans(t.rows[2]), (std::vector<std::size_t>{1, 1}));
    EXPECT_EQ(t.widths, (std::vector<float>{100, 100, 60, 80}));

    Table narrow = Table::grid(1, 2);
    narrow.widths = {8, 50};
    narrow.insert_column(0);
    EXPECT_EQ(narrow.widths, (std::vector<float>{12, 8, 50}));

    Table none;
    none.insert_column(3);
    EXPECT_EQ(none.widths, std::vector<float>{12});
}

TEST(Table, DeleteColumn) {
    Table one = Table::grid(2, 1);
    EXPECT_FALSE(one.delete_column(0));
    Table t;
    t.rows.push_back(Row{{span_cell(2), span_cell(1)}});
    t.rows.push_back(Row::empty(3));
    t.rows.push_back(Row::empty(1));
    t.widths = {1, 2, 3};
    // The merged cell shrinks from 2 to 1, the second row loses a cell, and the third row, which
    // does not reach column 1, stays as it is.
    EXPECT_TRUE(t.delete_column(1));
    EXPECT_EQ(spans(t.rows[0]), (std::vector<std::size_t>{1, 1}));
    EXPECT_EQ(t.rows[1].cells.size(), 2u);
    EXPECT_EQ(t.rows[2].cells.size(), 1u);
    EXPECT_EQ(t.widths, (std::vector<float>{1, 3}));
    EXPECT_FALSE(t.delete_column(2));
}

TEST(Table, MergeRightKeepsContent) {
    struct Case { const char* left; const char* right; std::vector<std::string> want; };
    // An empty side adds no paragraph, but two empty cells still leave one. The left span of 0
    // counts as 1, hence the merged span of 2.
    for (const Case& c : std::initializer_list<Case>{
             {nullptr, "r", {"r"}},
             {"l", "r", {"l", "r"}},
             {"l", nullptr, {"l"}},
             {nullptr, nullptr, {""}},
         }) {
        Table t;
        t.rows.push_back(Row{{span_cell(0, c.left), span_cell(1, c.right)}});
        ASSERT_TRUE(t.merge_right(0, 0));
        ASSERT_EQ(t.rows[0].cells.size(), 1u);
        const Cell& merged = t.rows[0].cells[0];
        EXPECT_EQ(merged.span, 2u);
        std::vector<std::string> texts;
        for (const Paragraph& p : merged.paragraphs) texts.push_back(p.text());
        EXPECT_EQ(texts, c.want);
    }
    Table t = Table::grid(1, 2);
    EXPECT_FALSE(t.merge_right(0, 1));
    EXPECT_FALSE(t.merge_right(3, 0));
}

TEST(Table, SplitMergedCell) {
    Table t;
    t.rows.push_back(Row{{span_cell(3, "keep")}});
    // Splitting takes one column off the right as a new empty cell, 3 into 2 and 1; a cell of span
    // 1 has nothing to give.
    ASSERT_TRUE(t.split(0, 0));
    EXPECT_EQ(spans(t.rows[0]), (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(t.rows[0].cells[0].text(), "keep");
    EXPECT_EQ(t.rows[0].cells[1], Cell::empty());
    EXPECT_FALSE(t.split(0, 1));
}

}  // namespace
}  // namespace kavrin_core::document
