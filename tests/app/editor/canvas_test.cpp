// The rich editor's page canvas and frame over headless frames (fake font,
// fake texture sink): pagination of flows and blocks, measured heights
// settling, table column drags, pictures, bands, footnotes and hostile setups.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include <malloc.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/context.h"
#include "app/editor/nested_table.h"
#include "app/editor/note_cache.h"
#include "app/editor/rich.h"
#include "app/editor/ruler.h"
#include "app/text/cased.h"
#include "app/text/context.h"
#include "core/document/edit/chars.h"
#include "core/document/edit/stats.h"
#include "core/document/io/io.h"
#include "core/document/page.h"
#include "core/picture/encode.h"
#include "core/utf8.h"
#include "core/secrets/memory_store.h"
#include "tests/app/editor/editing_session.h"
#include "tests/app/editor/hunspell_checker.h"
#include "tests/app/editor/drawn_picture.h"
#include "tests/app/editor/rich_harness.h"
#include "tests/app/text/headless_gui.h"
#include "tests/core/document/pdf_export/file_fixtures.h"
#include "tests/support/item_probe.h"
#include "tests/support/streamed_docx.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

using namespace kavrin_desktop::editor;
using namespace std::chrono_literals;
using namespace kavrin_desktop::editor::rich;
namespace doc = kavrin_core::document;
namespace edit = kavrin_core::document::edit;
namespace text = kavrin_desktop::text;
using kavrin_test::Harness;

doc::Paragraph para(std::string t) { return doc::Paragraph::plain(std::move(t)); }

Document one_picture();

Document with_blocks(std::vector<doc::Block> blocks) {
    Document d;
    d.blocks = std::move(blocks);
    return d;
}

TEST(Canvas, PageBreaksRulesAndWebLayout) {
    Harness h(with_blocks({para("one"), doc::PageBreak{}, para("two"), doc::PageBreak{}, doc::PageBreak{},
                           doc::Rule{}, para("end")}));
    h.frame();
    EXPECT_EQ(h.editor.frame.page_count, 4u);  // the second break of a pair leaves its page empty
    EXPECT_EQ(h.editor.frame.web_height, 0.0f);

    h.editor.web_view = true;
    h.frame();
    EXPECT_EQ(h.editor.frame.page_count, 1u);
    const float with_breaks = h.editor.frame.web_height;
    // Two flows later, each break costs 24 + 8, the rule 16 + 8.
    Harness plain(with_blocks({para("one"), para("two"), para("end")}));
    plain.editor.web_view = true;
    plain.frame();
    EXPECT_NEAR(with_breaks - plain.editor.frame.web_height, 3 * 32.0f + 24.0f, 1.0f);
}

TEST(Canvas, EmptyDocumentIsOnePage) {
    Harness h(Document{});
    EXPECT_EQ(h.editor.page_count(), 1u);
}

TEST(Canvas, OpaqueBlockAndTableRowsSettleWithinTwoFrames) {
    doc::Native raw;
    raw.text = std::string(400, 'w') + " long fallback text that wraps over several lines of the page";
    doc::Table table = doc::Table::grid(2, 3);
    table.rows[0].cells[0].paragraphs = {para("a"), para("b"), para("c"), para("d")};
    Harness h(with_blocks({para("x"), raw, table, para("y")}));
    // The first frame lays out at the defaults and measures; the second uses the measures.
    h.frame();
    const float raw_height = h.editor.frame.block_heights.at(1);
    const float tall = h.editor.frame.row_heights.at({2, 0});
    const float low = h.editor.frame.row_heights.at({2, 1});
    EXPECT_LE(h.settle(), 2);  // font installs may ask for one more, measures no longer do
    EXPECT_EQ(h.editor.frame.block_heights.at(1), raw_height);
    EXPECT_EQ(h.editor.frame.row_heights.at({2, 0}), tall);
    EXPECT_GT(raw_height, 24.0f);
    EXPECT_GT(tall, low);
    EXPECT_GE(low, 13.333334f);
    h.frame();
    EXPECT_FALSE(h.repaint);
}

// A table cell longer than a page goes on over the next pages: every one of
// its lines is drawn inside a page's content box, in order, none under the
// foot of a page or hidden below the next one; the text after the table
// follows on the row's last page.
TEST(Canvas, ATableRowTallerThanAPageGoesOnOverThePages) {
    doc::Table table = doc::Table::grid(1, 2);
    table.rows[0].cells[0].paragraphs.clear();
    for (int i = 1; i <= 150; ++i) table.rows[0].cells[0].paragraphs.push_back(para("qator " + std::to_string(i)));
    table.rows[0].cells[1].paragraphs = {para("qisqa")};
    Harness h(with_blocks({para("oldin"), table, para("keyin")}));
    h.settle();
    h.frame();
    ASSERT_TRUE(h.editor.frame.grid);
    const page::PageGrid& grid = *h.editor.frame.grid;
    const ImVec2 origin = h.editor.frame.origin;
    auto shown = [&](const StoryId& id) -> const ShownStory* {
        for (const ShownStory& s : h.editor.frame.shown)
            if (s.story == id) return &s;
        return nullptr;
    };
    // The page whose content box holds the rectangle, if any.
    auto page_of = [&](const ImRect& r) -> std::optional<std::size_t> {
        for (std::size_t q = 0; q < h.editor.page_count(); ++q) {
            const ImVec2 top(origin.x + grid.content_origin(q).x, origin.y + grid.content_origin(q).y);
            if (r.Min.y >= top.y - 0.5f && r.Max.y <= top.y + grid.content_height() + 0.5f) return q;
        }
        return std::nullopt;
    };
    const ShownStory* cell = shown(StoryId{StoryId::Cell{1, 0, 0}});
    ASSERT_NE(cell, nullptr);
    const auto& rows = cell->galley->rows;
    ASSERT_EQ(rows.size(), 150u);
    std::size_t last_page = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string letters;
        for (const auto& g : rows[i].glyphs) letters += static_cast<char>(g.ch);
        EXPECT_EQ(letters.substr(0, letters.find_last_not_of('\n') + 1), "qator " + std::to_string(i + 1));
        ImRect r = rows[i].rect;
        r.Translate(cell->text_pos);
        const auto page = page_of(r);
        ASSERT_TRUE(page) << "line " << i + 1 << " lies outside every page's content, at y " << r.Min.y;
        EXPECT_GE(*page, last_page);
        last_page = *page;
    }
    EXPECT_GE(last_page, 2u);
    EXPECT_EQ(h.editor.page_count(), last_page + 1);
    // Settled: the next frame measures the same and asks for nothing.
    h.frame();
    EXPECT_FALSE(h.repaint);

    // Pages side by side: the lines on the page right of the first are drawn there too.
    h.editor.fit = 2;
    h.settle();
    h.frame();
    ASSERT_GE(h.editor.frame.grid->column_count(), 2u);
    const page::PageGrid& wide = *h.editor.frame.grid;
    const ImVec2 second(h.editor.frame.origin.x + wide.content_origin(1).x,
                        h.editor.frame.origin.y + wide.content_origin(1).y);
    const ImRect box(second, ImVec2(second.x + wide.content_width(), second.y + wide.content_height()));
    // Glyph corners there that their draw command's clip lets through.
    std::size_t inked = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const ImDrawList& list = *data->CmdLists[i];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            const ImRect clip(cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w);
            for (unsigned e = 0; e < cmd.ElemCount; ++e) {
                const ImDrawVert& v = list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + e)])];
                if (v.col == IM_COL32(31, 35, 40, 255) && box.Contains(v.pos) && clip.Contains(v.pos)) ++inked;
            }
        }
    }
    EXPECT_GT(inked, 0u) << "the second page's lines are drawn";
}

// Rows that run onto the next page bring the table's heading row with them,
// whole rows moving there and a row taller than a page going on there alike:
// the heading drawn again at the page's top, the text below it.
TEST(Canvas, AHeadingRowComesAgainOnTopOfTheNextPage) {
    auto with_rows = [](bool tall) {
        doc::Table table = doc::Table::grid(1, 2);
        table.rows[0].cells[0].paragraphs = {para("Sarlavha")};
        for (int i = 0; i < (tall ? 1 : 60); ++i) {
            doc::Row row = doc::Row::empty(2);
            row.cells[0].paragraphs.clear();
            for (int k = 0; k < (tall ? 150 : 1); ++k) row.cells[0].paragraphs.push_back(para("r" + std::to_string(i + k)));
            table.rows.push_back(row);
        }
        return table;
    };
    for (bool tall : {false, true})
        for (bool heading : {true, false}) {
            SCOPED_TRACE(testing::Message() << (tall ? "a tall row" : "short rows") << (heading ? ", heading" : ""));
            doc::Table table = with_rows(tall);
            table.rows[0].header = heading;
            Harness h(with_blocks({table}));
            h.size = ImVec2(1200, 4000);
            ImGui::GetIO().DisplaySize = h.size;
            h.settle();
            h.frame();
            ASSERT_GE(h.editor.page_count(), 2u);
            const page::PageGrid& grid = *h.editor.frame.grid;
            const float page_top = h.editor.frame.origin.y + grid.content_origin(1).y;
            const float head = h.editor.frame.row_heights.at({0, 0});
            // The highest line of cell text on the second page.
            float first = std::numeric_limits<float>::infinity();
            for (const ShownStory& s : h.editor.frame.shown)
                for (const auto& row : s.galley->rows)
                    if (const float y = s.text_pos.y + row.rect.Min.y; y >= page_top - 0.5f) first = std::min(first, y);
            ASSERT_TRUE(std::isfinite(first));
            const float pad = layout::px(4.0f, grid.zoom);
            EXPECT_NEAR(first, page_top + (heading ? head : 0.0f) + pad, 0.5f);
            if (!heading) continue;
            // Glyphs in the heading's band of the second page are the heading's own.
            std::size_t inked = 0;
            const ImDrawData* data = ImGui::GetDrawData();
            for (int i = 0; i < data->CmdListsCount; ++i)
                for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
                    if (v.col == IM_COL32(31, 35, 40, 255) && v.pos.y > page_top + pad && v.pos.y < page_top + head - pad)
                        ++inked;
            EXPECT_GT(inked, 0u) << "the heading's text is drawn on the second page";
        }
}

// Where each line of a cell stands on the canvas: the page whose content box holds it
// (none when it lies outside every page's), its top, and its left edge.
struct PlacedLine {
    std::optional<std::size_t> page;
    float top, left;
};
std::vector<PlacedLine> placed_lines(const Harness& h, const StoryId& id) {
    const page::PageGrid& grid = *h.editor.frame.grid;
    const ImVec2 origin = h.editor.frame.origin;
    std::vector<PlacedLine> out;
    for (const ShownStory& s : h.editor.frame.shown) {
        if (!(s.story == id)) continue;
        for (const auto& row : s.galley->rows) {
            ImRect r = row.rect;
            r.Translate(s.text_pos);
            PlacedLine line{std::nullopt, r.Min.y, r.Min.x};
            for (std::size_t q = 0; q < h.editor.page_count() && !line.page; ++q) {
                const float top = origin.y + grid.content_origin(q).y;
                if (r.Min.y >= top - 0.5f && r.Max.y <= top + grid.content_height() + 0.5f) line.page = q;
            }
            out.push_back(line);
        }
    }
    return out;
}

// Heading rows taking more than half a page are not repeated; shorter ones are. A row
// that fits an empty page but not one under its heading goes on over the pages rather
// than moving whole past the foot, its lines inset in the cell as the heading's are.
TEST(Canvas, HeadingRowsOfASplitTableFollowThePageRules) {
    auto table_of = [](int heading_lines, int tall_lines) {
        doc::Table table = doc::Table::grid(2, 1);
        table.rows[0].header = true;
        table.rows[0].cells[0].paragraphs.clear();
        for (int i = 0; i < heading_lines; ++i) table.rows[0].cells[0].paragraphs.push_back(para("Sarlavha"));
        table.rows[1].cells[0].paragraphs.clear();
        for (int i = 1; i <= tall_lines; ++i) table.rows[1].cells[0].paragraphs.push_back(para("qator " + std::to_string(i)));
        return table;
    };
    // What one more paragraph adds to a row, and the page's height, as this canvas lays them out.
    float line = 0.0f, page_height = 0.0f;
    {
        Harness probe(with_blocks({table_of(1, 2)}));
        probe.settle();
        line = probe.editor.frame.row_heights.at({0, 1}) - probe.editor.frame.row_heights.at({0, 0});
        page_height = probe.editor.frame.grid->content_height();
    }
    ASSERT_GT(line, 0.0f);
    const int per_page = static_cast<int>(page_height / line);
    struct Case {
        const char* name;
        int heading_lines, tall_lines;
        bool repeats;
    };
    for (const Case& c : {Case{"a short heading over a row that fits a page but not under it", 6, per_page - 4, true},
                          Case{"a heading taller than half a page", per_page * 6 / 10, per_page * 2, false}}) {
        SCOPED_TRACE(c.name);
        Harness h(with_blocks({para("oldin"), table_of(c.heading_lines, c.tall_lines)}));
        h.size = ImVec2(1200, 4000);
        ImGui::GetIO().DisplaySize = h.size;
        h.settle();
        h.frame();
        ASSERT_GE(h.editor.page_count(), 2u);
        const auto lines = placed_lines(h, StoryId{StoryId::Cell{1, 1, 0}});
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.tall_lines));
        const auto heading = placed_lines(h, StoryId{StoryId::Cell{1, 0, 0}});
        ASSERT_FALSE(heading.empty());
        const page::PageGrid& grid = *h.editor.frame.grid;
        const float second_top = h.editor.frame.origin.y + grid.content_origin(1).y;
        const float pad = layout::px(4.0f, grid.zoom);
        bool on_second = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i + 1);
            ASSERT_TRUE(lines[i].page) << "the line lies outside every page's content, at y " << lines[i].top;
            EXPECT_NEAR(lines[i].left, heading.front().left, 0.5f) << "the line lost the cell's inset";
            if (*lines[i].page == 1 && !on_second) {
                on_second = true;
                const float head = h.editor.frame.row_heights.at({1, 0});
                EXPECT_NEAR(lines[i].top, second_top + (c.repeats ? head : 0.0f) + pad, 0.5f);
            }
        }
        EXPECT_TRUE(on_second) << "the row did not go on over the next page";
    }
}

// A DOCX cell holding a nested table whose one cell is taller than a page: the
// outer row goes on over the pages as a plain tall row does, every line of the
// nested words inside a page's content box, none past a page's foot.
TEST(Canvas, ATallRowOfANestedTableGoesOnOverThePages) {
    std::string inner = R"(<w:tbl><w:tblPr><w:tblW w:w="4000" w:type="dxa"/></w:tblPr><w:tblGrid>)"
                        R"(<w:gridCol w:w="4000"/></w:tblGrid><w:tr><w:tc>)";
    for (int i = 1; i <= 120; ++i) inner += file_fixtures::docx_paragraph("ichki qator " + std::to_string(i));
    inner += "</w:tc></w:tr></w:tbl>";
    const std::string outer = R"(<w:tbl><w:tblPr><w:tblW w:w="9000" w:type="dxa"/></w:tblPr><w:tblGrid>)"
                              R"(<w:gridCol w:w="4500"/><w:gridCol w:w="4500"/></w:tblGrid><w:tr><w:tc>)" +
                              inner + file_fixtures::docx_paragraph("") + "</w:tc><w:tc>" +
                              file_fixtures::docx_paragraph("qisqa") + "</w:tc></w:tr></w:tbl>";
    doc::Document d = file_fixtures::read_package(file_fixtures::docx_package(
        file_fixtures::docx_paragraph("oldin") + outer + file_fixtures::docx_paragraph("keyin"),
        std::string(file_fixtures::kNormal)));
    ASSERT_EQ(d.blocks.size(), 3u);
    Harness h(std::move(d));
    h.size = ImVec2(1200, 6000);
    ImGui::GetIO().DisplaySize = h.size;
    // One page under the other, then pages side by side.
    for (int fit : {0, 2}) {
        SCOPED_TRACE(fit);
        h.editor.fit = fit;
        h.settle();
        h.frame();
        ASSERT_GE(h.editor.page_count(), 3u);
        const page::PageGrid& grid = *h.editor.frame.grid;
        const ImVec2 origin = h.editor.frame.origin;
        // The nested words' glyph corners, by the page whose content box holds them.
        std::set<std::size_t> pages;
        std::size_t outside = 0, corners = 0;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; i < data->CmdListsCount; ++i) {
            const ImDrawList& list = *data->CmdLists[i];
            for (const ImDrawCmd& cmd : list.CmdBuffer) {
                const ImRect clip(cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w);
                for (unsigned e = 0; e < cmd.ElemCount; ++e) {
                    const ImDrawVert& v = list.VtxBuffer[static_cast<int>(
                        cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + e)])];
                    if (v.col != IM_COL32(0, 0, 0, 255) || !clip.Contains(v.pos)) continue;
                    ++corners;
                    std::optional<std::size_t> page;
                    for (std::size_t q = 0; q < h.editor.page_count() && !page; ++q) {
                        const ImVec2 at(origin.x + grid.content_origin(q).x, origin.y + grid.content_origin(q).y);
                        const ImRect box(ImVec2(at.x - 2.0f, at.y - 2.0f),
                                         ImVec2(at.x + grid.content_width() + 2.0f, at.y + grid.content_height() + 2.0f));
                        if (box.Contains(v.pos)) page = q;
                    }
                    if (page) pages.insert(*page);
                    else ++outside;
                }
            }
        }
        ASSERT_GT(corners, 0u) << "the nested words are drawn";
        EXPECT_EQ(outside, 0u) << "nested words drawn outside every page's content box";
        EXPECT_GE(pages.size(), 3u) << "the nested words stay on too few pages";
        // The row's own line keeps to its first page.
        for (const PlacedLine& line : placed_lines(h, StoryId{StoryId::Cell{1, 0, 0}}))
            EXPECT_TRUE(line.page) << "a cell line outside every page's content box, at y " << line.top;
    }
    // Settled: the next frame measures the same and asks for nothing.
    h.frame();
    EXPECT_FALSE(h.repaint);
}

// A table nested in a cell is drawn as a table: its cells side by side at their
// own widths, each cell's text in its own colour; so too with words typed
// beside it in its paragraph.
TEST(Canvas, ANestedTablesCellsAreDrawnSideBySide) {
    const std::array<std::pair<int, const char*>, 3> columns{{{1600, "C00000"}, {1400, "00A000"}, {3000, "0000C0"}}};
    std::string inner = R"(<w:tbl><w:tblPr><w:tblW w:w="6000" w:type="dxa"/></w:tblPr><w:tblGrid>)";
    for (const auto& [twips, _] : columns) inner += fmt::format(R"(<w:gridCol w:w="{}"/>)", twips);
    inner += "</w:tblGrid><w:tr>";
    for (const auto& [twips, colour] : columns)
        inner += fmt::format(R"(<w:tc><w:tcPr><w:tcW w:w="{}" w:type="dxa"/></w:tcPr>{}</w:tc>)", twips,
                             file_fixtures::docx_paragraph("katak", {}, fmt::format(R"(<w:color w:val="{}"/>)", colour)));
    inner += "</w:tr></w:tbl>";
    const std::string outer = R"(<w:tbl><w:tblPr><w:tblW w:w="7000" w:type="dxa"/></w:tblPr><w:tblGrid>)"
                              R"(<w:gridCol w:w="7000"/></w:tblGrid><w:tr><w:tc>)" +
                              inner + file_fixtures::docx_paragraph("") + "</w:tc></w:tr></w:tbl>";
    for (bool beside : {false, true}) {
        SCOPED_TRACE(beside ? "words beside the table" : "the table alone");
        doc::Document d = file_fixtures::read_package(
            file_fixtures::docx_package(outer + file_fixtures::docx_paragraph("keyin"), std::string(file_fixtures::kNormal)));
        ASSERT_FALSE(d.blocks.empty());
        auto& holder = std::get<doc::Table>(d.blocks.front()).rows.at(0).cells.at(0).paragraphs.at(0);
        ASSERT_TRUE(holder.runs.size() == 1 && holder.runs[0].native && holder.runs[0].native->table);
        if (beside) holder.runs.push_back(doc::Run::text_run("yozildi"));
        Harness h(std::move(d));
        h.settle();
        h.frame();
        // Each colour's glyph corners.
        struct Extent {
            float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
        };
        std::array<Extent, 3> drawn;
        const std::array<ImU32, 3> inks{IM_COL32(0xC0, 0, 0, 255), IM_COL32(0, 0xA0, 0, 255), IM_COL32(0, 0, 0xC0, 255)};
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; i < data->CmdListsCount; ++i) {
            const ImDrawList& list = *data->CmdLists[i];
            for (const ImDrawVert& v : list.VtxBuffer)
                for (std::size_t c = 0; c < inks.size(); ++c)
                    if (v.col == inks[c]) {
                        drawn[c].left = std::min(drawn[c].left, v.pos.x);
                        drawn[c].right = std::max(drawn[c].right, v.pos.x);
                        drawn[c].top = std::min(drawn[c].top, v.pos.y);
                        drawn[c].bottom = std::max(drawn[c].bottom, v.pos.y);
                    }
        }
        const float pt = layout::px(1.0f, h.editor.frame.grid->zoom);
        for (std::size_t c = 0; c < inks.size(); ++c) {
            SCOPED_TRACE(c);
            ASSERT_LE(drawn[c].left, drawn[c].right) << "the cell's text is not drawn in its own colour";
            if (c == 0) continue;
            // Side by side: on one line, each cell's text a column's width right of the one before.
            EXPECT_LT(drawn[c].top, drawn[c - 1].bottom);
            EXPECT_LT(drawn[c - 1].top, drawn[c].bottom);
            EXPECT_NEAR(drawn[c].left - drawn[c - 1].left, static_cast<float>(columns[c - 1].first) / 20.0f * pt, 2.0f);
        }
    }
}

