// A row that skips grid columns (a Word row with gridBefore/gridAfter) keeps its cells in
// their columns in every writer that can say so: the skipped room comes back as empty cells.
#include <gtest/gtest.h>

#include "core/document/io/io.h"
#include "tests/core/document/io/texts.h"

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

TEST(GridSkips, WritersCountAndMeasureTheSkippedColumns) {
    // The widest row reaches its fourth column only through the two it skips, and the
    // columns' widths differ so a cell measured over the wrong ones shows.
    Table t;
    Row skipping;
    skipping.skip_before = 2;
    skipping.cells = {cell("x"), cell("y")};
    Row plain;
    plain.cells = {cell("a"), cell("b")};
    t.rows = {skipping, plain};
    t.widths = {10.0f, 20.0f, 40.0f, 80.0f};
    Document doc;
    doc.blocks = {t};

    auto html = write(doc, DocFormat::Html);
    ASSERT_TRUE(html);
    auto html_back = read(*html, DocFormat::Html);
    ASSERT_TRUE(html_back);
    const auto* read_table = std::get_if<Table>(&html_back->blocks.front());
    ASSERT_NE(read_table, nullptr);
    EXPECT_EQ(column_of(*read_table, 0, "x"), 2u);
    EXPECT_EQ(column_of(*read_table, 0, "y"), 3u);

    // x stands over the third grid column (40 pt = 800 twips), y over the fourth (1600).
    auto docx = write(doc, DocFormat::Docx);
    ASSERT_TRUE(docx);
    const std::string body = io_texts::entry(*docx, "word/document.xml");
    const auto x = body.find(">x<"), y = body.find(">y<");
    ASSERT_NE(x, std::string::npos);
    const auto width_before = [&](std::size_t at) {
        const auto w = body.rfind("<w:tcW ", at);
        return w == std::string::npos ? std::string() : body.substr(w, body.find("/>", w) - w);
    };
    EXPECT_NE(width_before(x).find("w:w=\"800\""), std::string::npos) << width_before(x);
    EXPECT_NE(width_before(y).find("w:w=\"1600\""), std::string::npos) << width_before(y);

    // Four columns declared, though no row has more than two cells.
    auto odt = write(doc, DocFormat::Odt);
    ASSERT_TRUE(odt);
    auto odt_back = read(*odt, DocFormat::Odt);
    ASSERT_TRUE(odt_back);
    const auto* odt_table = std::get_if<Table>(&odt_back->blocks.front());
    ASSERT_NE(odt_table, nullptr);
    EXPECT_EQ(odt_table->widths.size(), 4u);
    EXPECT_EQ(column_of(*odt_table, 0, "x"), 2u);
}
