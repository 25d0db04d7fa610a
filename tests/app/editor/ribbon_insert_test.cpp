// The Insert tab: what is offered where the caret stands, and the date menu.
#include <gtest/gtest.h>

#include <string>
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
using rich::StoryId;

// Checks the date strings per language, then what the Insert tab offers for the story that holds
// the caret. The fixture fixes the clock and clicks the plain buttons in a set order, joining what
// they push, so a button that is not offered simply drops out of the list. Tests move the focus,
// draw again and compare lists. Menus need a draw after the click that opens them before an entry
// can be picked.
TEST(DateFormats, EveryLanguageAndMidnight) {
    const LocalTime morning{2026, 1, 1, 9, 5};
    EXPECT_EQ(date_formats(I18n("en"), morning),
              (std::array<std::string, 5>{"01.01.2026", "2026-01-01", "January 1, 2026", "09:05", "01.01.2026 09:05"}));
    EXPECT_EQ(date_formats(I18n("uz"), morning)[2], "2026-yil 1-yanvar");
    EXPECT_EQ(date_formats(I18n("ru"), morning)[2], "1 января 2026 г.");
    const auto midnight = date_formats(I18n("en"), LocalTime{2026, 12, 31, 0, 0});
    EXPECT_EQ(midnight[3], "00:00");
    EXPECT_EQ(midnight[4], "31.12.2026 00:00");
}

// Tab 1 with a clock that stands still. The clock is replaced before the first draw, so the date
// entries have known texts from the start.
struct Insert : TabHarness {
    Insert() : TabHarness(1) {
        ribbon.local_now = [] { return LocalTime{2026, 1, 1, 9, 5}; };
        draw();
    }
    // The plain buttons' actions, in table order.
    V all() {
        // A disabled button adds nothing and leaves no gap, so callers compare with a shorter list
        // in the same order.
        V got;
        for (const auto& [icon, label] : kButtons) {
            const V one = click_id(big_id(icon, label));
            got.insert(got.end(), one.begin(), one.end());
        }
        return got;
    }
    // The order here is the order of the expected lists in the tests. Table and Date & time are
    // left out because a click on them opens a menu instead of pushing an action.
    static constexpr std::pair<const char*, const char*> kButtons[] = {
        {"\uE2CA", "Picture"},     {"\uE2E2", "Link"},        {"\uE05C", "Page break"}, {"\uE32A", "Horizontal line"},
        {"\uE2A2", "Page number"}, {"\uE466", "Page count"}, {"\uEC9A", "Footnote"},
    };
};

TEST(RibbonInsert, OffersFollowTheCaretStory) {
    Insert t;
    const RibbonAction image = RibbonAction::InsertImage{};
    const RibbonAction link = RibbonAction::Screen{ScreenAction::InsertLink};
    const RibbonAction page = Command::InsertField{doc::Field::Page};
    const RibbonAction count = Command::InsertField{doc::Field::NumPages};
    const RibbonAction note = Command::InsertFootnote{};
    // The main flow offers the full set of seven.
    EXPECT_EQ(t.all(), (V{image, link, Command::PageBreak{}, Command::HorizontalLine{}, page, count, note}));
    // Cells, headers and footers lose the picture, the page break and the horizontal line, which
    // leaves four of the seven.
    for (const StoryId& s : {StoryId{StoryId::Cell{0, 0, 0}}, StoryId{StoryId::Header{}}, StoryId{StoryId::Footer{}}}) {
        t.h.editor.focus = s;
        t.draw();
        EXPECT_EQ(t.all(), (V{link, page, count, note}));
    }
    // Inside a note the footnote button goes too, so notes do not nest.
    t.h.editor.focus = StoryId{StoryId::Note{0}};
    t.draw();
    EXPECT_EQ(t.all(), (V{link, page, count}));
    // With no story focused, the link and the two fields remain, the same as inside a note.
    t.h.editor.focus.reset();
    t.draw();
    EXPECT_EQ(t.all(), (V{link, page, count}));
    // Back to the main flow, where everything was offered, so the empty list can only come from
    // the read-only state.
    t.h.editor.focus = StoryId{StoryId::Flow{0}};
    t.h.editor.editable = false;
    t.draw();
    EXPECT_EQ(t.all(), V{});
}

TEST(RibbonInsert, LinkSelectedInLinkedTextWithItsShortcut) {
    Insert t;
    const std::string tip = Bar::tip(t.en, "editor.link",
                                     kavrin_desktop::editor::shortcuts::screen_shortcut(ScreenAction::InsertLink));
    // The button is found by icon and label, which say nothing of its shortcut, so the tooltip
    // text is checked separately.
    EXPECT_NE(tip.find("Ctrl+K"), std::string::npos) << tip;
    const ImGuiID link = big_id("\uE2E2", "Link");
    EXPECT_FALSE(t.selected_id(link));
    // A link in the caret's computed style is enough to light the button.
    t.h.editor.caret_style.link = doc::Symbol("https://example.org");
    t.draw();
    EXPECT_TRUE(t.selected_id(link));
}

TEST(RibbonInsert, DateMenuInsertsAndCloses) {
    Insert t;
    const ImGuiID date = big_id("\uE108", "Date & time");
    t.click_id(date);
    t.draw();
    ASSERT_TRUE(ImGui::IsPopupOpen(menu_popup(date), ImGuiPopupFlags_AnyPopupLevel));
    // The open menu must read the clock again when drawn. If it kept the time of opening, there
    // would be no "January 2, 2026" entry to click.
    t.ribbon.local_now = [] { return LocalTime{2026, 1, 2, 0, 0}; };  // past midnight while open
    t.draw();
    // The inserted text is the entry's label itself.
    EXPECT_EQ(t.click_id(popup_item(menu_popup(date), "January 2, 2026")), (V{Command::InsertText{"January 2, 2026"}}));
    EXPECT_FALSE(ImGui::IsPopupOpen(menu_popup(date), ImGuiPopupFlags_AnyPopupLevel));

    // The table grid is offered in the main flow only.
    const ImGuiID table = big_id("\uE476", "Table");
    // A click in the header must open nothing. The same click after moving back to the main flow
    // does, which shows that the focus made the difference.
    t.h.editor.focus = StoryId{StoryId::Header{}};
    t.draw();
    t.click_id(table);
    t.draw();
    EXPECT_FALSE(ImGui::IsPopupOpen(menu_popup(table), ImGuiPopupFlags_AnyPopupLevel));
    t.h.editor.focus = StoryId{StoryId::Flow{0}};
    t.draw();
    t.click_id(table);
    t.draw();
    EXPECT_TRUE(ImGui::IsPopupOpen(menu_popup(table), ImGuiPopupFlags_AnyPopupLevel));
}

}  // namespace