// Cells take the margins the file gives their table and are ruled only where it
// has rules: a borderless table draws no line, its text inset only at the sides
// and its table moved out by the side margin, as the export places it.
TEST(Canvas, CellsTakeTheTablesOwnMarginsAndRules) {
    struct Case {
        const char* name;
        doc::TableLook look;
        bool lines;
        float top, left, indent;  // pt
    };
    const doc::TableLook own{0.0f, 0.0f, 5.4f, 5.4f, false, -5.4f};
    doc::TableLook ruled = own;
    ruled.borders = true;
    for (const Case& c : {Case{"borderless, the file's margins", own, false, 0.0f, 5.4f, -5.4f},
                          Case{"ruled, the file's margins", ruled, true, 0.0f, 5.4f, -5.4f},
                          Case{"no look in the file", doc::TableLook{}, true, 4.0f, 4.0f, 0.0f}}) {
        SCOPED_TRACE(c.name);
        doc::Table table = doc::Table::grid(3, 2);
        table.widths = {150.0f, 150.0f};
        for (auto& row : table.rows)
            for (auto& cell : row.cells) cell.paragraphs = {para("katak")};
        table.look = c.look;
        Harness h(with_blocks({table}));
        h.settle();
        h.frame();
        const page::PageGrid& grid = *h.editor.frame.grid;
        const float z = grid.zoom;
        const ImVec2 content(h.editor.frame.origin.x + grid.content_origin(0).x,
                             h.editor.frame.origin.y + grid.content_origin(0).y);
        const auto first = placed_lines(h, StoryId{StoryId::Cell{0, 0, 0}});
        const auto second = placed_lines(h, StoryId{StoryId::Cell{0, 0, 1}});
        const auto below = placed_lines(h, StoryId{StoryId::Cell{0, 1, 0}});
        ASSERT_TRUE(first.size() == 1 && second.size() == 1 && below.size() == 1);
        EXPECT_NEAR(first[0].top, content.y + layout::px(c.top, z), 0.5f);
        EXPECT_NEAR(first[0].left, content.x + layout::px(c.indent + c.left, z), 0.5f);
        EXPECT_NEAR(second[0].left - first[0].left, layout::px(150.0f, z), 0.5f);
        // The next row's line stands a row lower: the margins below and above the lines lie between.
        EXPECT_NEAR(below[0].top - first[0].top, h.editor.frame.row_heights.at({0, 0}), 0.5f);
        // Rule vertices in the table's band of the page.
        const float bottom = content.y + 3.0f * h.editor.frame.row_heights.at({0, 0});
        std::size_t rules = 0;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; i < data->CmdListsCount; ++i)
            for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
                if (v.col == IM_COL32(201, 207, 216, 255) && v.pos.y >= content.y - 1.0f && v.pos.y <= bottom + 1.0f)
                    ++rules;
        EXPECT_EQ(rules > 0, c.lines);
    }
}

// A kept object with nothing of its own to show (a bookmark end after a table) takes no
// room: the body is as tall as without it.
TEST(Canvas, AKeptObjectWithoutTextTakesNoRoom) {
    auto height = [](std::vector<doc::Block> blocks) {
        Harness h(with_blocks(std::move(blocks)));
        h.editor.web_view = true;
        h.settle();
        return h.editor.frame.web_height;
    };
    const float without = height({para("x"), doc::Table::grid(1, 2), para("y")});
    for (const char* text : {"", " \n\t"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(height({para("x"), doc::Table::grid(1, 2), doc::Native{"<w:bookmarkEnd w:id=\"0\"/>", text,
                                                                          doc::DocFormat::Docx},
                          para("y")}),
                  without);
    }
    EXPECT_GT(height({para("x"), doc::Table::grid(1, 2), doc::Native{"<w:sdt/>", "kept", doc::DocFormat::Docx},
                      para("y")}),
              without)
        << "one with text still shows it";
}

TEST(Canvas, TypingALineBreakKeepsLaterBlocksInPlace) {
    Harness h(with_blocks({para("ab"), doc::Table::grid(1, 2), para("z")}));
    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 1, 1};
    h.frame();
    h.key(GLFW_KEY_ENTER);
    ASSERT_EQ(h.editor.document.blocks.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<doc::Table>(h.editor.document.blocks[2]));
    EXPECT_EQ(h.editor.story_text(StoryId{StoryId::Flow{0}}), "a\nb");
}

// What the editor's last frame showed of each story equals what a new
// editor's first frames show of the same document.
void expect_shown_as_fresh(Harness& h) {
    Harness fresh(Document(h.editor.document));
    fresh.settle();
    std::size_t compared = 0;
    for (const ShownStory& shown : h.editor.frame.shown) {
        const auto other = std::ranges::find_if(fresh.editor.frame.shown,
                                                [&](const ShownStory& s) { return s.story == shown.story; });
        if (other == fresh.editor.frame.shown.end()) continue;
        ++compared;
        const auto& a = shown.galley->rows;
        const auto& b = other->galley->rows;
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t r = 0; r < a.size(); ++r) {
            ASSERT_EQ(a[r].rect.Min.x, b[r].rect.Min.x) << "row " << r;
            ASSERT_EQ(a[r].rect.Min.y, b[r].rect.Min.y) << "row " << r;
            ASSERT_EQ(a[r].glyphs.size(), b[r].glyphs.size()) << "row " << r;
            for (std::size_t g = 0; g < a[r].glyphs.size(); ++g) ASSERT_EQ(a[r].glyphs[g].ch, b[r].glyphs[g].ch);
        }
    }
    EXPECT_GT(compared, 0u);
}

// Typing keeps the frame's layout for the next frame rather than laying the
// story out again: what every frame shows must still be what a new editor
// shows of the same document, through paragraph splits and joins, a second
// flow past a table, footnotes, and undo back to the start.
TEST(Canvas, WhatTypingShowsIsWhatAFreshEditorShows) {
    Document d;
    for (int i = 0; i < 24; ++i)
        d.blocks.emplace_back(para("Satr " + std::to_string(i) + " matni, bir oz uzunroq bo'lsin deb yozilgan."));
    std::get<doc::Paragraph>(d.blocks[3]).runs.push_back(doc::Run::note_run(0));
    d.notes.push_back(doc::Note{{para("Izoh")}, std::nullopt});
    d.blocks.emplace_back(doc::Table::grid(2, 2));
    for (int i = 0; i < 6; ++i) d.blocks.emplace_back(para("Jadvaldan keyin " + std::to_string(i)));
    const std::vector<doc::Block> original = d.blocks;
    Harness h(std::move(d));
    h.settle();

    auto expect_fresh = [&](const char* step) {
        SCOPED_TRACE(step);
        expect_shown_as_fresh(h);
    };
    auto type = [&](const char* letters) {
        for (const char* c = letters; *c; ++c) {
            h.ctx->input().text(std::string(1, *c));
            h.frame();
        }
    };

    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 40, 40};
    h.frame();
    type("abc");
    h.frame();
    expect_fresh("letters typed, a frame after");
    type(std::string(60, 'w').c_str());
    expect_fresh("a row's worth typed");
    h.key(GLFW_KEY_ENTER);
    h.frame();
    expect_fresh("a paragraph split");
    h.key(GLFW_KEY_BACKSPACE);
    h.key(GLFW_KEY_BACKSPACE);
    h.frame();
    expect_fresh("joined again and a letter gone");
    const std::size_t second = 25;  // the flow after the table
    ASSERT_TRUE(std::holds_alternative<doc::Table>(h.editor.document.blocks[second - 1]));
    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{second}}, 3, 3};
    h.frame();
    type("xyz");
    h.key(GLFW_KEY_ENTER);
    h.frame();
    expect_fresh("typed past the table");
    for (int i = 0; i < 20 && h.editor.document.blocks != original; ++i) h.key(GLFW_KEY_Z, text::kCtrl);
    EXPECT_EQ(h.editor.document.blocks, original);
    h.frame();
    expect_fresh("undone to the start");
}

// A key inside one paragraph of a long flow changes that paragraph where it
// stands and lays out only around it: no paragraph leaves the document and the
// pass does not grow with the flow. The letters take the run's style, the
// layout is a new editor's, and undo gives the document back.
TEST(Canvas, AKeyInALongFlowMovesAndLaysOutOnlyItsOwnParagraph) {
    constexpr std::size_t kCount = 20'000;
    constexpr std::size_t kMid = kCount / 2;
    Document d;
    for (std::size_t i = 0; i < kCount; ++i) d.blocks.emplace_back(para("Satr " + std::to_string(i) + ": matn."));
    doc::Run bold = doc::Run::text_run(" qalin");
    bold.style.edit().bold = true;
    std::get<doc::Paragraph>(d.blocks[kMid]).runs.push_back(bold);
    const std::vector<doc::Block> original = d.blocks;
    Harness h(std::move(d));
    h.settle();
    const std::string flow = h.editor.story_text(StoryId{StoryId::Flow{0}});
    const std::size_t at = edit::count_chars(flow.substr(0, flow.find(" qalin") + 6));
    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, at, at};
    h.editor.reveal_request = std::pair{StoryId{StoryId::Flow{0}}, at};
    h.settle();
    const auto& memo = h.editor.flow_memos.at(0).memo->paragraphs;
    const auto mid_text = [&] {
        std::string out;
        for (const doc::Run& r : std::get<doc::Paragraph>(h.editor.document.blocks[kMid]).runs) out += r.text;
        return out;
    };
    struct Key {
        const char* what;
        std::function<void()> press;
        const char* text;
    };
    const std::vector<Key> keys{
        {"a letter", [&] { h.ctx->input().text("x"); }, "Satr 10000: matn. qalinx"},
        {"a Cyrillic letter", [&] { h.ctx->input().text("\u0436"); }, "Satr 10000: matn. qalinx\u0436"},
        {"Backspace", [&] { h.key(GLFW_KEY_BACKSPACE); }, "Satr 10000: matn. qalinx"},
    };
    for (const Key& key : keys) {
        SCOPED_TRACE(key.what);
        const std::size_t taken = h.editor.paragraphs_taken;
        key.press();
        h.frame();
        EXPECT_EQ(h.editor.paragraphs_taken, taken);
        EXPECT_LE(memo.visited, 16u);
        EXPECT_EQ(mid_text(), key.text);
        EXPECT_TRUE(h.editor.caret_style.bold);
    }
    const auto& runs = std::get<doc::Paragraph>(h.editor.document.blocks[kMid]).runs;
    ASSERT_FALSE(runs.empty());
    EXPECT_TRUE(runs.back().style->bold);
    EXPECT_EQ(h.editor.document.blocks.size(), kCount);
    EXPECT_EQ(std::get<doc::Paragraph>(h.editor.document.blocks[kMid + 1]).runs.front().text, "Satr 10001: matn.");
    h.frame();
    expect_shown_as_fresh(h);
    for (int i = 0; i < 6 && h.editor.document.blocks != original; ++i) h.key(GLFW_KEY_Z, text::kCtrl);
    EXPECT_EQ(h.editor.document.blocks, original);
    // The letters were one step.
    h.key(GLFW_KEY_Y, text::kCtrl);
    h.frame();
    EXPECT_EQ(mid_text(), "Satr 10000: matn. qalinx\u0436");
}

// In a long flow (its paragraphs laid out lean, their glyphs laid out again when
// shown), Ctrl+End and Ctrl+Home take the caret and the view to the flow's ends,
// the letters land there, and every row shown is a new editor's, glyph for glyph.
TEST(Canvas, JumpsToALongFlowsEndsTypeThereAsANewEditorShowsThem) {
    constexpr std::size_t kCount = 3'000;
    Document d;
    for (std::size_t i = 0; i < kCount; ++i) d.blocks.emplace_back(para("Satr " + std::to_string(i) + ": matn."));
    Harness h(std::move(d));
    h.settle();
    const text::Modifiers ctrl{.command = true};
    const auto text_of = [&](std::size_t block) { return std::get<doc::Paragraph>(h.editor.document.blocks[block]).text(); };
    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 5, 5};
    h.frame();
    h.frame();
    const struct {
        const char* what;
        int key;
        const char* typed;
        std::size_t block;
        const char* text;
    } jumps[] = {
        {"to the end", GLFW_KEY_END, "Xyz", kCount - 1, "Satr 2999: matn.Xyz"},
        {"to the start", GLFW_KEY_HOME, "A", 0, "ASatr 0: matn."},
        {"to the end again", GLFW_KEY_END, "\u0436", kCount - 1, "Satr 2999: matn.Xyz\u0436"},
    };
    for (const auto& jump : jumps) {
        SCOPED_TRACE(jump.what);
        h.key(jump.key, ctrl);
        h.frame();
        h.ctx->input().text(jump.typed);
        h.frame();
        h.frame();
        EXPECT_EQ(text_of(jump.block), jump.text);
        ASSERT_TRUE(h.editor.frame.caret_page);
        EXPECT_EQ(*h.editor.frame.caret_page, jump.block == 0 ? 0 : h.editor.frame.page_count - 1);
        expect_shown_as_fresh(h);
    }
    EXPECT_EQ(h.editor.document.blocks.size(), kCount);
}

// Moving the caret in a long flow, by a request, arrow keys or a selection (in one
// paragraph, over two, the whole flow) reads the caret's style and format where
// the paragraphs stand: no paragraph leaves the document, and the style is the
// one at the caret or shared by the selection.
TEST(Canvas, MovingTheCaretInALongFlowTakesNoParagraphOut) {
    constexpr std::size_t kCount = 20'000;
    constexpr std::size_t kMid = kCount / 2;
    Document d;
    for (std::size_t i = 0; i < kCount; ++i) d.blocks.emplace_back(para("Satr " + std::to_string(i) + ": matn."));
    doc::Run bold = doc::Run::text_run(" qalin");
    bold.style.edit().bold = true;
    auto& mid = std::get<doc::Paragraph>(d.blocks[kMid]);
    mid.runs.push_back(bold);
    mid.format.align = doc::Align::Center;
    // The next paragraph bold too: a selection from the bold word into it shares bold.
    std::get<doc::Paragraph>(d.blocks[kMid + 1]).runs[0].style.edit().bold = true;
    Harness h(std::move(d));
    h.settle();
    const StoryId flow_id{StoryId::Flow{0}};
    const std::string flow = h.editor.story_text(flow_id);
    const std::size_t bold_end = edit::count_chars(flow.substr(0, flow.find(" qalin") + 6));
    const std::size_t mid_start = edit::count_chars(flow.substr(0, flow.find("Satr 10000:")));
    const std::size_t next_start = edit::count_chars(flow.substr(0, flow.find("Satr 10001:")));
    const auto request = [&](std::size_t a, std::size_t b) {
        h.editor.select_request = StorySelection{flow_id, a, b};
        h.editor.reveal_request = std::pair{flow_id, b};
        h.settle();
    };
    const std::size_t flow_end = edit::count_chars(flow);
    struct Move {
        const char* what;
        std::function<void()> go;
        bool bold;
        doc::Align align;
    };
    const std::vector<Move> moves{
        {"the caret at the bold run's end", [&] { request(bold_end, bold_end); }, true, doc::Align::Center},
        {"one left, inside the bold run", [&] { h.key(GLFW_KEY_LEFT); }, true, doc::Align::Center},
        {"the caret in the bold next paragraph", [&] { request(next_start + 2, next_start + 2); }, true, doc::Align::Left},
        {"back to the bold paragraph's start", [&] { request(mid_start, mid_start); }, false, doc::Align::Center},
        {"the bold word selected", [&] { request(bold_end - 5, bold_end); }, true, doc::Align::Center},
        {"plain and bold selected", [&] { request(mid_start, bold_end); }, false, doc::Align::Center},
        {"bold and the bold next paragraph selected", [&] { request(bold_end - 3, next_start + 3); }, true,
         doc::Align::Center},
        {"bold, the next paragraph and one more", [&] { request(bold_end - 3, next_start + 30); }, false,
         doc::Align::Center},
        {"the whole flow selected", [&] { request(0, flow_end); }, false, doc::Align::Left},
        {"the caret at the bold run's end again", [&] { request(bold_end, bold_end); }, true, doc::Align::Center},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        const std::size_t taken = h.editor.paragraphs_taken;
        m.go();
        EXPECT_EQ(h.editor.paragraphs_taken, taken);
        EXPECT_EQ(h.editor.caret_style.bold, m.bold);
        EXPECT_EQ(h.editor.caret_format.align, m.align);
    }
    // A letter typed there takes the run's style and lands in its paragraph.
    const std::size_t taken = h.editor.paragraphs_taken;
    h.ctx->input().text("x");
    h.frame();
    EXPECT_EQ(h.editor.paragraphs_taken, taken);
    const auto& runs = std::get<doc::Paragraph>(h.editor.document.blocks[kMid]).runs;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].text, " qalinx");
    EXPECT_TRUE(runs[1].style->bold);
    EXPECT_EQ(std::get<doc::Paragraph>(h.editor.document.blocks[kMid + 1]).text(), "Satr 10001: matn.");
}

// Random keys at random places of a document with footnotes and a table:
// after every step the editor shows what a new editor shows, and undoing
// every step gives the document back.
TEST(Canvas, RandomEditingShowsWhatAFreshEditorShows) {
    Document d;
    for (int i = 0; i < 40; ++i) {
        std::string text;
        for (int k = 0; k <= i % 5; ++k) text += "So'z birikmasi va gap " + std::to_string(i) + ". ";
        d.blocks.emplace_back(para(text));
    }
    for (int n = 0; n < 3; ++n) {
        std::get<doc::Paragraph>(d.blocks[static_cast<std::size_t>(5 + 11 * n)]).runs.push_back(doc::Run::note_run(n));
        d.notes.push_back(doc::Note{{para("Izoh " + std::to_string(n))}, std::nullopt});
    }
    d.blocks.insert(d.blocks.begin() + 30, doc::Table::grid(2, 2));
    const std::vector<doc::Block> original = d.blocks;
    Harness h(std::move(d));
    h.settle();
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    auto below = [&](std::size_t n) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        return static_cast<std::size_t>(x % n);
    };
    // As the status bar does, the counts are asked for at every frame.
    auto frame = [&] {
        h.frame();
        (void)h.editor.stats();
    };
    auto key = [&](int glfw, text::Modifiers mods = {}) {
        h.ctx->input().key(glfw, true, false, mods);
        h.ctx->input().key(glfw, false, false, mods);
        frame();
    };
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const std::size_t what = below(10);
        if (what == 0) {
            // The caret somewhere in the first flow.
            const std::size_t len = edit::count_chars(h.editor.story_text(StoryId{StoryId::Flow{0}}));
            const std::size_t at = below(len + 1);
            h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, at, at};
            frame();
        } else if (what <= 4) {
            for (std::size_t k = 0, n = 1 + below(12); k < n; ++k) {
                h.ctx->input().text(std::string(1, "abc xyz"[below(7)]));
                frame();
            }
        } else if (what == 5) {
            key(GLFW_KEY_ENTER);
        } else if (what == 6) {
            key(GLFW_KEY_BACKSPACE);
        } else if (what == 7) {
            key(GLFW_KEY_DELETE);
        } else if (what == 8) {
            key(GLFW_KEY_Z, text::kCtrl);
        } else {
            key(GLFW_KEY_Y, text::kCtrl);
        }
        frame();
        expect_shown_as_fresh(h);
        EXPECT_EQ(h.editor.stats(), edit::stats(h.editor.document.plain_text()));
        if (HasFatalFailure()) return;
    }
    for (int i = 0; i < 200 && h.editor.document.blocks != original; ++i) key(GLFW_KEY_Z, text::kCtrl);
    EXPECT_EQ(h.editor.document.blocks, original);
    EXPECT_EQ(h.editor.stats(), edit::stats(h.editor.document.plain_text()));
}

// Undo steps keep the document's blocks shared while they stay as they were:
// a long document typed into word by word costs its blocks once, not once a
// step. Undoing every step gives the document back, redoing gives the edits.
TEST(Canvas, UndoStepsShareWhatTheyLeftAndGiveEveryStateBack) {
    // With the counts asked for at every frame (as the status bar does) an
    // undo step is taken from the blocks they were made of; without, from the
    // document.
    for (const bool counted : {true, false}) {
        SCOPED_TRACE(counted ? "counts asked for" : "no counts");
        Document d;
        for (int i = 0; i < 300; ++i) d.blocks.emplace_back(para("Paragraf " + std::to_string(i) + " matni."));
        d.blocks.emplace_back(doc::Table::grid(2, 2));
        for (int i = 0; i < 40; ++i) d.blocks.emplace_back(para("Keyingi " + std::to_string(i)));
        Harness h(std::move(d));
        h.settle();
        // The document before each key that began an undo step.
        std::vector<std::vector<doc::Block>> before_steps;
        auto press = [&](const std::function<void()>& input) {
            const std::vector<doc::Block> before = h.editor.document.blocks;
            const std::size_t steps = h.editor.history.undo_stack.size();
            input();
            h.frame();
            if (counted) (void)h.editor.stats();
            if (h.editor.history.undo_stack.size() == steps + 1) before_steps.push_back(before);
        };
        auto type = [&](const std::string& letters) {
            for (char c : letters) press([&] { h.ctx->input().text(std::string(1, c)); });
        };
        auto key = [&](int glfw) {
            press([&] {
                h.ctx->input().key(glfw, true, false, {});
                h.ctx->input().key(glfw, false, false, {});
            });
        };
        h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 30, 30};
        h.frame();
        type("bir ikki uch");
        key(GLFW_KEY_ENTER);
        type("tort");
        key(GLFW_KEY_BACKSPACE);
        h.editor.select_request = StorySelection{StoryId{StoryId::Flow{302}}, 2, 2};
        h.frame();
        type("besh olti");
        h.frame();
        const std::vector<doc::Block> edited = h.editor.document.blocks;
        const std::size_t steps = h.editor.history.undo_stack.size();
        ASSERT_GE(steps, 8u);
        ASSERT_EQ(before_steps.size(), steps);

        std::set<const doc::Block*> stored;
        for (const Snapshot& s : h.editor.history.undo_stack)
            for (const SharedBlock& b : s.blocks) stored.insert(b.get());
        EXPECT_LT(stored.size(), before_steps.front().size() + 4 * steps) << "blocks kept over " << steps << " steps";

        for (std::size_t i = steps; i-- > 0;) {
            h.key(GLFW_KEY_Z, text::kCtrl);
            ASSERT_EQ(h.editor.document.blocks, before_steps[i]) << "undo back to before step " << i;
        }
        for (std::size_t i = 0; i < steps; ++i) h.key(GLFW_KEY_Y, text::kCtrl);
        EXPECT_EQ(h.editor.document.blocks, edited);
    }
}

