// A row that skips grid columns (a Word row with gridBefore/gridAfter) keeps its cells in
// their columns in every writer that can say so: the skipped room comes back as empty cells.
#include <gtest/gtest.h>

#include "core/document/io/io.h"

using namespace kavrin_core::document;

namespace {

Paragraph para(const char* t) { return Paragraph::plain(t); }

Cell cell(const char* t) {
    Cell c;
    c.paragraphs = {para(t)};
    return c;
}

// The grid column of the first cell holding `want` in row r, if any.
std::optional<std::size_t> column_of(const Table& t, std::size_t r, const std::string& want) {
    if (r >= t.rows.size()) return std::nullopt;
    const Row& row = t.rows[r];
    for (std::size_t k = 0; k < row.cells.size(); ++k)
        if (row.cells[k].text() == want) return row.column_of(k);
    return std::nullopt;
}

}  // namespace

TEST(GridSkips, SkippedColumnsKeepTheirRoomInEveryWriter) {
    Table t;
    Row full;
    full.cells = {cell("a"), cell("b"), cell("c")};
    Row late;
    late.skip_before = 1;
    late.cells = {cell("x"), cell("y")};
    Row early;
    early.cells = {cell("p")};
    early.skip_after = 2;
    t.rows = {full, late, early};
    Document doc;
    doc.blocks = {para("before"), t, para("after")};

    // RTF says it by the row's left edge (\trleft), which LibreOffice honours and our reader
    // does not read back into columns.
    for (DocFormat format : {DocFormat::Html, DocFormat::Odt, DocFormat::Markdown, DocFormat::Docx}) {
        SCOPED_TRACE(static_cast<int>(format));
        auto bytes = write(doc, format);
        ASSERT_TRUE(bytes) << bytes.error().display();
        auto back = read(*bytes, format);
        ASSERT_TRUE(back) << back.error().display();
        const Table* table = nullptr;
        for (const Block& b : back->blocks)
            if (const auto* found = std::get_if<Table>(&b)) table = found;
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(column_of(*table, 1, "x"), 1u);
        EXPECT_EQ(column_of(*table, 1, "y"), 2u);
        EXPECT_EQ(column_of(*table, 2, "p"), 0u);
        EXPECT_EQ(table->columns(), 3u);
    }
}
