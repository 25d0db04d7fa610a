// Table insertion through the size grid, and the Table tab.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <imgui.h>

#include "app/editor/ribbon.h"
#include "app/editor/rich.h"
#include "app/i18n.h"
#include "tests/app/editor/ribbon_harness.h"

namespace {

using namespace kavrin_test::ribbon;
using namespace kavrin_desktop::editor::ribbon;
using V = std::vector<RibbonAction>;

// Covers the path from a pointer position in the size grid to a pushed InsertTable command, then
// the commands behind the Table tab's buttons. A menu has to be opened and drawn before its items
// can be clicked, so the tests click, draw, and only then look inside the popup.
TEST(GridPicker, PointerToSize) {
    // The x position gives the second number, and the cases fit a step of 21: x = 72 lies in the
    // fourth step (63 to 84) and y = 51 in the third (42 to 63), hence {3, 4}. 168 is eight full
    // steps, already past the last cell.
    const std::pair<ImVec2, std::optional<GridSize>> cases[] = {
        {{20, 20}, GridSize{1, 1}}, {{21, 0}, GridSize{1, 2}},      {{72, 51}, GridSize{3, 4}},
        {{164, 164}, GridSize{8, 8}}, {{-1, 5}, std::nullopt},        {{170, 5}, std::nullopt},
        {{5, 168}, std::nullopt},   {{0, 0}, GridSize{1, 1}},
    };
    for (const auto& [at, want] : cases) EXPECT_EQ(grid_hover(at.x, at.y), want) << at.x << "," << at.y;
}

TEST(GridPicker, TablesMenuInsertsTheHoveredSizeAndCloses) {
    TabHarness t;
    const auto draw = t.part_frame([](Bar& bar) { tables_group(bar); });
    draw();
    const ImGuiID popup = t.open_menu(big_id("\uE476", "Table"), draw);
    ASSERT_TRUE(ImGui::IsPopupOpen(popup, ImGuiPopupFlags_AnyPopupLevel));
    const ImGuiID grid = popup_item(popup, "##table_grid");
    // Drops whatever opening the menu pushed, so the comparison below sees the grid click alone.
    t.pushed.clear();
    ASSERT_TRUE(t.probe.click(grid, draw, ImVec2(72, 51)));
    EXPECT_EQ(t.pushed, (V{Command::InsertTable{3, 4}}));
    draw();
    EXPECT_FALSE(ImGui::IsPopupOpen(popup, ImGuiPopupFlags_AnyPopupLevel));
}

struct TableTab : TabHarness {
    TableTab() : TabHarness(5) {
        doc::Table one = doc::Table::grid(1, 2);
        h.editor.document.blocks.insert(h.editor.document.blocks.begin(), std::move(one));
        // The table was put in front of the other blocks, so this cell is in it.
        h.editor.focus = rich::StoryId{rich::StoryId::Cell{0, 0, 0}};
        h.editor.selection = {0, 0};
        draw();
    }
};

TEST(RibbonTable, ButtonsPushTheirOperations) {
    TableTab t;
    // Operations 4 to 6 are missing here because they sit behind the Delete menu, tested below.
    const std::pair<ImGuiID, std::uint8_t> buttons[] = {
        {big_id("\uE5A0", "Insert above"), 0}, {big_id("\uE59E", "Insert below"), 1},
        {big_id("\uE544", "Insert left"), 2},  {big_id("\uE542", "Insert right"), 3},
        {big_id("\uED3E", "Merge right"), 7},  {big_id("\uED3C", "Split cell"), 8},
    };
    for (const auto& [id, op] : buttons) EXPECT_EQ(t.click_id(id), V{Command::Table{op}}) << int(op);

    const ImGuiID del = big_id("\uE4A6", "Delete");
    for (const auto& [label, op] : {std::pair{"Delete row", 4}, std::pair{"Delete column", 5}, std::pair{"Delete table", 6}}) {
        EXPECT_EQ(t.click_id(del), V{});
        t.draw();
        EXPECT_EQ(t.click_id(popup_item(toolkit_popup(del), label)), V{Command::Table{std::uint8_t(op)}}) << label;
        EXPECT_FALSE(ImGui::IsPopupOpen(toolkit_popup(del), ImGuiPopupFlags_AnyPopupLevel));
    }
}

TEST(RibbonTable, DeleteRowOfAOneRowTableChangesNothingAndReadOnlyPushesNothing) {
    TableTab t;
    const auto before = t.h.editor.document.blocks;
    const ImGuiID del = big_id("\uE4A6", "Delete");
    t.click_id(del);
    t.draw();
    // The test above shows that this click pushes Table{4} for the same one-row table, so here it
    // is apply() that must refuse.
    for (const RibbonAction& a : t.click_id(popup_item(toolkit_popup(del), "Delete row")))
        t.h.editor.apply(*a.command());
    EXPECT_EQ(t.h.editor.document.blocks, before);
    EXPECT_TRUE(t.h.editor.history.undo_stack.empty());

    t.h.editor.editable = false;
    t.draw();
    EXPECT_EQ(t.click_id(big_id("\uE5A0", "Insert above")), V{});
    // Delete pushes nothing even when editing is allowed, so the read-only check is that its menu
    // stays shut.
    t.click_id(del);
    EXPECT_FALSE(ImGui::IsPopupOpen(toolkit_popup(del), ImGuiPopupFlags_AnyPopupLevel));
}

}  // namespace