// Typing in a long body keeps in its undo step the paragraphs it changed, not
// the document: after a key, after typing run on across paragraphs and after
// Enter and Backspace. Steps of both kinds (a command's whole snapshot among
// them) undo and redo to exactly the states they were taken of.
namespace {

// The blocks of the editor's document saved as DOCX at `path` and read back.
std::vector<doc::Block> saved_blocks(const RichEditor& editor, const std::filesystem::path& path) {
    EXPECT_TRUE(doc::save(editor.document_to_save(), path, doc::DocFormat::Docx));
    auto read = doc::read_path(path, doc::DocFormat::Docx);
    EXPECT_TRUE(read);
    return read ? read->blocks : std::vector<doc::Block>{};
}

}  // namespace

TEST(Canvas, TypingsUndoStepsHoldOnlyTheParagraphsTheyChanged) {
    Document d;
    for (int i = 0; i < 10'000; ++i) d.blocks.emplace_back(para("Satr " + std::to_string(i) + ": bir qator matn."));
    d.blocks.emplace_back(doc::Table::grid(2, 2));
    for (int i = 0; i < 10'000; ++i) d.blocks.emplace_back(para("Qator " + std::to_string(i)));
    Harness h(std::move(d));
    h.settle();
    auto held = [&] {
        std::size_t blocks = 0;
        for (const Snapshot& s : h.editor.history.undo_stack) blocks += s.blocks.size();
        for (const Snapshot& s : h.editor.history.redo_stack) blocks += s.blocks.size();
        return blocks;
    };
    // The start of paragraph `k` of the first flow.
    auto start_of = [&](std::size_t k) {
        std::size_t at = 0;
        for (std::size_t b = 0; b < k; ++b)
            at += edit::count_chars(std::get<doc::Paragraph>(h.editor.document.blocks[b]).text()) + 1;
        return at;
    };
    std::vector<std::vector<doc::Block>> before_steps;
    auto press = [&](const std::function<void()>& input) {
        std::vector<doc::Block> before = h.editor.document.blocks;
        const std::size_t steps = h.editor.history.undo_stack.size();
        input();
        h.frame();
        if (h.editor.history.undo_stack.size() == steps + 1) before_steps.push_back(std::move(before));
    };
    auto type = [&](const std::string& letters) {
        for (char c : letters) press([&] { h.ctx->input().text(std::string(1, c)); });
    };
    auto key = [&](int glfw) {
        press([&] {
            h.ctx->input().key(glfw, true, false, {});
            h.ctx->input().key(glfw, false, false, {});
        });
    };
    auto caret = [&](StoryId story, std::size_t at) {
        h.editor.select_request = StorySelection{story, at, at};
        h.frame();
    };

    caret(StoryId{StoryId::Flow{0}}, start_of(5000) + 4);
    type("x");
    ASSERT_EQ(before_steps.size(), 1u);
    EXPECT_LE(held(), 1u) << "one key's step";

    type("yz");
    caret(StoryId{StoryId::Flow{0}}, start_of(5003));  // on in the same step, three paragraphs down
    type("w");
    EXPECT_EQ(before_steps.size(), 1u);
    EXPECT_LE(held(), 4u) << "typing run on over four paragraphs";

    key(GLFW_KEY_ENTER);
    key(GLFW_KEY_BACKSPACE);
    key(GLFW_KEY_BACKSPACE);
    caret(StoryId{StoryId::Flow{10'001}}, 3);  // the flow after the table
    type("q");
    const std::size_t typed_held = held();
    EXPECT_LE(typed_held, 12u) << before_steps.size() << " steps";

    // A command's step among them, then typing after it.
    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{10'001}}, 0, 5};
    h.frame();
    press([&] { h.editor.apply(Command::Bold{}); });
    caret(StoryId{StoryId::Flow{0}}, start_of(10));
    type("v");
    const std::vector<doc::Block> edited = h.editor.document.blocks;
    const std::size_t steps = h.editor.history.undo_stack.size();
    ASSERT_GE(steps, 5u);
    ASSERT_EQ(before_steps.size(), steps);

    for (std::size_t i = steps; i-- > 0;) {
        h.key(GLFW_KEY_Z, text::kCtrl);
        ASSERT_EQ(h.editor.document.blocks, before_steps[i]) << "undo back to before step " << i;
    }
    h.key(GLFW_KEY_Z, text::kCtrl);
    EXPECT_EQ(h.editor.document.blocks, before_steps.front()) << "nothing more to undo";
    for (std::size_t i = 1; i < steps; ++i) {
        h.key(GLFW_KEY_Y, text::kCtrl);
        ASSERT_EQ(h.editor.document.blocks, before_steps[i]) << "redo on to before step " << i;
    }
    h.key(GLFW_KEY_Y, text::kCtrl);
    EXPECT_EQ(h.editor.document.blocks, edited);

    // Typing after an undo starts afresh from the state it shows.
    h.key(GLFW_KEY_Z, text::kCtrl);
    const std::vector<doc::Block> undone = h.editor.document.blocks;
    caret(StoryId{StoryId::Flow{0}}, start_of(20));
    type("u");
    EXPECT_TRUE(h.editor.history.redo_stack.empty());
    h.key(GLFW_KEY_Z, text::kCtrl);
    EXPECT_EQ(h.editor.document.blocks, undone);
}

// Paragraphs read from a file share the record of what their style gives. A
// command on one (alignment, a list, an indent, Enter inside it) changes that
// paragraph alone: every other keeps its look and the shared record, and undo,
// redo and the save read back give each state.
TEST(Canvas, ACommandOnOneParagraphOfAStyleLeavesTheOthersSharingItsRecord) {
    constexpr std::size_t kLines = 300;
    auto read = doc::read(kavrin_test::streamed_docx_body(
                              R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Sarlavha</w:t></w:r></w:p>)",
                              "<w:p><w:r><w:t>bir qator matn</w:t></w:r></w:p>", kLines, ""),
                          doc::DocFormat::Docx);
    ASSERT_TRUE(read) << read.error().display();
    ASSERT_EQ(read->blocks.size(), kLines + 1);
    const doc::ParagraphFormat heading = std::get<doc::Paragraph>(read->blocks[0]).format;
    const doc::ParagraphFormat line = std::get<doc::Paragraph>(read->blocks[1]).format;
    // What the style gives, and the record that holds it.
    const auto style_of = [](const doc::ParagraphFormat& f) -> const doc::ResolvedFormat& { return f.resolved; };
    ASSERT_NE(style_of(line), doc::ResolvedFormat{}) << "the default style gives single lines and no space";
    ASSERT_NE(style_of(heading), style_of(line));
    Harness h(std::move(*read));
    h.settle();
    const auto format_of = [&](std::size_t b) -> const doc::ParagraphFormat& {
        return std::get<doc::Paragraph>(h.editor.document.blocks[b]).format;
    };
    const auto start_of = [&](std::size_t k) {
        std::size_t at = 0;
        for (std::size_t b = 0; b < k; ++b)
            at += edit::count_chars(std::get<doc::Paragraph>(h.editor.document.blocks[b]).text()) + 1;
        return at;
    };
    const auto caret = [&](std::size_t block, std::size_t offset) {
        const std::size_t at = start_of(block) + offset;
        h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, at, at};
        h.settle();
    };
    struct Case {
        const char* what;
        std::size_t block;
        std::function<void()> act;
        std::size_t added;  // paragraphs the act adds
    };
    const std::vector<Case> cases{
        {"centred", 10, [&] { h.editor.apply(Command{Command::Align{doc::Align::Center}}); }, 0},
        {"a list", 20, [&] { h.editor.apply(Command{Command::List{doc::ListKind::Numbered}}); }, 0},
        {"an indent", 30, [&] { h.editor.apply(Command{Command::Indent{1}}); }, 0},
        {"Enter inside", 40, [&] { h.key(GLFW_KEY_ENTER); }, 1},
    };
    std::vector<std::vector<doc::Block>> states{h.editor.document.blocks};
    std::set<std::size_t> changed;
    std::size_t added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        caret(c.block + added, 4);
        c.act();
        h.settle();
        for (std::size_t b = 0; b <= c.added; ++b) changed.insert(c.block + added + b);
        added += c.added;
        ASSERT_EQ(h.editor.document.blocks.size(), kLines + 1 + added);
        EXPECT_NE(h.editor.document.blocks, states.back());
        states.push_back(h.editor.document.blocks);
        EXPECT_EQ(format_of(0), heading);
        for (std::size_t b = 1; b < h.editor.document.blocks.size(); ++b) {
            // The changed paragraphs keep what their style gives; the rest are as read.
            EXPECT_EQ(style_of(format_of(b)), style_of(line)) << "paragraph " << b;
            if (changed.contains(b)) continue;
            EXPECT_EQ(format_of(b), line) << "paragraph " << b;
            EXPECT_EQ(&style_of(format_of(b)), &style_of(line)) << "paragraph " << b;
        }
    }
    EXPECT_EQ(format_of(10).align, doc::Align::Center);
    EXPECT_TRUE(format_of(20).list);
    EXPECT_GT(format_of(30).indent_left, 0.0f);
    EXPECT_EQ(std::get<doc::Paragraph>(h.editor.document.blocks[40]).text(), "bir ");

    kavrin_test::TempDir dir;
    const auto saved = [&](const std::string& name) { return saved_blocks(h.editor, dir.path() / (name + ".docx")); };
    const std::vector<doc::Block> saved_last = saved("last");
    ASSERT_EQ(saved_last.size(), kLines + 1 + added);
    std::set<const doc::ResolvedFormat*> records;
    for (std::size_t b = 1; b < saved_last.size(); ++b) {
        const doc::ParagraphFormat& f = std::get<doc::Paragraph>(saved_last[b]).format;
        EXPECT_EQ(f.align == doc::Align::Center, b == 10) << "paragraph " << b;
        EXPECT_EQ(f.list.has_value(), b == 20) << "paragraph " << b;
        if (!changed.contains(b)) {
            EXPECT_EQ(style_of(f), style_of(line)) << "paragraph " << b;
            records.insert(&style_of(f));
        }
    }
    EXPECT_EQ(records.size(), 1u) << "the read of the save shares one record again";
    for (std::size_t i = cases.size(); i-- > 0;) {
        h.key(GLFW_KEY_Z, text::kCtrl);
        ASSERT_EQ(h.editor.document.blocks, states[i]) << "undo of " << cases[i].what;
    }
    for (std::size_t b = 1; b <= kLines; ++b) ASSERT_EQ(format_of(b), line) << "paragraph " << b;
    for (std::size_t i = 1; i <= cases.size(); ++i) {
        h.key(GLFW_KEY_Y, text::kCtrl);
        ASSERT_EQ(h.editor.document.blocks, states[i]) << "redo of " << cases[i - 1].what;
    }
    EXPECT_EQ(saved("again"), saved_last);
}

// A command on a selection in a long body (bold, italic, a bigger font, alignment, a
// list) changes the paragraphs it reaches where they stand: its undo step keeps those
// blocks alone, no paragraph leaves the document, a plain one is laid out alone and
// the rest shown as a new editor shows it. Each step undoes and redoes to exactly the
// document it was taken of, and so does its save.
TEST(Canvas, ACommandsUndoStepHoldsOnlyTheParagraphsItChanged) {
    constexpr std::size_t kCount = 20'000;
    Document d;
    for (std::size_t i = 0; i < kCount; ++i) d.blocks.emplace_back(para("Satr " + std::to_string(i) + ": bir qator matn."));
    d.blocks.emplace_back(doc::Table::grid(2, 2));
    for (std::size_t i = 0; i < 50; ++i) d.blocks.emplace_back(para("Qator " + std::to_string(i)));
    Harness h(std::move(d));
    h.settle();
    auto start_of = [&](std::size_t block) {
        std::size_t from = block > kCount ? kCount + 1 : 0, at = 0;
        for (std::size_t b = from; b < block; ++b)
            at += edit::count_chars(std::get<doc::Paragraph>(h.editor.document.blocks[b]).text()) + 1;
        return at;
    };
    struct Case {
        const char* what;
        std::size_t block, offset;   // the selection's start
        std::size_t to_block, to_offset;
        Command command;
        std::size_t held;     // blocks the step keeps
        std::size_t visited;  // paragraphs the next layout may pass over (a taller line moves the pages on)
    };
    const std::vector<Case> cases{
        {"bold inside a line", 10'000, 0, 10'000, 4, Command{Command::Bold{}}, 1, 16},
        {"italic over three lines", 9'000, 3, 9'002, 5, Command{Command::Italic{}}, 3, 16},
        {"a bigger font", 12'000, 6, 12'000, 10, Command{Command::FontStep{true}}, 1, 64},
        {"centred", 15'000, 2, 15'000, 2, Command{Command::Align{doc::Align::Center}}, 1, 16},
        {"a list over two lines", 16'000, 0, 16'001, 3, Command{Command::List{doc::ListKind::Bullet}}, 2, 16},
        {"the list numbered", 16'000, 0, 16'001, 3, Command{Command::List{doc::ListKind::Numbered}}, 2, 16},
        {"a list item indented", 16'001, 2, 16'001, 2, Command{Command::ListLevel{1}}, 1, 16},
        {"both items indented once more", 16'000, 0, 16'001, 3, Command{Command::ListLevel{1}}, 2, 16},
        {"the first outdented", 16'000, 1, 16'000, 1, Command{Command::ListLevel{-1}}, 1, 16},
        {"bold after the table", kCount + 11, 0, kCount + 11, 5, Command{Command::Bold{}}, 1, 16},
    };
    std::vector<std::vector<doc::Block>> states{h.editor.document.blocks};
    (void)h.editor.stats();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StoryId story{StoryId::Flow{c.block > kCount ? kCount + 1 : 0}};
        h.editor.select_request = StorySelection{story, start_of(c.block) + c.offset, start_of(c.to_block) + c.to_offset};
        h.settle();
        const std::size_t taken = h.editor.paragraphs_taken;
        const std::size_t steps = h.editor.history.undo_stack.size();
        h.editor.apply(c.command);
        h.frame();
        ASSERT_EQ(h.editor.history.undo_stack.size(), steps + 1);
        EXPECT_EQ(h.editor.history.undo_stack.back().blocks.size(), c.held);
        EXPECT_EQ(h.editor.paragraphs_taken, taken);
        EXPECT_LE(h.editor.flow_memos.at(std::get<StoryId::Flow>(story.kind).block).memo->paragraphs.visited, c.visited);
        EXPECT_NE(h.editor.document.blocks, states.back());
        // The counts followed from the changed blocks: the status bar's next read counts nothing again.
        ASSERT_TRUE(h.editor.stats_cache);
        EXPECT_EQ(h.editor.stats_cache->first, h.editor.revision);
        EXPECT_EQ(h.editor.stats(), edit::stats(h.editor.document.plain_text()));
        states.push_back(h.editor.document.blocks);
        h.frame();
        expect_shown_as_fresh(h);
    }
    const auto& bold = std::get<doc::Paragraph>(h.editor.document.blocks[10'000]);
    EXPECT_TRUE(bold.runs.front().style->bold);
    EXPECT_EQ(bold.runs.front().text, "Satr");
    EXPECT_EQ(std::get<doc::Paragraph>(h.editor.document.blocks[16'001]).format.list.has_value(), true);
    EXPECT_FALSE(std::get<doc::Paragraph>(h.editor.document.blocks[16'002]).format.list.has_value());
    const auto& item = std::get<doc::Paragraph>(h.editor.document.blocks[16'001]).format.list;
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->kind, doc::ListKind::Numbered);
    EXPECT_EQ(item->level, 2);
    EXPECT_EQ(std::get<doc::Paragraph>(h.editor.document.blocks[16'000]).format.list->level, 0);

    kavrin_test::TempDir dir;
    auto saved = [&](const std::string& name) { return saved_blocks(h.editor, dir.path() / (name + ".docx")); };
    const std::vector<doc::Block> saved_last = saved("last");
    for (std::size_t i = cases.size(); i-- > 0;) {
        h.key(GLFW_KEY_Z, text::kCtrl);
        ASSERT_EQ(h.editor.document.blocks, states[i]) << "undo of " << cases[i].what;
    }
    const std::vector<doc::Block> saved_first = saved("first");
    for (std::size_t i = 1; i <= cases.size(); ++i) {
        h.key(GLFW_KEY_Y, text::kCtrl);
        ASSERT_EQ(h.editor.document.blocks, states[i]) << "redo of " << cases[i - 1].what;
    }
    EXPECT_EQ(saved("again"), saved_last);
    EXPECT_NE(saved_first, saved_last);
    for (std::size_t i = cases.size(); i-- > 0;) h.key(GLFW_KEY_Z, text::kCtrl);
    EXPECT_EQ(saved("undone"), saved_first);
}

// Typing in a long flow holding a nested table and a content control, and Enter and
// Backspace below them, lay out only the edited paragraphs, and show what a new
// editor shows; the save keeps the letters.
TEST(Canvas, TypingInALongFlowWithANestedTableAndAControlLaysOutOnlyWhatItChanged) {
    constexpr std::size_t kCount = 20'000;
    constexpr std::size_t kTable = 10'000, kControl = 15'000;
    Document d;
    for (std::size_t i = 0; i < kCount; ++i) {
        doc::Paragraph p = para("Satr " + std::to_string(i) + ": bir qator matn.");
        if (i == kTable) {
            doc::Table inner = doc::Table::grid(2, 2);
            for (auto& row : inner.rows)
                for (auto& cell : row.cells) cell.paragraphs = {para("ichki katak")};
            doc::Run holder;
            holder.text = std::string(doc::kObjectReplacement);
            holder.native = doc::Native{"<w:tbl/>", "ichki katak", doc::DocFormat::Docx,
                                        std::make_shared<const doc::Table>(std::move(inner))};
            p.runs = {std::move(holder)};
        } else if (i == kControl) {
            doc::Run control = doc::Run::text_run("\xEF\xBF\xBC");
            control.native = doc::Native{"<w:sdt/>", "tanlangan qiymat", doc::DocFormat::Docx};
            p.runs.push_back(std::move(control));
        }
        d.blocks.emplace_back(std::move(p));
    }
    Harness h(std::move(d));
    h.settle();
    const StoryId flow{StoryId::Flow{0}};
    const auto end_of = [&](std::size_t block) {
        std::size_t at = 0;
        for (std::size_t b = 0; b <= block; ++b)
            at += edit::count_chars(std::get<doc::Paragraph>(h.editor.document.blocks[b]).text()) + (b < block ? 1 : 0);
        return at;
    };
    const auto at_end = [&](std::size_t block) {
        h.editor.select_request = StorySelection{flow, end_of(block), end_of(block)};
        h.settle();
    };
    struct Case {
        const char* what;
        std::function<void()> edit;
    };
    const std::vector<Case> cases{
        {"a letter far above", [&] { at_end(300); h.ctx->input().text("x"); }},
        {"a Cyrillic letter after it", [&] { h.ctx->input().text("\u0436"); }},
        {"Backspace", [&] { h.key(GLFW_KEY_BACKSPACE); }},
        {"a letter between the objects", [&] { at_end(12'000); h.ctx->input().text("y"); }},
        {"Enter below them", [&] { at_end(17'000); h.key(GLFW_KEY_ENTER); }},
        {"Backspace joining it again", [&] { h.key(GLFW_KEY_BACKSPACE); }},
        {"bold on a word below them", [&] {
             h.editor.select_request = StorySelection{flow, end_of(16'000) - 5, end_of(16'000)};
             h.settle();
             h.editor.apply(Command::Bold{});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.edit();
        h.frame();
        EXPECT_LE(h.editor.flow_memos.at(0).memo->paragraphs.visited, 16u);
        expect_shown_as_fresh(h);
    }
    kavrin_test::TempDir dir;
    const std::vector<doc::Block> saved = saved_blocks(h.editor, dir.path() / "typed.docx");
    ASSERT_GT(saved.size(), 12'000u);
    EXPECT_EQ(std::get<doc::Paragraph>(saved[300]).text(), "Satr 300: bir qator matn.x");
    EXPECT_EQ(std::get<doc::Paragraph>(saved[12'000]).text(), "Satr 12000: bir qator matn.y");
}

// The labels and quote bars a flow shows equal a new editor's of the same document.
void expect_labels_as_fresh(Harness& h, std::size_t flow) {
    Harness fresh(Document(h.editor.document));
    fresh.settle();
    const auto& a = h.editor.flow_memos.at(flow).memo->laid;
    const auto& b = fresh.editor.flow_memos.at(flow).memo->laid;
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->decorations.size(), b->decorations.size());
    for (std::size_t i = 0; i < a->decorations.size(); ++i) {
        const auto* m = std::get_if<layout::Marker>(&a->decorations[i]);
        const auto* n = std::get_if<layout::Marker>(&b->decorations[i]);
        ASSERT_EQ(!m, !n) << "decoration " << i;
        if (m) {
            EXPECT_EQ(*m, *n) << "label " << i << ": " << m->text << " against " << n->text;
        } else {
            EXPECT_EQ(std::get<layout::Bar>(a->decorations[i]), std::get<layout::Bar>(b->decorations[i])) << i;
        }
    }
}

// An edit inside a list item or a quote of a long flow (letters, Backspace, a
// format command, an item taken out of the list) lays out that paragraph and
// those whose number it changed, no more: the rows, labels and bars shown are a
// new editor's after each edit and after undo and redo, and so is the save.
TEST(Canvas, AnEditInAListOrAQuoteOfALongFlowLaysOutOnlyWhatItChanged) {
    constexpr std::size_t kCount = 20'000;
    constexpr std::size_t kList = 10'000;  // five numbered items, a line, a quote
    Document d;
    for (std::size_t i = 0; i < kCount; ++i) {
        doc::Paragraph p = para("Satr " + std::to_string(i) + ": bir qator matn.");
        if (i >= kList && i < kList + 5) p.format.list = doc::ListItem{doc::ListKind::Numbered, 0};
        if (i == kList + 6) p.format.role = doc::Role::Quote{};
        d.blocks.emplace_back(std::move(p));
    }
    Harness h(std::move(d));
    h.settle();
    const StoryId flow{StoryId::Flow{0}};
    const auto start_of = [&](std::size_t block) {
        std::size_t at = 0;
        for (std::size_t b = 0; b < block; ++b)
            at += edit::count_chars(std::get<doc::Paragraph>(h.editor.document.blocks[b]).text()) + 1;
        return at;
    };
    const auto end_of = [&](std::size_t block) {
        return start_of(block) + edit::count_chars(std::get<doc::Paragraph>(h.editor.document.blocks[block]).text());
    };
    const auto& memo = h.editor.flow_memos.at(0).memo->paragraphs;
    struct Case {
        const char* what;
        std::size_t block;
        std::function<void()> edit;
        std::size_t visited;  // paragraphs the edit's layout may pass over
    };
    const auto at_end = [&](std::size_t block) {
        h.editor.select_request = StorySelection{flow, end_of(block), end_of(block)};
        h.settle();
    };
    const auto over = [&](std::size_t block, std::size_t from, std::size_t to) {
        h.editor.select_request = StorySelection{flow, start_of(block) + from, start_of(block) + to};
        h.settle();
    };
    const std::vector<Case> cases{
        {"a letter in an item", kList + 2, [&] { at_end(kList + 2); h.ctx->input().text("x"); }, 16},
        {"a Cyrillic letter after it", kList + 2, [&] { h.ctx->input().text("\u0436"); }, 16},
        {"Backspace in an item", kList + 2, [&] { h.key(GLFW_KEY_BACKSPACE); }, 16},
        {"bold in an item", kList + 1, [&] { over(kList + 1, 0, 4); h.editor.apply(Command::Bold{}); }, 16},
        {"a letter in the quote", kList + 6, [&] { at_end(kList + 6); h.ctx->input().text("q"); }, 16},
        {"italic in the quote", kList + 6, [&] { over(kList + 6, 2, 6); h.editor.apply(Command::Italic{}); }, 16},
        // The items after it are numbered one less.
        {"an item out of the list", kList + 1,
         [&] { over(kList + 1, 1, 1); h.editor.apply(Command::List{std::nullopt}); }, 16},
        {"a letter in the last item", kList + 4, [&] { at_end(kList + 4); h.ctx->input().text("y"); }, 16},
    };
    std::vector<std::vector<doc::Block>> states{h.editor.document.blocks};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t taken = h.editor.paragraphs_taken;
        c.edit();
        h.frame();
        EXPECT_EQ(h.editor.paragraphs_taken, taken);
        EXPECT_LE(memo.visited, c.visited);
        EXPECT_NE(h.editor.document.blocks, states.back());
        states.push_back(h.editor.document.blocks);
        expect_labels_as_fresh(h, 0);
        expect_shown_as_fresh(h);
    }
    EXPECT_FALSE(std::get<doc::Paragraph>(h.editor.document.blocks[kList + 1]).format.list.has_value());
    EXPECT_EQ(std::get<doc::Paragraph>(h.editor.document.blocks[kList + 4]).text(), "Satr 10004: bir qator matn.y");

    kavrin_test::TempDir dir;
    auto saved = [&](const std::string& name) { return saved_blocks(h.editor, dir.path() / (name + ".docx")); };
    const std::vector<doc::Block> saved_last = saved("last");
    for (int i = 0; i < 20 && h.editor.document.blocks != states.front(); ++i) {
        h.key(GLFW_KEY_Z, text::kCtrl);
        h.frame();
        expect_labels_as_fresh(h, 0);
    }
    ASSERT_EQ(h.editor.document.blocks, states.front());
    const std::vector<doc::Block> saved_first = saved("first");
    for (int i = 0; i < 20 && h.editor.document.blocks != states.back(); ++i) {
        h.key(GLFW_KEY_Y, text::kCtrl);
        h.frame();
        expect_labels_as_fresh(h, 0);
    }
    ASSERT_EQ(h.editor.document.blocks, states.back());
    expect_shown_as_fresh(h);
    EXPECT_EQ(saved("again"), saved_last);
    EXPECT_NE(saved_first, saved_last);
}

// Typing in a footnote of a long document passes over none of the body's
// paragraphs while the note keeps its height: the body's layout is the last
// one, given again, and what is shown is a new editor's; undo and the save
// give the note's words.
TEST(Canvas, TypingInAFootnoteOfALongDocumentPassesOverNoBodyParagraph) {
    constexpr std::size_t kCount = 20'000;
    constexpr std::size_t kMarked = 10'000;
    Document d;
    for (std::size_t i = 0; i < kCount; ++i) d.blocks.emplace_back(para("Satr " + std::to_string(i) + ": bir qator matn."));
    doc::Run ref;
    ref.note = 0;
    std::get<doc::Paragraph>(d.blocks[kMarked]).runs.push_back(ref);
    d.notes.push_back(doc::Note{});
    d.notes[0].paragraphs = {para("Izoh matni")};
    const Document original = d;
    Harness h(std::move(d));
    h.size = ImVec2(1200, 1600);  // the page's foot in view
    ImGui::GetIO().DisplaySize = h.size;
    h.settle();
    const StoryId body{StoryId::Flow{0}};
    const std::string flow = h.editor.story_text(body);
    const std::size_t at = edit::count_chars(flow.substr(0, flow.find("Satr 10000:")));
    h.editor.select_request = StorySelection{body, at, at};
    h.editor.reveal_request = std::pair{body, at};
    h.settle();
    auto& memo = h.editor.flow_memos.at(0).memo->paragraphs;
    struct Key {
        const char* what;
        std::size_t caret;
        std::function<void()> press;
        const char* text;
    };
    const std::vector<Key> keys{
        {"a letter", 4, [&] { h.ctx->input().text("a"); }, "Izoha matni"},
        {"another", 5, [&] { h.ctx->input().text("b"); }, "Izohab matni"},
        {"a Cyrillic letter", 6, [&] { h.ctx->input().text("\u0436"); }, "Izohab\u0436 matni"},
        {"Backspace", 7, [&] { h.key(GLFW_KEY_BACKSPACE); }, "Izohab matni"},
    };
    for (const Key& key : keys) {
        SCOPED_TRACE(key.what);
        // As a double click on the mark opens it.
        ImGui::GetIO().DisplaySize = h.size;
        h.editor.open_note = 0;
        h.editor.select_request = StorySelection{StoryId{StoryId::Note{0}}, key.caret, key.caret};
        h.settle();
        memo.visited = 0;
        key.press();
        h.frame();
        h.frame();
        EXPECT_EQ(h.editor.document.notes[0].paragraphs[0].text(), key.text);
        EXPECT_EQ(memo.visited, 0u);
        expect_shown_as_fresh(h);
    }
    kavrin_test::TempDir dir;
    const auto read = [&](const char* name) {
        const auto path = dir.path() / name;
        EXPECT_TRUE(doc::save(h.editor.document_to_save(), path, doc::DocFormat::Docx));
        auto back = doc::read_path(path, doc::DocFormat::Docx);
        EXPECT_TRUE(back && back->notes.size() == 1);
        return back && !back->notes.empty() ? back->notes[0].paragraphs.front().text() : std::string();
    };
    EXPECT_EQ(read("typed.docx"), "Izohab matni");
    for (int i = 0; i < 6 && h.editor.document.notes != original.notes; ++i) h.key(GLFW_KEY_Z, text::kCtrl);
    EXPECT_EQ(h.editor.document.notes, original.notes);
    EXPECT_EQ(h.editor.document.blocks, original.blocks);
    EXPECT_EQ(read("undone.docx"), "Izoh matni");
}

// The same for a letter typed in the header and in a table's cell before a long flow.
TEST(Canvas, TypingInAHeaderOrACellBesideALongFlowPassesOverNoneOfIt) {
    constexpr std::size_t kCount = 20'000;
    struct Case {
        const char* what;
        StoryId story;
        std::function<std::string(const RichEditor&)> text;
    };
    const std::vector<Case> cases{
        {"the header", StoryId{StoryId::Header{false}},
         [](const RichEditor& e) { return e.document.section.header_footer.header.front().text(); }},
        {"a cell", StoryId{StoryId::Cell{0, 0, 0}},
         [](const RichEditor& e) { return std::get<doc::Table>(e.document.blocks[0]).rows[0].cells[0].paragraphs[0].text(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document d;
        doc::Table table = doc::Table::grid(1, 2);
        table.rows[0].cells[0].paragraphs = {para("Katak")};
        d.blocks.emplace_back(std::move(table));
        for (std::size_t i = 0; i < kCount; ++i) d.blocks.emplace_back(para("Satr " + std::to_string(i) + ": bir qator matn."));
        d.section.header_footer.header = {para("Sarlavha")};
        Harness h(std::move(d));
        if (std::holds_alternative<StoryId::Header>(c.story.kind)) h.editor.header_footer_page = 0;
        h.settle();
        h.editor.select_request = StorySelection{c.story, 2, 2};
        h.settle();
        auto& memo = h.editor.flow_memos.at(1).memo->paragraphs;
        for (const char* letter : {"x", "\u0436"}) {
            memo.visited = 0;
            h.ctx->input().text(letter);
            h.frame();
            h.frame();
            EXPECT_EQ(memo.visited, 0u);
        }
        const std::string typed = c.text(h.editor);
        EXPECT_EQ(typed.substr(0, 2) + typed.substr(2 + 3), c.what == std::string("a cell") ? "Katak" : "Sarlavha");
        EXPECT_EQ(typed.substr(2, 3), "x\u0436");
        expect_shown_as_fresh(h);
    }
}

// The caret report the status bar reads every frame takes a selection's text from the
// paragraphs it reaches, in a long body, also right after an edit moved the starts.
TEST(Canvas, TheCaretReportOfASelectionReadsOnlyItsParagraphs) {
    constexpr std::size_t kCount = 20'000;
    Document d;
    for (std::size_t i = 0; i < kCount; ++i) d.blocks.emplace_back(para("Satr " + std::to_string(i) + ": бир qator."));
    Harness h(std::move(d));
    h.settle();
    const StoryId flow{StoryId::Flow{0}};
    const auto expected = [&](std::size_t from, std::size_t to) {
        const std::string text = h.editor.story_text(flow);
        const std::size_t a = edit::byte_of(text, from);
        return text.substr(a, edit::byte_of(text, to) - a);
    };
    // The start of paragraph `k`: each line's length is counted by the test, not the editor.
    const auto start_of = [&](std::size_t k) {
        std::size_t at = 0;
        for (std::size_t b = 0; b < k; ++b)
            at += edit::count_chars(std::get<doc::Paragraph>(h.editor.document.blocks[b]).text()) + 1;
        return at;
    };
    struct Case {
        const char* what;
        std::size_t from_paragraph, from_offset, to_paragraph, to_offset;
        bool enter_first;  // an Enter before the selection moves every later start
    };
    const std::vector<Case> cases{
        {"inside a line", 10'000, 2, 10'000, 12, false},
        {"over three lines", 9'000, 14, 9'002, 5, false},
        {"after an Enter before it", 12'000, 0, 12'001, 16, true},
        {"to the flow's end", kCount - 2, 3, kCount - 1, 17, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.enter_first) {
            h.editor.select_request = StorySelection{flow, start_of(100) + 3, start_of(100) + 3};
            h.frame();
            h.key(GLFW_KEY_ENTER);
        }
        const std::size_t from = start_of(c.from_paragraph) + c.from_offset;
        const std::size_t to = start_of(c.to_paragraph) + c.to_offset;
        const std::string want = expected(from, to);
        h.editor.select_request = StorySelection{flow, from, to};
        h.settle();
        const std::size_t made = h.editor.flow_texts_made;
        EXPECT_EQ(h.editor.caret().selected, want);
        EXPECT_EQ(h.editor.flow_texts_made, made);
    }
}

// Enter, Backspace and Delete over a paragraph's end and a paste of lines in a long
// body split and join paragraphs where they stand: no other paragraph leaves the
// document, the undo step keeps the few blocks changed, and what is shown is what a
// new editor shows. A frame of several such keys and letters, and an edit of the flow
// after a table, too. Every step undoes and redoes to exactly its document and save.
TEST(Canvas, ABreakOrAJoinInALongFlowMovesNoOtherParagraph) {
    constexpr std::size_t kCount = 20'000;
    Document d;
    for (std::size_t i = 0; i < kCount; ++i) d.blocks.emplace_back(para("Satr " + std::to_string(i) + ": bir qator matn."));
    d.blocks.emplace_back(doc::Table::grid(2, 2));
    for (std::size_t i = 0; i < 50; ++i) d.blocks.emplace_back(para("Qator " + std::to_string(i)));
    Harness h(std::move(d));
    h.settle();
    const auto text_of = [&](std::size_t b) { return std::get<doc::Paragraph>(h.editor.document.blocks[b]).text(); };
    // Block `block`'s place in its flow, `offset` characters in.
    const auto place = [&](std::size_t block, std::size_t offset) {
        const std::size_t flow = block > h.editor.document.blocks.size() - 51 ? h.editor.document.blocks.size() - 50 : 0;
        std::size_t at = offset;
        for (std::size_t b = flow; b < block; ++b) at += edit::count_chars(text_of(b)) + 1;
        return StorySelection{StoryId{StoryId::Flow{flow}}, at, at};
    };
    const auto keys = [&](std::initializer_list<int> glfw) {
        for (int k : glfw) {
            h.ctx->input().key(k, true, false, {});
            h.ctx->input().key(k, false, false, {});
        }
    };
    struct Step {
        const char* what;
        std::size_t block, offset;
        std::function<void()> input;
        std::ptrdiff_t grown;  // blocks added
        std::size_t check;     // a block to read after it
        const char* text;
        bool moves;            // letters after a break in the same frame take the long way
    };
    const std::vector<Step> steps{
        {"Enter", 10'000, 4, [&] { keys({GLFW_KEY_ENTER}); }, 1, 10'001, " 10000: bir qator matn.", false},
        {"Backspace at the start", 10'001, 0, [&] { keys({GLFW_KEY_BACKSPACE}); }, -1, 10'000, "Satr 10000: bir qator matn.", false},
        {"Delete at the end", 5'000, 26, [&] { keys({GLFW_KEY_DELETE}); }, -1, 5'000, "Satr 5000: bir qator matn.Satr 5001: bir qator matn.", false},
        {"a paste of three lines", 7'000, 4, [&] {
             h.ctx->input().clipboard().set("bir\nikki\nuch");
             h.ctx->input().key(GLFW_KEY_V, true, false, text::kCtrl);
             h.ctx->input().key(GLFW_KEY_V, false, false, text::kCtrl);
         }, 2, 7'002, "uch 7001: bir qator matn.", false},
        {"Enter and letters in one frame", 3'000, 4, [&] {
             keys({GLFW_KEY_ENTER});
             h.ctx->input().text("x");
             keys({GLFW_KEY_ENTER, GLFW_KEY_BACKSPACE});
             h.ctx->input().text("y");
         }, 1, 3'001, "xy 3000: bir qator matn.", true},
        {"Enter after the table", kCount + 3 + 10, 2, [&] { keys({GLFW_KEY_ENTER}); }, 1, kCount + 3 + 11, "tor 10", false},
    };
    std::vector<std::vector<doc::Block>> before_steps;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        h.editor.select_request = place(step.block, step.offset);
        h.settle();
        const std::size_t taken = h.editor.paragraphs_taken;
        const std::size_t blocks = h.editor.document.blocks.size();
        std::vector<doc::Block> before = h.editor.document.blocks;
        const std::size_t undo_steps = h.editor.history.undo_stack.size();
        step.input();
        h.frame();
        ASSERT_EQ(h.editor.document.blocks.size(), static_cast<std::size_t>(static_cast<std::ptrdiff_t>(blocks) + step.grown));
        EXPECT_EQ(text_of(step.check), step.text);
        if (!step.moves) EXPECT_EQ(h.editor.paragraphs_taken, taken);
        for (std::size_t k = undo_steps; k < h.editor.history.undo_stack.size(); ++k) {
            EXPECT_LE(h.editor.history.undo_stack[k].blocks.size(), 4u) << "undo step " << k;
            before_steps.push_back(k == undo_steps ? before : std::vector<doc::Block>{});
        }
        h.frame();
        expect_shown_as_fresh(h);
    }
    // Steps several keys of one frame made are compared from their first.
    const std::vector<doc::Block> edited = h.editor.document.blocks;
    const std::size_t count = h.editor.history.undo_stack.size();
    ASSERT_EQ(before_steps.size(), count);
    kavrin_test::TempDir dir;
    auto saved = [&](const std::string& name) { return saved_blocks(h.editor, dir.path() / (name + ".docx")); };
    const std::vector<doc::Block> saved_edited = saved("edited");
    std::vector<std::vector<doc::Block>> undone(count);
    for (std::size_t i = count; i-- > 0;) {
        h.key(GLFW_KEY_Z, text::kCtrl);
        undone[i] = h.editor.document.blocks;
        if (!before_steps[i].empty()) ASSERT_EQ(h.editor.document.blocks, before_steps[i]) << "undo back to before step " << i;
    }
    const std::vector<doc::Block> saved_first = saved("first");
    for (std::size_t i = 1; i < count; ++i) {
        h.key(GLFW_KEY_Y, text::kCtrl);
        ASSERT_EQ(h.editor.document.blocks, undone[i]) << "redo on to before step " << i;
    }
    h.key(GLFW_KEY_Y, text::kCtrl);
    EXPECT_EQ(h.editor.document.blocks, edited);
    EXPECT_EQ(saved("again"), saved_edited);
    EXPECT_NE(saved_first, saved_edited);
    h.frame();
    expect_shown_as_fresh(h);
}

// A line split, joined or pasted far up a long flow, or a letter that wraps its
// line, moves every later row and page break: the frame lays out only the edited
// paragraphs, reads no other block for the body's segments or section breaks, and
// the pages and every row of the flow are a fresh editor's, as is the flow past
// the section break.
TEST(Canvas, ALineAddedOrRemovedFarUpALongFlowShowsEveryLaterPageAsAFreshEditor) {
    constexpr std::size_t kCount = 20'000;
    Document d;
    for (std::size_t i = 0; i < kCount; ++i) d.blocks.emplace_back(para("Satr " + std::to_string(i) + ": bir qator matn."));
    doc::PageBreak closing;
    // A section of pages as wide, counted from 1 again: a page past the break has its own
    // setup, its text at the same x.
    closing.closes = d.section.page;
    d.section.page.number_start = 1;
    d.blocks.emplace_back(std::move(closing));
    for (std::size_t i = 0; i < 50; ++i) d.blocks.emplace_back(para("Qator " + std::to_string(i)));
    Harness h(std::move(d));
    h.settle();
    const auto text_of = [&](std::size_t b) { return std::get<doc::Paragraph>(h.editor.document.blocks[b]).text(); };
    // Block `block`'s place in its flow, `offset` characters in: the second flow holds the last 50.
    const auto place = [&](std::size_t block, std::size_t offset) {
        const std::size_t second = h.editor.document.blocks.size() - 50;
        const std::size_t flow = block >= second ? second : 0;
        std::size_t at = offset;
        for (std::size_t b = flow; b < block; ++b) at += edit::count_chars(text_of(b)) + 1;
        return StorySelection{StoryId{StoryId::Flow{flow}}, at, at};
    };
    const auto keys = [&](int glfw, text::Modifiers mods = {}) {
        h.ctx->input().key(glfw, true, false, mods);
        h.ctx->input().key(glfw, false, false, mods);
    };
    const std::string words(" va yana bir nechta so'z qo'shilib, bu qator ikkinchi qatorga o'tguncha cho'zilib boradi, "
                            "hali ham davom etadi va tugamaydi, shunday qilib");
    struct Step {
        const char* what;
        std::size_t block, offset;
        std::function<void()> input;
        std::size_t check;
        std::string text;
    };
    const std::vector<Step> steps{
        {"Enter", 300, 4, [&] { keys(GLFW_KEY_ENTER); }, 301, " 300: bir qator matn."},
        {"Backspace at the start", 301, 0, [&] { keys(GLFW_KEY_BACKSPACE); }, 300, "Satr 300: bir qator matn."},
        {"a paste of three lines", 200, 4, [&] {
             h.ctx->input().clipboard().set("bir\nikki\nuch");
             keys(GLFW_KEY_V, text::kCtrl);
         }, 202, "uch 200: bir qator matn."},
        {"words that wrap the line", 100, 25, [&] { h.ctx->input().text(words); }, 100, "Satr 100: bir qator matn." + words},
        {"Enter at the first line", 0, 2, [&] { keys(GLFW_KEY_ENTER); }, 1, "tr 0: bir qator matn."},
        {"Enter in the flow past the section break", kCount + 4 + 10, 3, [&] { keys(GLFW_KEY_ENTER); },
         kCount + 4 + 11, "or 10"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        h.editor.select_request = place(step.block, step.offset);
        h.settle();
        const std::size_t scans = h.editor.body_scans;
        const std::size_t flow = std::get<StoryId::Flow>(place(step.block, 0).story.kind).block;
        step.input();
        h.frame();
        EXPECT_EQ(text_of(step.check), step.text);
        ASSERT_TRUE(h.editor.flow_memos.contains(flow));
        EXPECT_LE(h.editor.flow_memos.at(flow).memo->paragraphs.visited, 16u);
        h.frame();
        EXPECT_EQ(h.editor.body_scans, scans);
        Harness fresh(Document(h.editor.document));
        fresh.settle();
        EXPECT_EQ(h.editor.page_count(), fresh.editor.page_count());
        expect_shown_as_fresh(h);
    }
}

// Blocks measured by their index (a table's rows, a kept object, the flows after
// them) keep what was measured of them when a line split, joined or pasted far
// above them moves their index: the frame lays out only the edited paragraphs,
// measures no row or object again, and what it shows and measures is what a new
// editor shows and measures.
TEST(Canvas, ALineAddedOrRemovedAboveTablesAndPicturesKeepsWhatWasMeasuredBelow) {
    Document d = one_picture();
    const doc::Block picture = d.blocks[1];
    d.blocks.clear();
    const auto lines = [&](const char* stem, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) d.blocks.emplace_back(para(stem + std::to_string(i) + ": bir qator matn."));
    };
    const auto table = [&](std::size_t rows) {
        doc::Table t = doc::Table::grid(rows, 2);
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t c = 0; c < 2; ++c)
                t.rows[r].cells[c].paragraphs = {para("Katak " + std::to_string(r) + "." + std::to_string(c)),
                                                  para(r % 2 ? "ikkinchi qator" : "")};
        d.blocks.emplace_back(std::move(t));
    };
    lines("Satr ", 2'000);
    table(3);
    lines("Keyin ", 2'000);
    std::get<doc::Paragraph>(d.blocks[2'003 + 500]).runs.push_back(doc::Run::note_run(0));
    d.notes.push_back(doc::Note{{para("Izoh matni")}, std::nullopt});
    d.blocks.push_back(picture);
    d.blocks.emplace_back(doc::Native{"<w:sdt/>", "saqlangan obyekt", doc::DocFormat::Docx});
    lines("Oxiri ", 1'000);
    table(2);
    lines("Yakun ", 3);
    Harness h(std::move(d));
    h.settle();
    const auto text_of = [&](std::size_t b) { return std::get<doc::Paragraph>(h.editor.document.blocks[b]).text(); };
    const auto place = [&](std::size_t block, std::size_t offset) {
        std::size_t at = offset;
        for (std::size_t b = 0; b < block; ++b) at += edit::count_chars(text_of(b)) + 1;
        return StorySelection{StoryId{StoryId::Flow{0}}, at, at};
    };
    const auto keys = [&](int glfw, text::Modifiers mods = {}) {
        h.ctx->input().key(glfw, true, false, mods);
        h.ctx->input().key(glfw, false, false, mods);
    };
    struct Step {
        const char* what;
        std::size_t block, offset;
        std::function<void()> input;
        std::size_t check;
        std::string text;
    };
    const std::vector<Step> steps{
        {"Enter", 300, 4, [&] { keys(GLFW_KEY_ENTER); }, 301, " 300: bir qator matn."},
        {"Backspace at the start", 301, 0, [&] { keys(GLFW_KEY_BACKSPACE); }, 300, "Satr 300: bir qator matn."},
        {"a paste of three lines", 200, 4, [&] {
             h.ctx->input().clipboard().set("bir\nikki\nuch");
             keys(GLFW_KEY_V, text::kCtrl);
         }, 202, "uch 200: bir qator matn."},
        {"Enter at the flow's last line", 2'001, 3, [&] { keys(GLFW_KEY_ENTER); }, 2'002, "r 1999: bir qator matn."},
        {"Backspace joining it again", 2'002, 0, [&] { keys(GLFW_KEY_BACKSPACE); }, 2'001, "Satr 1999: bir qator matn."},
    };
    // Every flow's memo but the edited one's: none of their paragraphs laid out anew.
    const auto made_elsewhere = [&] {
        std::size_t made = 0;
        for (const auto& [start, entry] : h.editor.flow_memos)
            if (start != 0) made += entry.memo->paragraphs.made;
        return made;
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        h.editor.select_request = place(step.block, step.offset);
        h.settle();
        const std::uint64_t invalidations = h.editor.body_cache.invalidations();
        step.input();
        h.frame();
        EXPECT_EQ(text_of(step.check), step.text);
        ASSERT_TRUE(h.editor.flow_memos.contains(0));
        EXPECT_LE(h.editor.flow_memos.at(0).memo->paragraphs.made, 4u);
        EXPECT_EQ(made_elsewhere(), 0u);
        EXPECT_EQ(h.editor.body_cache.invalidations(), invalidations) << "a row or an object measured anew";
        expect_shown_as_fresh(h);
        h.frame();
        EXPECT_EQ(made_elsewhere(), 0u);
        EXPECT_EQ(h.editor.body_cache.invalidations(), invalidations);
        Harness fresh(Document(h.editor.document));
        fresh.settle();
        EXPECT_EQ(h.editor.page_count(), fresh.editor.page_count());
        EXPECT_EQ(h.editor.frame.row_heights, fresh.editor.frame.row_heights);
        EXPECT_EQ(h.editor.frame.block_heights, fresh.editor.frame.block_heights);
        EXPECT_EQ(h.editor.frame.notes, fresh.editor.frame.notes);
    }
    // Undone to the start and redone, each step keeps the same; undone again, the document and
    // what is shown are those it began with.
    for (const int key : {GLFW_KEY_Z, GLFW_KEY_Y, GLFW_KEY_Z})
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << (key == GLFW_KEY_Z ? "undo " : "redo ") << i);
            const std::uint64_t invalidations = h.editor.body_cache.invalidations();
            h.key(key, text::kCtrl);
            EXPECT_EQ(made_elsewhere(), 0u);
            h.frame();
            EXPECT_EQ(made_elsewhere(), 0u);
            EXPECT_EQ(h.editor.body_cache.invalidations(), invalidations) << "a row or an object measured anew";
        }
    h.settle();
    EXPECT_EQ(text_of(300), "Satr 300: bir qator matn.");
    EXPECT_EQ(h.editor.document.blocks.size(), 5'007u);
    Harness fresh(Document(h.editor.document));
    fresh.settle();
    EXPECT_EQ(h.editor.page_count(), fresh.editor.page_count());
    expect_shown_as_fresh(h);
}

// Typing after an undo lands where the undone word began, and after a redo
// behind the redone word: the caret follows the step.
TEST(Canvas, UndoAndRedoPutTheCaretWhereTheirStepChangedTheText) {
    Document d;
    for (const char* text : {"Birinchi qator.", "Ikkinchi qator.", "Uchinchi qator."}) d.blocks.emplace_back(para(text));
    Harness h(std::move(d));
    h.settle();
    auto text_of = [&](std::size_t b) { return std::get<doc::Paragraph>(h.editor.document.blocks[b]).text(); };
    auto type = [&](const std::string& letters) {
        h.ctx->input().text(letters);
        h.frame();
    };
    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 15, 15};
    h.frame();
    type("salom");
    ASSERT_EQ(text_of(0), "Birinchi qator.salom");
    h.key(GLFW_KEY_Z, text::kCtrl);
    ASSERT_EQ(text_of(0), "Birinchi qator.");
    type("X");
    EXPECT_EQ(text_of(0), "Birinchi qator.X");
    EXPECT_EQ(text_of(1), "Ikkinchi qator.");

    // Cyrillic letters of two bytes each, typed in the middle paragraph and redone.
    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 26, 26};
    h.frame();
    type("салом");
    ASSERT_EQ(text_of(1), "Ikkinchi саломqator.");
    h.key(GLFW_KEY_Z, text::kCtrl);
    ASSERT_EQ(text_of(1), "Ikkinchi qator.");
    h.key(GLFW_KEY_Y, text::kCtrl);
    ASSERT_EQ(text_of(1), "Ikkinchi саломqator.");
    type("Y");
    EXPECT_EQ(text_of(1), "Ikkinchi саломYqator.");
    EXPECT_EQ(text_of(2), "Uchinchi qator.");
}

// The word counts of a long document keep a print of each block, not a copy of
// it, and stay right over typing and its undo.
TEST(Canvas, TheCountsOfALongDocumentHoldNoCopyOfIt) {
    constexpr std::size_t kParagraphs = 20'000;
    Document d;
    for (std::size_t i = 0; i < kParagraphs; ++i) d.blocks.emplace_back(para("Satr " + std::to_string(i) + ": bir qator matn."));
    Harness h(std::move(d));
    h.settle();
    auto heap = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    const std::size_t before = heap();
    // What the heap holds over `before`; less counts as nothing.
    auto grown = [&] { return std::max(heap(), before) - before; };
    EXPECT_EQ(h.editor.stats(), edit::stats(h.editor.document.plain_text()));
    const std::size_t held = grown();
    EXPECT_LT(held, kParagraphs * 100) << held / kParagraphs << " B a paragraph";

    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 40, 40};
    h.frame();
    for (const char* typed : {"x", " ", "y"}) {
        h.ctx->input().text(typed);
        h.frame();
        EXPECT_EQ(h.editor.stats(), edit::stats(h.editor.document.plain_text())) << typed;
    }
    h.key(GLFW_KEY_Z, text::kCtrl);
    EXPECT_EQ(h.editor.stats(), edit::stats(h.editor.document.plain_text())) << "after undo";
    // Besides, the flow's layout memo keeps a second list of records from its second pass on.
    EXPECT_LT(grown(), kParagraphs * (100 + sizeof(kavrin_desktop::editor::layout::ParagraphLayout)));
}

// Typing in the body moves the editor's revision on but leaves the notes: their
// layout, and the heights the body's memo knows by identity, stay; a changed
// note is laid out again.
TEST(NoteCache, BodyEditsKeepTheLaidNotesAndANoteEditRenewsThem) {
    kavrin_test::HeadlessGui gui;
    text::Context& ctx = text::Context::current();
    NoteCache cache;
    std::vector<doc::Note> notes{doc::Note{{para("bir")}, std::nullopt}, doc::Note{{para("ikki")}, std::nullopt}};
    const auto first = cache.layout(ctx, notes, 300.0f, 400.0f, 1.0f, 1).heights;
    EXPECT_EQ(cache.layout(ctx, notes, 300.0f, 400.0f, 1.0f, 2).heights, first);
    std::vector<doc::Note> copy = notes;  // as an undo gives them back: other storage, same notes
    EXPECT_EQ(cache.layout(ctx, copy, 300.0f, 400.0f, 1.0f, 3).heights, first);
    copy[1].paragraphs.push_back(para("uch"));
    const auto renewed = cache.layout(ctx, copy, 300.0f, 400.0f, 1.0f, 4).heights;
    ASSERT_NE(renewed, first);
    EXPECT_GT((*renewed)[1], (*first)[1]);
    EXPECT_NE(cache.layout(ctx, copy, 200.0f, 400.0f, 1.0f, 4).heights, renewed);  // another width
}

// An edit in one note of many lays out that note alone: the others keep their
// layouts, and the heights and rows are those of a cache laid out afresh.
TEST(NoteCache, AnEditInOneNoteLaysOutThatNoteAlone) {
    kavrin_test::HeadlessGui gui;
    text::Context& ctx = text::Context::current();
    constexpr std::size_t kNotes = 300;
    std::vector<doc::Note> notes;
    for (std::size_t i = 0; i < kNotes; ++i)
        notes.push_back(doc::Note{{para("Izoh " + std::to_string(i) + ": manba va sahifa.")}, std::nullopt});
    NoteCache cache;
    (void)cache.layout(ctx, notes, 300.0f, 400.0f, 1.0f, 1);
    EXPECT_EQ(cache.laid_count(), kNotes);
    struct Case {
        const char* what;
        std::function<void(std::vector<doc::Note>&)> change;
        std::size_t laid;
    };
    const std::vector<Case> cases{
        {"a letter in one", [](auto& ns) { ns[7].paragraphs[0].runs[0].text += "x"; }, 1},
        {"a Cyrillic letter in another", [](auto& ns) { ns[250].paragraphs[0].runs[0].text += "\u0436"; }, 1},
        {"a line more, taller", [](auto& ns) { ns[7].paragraphs.push_back(para("Yana bir qator.")); }, 1},
        {"a note added at the end", [](auto& ns) { ns.push_back(doc::Note{{para("Yangi izoh")}, std::nullopt}); }, 1},
        {"the first note gone: every later one moves", [](auto& ns) { ns.erase(ns.begin()); }, kNotes},
    };
    std::uint64_t revision = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::shared_ptr<const text::Galley>> before = cache.layout(ctx, notes, 300.0f, 400.0f, 1.0f, revision).galleys;
        c.change(notes);
        const LaidNotes& laid = cache.layout(ctx, notes, 300.0f, 400.0f, 1.0f, ++revision);
        EXPECT_EQ(cache.laid_count(), c.laid);
        NoteCache fresh_cache;
        const LaidNotes& fresh = fresh_cache.layout(ctx, notes, 300.0f, 400.0f, 1.0f, 1);
        ASSERT_EQ(laid.galleys.size(), fresh.galleys.size());
        EXPECT_EQ(*laid.heights, *fresh.heights);
        EXPECT_EQ(laid.shown, fresh.shown);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < laid.galleys.size(); ++i) {
            kept += i < before.size() && laid.galleys[i] == before[i];
            ASSERT_EQ(laid.galleys[i]->rows.size(), fresh.galleys[i]->rows.size()) << "note " << i;
            for (std::size_t r = 0; r < laid.galleys[i]->rows.size(); ++r)
                EXPECT_EQ(laid.galleys[i]->rows[r].glyphs.size(), fresh.galleys[i]->rows[r].glyphs.size());
        }
        EXPECT_EQ(kept, laid.galleys.size() - c.laid);
    }
    (void)cache.layout(ctx, notes, 200.0f, 400.0f, 1.0f, revision);  // another width: all again
    EXPECT_EQ(cache.laid_count(), notes.size());
}

// An object that keeps text (a caption's text box beside a picture, a content
// control in a footnote) draws that text: a long text costs a glyph quad a
// letter more than a one-letter one.
TEST(Canvas, CaptionsBesidePicturesAndObjectsInFootnotesDrawTheirText) {
    auto object = [](std::string text) {
        doc::Run r = doc::Run::text_run("\xEF\xBF\xBC");
        r.native = doc::Native{"<w:sdt/>", std::move(text), doc::DocFormat::Docx};
        return r;
    };
    auto vertices = [](Document d) {
        d.section.page.height = 300.0f;  // the first page's foot in view
        Harness h(std::move(d));
        // The picture decodes off the frame; count once it is back, so both sides
        // draw it the same way.
        EXPECT_TRUE(kavrin_test::wait_until(10s, [&] {
            h.frame();
            return h.editor.decoding.empty();
        }));
        h.settle();
        return ImGui::GetDrawData()->TotalVtxCount;
    };
    const std::string long_text = "Rasm 1. Tog manzarasi va daryo";
    auto captioned = [&](std::string caption) {
        doc::Paragraph p;
        p.runs = {doc::Run::image_run(0), object(std::move(caption))};
        Document d = with_blocks({para("Boshi"), p, para("Oxiri")});
        doc::Image image;
        image.data = {1, 2, 3};
        image.width = 100.0f;
        image.height = 60.0f;
        d.images.push_back(std::move(image));
        return d;
    };
    auto noted = [&](std::string inside) {
        doc::Paragraph body = para("Matn");
        body.runs.push_back(doc::Run::note_run(0));
        Document d = with_blocks({body});
        doc::Paragraph note;
        note.runs = {object(std::move(inside))};
        d.notes.push_back(doc::Note{{note}, std::nullopt});
        return d;
    };
    const int letters = static_cast<int>(std::count_if(long_text.begin(), long_text.end(), [](char c) { return c != ' '; }));
    EXPECT_GE(vertices(captioned(long_text)) - vertices(captioned("R")), 4 * (letters - 1));
    EXPECT_GE(vertices(noted(long_text)) - vertices(noted("R")), 4 * (letters - 1));
}

TEST(Canvas, ColumnDragIsOneUndoStepAndKeepsTwelvePoints) {
    doc::Table table = doc::Table::grid(1, 2);
    Harness h(with_blocks({para("x"), table, para("y")}));
    kavrin_test::ItemProbe probe(*h.ctx);
    h.settle();
    std::size_t b = 1, r = 0, g = 0;
    const ImGuiID handle = ImHashStr("column", 0, ImHashData(&b, sizeof b, ImHashData(&r, sizeof r,
                                                            ImHashData(&g, sizeof g, h.editor.id))));
    const std::size_t before = h.editor.history.undo_stack.size();
    ASSERT_TRUE(probe.drag(handle, ImVec2(-2000.0f, 0.0f), [&] { h.frame(); }));
    const auto& t = std::get<doc::Table>(h.editor.document.blocks[1]);
    ASSERT_EQ(t.widths.size(), 2u);
    EXPECT_NEAR(t.widths[0], doc::kMinColumnWidth, 0.01f);
    EXPECT_EQ(h.editor.history.undo_stack.size(), before + 1);
    h.key(GLFW_KEY_Z, text::kCtrl);
    EXPECT_TRUE(std::get<doc::Table>(h.editor.document.blocks[1]).widths.empty());
}

TEST(Canvas, PicturesUploadOnceAndBadOnesAreRemembered) {
    const std::vector<std::uint8_t> pixels(4 * 2 * 4, 200);
    auto png = kavrin_core::picture::encode_png(4, 2, pixels);
    ASSERT_TRUE(png);
    Document d;
    d.images.push_back(doc::Image::from_data(doc::Bytes(png->begin(), png->end()), "png"));
    doc::Image broken = doc::Image::from_data({'n', 'o', 'p', 'e'}, "png");
    broken.width = std::numeric_limits<float>::quiet_NaN();
    broken.height = -3.0f;
    d.images.push_back(broken);
    doc::Paragraph pictures;
    doc::Run a;
    a.image = 0;
    doc::Run b;
    b.image = 1;
    pictures.runs = {a, b};
    d.blocks = {para("x"), pictures};
    Harness h(std::move(d));
    // The first frame (the harness draws it) starts decoding both pictures off the frame; a
    // small one may already be back by a later look in the same frame.
    EXPECT_EQ(h.editor.textures.size() + h.editor.decoding.size(), 2u);
    ASSERT_TRUE(kavrin_test::wait_until(10s, [&] {
        h.frame();
        return h.editor.textures.size() == 2u;
    }));
    EXPECT_TRUE(h.editor.decoding.empty());
    auto& sink = dynamic_cast<text::FakeTextureSink&>(h.ctx->textures());
    EXPECT_EQ(sink.live(), 1u);
    ASSERT_EQ(h.editor.textures.size(), 2u);
    EXPECT_TRUE(h.editor.textures.at(0).second);
    EXPECT_FALSE(h.editor.textures.at(1).second);
    EXPECT_EQ(sink.records().front().name, "doc-image-0");
    const ImTextureID first = h.editor.textures.at(0).second.id();
    h.frame();
    EXPECT_EQ(h.editor.textures.at(0).second.id(), first);
    EXPECT_EQ(sink.live(), 1u);
}

// A document of many pictures starts decoding only those in view, on a few
// workers; one that leaves the view before its turn is dropped.
TEST(Canvas, OnlyPicturesInViewAreDecodedAndOnAFewWorkers) {
    const std::vector<std::uint8_t> pixels(64 * 48 * 4, 120);
    auto png = kavrin_core::picture::encode_png(64, 48, pixels);
    ASSERT_TRUE(png);
    Document d;
    for (std::size_t i = 0; i < 60; ++i) {
        doc::Image image = doc::Image::from_data(doc::Bytes(png->begin(), png->end()), "png");
        image.width = 300.0f;
        image.height = 225.0f;
        d.images.push_back(std::move(image));
        doc::Paragraph picture;
        doc::Run run;
        run.image = i;
        picture.runs = {run};
        d.blocks.push_back(para("Rasm " + std::to_string(i)));
        d.blocks.push_back(std::move(picture));
    }
    Harness h(std::move(d));
    const std::size_t asked = h.editor.textures.size() + h.editor.decoding.size();
    EXPECT_GT(asked, 0u);
    EXPECT_LE(asked, 6u) << "pictures decoded on the first frame";
    ASSERT_TRUE(h.editor.picture_queue);
    EXPECT_LE(h.editor.picture_queue->busy(), 2u);

    // A picture asked for once and then out of view is dropped at the next
    // frames (a large one, so it is still waiting then, however quick the workers).
    const std::vector<std::uint8_t> large(1600 * 1200 * 4, 99);
    auto big = kavrin_core::picture::encode_png(1600, 1200, large);
    ASSERT_TRUE(big);
    h.editor.document.images[59].data = doc::Bytes(big->begin(), big->end());
    (void)h.editor.picture_texture(*h.ctx, 59);
    const auto waiting = h.editor.decoding.find(59);
    const auto job = waiting == h.editor.decoding.end() ? nullptr : waiting->second.job;
    h.frame();
    h.frame();
    EXPECT_FALSE(h.editor.decoding.contains(59));
    if (job) EXPECT_TRUE(job->dropped);
    ASSERT_TRUE(kavrin_test::wait_until(10s, [&] {
        h.frame();
        return h.editor.decoding.empty();
    }));
}

TEST(PictureQueue, AFewWorkersDecodeEveryRequestAndAClosedQueueDropsTheRest) {
    const std::vector<std::uint8_t> pixels(40 * 20 * 4, 7);
    auto png = kavrin_core::picture::encode_png(40, 20, pixels);
    ASSERT_TRUE(png);
    const std::vector<std::uint8_t> bytes(png->begin(), png->end());
    std::vector<std::shared_ptr<PictureQueue::Job>> jobs;
    {
        PictureQueue queue(2);
        for (int i = 0; i < 40; ++i) jobs.push_back(queue.submit(bytes, i % 2 == 0 ? 0 : 10));
        jobs.push_back(queue.submit({1, 2, 3}, 0));  // not a picture
        std::size_t most = 0;
        ASSERT_TRUE(kavrin_test::wait_until(20s, [&] {
            most = std::max(most, queue.busy());
            return std::ranges::all_of(jobs, [](const auto& j) { return j->done.load(); });
        }));
        EXPECT_LE(most, 2u);
        for (int i = 0; i < 40; ++i) {
            ASSERT_TRUE(jobs[static_cast<std::size_t>(i)]->rgba) << i;
            EXPECT_EQ(jobs[static_cast<std::size_t>(i)]->rgba->width, i % 2 == 0 ? 40u : 10u);
        }
        EXPECT_FALSE(jobs.back()->rgba);

        // Pictures slow enough to decode that most still wait when the queue closes.
        const std::vector<std::uint8_t> large(1600 * 1200 * 4, 99);
        auto big = kavrin_core::picture::encode_png(1600, 1200, large);
        ASSERT_TRUE(big);
        const std::vector<std::uint8_t> big_bytes(big->begin(), big->end());
        jobs.clear();
        for (int i = 0; i < 200; ++i) jobs.push_back(queue.submit(big_bytes, 0));
    }
    // Closed with requests waiting: every one ends, the waiting ones dropped undecoded.
    ASSERT_TRUE(kavrin_test::wait_until(20s, [&] {
        return std::ranges::all_of(jobs, [](const auto& j) { return j->done.load(); });
    }));
    const auto dropped = std::ranges::count_if(jobs, [](const auto& j) { return j->dropped.load() && !j->rgba; });
    EXPECT_GT(dropped, 150);
}

// One worker, busy with a slow picture while more wait: the newest request
// is taken first (the pictures just scrolled into view before those passed),
// and one dropped while it waits ends undecoded.
TEST(PictureQueue, TheNewestRequestGoesFirstAndADroppedOneIsNotDecoded) {
    const std::vector<std::uint8_t> large(1600 * 1200 * 4, 99);
    auto big = kavrin_core::picture::encode_png(1600, 1200, large);
    const std::vector<std::uint8_t> pixel(4, 1);
    auto tiny = kavrin_core::picture::encode_png(1, 1, pixel);
    ASSERT_TRUE(big && tiny);
    const std::vector<std::uint8_t> bytes(big->begin(), big->end());
    PictureQueue queue(1);
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The worker is on the slow picture once a quick one submitted after it is done and it is not.
        const auto busy = queue.submit(bytes, 0);
        const auto quick = queue.submit(std::vector<std::uint8_t>(tiny->begin(), tiny->end()), 0);
        ASSERT_TRUE(kavrin_test::wait_until(60s, [&] { return quick->done.load(); }));
        if (busy->done.load()) continue;
        const auto dropped = queue.submit(bytes, 0);
        dropped->dropped = true;
        std::vector<std::shared_ptr<PictureQueue::Job>> waiting;
        for (int i = 0; i < 4; ++i) waiting.push_back(queue.submit(bytes, 0));
        // One at a time, newest first: the oldest waiting one is still to do when the newest is done.
        ASSERT_TRUE(kavrin_test::wait_until(60s, [&] { return waiting.back()->done.load(); }));
        EXPECT_FALSE(waiting.front()->done.load());
        ASSERT_TRUE(kavrin_test::wait_until(60s, [&] {
            return busy->done.load() && dropped->done.load() &&
                   std::ranges::all_of(waiting, [](const auto& j) { return j->done.load(); });
        }));
        EXPECT_TRUE(busy->rgba);
        for (const auto& j : waiting) EXPECT_TRUE(j->rgba);
        EXPECT_FALSE(dropped->rgba) << "a dropped request was decoded";
        return;
    }
    FAIL() << "the slow picture was always done before the quick one";
}

Document one_picture() {
    const std::vector<std::uint8_t> pixels(4 * 2 * 4, 90);
    auto png = kavrin_core::picture::encode_png(4, 2, pixels);
    Document d;
    doc::Image image = doc::Image::from_data(doc::Bytes(png->begin(), png->end()), "png");
    image.width = 150.0f;
    image.height = 75.0f;
    d.images.push_back(image);
    doc::Paragraph p;
    doc::Run run;
    run.image = 0;
    p.runs = {run};
    d.blocks = {para("x"), p, para("y")};
    return d;
}

TEST(Canvas, PictureHandlesResizeOnScreenAndDeleteRemoves) {
    Harness h(one_picture());
    kavrin_test::ItemProbe probe(*h.ctx);
    h.frame();
    const ImGuiID picture = ImHashStr("image", 0, [&] {
        std::size_t i = 0, z = 0;
        return ImHashData(&i, sizeof i, ImHashData(&z, sizeof z, h.editor.id));
    }());
    ASSERT_TRUE(probe.click(picture, [&] { h.frame(); }));
    ASSERT_EQ(h.editor.selected_image, std::optional<std::size_t>(0));
    h.frame();
    const float before = probe.rect(picture)->GetWidth();
    auto handle = [&](std::size_t k) {
        std::size_t i = 0;
        return ImHashStr("image-handle", 0, ImHashData(&i, sizeof i, ImHashData(&k, sizeof k, h.editor.id)));
    };
    const std::size_t steps = h.editor.history.undo_stack.size();
    ASSERT_TRUE(probe.drag(handle(3), ImVec2(50.0f, 0.0f), [&] { h.frame(); }));
    h.frame();
    EXPECT_NEAR(probe.rect(picture)->GetWidth(), before + 50.0f, 0.5f);
    EXPECT_NEAR(h.editor.document.images[0].height * 2.0f, h.editor.document.images[0].width, 0.01f);
    EXPECT_EQ(h.editor.history.undo_stack.size(), steps + 1);
    ASSERT_TRUE(probe.drag(handle(0), ImVec2(30.0f, 0.0f), [&] { h.frame(); }));
    h.frame();
    EXPECT_NEAR(probe.rect(picture)->GetWidth(), before + 20.0f, 0.5f);
    EXPECT_EQ(h.editor.history.undo_stack.size(), steps + 2);

    h.key(GLFW_KEY_DELETE);
    EXPECT_FALSE(h.editor.selected_image);
    EXPECT_TRUE(std::get<doc::Paragraph>(h.editor.document.blocks[1]).runs.empty());
    h.key(GLFW_KEY_Z, text::kCtrl);
    EXPECT_EQ(std::get<doc::Paragraph>(h.editor.document.blocks[1]).runs.size(), 1u);
}

TEST(Canvas, RichPasteIsOneUndoStepKeepingFormatting) {
    doc::Paragraph bold = para("Bold");
    bold.runs[0].style.edit().bold = true;
    Harness h(with_blocks({bold, para("plain")}));
    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 0, 4};
    h.frame();
    h.key(GLFW_KEY_C, text::kCtrl);
    ASSERT_TRUE(h.editor.clipboard);
    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 10, 10};
    h.frame();
    const std::size_t steps = h.editor.history.undo_stack.size();
    h.ctx->input().clipboard().set("Bold");
    h.key(GLFW_KEY_V, text::kCtrl);
    h.frame();
    EXPECT_EQ(h.editor.story_text(StoryId{StoryId::Flow{0}}), "Bold\nplainBold");
    EXPECT_EQ(h.editor.history.undo_stack.size(), steps + 1);
    const auto& last = std::get<doc::Paragraph>(h.editor.document.blocks[1]);
    EXPECT_TRUE(last.runs.back().style->bold);
    h.key(GLFW_KEY_Z, text::kCtrl);
    EXPECT_EQ(h.editor.story_text(StoryId{StoryId::Flow{0}}), "Bold\nplain");
}

// Typing leaves the body's flows as they were, Enter and Backspace grow and
// shrink the flow, and a paste that brings a picture into a flow's paragraph
// makes that paragraph a segment of its own.
TEST(Canvas, APastedPictureLeavesTheFlowThatTypingKeeps) {
    Document d = with_blocks({para("one"), para("two"), para("three")});
    d.images.emplace_back();
    Harness h(std::move(d));
    const auto flow_ends = [&] {
        std::vector<std::size_t> ends;
        for (const auto& [start, memo] : h.editor.flow_memos)
            if (memo.key.revision == h.editor.revision) ends.push_back(start * 100 + memo.key.end);
        std::ranges::sort(ends);
        return ends;
    };
    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 7, 7};
    h.frame();
    h.ctx->input().text("x");
    h.frame();
    h.frame();
    EXPECT_EQ(h.editor.story_text(StoryId{StoryId::Flow{0}}), "one\ntwox\nthree");
    EXPECT_EQ(flow_ends(), (std::vector<std::size_t>{3}));  // blocks [0, 3)
    // Enter adds a block to the flow, Backspace takes it away again.
    h.key(GLFW_KEY_ENTER);
    h.frame();
    EXPECT_EQ(flow_ends(), (std::vector<std::size_t>{4}));
    h.key(GLFW_KEY_BACKSPACE);
    h.frame();
    EXPECT_EQ(flow_ends(), (std::vector<std::size_t>{3}));
    EXPECT_EQ(h.editor.story_text(StoryId{StoryId::Flow{0}}), "one\ntwox\nthree");

    doc::Paragraph picture;
    picture.runs.push_back(doc::Run::image_run(0));
    h.editor.clipboard = std::pair{std::string("\xEF\xBF\xBC"), std::vector<doc::Paragraph>{picture}};
    h.ctx->input().clipboard().set("\xEF\xBF\xBC");
    h.key(GLFW_KEY_V, text::kCtrl);
    h.frame();
    h.frame();
    const auto& pasted = std::get<doc::Paragraph>(h.editor.document.blocks[1]);
    ASSERT_TRUE(edit::has_image(pasted));
    // The flows are [0, 1) and [2, 3) around the picture's paragraph.
    EXPECT_EQ(flow_ends(), (std::vector<std::size_t>{1, 203}));
}

TEST(Ruler, LeftIndentByOneCentimetreKeepsTheFirstLineInPlace) {
    doc::Paragraph p = para("indented");
    p.format.indent_right = 5.0f;
    Harness h(with_blocks({p}));
    kavrin_test::ItemProbe probe(*h.ctx);
    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 1, 1};
    h.frame();
    h.frame();
    const ImGuiID handle = ruler::handle_id(ImHashStr("ruler", 0, h.editor.id), 1);
    const float cm = 28.346457f * page::kPxPerPt;
    ASSERT_TRUE(probe.drag(handle, ImVec2(cm, 0.0f), [&] { h.frame(); }));
    h.frame();
    const auto& f = std::get<doc::Paragraph>(h.editor.document.blocks[0]).format;
    // The toolkit floors pointer positions: within one pixel (0.75 pt).
    EXPECT_NEAR(f.indent_left, 28.35f, 0.75f);
    EXPECT_EQ(f.indent_right, 5.0f);
    EXPECT_EQ(f.first_line, -f.indent_left);
}

TEST(Ruler, MarginDragOnANarrowPageKeepsTheMargin) {
    Document d;
    d.blocks = {para("x")};
    d.section.page.width = 100.0f;
    d.section.page.margins.left = 20.0f;
    d.section.page.margins.right = 40.0f;
    Harness h(std::move(d));
    kavrin_test::ItemProbe probe(*h.ctx);
    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 0, 0};
    h.frame();
    h.frame();
    const ImGuiID handle = ruler::handle_id(ImHashStr("ruler", 0, h.editor.id), 3);
    ASSERT_TRUE(probe.drag(handle, ImVec2(-10.0f, 0.0f), [&] { h.frame(); }));
    h.frame();
    EXPECT_EQ(h.editor.document.section.page.margins.left, 20.0f);
}

// Where the first section has a setup of its own (landscape, half-inch margins),
// the ruler shows and drags the document's own margins, as the page setup
// dialog does: a drag of the left one moves that one only, and leaves the
// first section's setup as it was.
TEST(Ruler, MarginDragBesideSectionsMovesTheDocumentsOwnMargin) {
    doc::page::PageSetup first;
    first.width = 792.0f;
    first.height = 612.0f;
    first.margins = {36.0f, 36.0f, 36.0f, 36.0f, 18.0f, 18.0f};
    // Indented, so that the indent markers leave the margin's handle free.
    doc::Paragraph indented = para("birinchi");
    indented.format.indent_left = 36.0f;
    Document d;
    d.blocks = {indented, doc::PageBreak{first}, para("ikkinchi")};
    const doc::page::PageSetup own = d.section.page;
    Harness h(std::move(d));
    kavrin_test::ItemProbe probe(*h.ctx);
    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 0, 0};
    h.frame();
    h.frame();
    const ImGuiID handle = ruler::handle_id(ImHashStr("ruler", 0, h.editor.id), 3);
    ASSERT_TRUE(probe.drag(handle, ImVec2(20.0f, 0.0f), [&] { h.frame(); }));
    h.frame();
    const auto& m = h.editor.document.section.page.margins;
    EXPECT_GT(m.left, own.margins.left + 5.0f);
    EXPECT_EQ(m.top, own.margins.top);
    EXPECT_EQ(m.right, own.margins.right);
    EXPECT_EQ(m.bottom, own.margins.bottom);
    EXPECT_EQ(m.header, own.margins.header);
    EXPECT_EQ(m.footer, own.margins.footer);
    EXPECT_EQ(std::get<doc::PageBreak>(h.editor.document.blocks[1]).closes, first);
}

// A right-click on a known word with nothing selected, no link and no table has no
// entries to offer: no empty box is left under the pointer.
TEST(ContextMenu, NothingToOfferShowsNoMenu) {
    Harness h(with_blocks({para("A plain sentence")}));
    kavrin_test::ItemProbe probe(*h.ctx);
    h.frame();
    const ImGuiID widget = story::widget_id(h.editor.id, StoryId{StoryId::Flow{0}});
    const auto rect = probe.rect(widget);
    ASSERT_TRUE(rect);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(rect->Min.x + 30.0f, rect->Min.y + 5.0f);
    io.MouseDown[1] = true;
    h.frame();
    io.MouseDown[1] = false;
    h.frame();
    h.frame();
    ASSERT_TRUE(h.editor.context_target);
    EXPECT_FALSE(ImGui::IsPopupOpen(h.editor.menu_id(), ImGuiPopupFlags_None));
}

TEST(ContextMenu, HunspellSuggestionReplacesTheWordAsOneStep) {
    doc::Paragraph p = para("A speling mistake");
    p.runs[0].style.edit().italic = true;
    Harness h(with_blocks({p}));
    h.editor.speller = std::make_shared<kavrin_test::Hunspell>("en_US");
    kavrin_test::ItemProbe probe(*h.ctx);
    h.frame();
    const ImGuiID widget = story::widget_id(h.editor.id, StoryId{StoryId::Flow{0}});
    const auto rect = probe.rect(widget);
    ASSERT_TRUE(rect);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(rect->Min.x + 30.0f, rect->Min.y + 5.0f);  // inside "speling" with the fake font
    io.MouseDown[1] = true;
    h.frame();
    io.MouseDown[1] = false;
    h.frame();
    ASSERT_TRUE(h.editor.context_target);
    EXPECT_EQ(h.editor.context_target->word, "speling");
    EXPECT_TRUE(h.editor.context_target->misspelled);
    ASSERT_TRUE(ImGui::IsPopupOpen(h.editor.menu_id(), ImGuiPopupFlags_None) || h.editor.context_target->suggestions);
    ASSERT_TRUE(h.editor.context_target->suggestions);
    const auto& list = *h.editor.context_target->suggestions;
    EXPECT_LE(list.size(), 8u);
    ASSERT_NE(std::ranges::find(list, "spelling"), list.end());

    const std::size_t steps = h.editor.history.undo_stack.size();
    h.editor.replace_word("spelling");
    h.frame();
    EXPECT_EQ(h.editor.story_text(StoryId{StoryId::Flow{0}}), "A spelling mistake");
    EXPECT_EQ(h.editor.history.undo_stack.size(), steps + 1);
    EXPECT_TRUE(std::get<doc::Paragraph>(h.editor.document.blocks[0]).runs[0].style->italic);
}

TEST(Comments, RevealSkipsCellsAndMissingAnchorsRevealNothing) {
    doc::Paragraph anchored = para("see here");
    doc::Run mark;
    mark.comment = 0;
    anchored.runs.push_back(mark);
    anchored.runs.push_back(doc::Run::text_run("tail"));
    doc::Table table = doc::Table::grid(1, 1);
    table.rows[0].cells[0].paragraphs[0].runs.push_back(mark);
    Document d;
    d.blocks = {table, para("first"), anchored};
    d.comments.push_back(doc::Comment{"1", "", std::nullopt, "no author, no date"});
    d.comments.push_back(doc::Comment{"2", "Ann", "2024-05-01T10:00:00Z", "dated"});
    Harness h(std::move(d));
    h.frame();
    h.editor.reveal_comment(0);
    ASSERT_TRUE(h.editor.reveal_request);
    EXPECT_EQ(h.editor.reveal_request->first, StoryId{StoryId::Flow{1}});
    EXPECT_EQ(h.editor.reveal_request->second, 6u + 8u);  // "first\n" then "see here"
    h.editor.reveal_request.reset();
    h.editor.reveal_comment(1);
    h.editor.reveal_comment(9);
    EXPECT_FALSE(h.editor.reveal_request);
    h.frame();
}

TEST(Canvas, HostilePageSetupsDrawWithoutTouchingTheDocument) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float v : {0.0f, -50.0f, nan, 1e9f, std::numeric_limits<float>::infinity()}) {
        Document d;
        d.blocks = {para("text"), doc::Table::grid(2, 2), para("more")};
        d.section.page.width = v;
        d.section.page.height = v;
        d.section.page.margins.left = v;
        d.section.page.margins.top = v;
        std::get<doc::Table>(d.blocks[1]).widths = {v, -v};
        std::get<doc::Table>(d.blocks[1]).rows[0].cells[0].span = static_cast<std::size_t>(-1);
        const doc::page::PageSetup kept = d.section.page;
        Harness h(std::move(d));
        h.settle();
        EXPECT_GE(h.editor.frame.page_count, 1u);
        EXPECT_LT(h.editor.frame.page_count, 100u);
        const doc::page::PageSetup& now = h.editor.document.section.page;
        EXPECT_TRUE(std::memcmp(&now, &kept, sizeof kept) == 0);  // NaN-safe equality
    }
}

// A header's inline picture (3 x 2 cm) is drawn at its size, as the export
// draws it, and the body starts below it; the footer's words stay drawn.
TEST(Canvas, AHeaderPictureIsDrawnAtItsSize) {
    const std::vector<std::uint8_t> pixels(30 * 20 * 4, 90);
    auto png = kavrin_core::picture::encode_png(30, 20, pixels);
    ASSERT_TRUE(png);
    Document d;
    doc::Image image = doc::Image::from_data(doc::Bytes(png->begin(), png->end()), "png");
    image.width = 3.0f / 2.54f * 72.0f;
    image.height = 2.0f / 2.54f * 72.0f;
    d.images.push_back(std::move(image));
    d.blocks = {para("Matn")};
    doc::Paragraph logo;
    logo.runs = {doc::Run::image_run(0)};
    d.section.header_footer.header = {logo};
    d.section.header_footer.footer = {para("Pastki")};
    Harness h(std::move(d));
    ASSERT_TRUE(kavrin_test::wait_until(10s, [&] {
        h.frame();
        return h.editor.textures.count(0) && h.editor.decoding.empty();
    }));
    h.settle();
    ASSERT_TRUE(h.editor.textures.at(0).second);
    const ImTextureID texture = h.editor.textures.at(0).second.id();
    const ImRect drawn = kavrin_test::drawn_picture(texture);
    const page::PageGrid& grid = *h.editor.frame.grid;
    const float z = grid.zoom;
    ASSERT_LT(drawn.Min.x, drawn.Max.x) << "the picture is drawn";
    EXPECT_NEAR(drawn.GetWidth(), layout::px(3.0f / 2.54f * 72.0f, z), 1.0f);
    EXPECT_NEAR(drawn.GetHeight(), layout::px(2.0f / 2.54f * 72.0f, z), 1.0f);
    const float page_top = h.editor.frame.origin.y + grid.page_origin(0).y;
    const auto& margins = h.editor.document.section.page.margins;
    EXPECT_NEAR(drawn.Min.y, page_top + layout::px(margins.header, z), 1.0f);
    EXPECT_NEAR(drawn.Min.x, h.editor.frame.origin.x + grid.page_origin(0).x + layout::px(margins.left, z), 1.0f);
    // The body's first line starts below the picture.
    const auto body = std::ranges::find_if(h.editor.frame.shown, [](const ShownStory& s) {
        return std::holds_alternative<StoryId::Flow>(s.story.kind);
    });
    ASSERT_NE(body, h.editor.frame.shown.end());
    EXPECT_GE(body->text_pos.y + body->galley->rows.front().rect.Min.y, drawn.Max.y - 0.5f);
}

TEST(Canvas, HeaderBandOpensByDoubleClickAndLeavesByEscape) {
    Document d;
    d.blocks = {para("body")};
    d.section.header_footer.header = {para("Head")};
    d.section.header_footer.footer = {para("Foot")};
    Harness h(std::move(d));
    kavrin_test::ItemProbe probe(*h.ctx);
    h.frame();
    std::size_t page = 0;
    const page::PageGrid grid = *h.editor.frame.grid;
    const int top = static_cast<int>(std::trunc(h.editor.frame.origin.y + grid.page_origin(0).y));
    const ImGuiID zone = ImHashStr("margin", 0, ImHashData(&page, sizeof page, ImHashData(&top, sizeof top, h.editor.id)));
    ASSERT_TRUE(probe.rect(zone));
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = probe.rect(zone)->GetCenter();
    for (int i = 0; i < 2; ++i) {
        io.MouseDown[0] = true;
        h.frame();
        io.MouseDown[0] = false;
        h.frame();
    }
    ASSERT_EQ(h.editor.header_footer_page, std::optional<std::size_t>(0));
    h.frame();
    EXPECT_EQ(h.editor.focus, std::optional<StoryId>(StoryId{StoryId::Header{false}}));
    h.key(GLFW_KEY_ESCAPE);
    EXPECT_FALSE(h.editor.header_footer_page);
}

// A click on the page where no text is puts the caret at the nearest place:
// what is typed next lands there instead of being dropped.
TEST(Canvas, AClickBesideTheTextPlacesTheCaretNearest) {
    struct Case {
        const char* name;
        // The point clicked, from the rectangles of the first and last flows and of the table's last cell.
        std::function<ImVec2(const ImRect& first, const ImRect& last, const ImRect& cell)> at;
        const char* first_text;
        const char* cell_text;
        const char* last_text;
    };
    const std::vector<Case> cases{
        {"below the last line", [](const ImRect&, const ImRect& last, const ImRect&) {
             return ImVec2(last.GetCenter().x, last.Max.y + 60.0f); }, "Birinchi", "", "OxirgiX"},
        {"in the left margin", [](const ImRect& first, const ImRect&, const ImRect&) {
             return ImVec2(first.Min.x - 30.0f, first.Min.y + 4.0f); }, "XBirinchi", "", "Oxirgi"},
        {"beside the table", [](const ImRect&, const ImRect&, const ImRect& cell) {
             return ImVec2(cell.Max.x + 40.0f, cell.Min.y + 4.0f); }, "Birinchi", "X", "Oxirgi"},
        {"in the top margin, above the first line", [](const ImRect& first, const ImRect&, const ImRect&) {
             return ImVec2(first.Min.x + 1.0f, first.Min.y - 40.0f); }, "XBirinchi", "", "Oxirgi"},
        // The last line starts the second page, 96 px below its top: the gap is nearer it than the first page's text.
        {"in the gap between the pages", [](const ImRect&, const ImRect& last, const ImRect&) {
             return ImVec2(last.Min.x + 1.0f, last.Min.y - 96.0f - 6.0f); }, "Birinchi", "", "XOxirgi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(with_blocks({para("Birinchi"), doc::Table::grid(1, 2), doc::PageBreak{}, para("Oxirgi")}));
        h.size = ImVec2(1200, 2600);  // both pages in view
        ImGui::GetIO().DisplaySize = h.size;
        kavrin_test::ItemProbe probe(*h.ctx);
        h.settle();
        h.frame();
        const auto first = probe.rect(story::widget_id(h.editor.id, StoryId{StoryId::Flow{0}}));
        const auto last = probe.rect(story::widget_id(h.editor.id, StoryId{StoryId::Flow{3}}));
        const auto cell = probe.rect(story::widget_id(h.editor.id, StoryId{StoryId::Cell{1, 0, 1}}));
        ASSERT_TRUE(first && last && cell);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = c.at(*first, *last, *cell);
        io.MouseDown[0] = true;
        h.frame();
        io.MouseDown[0] = false;
        h.frame();
        h.ctx->input().text("X");
        h.frame();
        h.frame();
        const auto& blocks = h.editor.document.blocks;
        ASSERT_EQ(blocks.size(), 4u);
        EXPECT_EQ(std::get<doc::Paragraph>(blocks[0]).text(), c.first_text);
        EXPECT_EQ(std::get<doc::Table>(blocks[1]).rows[0].cells[1].paragraphs.at(0).text(), c.cell_text);
        EXPECT_EQ(std::get<doc::Paragraph>(blocks[3]).text(), c.last_text);
    }
}

// A click in the blank beside a short line (right of its end, left of its
// indented start) puts the caret on that line, never on the long paragraph's
// row above or below it: in the body, a table cell, a footnote, a header and a footer.
TEST(Canvas, AClickBesideAShortLineTypesOnThatLine) {
    std::string long_text;
    for (int i = 0; i < 60; ++i) long_text += "uzun satr ";
    long_text += "oxiri";
    auto three = [&] {
        doc::Paragraph indented = para("Pastki");
        indented.format.indent_left = 72.0f;
        return std::vector<doc::Paragraph>{para("Yuqori"), para(long_text), indented};
    };
    enum class Where { Body, Cell, Note, Header, Footer };
    struct Case {
        const char* name;
        Where where;
    };
    const Case cases[] = {{"body", Where::Body}, {"table cell", Where::Cell}, {"footnote", Where::Note},
                          {"header", Where::Header},
                          {"footer", Where::Footer}};
    struct Click {
        const char* name;
        bool top;    // the short line above the long paragraph, else the one below it
        bool right;  // right of the line's end, else left of its start
        const char* top_text;
        const char* bottom_text;
        float outside = 0.0f;  // px left of the story's own area (the page margin, a note's number)
    };
    const Click clicks[] = {{"right of the short line above", true, true, "YuqoriX", "Pastki"},
                            {"right of the short line below", false, true, "Yuqori", "PastkiX"},
                            {"in the indent left of the short line below", false, false, "Yuqori", "XPastki"},
                            {"12 px left of the story, beside the line above", true, false, "XYuqori", "Pastki", 12.0f},
                            {"20 px left of the story, beside the line below", false, false, "Yuqori", "XPastki", 20.0f}};
    for (const Case& c : cases) {
        for (const Click& k : clicks) {
            SCOPED_TRACE(std::string(c.name) + ": " + k.name);
            Document d;
            StoryId story{StoryId::Flow{0}};
            if (c.where == Where::Body) {
                for (doc::Paragraph& p : three()) d.blocks.emplace_back(std::move(p));
            } else if (c.where == Where::Cell) {
                doc::Table table = doc::Table::grid(1, 1);
                table.rows[0].cells[0].paragraphs = three();
                d.blocks = {para("oldin"), table, para("keyin")};
                story = StoryId{StoryId::Cell{1, 0, 0}};
            } else if (c.where == Where::Note) {
                doc::Paragraph body = para("matn");
                doc::Run ref;
                ref.note = 0;
                body.runs.push_back(ref);
                d.blocks = {body};
                d.notes.push_back(doc::Note{});
                d.notes[0].paragraphs = three();
                story = StoryId{StoryId::Note{0}};
            } else if (c.where == Where::Header) {
                d.blocks = {para("matn")};
                d.section.header_footer.header = three();
                story = StoryId{StoryId::Header{false}};
            } else {
                d.blocks = {para("matn")};
                d.section.header_footer.footer = three();
                story = StoryId{StoryId::Footer{false}};
            }
            Harness h(std::move(d));
            h.size = ImVec2(1200, 1600);  // the page's foot in view
            ImGui::GetIO().DisplaySize = h.size;
            if (c.where == Where::Note) {
                // As a double click on the note opens it: shown as a story, with the caret.
                h.editor.open_note = 0;
                h.editor.select_request = StorySelection{story, 0, 0};
            }
            if (c.where == Where::Header || c.where == Where::Footer) h.editor.header_footer_page = 0;
            kavrin_test::ItemProbe probe(*h.ctx);
            h.settle();
            h.frame();
            const auto rect = probe.rect(story::widget_id(h.editor.id, story));
            ASSERT_TRUE(rect);
            ASSERT_GT(rect->GetHeight(), 40.0f) << "the long paragraph takes several rows";
            ImGuiIO& io = ImGui::GetIO();
            io.MousePos = ImVec2(k.right ? rect->Max.x - 4.0f : k.outside > 0.0f ? rect->Min.x - k.outside : rect->Min.x + 8.0f,
                                 k.top ? rect->Min.y + 4.0f : rect->Max.y - 4.0f);
            io.MouseDown[0] = true;
            h.frame();
            io.MouseDown[0] = false;
            h.frame();
            h.ctx->input().text("X");
            h.frame();
            h.frame();
            const std::vector<doc::Paragraph>* ps = nullptr;
            if (c.where == Where::Cell) ps = &std::get<doc::Table>(h.editor.document.blocks[1]).rows[0].cells[0].paragraphs;
            else if (c.where == Where::Note) ps = &h.editor.document.notes[0].paragraphs;
            else if (c.where == Where::Header) ps = &h.editor.document.section.header_footer.header;
            else if (c.where == Where::Footer) ps = &h.editor.document.section.header_footer.footer;
            std::vector<std::string> texts;
            if (ps) for (const doc::Paragraph& p : *ps) texts.push_back(p.text());
            else for (const doc::Block& b : h.editor.document.blocks) texts.push_back(std::get<doc::Paragraph>(b).text());
            ASSERT_EQ(texts.size(), 3u);
            EXPECT_EQ(texts[0], k.top_text);
            EXPECT_EQ(texts[1], long_text);
            EXPECT_EQ(texts[2], k.bottom_text);
            if (c.where == Where::Note) EXPECT_EQ(h.editor.open_note, std::optional<std::size_t>(0)) << "the note stays open";
            if (c.where == Where::Header || c.where == Where::Footer)
                EXPECT_EQ(h.editor.header_footer_page, std::optional<std::size_t>(0));
        }
    }
}

// A click on a table's column boundary that drags nothing is a click beside
// the text: what is typed next lands in the cell nearest, in a table of two and of three columns.
TEST(Canvas, AClickOnAColumnBoundaryTypesInTheCellBeside) {
    for (const std::size_t columns : {2u, 3u}) {
        SCOPED_TRACE(columns);
        doc::Table table = doc::Table::grid(1, columns);
        for (std::size_t c = 0; c < columns; ++c) table.rows[0].cells[c].paragraphs = {para("katak" + std::to_string(c))};
        Harness h(with_blocks({para("oldin"), table, para("keyin")}));
        kavrin_test::ItemProbe probe(*h.ctx);
        h.settle();
        h.frame();
        const auto left = probe.rect(story::widget_id(h.editor.id, StoryId{StoryId::Cell{1, 0, columns - 2}}));
        const auto right = probe.rect(story::widget_id(h.editor.id, StoryId{StoryId::Cell{1, 0, columns - 1}}));
        ASSERT_TRUE(left && right);
        ImGuiIO& io = ImGui::GetIO();
        // The boundary runs halfway between the cells' texts, each with its margin.
        io.MousePos = ImVec2((left->Max.x + right->Min.x) / 2.0f, left->Min.y + 4.0f);
        io.MouseDown[0] = true;
        h.frame();
        io.MouseDown[0] = false;
        h.frame();
        h.ctx->input().text("X");
        h.frame();
        h.frame();
        const auto& row = std::get<doc::Table>(h.editor.document.blocks[1]).rows[0];
        std::string texts;
        for (const doc::Cell& c : row.cells) texts += c.paragraphs.at(0).text() + "|";
        std::string before;
        for (std::size_t c = 0; c < columns; ++c) before += "katak" + std::to_string(c) + "|";
        EXPECT_NE(texts, before) << "the letter went nowhere";
        EXPECT_NE(texts.find('X'), std::string::npos) << texts;
        EXPECT_EQ(std::get<doc::Paragraph>(h.editor.document.blocks[0]).text(), "oldin");
        EXPECT_EQ(std::get<doc::Paragraph>(h.editor.document.blocks[2]).text(), "keyin");
    }
}

// The body is flows and table cells, each its own widget: the caret keys still
// reach the body's ends and cross the table's edges.
TEST(Canvas, CaretKeysCrossTablesAndReachTheBodysEnds) {
    doc::Table table = doc::Table::grid(2, 2);
    Harness h(with_blocks({para("Birinchi"), para("Ikkinchi"), table, para("Oxirgi")}));
    h.settle();
    const text::Modifiers ctrl{.command = true};
    auto press = [&](int key, text::Modifiers mods = {}) {
        h.key(key, mods);
        h.frame();
    };
    auto type = [&](std::string_view typed) {
        h.ctx->input().text(typed);
        h.frame();
        h.frame();
    };
    auto place = [&](StoryId story, std::size_t at) {
        h.editor.select_request = StorySelection{story, at, at};
        h.frame();
        h.frame();
    };
    auto text_of = [&](std::size_t block) { return std::get<doc::Paragraph>(h.editor.document.blocks[block]).text(); };
    auto cell = [&](std::size_t r, std::size_t c) {
        return std::get<doc::Table>(h.editor.document.blocks[2]).rows[r].cells[c].paragraphs.at(0).text();
    };

    place(StoryId{StoryId::Flow{0}}, 2);
    press(GLFW_KEY_END, ctrl);
    type("X");
    EXPECT_EQ(text_of(3), "OxirgiX");
    press(GLFW_KEY_HOME, ctrl);
    type("Y");
    EXPECT_EQ(text_of(0), "YBirinchi");

    // Down and right from the paragraphs before the table into its first cell, down its column, out below it.
    place(StoryId{StoryId::Flow{0}}, 18);
    press(GLFW_KEY_RIGHT);
    type("a");
    press(GLFW_KEY_DOWN);
    type("b");
    press(GLFW_KEY_DOWN);
    type("c");
    EXPECT_EQ(cell(0, 0), "a");
    EXPECT_EQ(cell(1, 0), "b");
    EXPECT_EQ(text_of(3), "cOxirgiX");

    // Up and left from the paragraph after it into its last cell, up a row, out above it.
    press(GLFW_KEY_UP);
    type("d");
    place(StoryId{StoryId::Flow{3}}, 0);
    press(GLFW_KEY_LEFT);
    type("e");
    EXPECT_EQ(cell(1, 1), "de");
    press(GLFW_KEY_UP);
    type("f");
    EXPECT_EQ(cell(0, 1), "f");
    press(GLFW_KEY_UP);
    type("g");
    EXPECT_EQ(text_of(1), "Ikkinchig");
    EXPECT_EQ(text_of(0), "YBirinchi");
}

TEST(Canvas, FooterGrowsUpward) {
    Document d;
    d.blocks = {para("body")};
    d.section.header_footer.footer = {para("one")};
    Harness h(std::move(d));
    h.editor.header_footer_page = 0;
    h.editor.select_request = StorySelection{StoryId{StoryId::Footer{false}}, 3, 3};
    h.settle();
    const auto bottom_of = [&] {
        const ImGuiID key = ImHashStr("margin-height", 0, story::widget_id(h.editor.id, StoryId{StoryId::Footer{false}}));
        return *h.ctx->temp().get<float>(key);
    };
    const float one = bottom_of();
    h.key(GLFW_KEY_ENTER);
    h.settle();
    EXPECT_GT(bottom_of(), one * 1.5f);
}

// Vertices in the window's draw list in the footnote separator's colour below a height.
std::size_t separator_vertices_below(float y) {
    std::size_t n = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; i < data->CmdListsCount; ++i)
        for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
            if (v.col == IM_COL32(201, 207, 216, 255) && v.pos.y > y) ++n;
    return n;
}

TEST(Canvas, FootnoteReservesRoomAndAMissingOneDrawsNothing) {
    // The most one-line paragraphs the first page holds.
    auto body = [](std::size_t n) {
        Document d;
        for (std::size_t i = 0; i < n; ++i) d.blocks.emplace_back(para("line " + std::to_string(i)));
        return d;
    };
    std::size_t fit = 0;
    for (std::size_t n = 8; n < 400 && fit == 0; n += 1) {
        Harness h(body(n));
        h.settle();
        if (h.editor.page_count() > 1) fit = n - 1;
    }
    ASSERT_GT(fit, 0u);

    auto with_ref = [&](std::size_t note, std::size_t note_lines) {
        Document d = body(fit);
        doc::Run ref;
        ref.note = note;
        std::get<doc::Paragraph>(d.blocks[0]).runs.push_back(ref);
        doc::Note n;
        for (std::size_t i = 0; i < note_lines; ++i) n.paragraphs.push_back(para("note line"));
        if (note_lines > 0) d.notes.push_back(std::move(n));
        return d;
    };
    {
        SCOPED_TRACE("a referenced footnote takes room from the body");
        Harness h(with_ref(0, 6));
        h.settle();
        EXPECT_EQ(h.editor.page_count(), 2u);
        const ImRect page = h.editor.frame.grid->page_rect(0, h.editor.frame.origin, 0.0f);
        EXPECT_GT(separator_vertices_below(page.GetCenter().y), 0u) << "the footnote area is drawn";
    }
    {
        SCOPED_TRACE("a reference to a footnote the document lacks takes no room and draws nothing");
        Harness h(with_ref(7, 0));
        h.settle();
        EXPECT_EQ(h.editor.page_count(), 1u);
        const ImRect page = h.editor.frame.grid->page_rect(0, h.editor.frame.origin, 0.0f);
        EXPECT_EQ(separator_vertices_below(page.GetCenter().y), 0u);
    }
}

// A paragraph of `text` whose end references note `note`.
doc::Paragraph noted(std::string text, std::size_t note) {
    doc::Paragraph p = para(std::move(text));
    p.runs.push_back(doc::Run::note_run(note));
    return p;
}

// Lays out notes 1 and 3 around `table`, whose cell references note 2, and checks each
// note placed and drawn in its page's foot below the text, in number order: 1 on the
// first page, 2 and 3 on the last (the first one when the row is not `split`).
void expect_notes_at_their_page_feet(doc::Table table, bool split) {
    Document d = with_blocks({noted("Boshi", 0), std::move(table), noted("Oxiri", 2)});
    for (int i = 0; i < 3; ++i) d.notes.push_back(doc::Note{{para("izoh " + std::to_string(i + 1))}, std::nullopt});
    Harness h(std::move(d));
    h.size = ImVec2(1200, 4000);  // every page in view
    ImGui::GetIO().DisplaySize = h.size;
    kavrin_test::ItemProbe probe(*h.ctx);
    h.settle();
    h.frame();
    const std::size_t last = h.editor.page_count() - 1;
    ASSERT_EQ(last > 0, split);
    using Placed = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(h.editor.frame.notes, (Placed{{0, 0}, {last, 1}, {last, 2}}));
    float above = 0.0f;
    std::size_t page_before = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        const std::size_t page = i == 0 ? 0 : last;
        const auto zone = probe.rect(ImHashStr("note", 0, ImHashData(&i, sizeof i, h.editor.id)));
        ASSERT_TRUE(zone) << "the note is drawn";
        const ImRect sheet = h.editor.frame.grid->page_rect(page, h.editor.frame.origin, 0.0f);
        EXPECT_TRUE(sheet.Contains(*zone));
        EXPECT_GT(zone->Min.y, sheet.GetCenter().y);
        if (page == page_before && i > 0) {
            EXPECT_GE(zone->Min.y, above);
        }
        above = zone->Max.y;
        page_before = page;
    }
}

// A footnote referenced from a table cell stands at the foot of the page its
// row (or, in a row split over pages, its line) is on, numbered among the
// body's notes in reading order: the note list's order is the numbers drawn.
TEST(Canvas, FootnotesReferencedFromTableCellsAreDrawnAtTheirPageFoot) {
    struct Case {
        const char* name;
        std::size_t cell_lines;  // paragraphs in the noted cell; its last holds the reference
        bool split;              // the row is taller than a page
    };
    const Case cases[] = {{"a short row", 1, false}, {"a row split over the pages", 90, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc::Table table = doc::Table::grid(1, 2);
        table.rows[0].cells[0].paragraphs = {para("chap")};
        std::vector<doc::Paragraph> lines;
        for (std::size_t i = 0; i + 1 < c.cell_lines; ++i) lines.push_back(para("satr " + std::to_string(i)));
        lines.push_back(noted("katak", 1));
        table.rows[0].cells[1].paragraphs = std::move(lines);
        expect_notes_at_their_page_feet(std::move(table), c.split);
    }
}

// A footnote referenced from a nested table's cell (one or two tables deep) is
// placed and drawn at its page's foot as one in the outer cell is, in a short
// row and in a row split over the pages.
TEST(Canvas, FootnotesReferencedFromNestedTablesAreDrawnAtTheirPageFoot) {
    // A paragraph holding a table kept inside a cell, as the DOCX reader keeps one.
    auto holding = [](doc::Table table) {
        doc::Run run;
        run.text = std::string(doc::kObjectReplacement);
        run.native = doc::Native{"<w:tbl/>", "ichki", doc::DocFormat::Docx, std::make_shared<const doc::Table>(std::move(table))};
        doc::Paragraph p;
        p.runs.push_back(std::move(run));
        return p;
    };
    struct Case {
        const char* name;
        std::size_t lines_before;  // paragraphs in the outer cell before the nested table
        int depth;                 // tables inside the outer cell
    };
    const Case cases[] = {{"a short row", 0, 1}, {"two tables deep", 0, 2}, {"a row split over the pages", 90, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc::Table inner = doc::Table::grid(1, 2);
        inner.rows[0].cells[0].paragraphs = {para("ichki")};
        inner.rows[0].cells[1].paragraphs = {noted("izohli", 1)};
        for (int d = 1; d < c.depth; ++d) {
            doc::Table around = doc::Table::grid(1, 1);
            around.rows[0].cells[0].paragraphs = {holding(std::move(inner)), para("")};
            inner = std::move(around);
        }
        doc::Table table = doc::Table::grid(1, 1);
        std::vector<doc::Paragraph> lines;
        for (std::size_t i = 0; i < c.lines_before; ++i) lines.push_back(para("satr " + std::to_string(i)));
        lines.push_back(holding(std::move(inner)));
        lines.push_back(para(""));
        table.rows[0].cells[0].paragraphs = std::move(lines);
        expect_notes_at_their_page_feet(std::move(table), c.lines_before > 0);
    }
}

// Ctrl+A then Ctrl+C in a long DOCX of flows between tables puts the whole
// body on the clipboard, every paragraph and cell, wherever the caret was; a
// key that moves the caret ends the whole selection, and a copy then takes
// only what the story selected.
TEST(Canvas, SelectAllAndCopyTakeTheWholeBody) {
    std::string body;
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 60; ++i) body += file_fixtures::docx_paragraph(fmt::format("Qism {} satr {} matni", t, i));
        body += R"(<w:tbl><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>)";
        for (int r = 0; r < 3; ++r) {
            body += "<w:tr>";
            for (int c = 0; c < 2; ++c)
                body += "<w:tc>" + file_fixtures::docx_paragraph(fmt::format("Jadval {} katak {}{}", t, r, c)) + "</w:tc>";
            body += "</w:tr>";
        }
        body += "</w:tbl>";
    }
    body += file_fixtures::docx_paragraph("Eng oxirgi satr");
    auto opened = doc::docx::read(file_fixtures::docx_package(body, std::string(file_fixtures::kNormal)));
    ASSERT_TRUE(opened) << opened.error().display();
    const doc::Document read = std::move(*opened);
    const std::string whole = read.plain_text();
    ASSERT_GT(whole.size(), 5000u);
    const text::Modifiers command{.ctrl = true, .command = true};
    for (const StoryId start : {StoryId{StoryId::Flow{0}}, StoryId{StoryId::Cell{60, 1, 1}}}) {
        SCOPED_TRACE(std::holds_alternative<StoryId::Flow>(start.kind) ? "caret in the first flow" : "caret in a cell");
        Harness h(read);
        h.settle();
        h.editor.select_request = StorySelection{start, 2, 2};
        h.frame();
        h.frame();
        ASSERT_EQ(h.editor.focus, std::optional<StoryId>(start));
        h.key(GLFW_KEY_A, command);
        h.key(GLFW_KEY_C, command);
        const std::string copied = h.ctx->input().clipboard().get();
        EXPECT_EQ(copied.size(), whole.size());
        EXPECT_EQ(copied, whole);
        EXPECT_NE(copied.find("Eng oxirgi satr"), std::string::npos);
        EXPECT_NE(copied.find("Jadval 3 katak 21"), std::string::npos);
        // Right ends it: the story's own selection is what a copy takes.
        h.key(GLFW_KEY_RIGHT);
        h.key(GLFW_KEY_LEFT, text::Modifiers{.shift = true});
        h.key(GLFW_KEY_C, command);
        EXPECT_EQ(h.ctx->input().clipboard().get().size(), 1u);
        EXPECT_EQ(h.editor.document, read) << "nothing was edited";
    }
}

// Endnotes take no room at the page's foot: they start a page of their own after
// the body's last, in their order, while the footnotes stay at the foot of their pages.
TEST(Canvas, EndnotesFollowTheBodyAndFootnotesStayAtTheFoot) {
    struct Case {
        const char* name;
        std::size_t lines;  // body paragraphs before the last
        std::optional<doc::NumberFormat> format = std::nullopt;  // the file's endnote format
        const char* labels[2] = {"i", "ii"};
        const char* marks = "1 i 2 ii";
        std::optional<doc::NumberFormat> footnote_format = std::nullopt;
        std::size_t footnote_start = 1, endnote_start = 1;
        const char* second_footnote = "2";
    };
    const Case cases[] = {{"a short body", 3},
                          {"a body of two pages", 52},
                          {"endnotes in the file's decimal format", 3, doc::NumberFormat::Decimal, {"1", "2"},
                           "1 1 2 2"},
                          {"endnotes in capital roman", 3, doc::NumberFormat::UpperRoman, {"I", "II"},
                           "1 I 2 II"},
                          {"footnotes in capital roman from 4, endnotes from 3", 3, std::nullopt, {"iii", "iv"},
                           "IV iii V iv", doc::NumberFormat::UpperRoman, 4, 3, "V"},
                          {"decimal footnotes from 5, decimal endnotes from 8", 3, doc::NumberFormat::Decimal, {"8", "9"},
                           "5 8 6 9", std::nullopt, 5, 8, "6"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<doc::Block> blocks{noted("Boshi", 0), noted("Ikkinchi", 2)};
        for (std::size_t i = 0; i < c.lines; ++i) blocks.emplace_back(para("oddiy satr"));  // no digit but the marks
        blocks.emplace_back(noted("Oxiri", 1));
        blocks.back() = [&] {
            doc::Paragraph p = noted("Oxiri", 1);
            p.runs.push_back(doc::Run::note_run(3));
            return p;
        }();
        Document d = with_blocks(std::move(blocks));
        d.section.endnote_format = c.format;
        d.section.footnote_format = c.footnote_format;
        d.section.footnote_start = c.footnote_start;
        d.section.endnote_start = c.endnote_start;
        for (int i = 0; i < 4; ++i) {
            doc::Note n{{para("izoh " + std::to_string(i + 1))}, std::nullopt};
            n.endnote = i >= 2;
            d.notes.push_back(std::move(n));
        }
        Harness h(std::move(d));
        h.size = ImVec2(1200, 4000);  // every page in view
        ImGui::GetIO().DisplaySize = h.size;
        kavrin_test::ItemProbe probe(*h.ctx);
        h.settle();
        h.frame();
        const std::size_t body_pages = h.editor.frame.notes.empty() ? 1 : h.editor.frame.notes.back().first + 1;
        const auto last_line = probe.rect(story::widget_id(h.editor.id, StoryId{StoryId::Flow{0}}));
        ASSERT_TRUE(last_line);
        auto zone = [&](std::size_t i) { return probe.rect(ImHashStr("note", 0, ImHashData(&i, sizeof i, h.editor.id))); };
        // The footnotes at their pages' feet.
        for (std::size_t i : {0u, 1u}) {
            SCOPED_TRACE(i);
            const auto z = zone(i);
            ASSERT_TRUE(z);
            const std::size_t page = i == 0 ? 0 : body_pages - 1;
            const ImRect sheet = h.editor.frame.grid->page_rect(page, h.editor.frame.origin, 0.0f);
            EXPECT_TRUE(sheet.Contains(*z));
            EXPECT_GT(z->Min.y, sheet.Max.y - 200.0f) << "at the foot";
        }
        // The endnotes on the page after the body's, in order, the second right under the first.
        const auto e3 = zone(2), e4 = zone(3);
        ASSERT_TRUE(e3 && e4);
        EXPECT_NEAR(e4->Min.y, e3->Max.y, 1.0f);
        const ImVec2 o = h.editor.frame.origin;
        const std::size_t end_page =
            h.editor.frame.grid->page_at(ImVec2(e3->Min.x - o.x, e3->Min.y - o.y), h.editor.page_count());
        EXPECT_EQ(h.editor.page_count(), end_page + 1);
        const ImRect sheet = h.editor.frame.grid->page_rect(end_page, h.editor.frame.origin, 0.0f);
        EXPECT_TRUE(sheet.Contains(*e3) && sheet.Contains(*e4));
        // Numbered on their own: footnotes 1, 2, endnotes i, ii (or as the file says), in the
        // text as beside the notes.
        EXPECT_EQ(h.editor.note_label(1), c.second_footnote);
        EXPECT_EQ(h.editor.note_label(2), c.labels[0]);
        EXPECT_EQ(h.editor.note_label(3), c.labels[1]);
        std::string marks;
        for (const ShownStory& s : h.editor.frame.shown)
            for (const text::Row& row : s.galley->rows)
                for (const text::Glyph& g : row.glyphs)
                    if (!row.format_of(g).drawn.empty()) marks += (marks.empty() ? "" : " ") + row.format_of(g).drawn.str();
        EXPECT_EQ(marks, c.marks) << "the marks in the text, in reading order";
        EXPECT_EQ(body_pages, c.lines > 10 ? 2u : 1u);
        EXPECT_EQ(end_page, body_pages) << "on a page of their own";
        EXPECT_LT(e3->Min.y, sheet.Min.y + sheet.GetHeight() / 5.0f) << "at its top";
    }
}

// A note's mark in the text shows its whole label, as beside the note (10, iv,
// ii): each mark one glyph as wide as its label, drawing the label's letters.
TEST(Canvas, NoteMarksShowTheirWholeLabels) {
    struct Case {
        const char* name;
        std::size_t footnotes, endnotes;
        std::optional<doc::NumberFormat> footnote_format;
        const char* marks;
    };
    const Case cases[] = {
        {"ten decimal footnotes", 10, 0, std::nullopt, "1 2 3 4 5 6 7 8 9 10"},
        {"roman footnotes", 4, 0, doc::NumberFormat::LowerRoman, "i ii iii iv"},
        {"footnotes and endnotes", 1, 2, std::nullopt, "1 i ii"},
        {"ten decimal footnotes and endnotes", 10, 2, std::nullopt, "1 2 3 4 5 6 7 8 9 10 i ii"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        for (std::size_t i = 0; i < c.footnotes + c.endnotes; ++i) {
            d.blocks.emplace_back(noted("Sahna", i));  // no letter or digit of a label
            doc::Note n{{para("izoh")}, std::nullopt};
            n.endnote = i >= c.footnotes;
            d.notes.push_back(std::move(n));
        }
        d.section.footnote_format = c.footnote_format;
        Harness h(std::move(d));
        h.size = ImVec2(1200, 4000);
        ImGui::GetIO().DisplaySize = h.size;
        h.settle();
        h.frame();
        std::string marks;
        for (const ShownStory& s : h.editor.frame.shown) {
            if (!std::holds_alternative<StoryId::Flow>(s.story.kind)) continue;
            for (const text::Row& row : s.galley->rows)
                for (const text::Glyph& g : row.glyphs) {
                    if (g.ch == U'S' || g.ch == U'a' || g.ch == U'h' || g.ch == U'n') continue;
                    const text::TextFormat& format = row.format_of(g);
                    std::string label;
                    for (char32_t ch : text::drawn_as(g.ch, format).chars) kavrin_core::utf8::append(label, ch);
                    marks += (marks.empty() ? "" : " ") + label;
                    // Its room is the label's, set alone in the mark's format.
                    text::TextFormat plain = format;
                    plain.drawn = {};
                    text::LayoutJob job;
                    job.append(label, 0.0f, plain);
                    EXPECT_NEAR(g.advance, h.ctx->layout(std::move(job))->rect.GetWidth(), 0.01f) << label;
                }
        }
        EXPECT_EQ(marks, c.marks);
    }
}

// A row split over the pages leaves the room of every footnote placed on a
// page, whichever cell placed it: no cell's line runs into the notes, the
// note in the first cell or the last.
TEST(Canvas, ASplitRowLeavesRoomForTheFootnotesOfEveryCell) {
    for (const std::size_t noted : {0u, 1u}) {
        SCOPED_TRACE(noted == 0 ? "the note in the long cell's neighbour on the left" : "on the right");
        doc::Table table = doc::Table::grid(1, 2);
        const std::size_t tall = 1 - noted;
        std::vector<doc::Paragraph> lines;
        for (int i = 0; i < 90; ++i) lines.push_back(para("uzun katak satri " + std::to_string(i)));
        table.rows[0].cells[tall].paragraphs = std::move(lines);
        doc::Paragraph ref = para("izohli");
        ref.runs.push_back(doc::Run::note_run(0));
        table.rows[0].cells[noted].paragraphs = {ref};
        Document d = with_blocks({para("oldin"), table, para("keyin")});
        std::vector<doc::Paragraph> note;
        for (int i = 0; i < 6; ++i) note.push_back(para("izoh qatori " + std::to_string(i)));
        d.notes.push_back(doc::Note{std::move(note), std::nullopt});
        Harness h(std::move(d));
        h.size = ImVec2(1200, 4000);
        ImGui::GetIO().DisplaySize = h.size;
        kavrin_test::ItemProbe probe(*h.ctx);
        h.settle(8);
        h.frame();
        // A note from the row's later cell starts the row on the next page.
        const std::size_t first = noted == 1 ? 1 : 0;
        ASSERT_GT(h.editor.page_count(), first + 1);
        std::size_t zero = 0;
        const auto zone = probe.rect(ImHashStr("note", 0, ImHashData(&zero, sizeof zero, h.editor.id)));
        ASSERT_TRUE(zone);
        const ImRect sheet = h.editor.frame.grid->page_rect(first, h.editor.frame.origin, 0.0f);
        ASSERT_TRUE(sheet.Contains(*zone)) << "the note is on the row's first page";
        const auto shown = std::ranges::find_if(h.editor.frame.shown, [&](const ShownStory& s) {
            return s.story == StoryId{StoryId::Cell{1, 0, tall}};
        });
        ASSERT_NE(shown, h.editor.frame.shown.end());
        std::size_t on_first = 0;
        for (const text::Row& row : shown->galley->rows) {
            ImRect r = row.rect;
            r.Translate(shown->text_pos);
            if (r.Max.y > sheet.Max.y || r.Min.y < sheet.Min.y) continue;
            ++on_first;
            EXPECT_LE(r.Max.y, zone->Min.y - 4.0f) << "a line of the long cell runs into the note";
        }
        EXPECT_GT(on_first, 10u);
    }
}

TEST(Canvas, MultiplePagesClickOpensThatPageAtZoomOne) {
    std::vector<doc::Block> blocks;
    for (int i = 0; i < 6; ++i) {
        blocks.emplace_back(para("page"));
        blocks.emplace_back(doc::PageBreak{});
    }
    Harness h(with_blocks(std::move(blocks)));
    h.editor.fit = 2;
    h.frame();
    h.frame();
    ASSERT_GE(h.editor.frame.grid->column_count(), 2u);
    const page::PageGrid grid = *h.editor.frame.grid;
    const ImRect third = grid.page_rect(1, h.editor.frame.origin, 0.0f);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = third.GetCenter();
    io.MouseDown[0] = true;
    h.frame();
    io.MouseDown[0] = false;
    h.frame();
    EXPECT_EQ(h.editor.fit, 0);
    EXPECT_EQ(h.editor.zoom(), 1.0f);
    h.frame();
    EXPECT_FALSE(h.editor.page_request);
}

}  // namespace

namespace {

// The random editing session over a long document with footnotes, merged
// cells and rows skipping grid columns: after every step the pages, footnote
// places, row heights and every shown row are a new editor's. Once with the
// view on the first pages (the rest kept from earlier frames), once with the
// whole document in view.
TEST(Canvas, RandomEditingOfALongDocumentShowsWhatAFreshEditorShows) {
    struct Case {
        const char* name;
        std::uint64_t seed;
        ImVec2 window;
    };
    for (const Case& c : {Case{"first pages in view", 0x9E3779B97F4A7C15ull, ImVec2(1200, 900)},
                          Case{"whole document in view", 0xD1B54A32D192ED03ull, ImVec2(1200, 9000)}}) {
        SCOPED_TRACE(c.name);
        kavrin_test::editing::Options o;
        o.seed = c.seed;
        o.window = c.window;
        o.steps = 60;
        o.sections = 4;
        EXPECT_EQ(kavrin_test::editing::session(o), "");
    }
}

}  // namespace

namespace {

// Typing recounts only the paragraphs it touched, from counts made at the
// revision before it: counts made earlier, before an edit that did not go
// through the typing (an insertion from the ribbon), are not built on.
TEST(Canvas, TypingAfterAnUncountedEditCountsTheWholeText) {
    Harness h(with_blocks({para("bir ikki"), para("uch"), para("to'rt")}));
    h.settle();
    (void)h.editor.stats();
    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 8, 8};
    h.frame();
    h.editor.apply(Command::InsertText{" besh olti"});
    h.frame();
    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 28, 28};  // the third paragraph's end
    h.frame();
    h.ctx->input().text("x");
    h.frame();
    ASSERT_EQ(h.editor.story_text(StoryId{StoryId::Flow{0}}), "bir ikki besh olti\nuch\nto'rtx");
    EXPECT_EQ(h.editor.stats(), edit::stats(h.editor.document.plain_text()));
}

}  // namespace

namespace {

// With its tall first row deleted, the table's new first row is placed the
// first frame at the tall row's kept height, so the footnotes below the
// table fall later for that frame; the flow after the next page break starts where it did, keeps its
// layout, and must still follow the footnote places as they settle.
TEST(Canvas, AFlowKeepingItsLayoutFollowsTheFootnotePlacesBeforeIt) {
    Document d;
    doc::Table t = doc::Table::grid(2, 2);
    for (int i = 0; i < 8; ++i) t.rows[0].cells[0].paragraphs.push_back(para("qator " + std::to_string(i)));
    d.blocks.emplace_back(std::move(t));
    for (int i = 0; i < 20; ++i) {
        doc::Paragraph p = para("Izohli satr " + std::to_string(i));
        p.runs.push_back(doc::Run::note_run(d.notes.size()));
        d.notes.push_back(doc::Note{{para("Izoh " + std::to_string(i))}, std::nullopt});
        d.blocks.emplace_back(std::move(p));
    }
    d.blocks.emplace_back(doc::PageBreak{});
    d.blocks.emplace_back(para("Keyingi sahifa"));
    Harness h(std::move(d));
    h.size = ImVec2(1200, 4000);  // every page in view
    ImGui::GetIO().DisplaySize = h.size;
    h.settle();
    h.editor.select_request = StorySelection{StoryId{StoryId::Cell{0, 0, 0}}, 0, 0};
    h.frame();
    h.editor.apply(Command::Table{static_cast<std::uint8_t>(TableOp::DeleteRow)});
    h.frame();
    h.settle();
    h.frame();
    EXPECT_EQ(kavrin_test::editing::differences(h), "");
}

}  // namespace

namespace {

// A checker that, each time the marks ask for its code (once per paragraph in view, while
// the flow takes its turn), looks whether the document still holds the flow's first
// paragraph: a frame that moved the whole flow out of the document and back would cost a
// long document every frame.
struct PlaceProbe final : SpellChecker {
    const Document* document = nullptr;
    mutable std::size_t asked = 0;
    mutable std::size_t emptied = 0;
    std::string_view code() const override {
        ++asked;
        const auto* first = std::get_if<doc::Paragraph>(&document->blocks.front());
        if (!first || first->runs.empty()) ++emptied;
        return "uz";
    }
    std::vector<edit::CharRange> misspelled(std::string_view) const override { return {}; }
    std::vector<std::string> suggest(std::string_view) const override { return {}; }
    bool add_to_user(std::string_view) const override { return false; }
    void ignore(std::string_view) const override {}
};

TEST(Canvas, AFrameWithNothingTypedLeavesTheFlowInTheDocument) {
    std::vector<doc::Block> blocks;
    for (int i = 0; i < 3000; ++i) blocks.emplace_back(para("soz " + std::to_string(i)));
    Document d;
    d.blocks = std::move(blocks);
    Harness h(std::move(d));
    auto probe = std::make_shared<PlaceProbe>();
    probe->document = &h.editor.document;
    h.editor.speller = probe;
    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 2, 2};
    h.settle();

    for (const char* step : {"idle", "caret moved", "typed", "idle after typing"}) {
        SCOPED_TRACE(step);
        if (std::string_view(step) == "caret moved") h.key(GLFW_KEY_RIGHT);
        if (std::string_view(step) == "typed") h.ctx->input().text("x");
        probe->asked = probe->emptied = 0;
        h.frame();
        EXPECT_GT(probe->asked, 0u);
        // Moving the caret or typing needs the paragraphs out of the document; a frame without either does not.
        if (std::string_view(step).starts_with("idle")) EXPECT_EQ(probe->emptied, 0u);
    }
    ASSERT_EQ(h.editor.document.blocks.size(), 3000u);
    EXPECT_EQ(std::get<doc::Paragraph>(h.editor.document.blocks[0]).text(), "sozx 0");
    EXPECT_EQ(std::get<doc::Paragraph>(h.editor.document.blocks[2999]).text(), "soz 2999");
    EXPECT_EQ(h.editor.story_text(StoryId{StoryId::Flow{0}}).substr(0, 13), "sozx 0\nsoz 1\n");
}

// A nested table is set again for each width its cell takes (a zoom, a resized window):
// narrower, its long cell wraps onto more lines and the table stands taller, never wider
// than asked; asked again at a width it was set at, it is the layout kept for it.
TEST(Canvas, ANestedTableIsSetAgainAtEachWidth) {
    namespace doc = kavrin_core::document;
    auto table = std::make_shared<doc::Table>(doc::Table::grid(1, 2));
    std::string words;
    for (int i = 0; i < 40; ++i) words += "so'z" + std::to_string(i) + " ";
    table->rows[0].cells[0].paragraphs = {doc::Paragraph::plain("qisqa")};
    table->rows[0].cells[1].paragraphs = {doc::Paragraph::plain(words)};
    const std::shared_ptr<const doc::Table> kept = table;
    const auto wide = kavrin_desktop::editor::nested::lay(kept, 400.0f);
    const auto narrow = kavrin_desktop::editor::nested::lay(kept, 200.0f);
    ASSERT_TRUE(wide && narrow);
    EXPECT_LE(wide->width, 400.5f);
    EXPECT_LE(narrow->width, 200.5f);
    EXPECT_GT(narrow->height, wide->height * 1.5f) << "the layout of another width was kept";
    EXPECT_GT(narrow->bands.size(), wide->bands.size());
    EXPECT_EQ(kavrin_desktop::editor::nested::lay(kept, 400.0f), wide);
    EXPECT_EQ(kavrin_desktop::editor::nested::lay(kept, 200.0f), narrow);
}

// A row going on over the pages keeps the cell's bottom margin on every page it fills and
// under its last line: with 40 pt below the text and none above, no line comes nearer a
// page's foot than that, and the paragraph after the table stands 40 pt lower than
// after the same table without the margin.
TEST(Canvas, ASplitRowKeepsTheCellsBottomMarginOnEveryPage) {
    struct Seen {
        std::map<std::size_t, float> lowest;  // page -> room between its lowest cell line and its foot
        std::pair<std::size_t, float> last{0, 0.0f};  // the cell's last line: page, bottom
        std::optional<std::pair<std::size_t, float>> after;  // the next paragraph's line: page, top
        float margin = 0.0f, half_line = 0.0f;
    };
    auto seen_with = [](float bottom_inset) {
        doc::Table table = doc::Table::grid(1, 2);
        table.look.inset_top = 0.0f;
        table.look.inset_bottom = bottom_inset;
        table.rows[0].cells[0].paragraphs.clear();
        for (int i = 1; i <= 150; ++i) table.rows[0].cells[0].paragraphs.push_back(para("qator " + std::to_string(i)));
        table.rows[0].cells[1].paragraphs = {para("qisqa")};
        Harness h(with_blocks({para("oldin"), table, para("keyin")}));
        h.size = ImVec2(1200, 6000);  // every page in view
        ImGui::GetIO().DisplaySize = h.size;
        h.settle();
        h.frame();
        Seen out;
        if (!h.editor.frame.grid) return out;
        const page::PageGrid& grid = *h.editor.frame.grid;
        const ImVec2 origin = h.editor.frame.origin;
        out.margin = layout::px(40.0f, grid.zoom);
        out.half_line = layout::px(10.0f, grid.zoom);
        for (const ShownStory& s : h.editor.frame.shown) {
            const bool cell = s.story == StoryId{StoryId::Cell{1, 0, 0}};
            for (const auto& row : s.galley->rows) {
                ImRect r = row.rect;
                r.Translate(s.text_pos);
                std::string letters;
                for (const auto& g : row.glyphs) letters += static_cast<char>(g.ch);
                std::optional<std::size_t> page;
                float foot = 0.0f;
                for (std::size_t q = 0; q < h.editor.page_count() && !page; ++q) {
                    const float at = origin.y + grid.content_origin(q).y;
                    foot = at + grid.content_height();
                    if (r.Min.y >= at - 0.5f && r.Max.y <= foot + 0.5f) page = q;
                }
                if (!page) {
                    ADD_FAILURE() << "outside every page: " << letters;
                    continue;
                }
                if (cell) {
                    // The room left under the page's lowest cell line.
                    auto [at, fresh] = out.lowest.emplace(*page, foot - r.Max.y);
                    if (!fresh) at->second = std::min(at->second, foot - r.Max.y);
                    if (*page > out.last.first || (*page == out.last.first && r.Max.y > out.last.second))
                        out.last = std::pair(*page, r.Max.y);
                } else if (letters.starts_with("keyin")) {
                    out.after = std::pair(*page, r.Min.y);
                }
            }
        }
        return out;
    };
    const Seen bare = seen_with(0.0f), kept = seen_with(40.0f);
    ASSERT_GE(kept.lowest.size(), 3u) << "the row goes on over the pages";
    for (const auto& [q, room] : kept.lowest) {
        if (q == kept.last.first) continue;
        SCOPED_TRACE(q);
        EXPECT_GE(room, kept.margin - 0.5f) << "a line in the cell's bottom margin";
        EXPECT_LT(room, kept.margin + kept.half_line * 2.0f) << "the page is left half empty";
    }
    ASSERT_TRUE(bare.after && kept.after) << "the paragraph after the table is not drawn";
    EXPECT_EQ(kept.after->first, kept.last.first);
    EXPECT_NEAR(kept.after->second - kept.last.second, bare.after->second - bare.last.second + kept.margin, 1.0f);
}

// A table in a cell is no paragraph on screen either: the spacing its holding paragraph
// carries moves none of the cell's lines.
TEST(Canvas, ANestedTableTakesNoParagraphSpacing) {
    auto tops_with = [](std::optional<float> space) {
        doc::Table inner = doc::Table::grid(1, 2);
        inner.rows[0].cells[0].paragraphs = {para("ichida")};
        Paragraph holder;
        doc::Run run;
        run.text = "\uFFFC";
        doc::Native native;
        native.markup = "<w:tbl/>";
        native.table = std::make_shared<const doc::Table>(std::move(inner));
        run.native = std::move(native);
        holder.runs.push_back(std::move(run));
        holder.format.space_before = space;
        holder.format.space_after = space;
        doc::Table outer = doc::Table::grid(1, 1);
        outer.rows[0].cells[0].paragraphs = {para("ustida"), std::move(holder), para("ostida")};
        Harness h(with_blocks({para("oldin"), outer, para("keyin")}));
        h.settle();
        h.frame();
        std::vector<float> tops;
        for (const PlacedLine& line : placed_lines(h, StoryId{StoryId::Cell{1, 0, 0}})) tops.push_back(line.top);
        for (const PlacedLine& line : placed_lines(h, StoryId{StoryId::Flow{2}})) tops.push_back(line.top);
        return tops;
    };
    const std::vector<float> plain = tops_with(std::nullopt), spaced = tops_with(30.0f);
    ASSERT_GE(plain.size(), 3u);
    ASSERT_EQ(spaced.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_NEAR(spaced[i], plain[i], 0.5f) << "line " << i;
}

}  // namespace
