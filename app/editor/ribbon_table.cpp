// Table insertion (the grid picker and the Insert tab's Tables group) and the
// Table tab shown while the caret is in a cell.
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/editor/ribbon.h"
#include "app/editor/ribbon_draw.h"
#include "app/editor/rich.h"
#include "app/theme.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::editor::ribbon {

namespace {

constexpr int kGridCells = 8;
constexpr float kCell = 18.0f;
// Distance from one cell's start to the next, so 3 pixels stay empty between neighbours.
constexpr float kPitch = 21.0f;
// The last cell has no gap after it: 7 * 21 + 18 = 165.
constexpr float kGridSide = (kGridCells - 1) * kPitch + kCell;  // 165

// The number must be one of `TableOp`'s values in rich.h, 0 to 8; the literals in `table_tab` are
// kept in step with that enum by hand.
Command table_op(std::uint8_t op) { return Command::Table{op}; }

}  // namespace

// Turns an offset from the grid's top left corner into a table size counted from 1. The gap after
// a cell belongs to that cell, so the highlight does not flicker between cells: dx = 50, dy = 30
// gives column floor(50 / 21) = 2 and row floor(30 / 21) = 1, a table of 2 rows by 3 columns.
std::optional<GridSize> grid_hover(float dx, float dy) {
    if (dx < 0.0f || dy < 0.0f) return std::nullopt;
    const float row = std::floor(dy / kPitch);
    const float column = std::floor(dx / kPitch);
    // Compared while still floats, so a far-off offset is turned away before the cast to an
    // integer: dx = 168 gives column 8, past the last index 7.
    if (row > kGridCells - 1 || column > kGridCells - 1) return std::nullopt;
    return GridSize{static_cast<std::size_t>(row) + 1, static_cast<std::size_t>(column) + 1};
}

// Draws the grid and its label each frame, and returns a size only in the frame a hovered cell is
// clicked.
std::optional<GridSize> grid_picker(const i18n::I18n& i18n) {
    const text::Response r = draw::hit("##table_grid", ImVec2(kGridSide, kGridSide));
    std::optional<GridSize> hovered;
    // ImGui reports a position far outside the screen when there is no mouse; no cell lights up
    // then.
    if (r.hovered && ImGui::IsMousePosValid()) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        hovered = grid_hover(mouse.x - r.rect.Min.x, mouse.y - r.rect.Min.y);
    }
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 accent_colour = accent();
    const ImU32 lit = draw::u32(theme::fade(theme::accent(), 0.25f));
    const ImU32 plain_fill = draw::u32(theme::window_fill());
    const ImU32 plain_border = draw::u32(theme::outline());
    for (int i = 0; i < kGridCells; ++i) {
        for (int j = 0; j < kGridCells; ++j) {
            const ImVec2 min(r.rect.Min.x + j * kPitch, r.rect.Min.y + i * kPitch);
            const ImVec2 max(min.x + kCell, min.y + kCell);
            // Indices count from 0 and the hovered size from 1, so `<` lights the block from the
            // top left corner to the pointer: 2 by 3 lights rows 0 and 1, columns 0 to 2.
            const bool on = hovered && static_cast<std::size_t>(i) < hovered->rows &&
                            static_cast<std::size_t>(j) < hovered->columns;
            list->AddRectFilled(min, max, on ? lit : plain_fill, 2.0f);
            list->AddRect(ImVec2(min.x + 0.5f, min.y + 0.5f), ImVec2(max.x - 0.5f, max.y - 0.5f),
                          on ? accent_colour : plain_border, 2.0f);
        }
    }
    const std::string label =
        hovered ? i18n.tf("editor.table_size", {{"rows", fmt::format("{}", hovered->rows)},
                                                {"columns", fmt::format("{}", hovered->columns)}})
                : std::string(i18n.t("editor.insert_table"));
    ImGui::TextUnformatted(label.c_str());
    if (hovered && r.clicked) return hovered;
    return std::nullopt;
}

void tables_group(Bar& bar) {
    const text::Response button = bar.big_menu("\uE476", "editor.table");
    popup_menu(button, [&] {
        if (const auto size = grid_picker(bar.i18n)) {
            bar.push(Command::InsertTable{size->rows, size->columns});
            // The cells are painted by hand rather than being menu items, so the popup has to be
            // closed explicitly after a pick.
            ImGui::CloseCurrentPopup();
        }
    });
}

void Ribbon::table_tab(Flow& flow, Bar& bar, bool editable) {
    struct Op {
        const char* icon;
        const char* key;
        std::uint8_t op;
    };
    // Covers both groups down to `EndDisabled`; ImGui needs the two calls paired, so no early
    // return may come between them.
    ImGui::BeginDisabled(!editable);
    flow.group(bar.t("editor.group_rows_columns"), [&] {
        row([&] {
            for (const Op& o : {Op{"\uE5A0", "editor.row_above", 0}, Op{"\uE59E", "editor.row_below", 1},
                                Op{"\uE544", "editor.column_left", 2}, Op{"\uE542", "editor.column_right", 3}}) {
                if (bar.big(o.icon, o.key, false).clicked) bar.push(table_op(o.op));
                // Also called after the last button, which puts the delete menu on the same line.
                ImGui::SameLine();
            }
            const text::Response del = bar.big_menu("\uE4A6", "editor.delete");
            toolkit_menu(del, [&](bool&) {
                for (const Op& o : {Op{nullptr, "editor.delete_row", 4}, Op{nullptr, "editor.delete_column", 5},
                                    Op{nullptr, "editor.delete_table", 6}}) {
                    const std::string label = bar.t(o.key);
                    if (ImGui::Button(label.c_str())) bar.push(table_op(o.op));
                    draw::note_last_item();
                }
            });
        });
    });
    flow.group(bar.t("editor.group_merge"), [&] {
        row([&] {
            if (bar.big("\uED3E", "editor.merge_cells", false).clicked) bar.push(table_op(7));
            ImGui::SameLine();
            if (bar.big("\uED3C", "editor.split_cell", false).clicked) bar.push(table_op(8));
        });
    });
    ImGui::EndDisabled();
}

}  // namespace kavrin_desktop::editor::ribbon
