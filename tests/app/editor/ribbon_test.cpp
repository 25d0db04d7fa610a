// The ribbon frame over headless frames: the tab strip, the wrapping groups
// with their remembered widths, and the tool buttons' actions.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <functional>

#include <imgui.h>

#include "app/editor/ribbon.h"
#include "app/editor/rich.h"
#include "app/i18n.h"
#include "app/text/context.h"
#include "tests/app/text/headless_gui.h"
#include "tests/support/item_probe.h"

namespace {

using namespace kavrin_desktop::editor;
using namespace kavrin_desktop::editor::ribbon;
namespace text = kavrin_desktop::text;
using kavrin_desktop::i18n::I18n;

// Tests the ribbon from its small helpers up to whole frames: number text, action tags and
// tooltips first, then the tab strip, the body, the wrapping groups and the buttons.
// Harness::frame draws a callback inside one bare window at the origin, and ItemProbe finds or
// clicks what was drawn by its id. The ids are rebuilt here by hashing the same labels the ribbon
// uses, so a frame has to be drawn before anything is looked up. State that must last between
// frames lives outside the callback.
TEST(FormatNumber, TwoDecimalsWithoutTrailingZeros) {
    // Rounding comes first and trimming second: 21.000002 becomes 21.00, then loses its zeros and
    // the point. A small negative keeps its sign, so -0.001 gives "-0".
    const std::pair<float, const char*> cases[] = {{21.000002f, "21"}, {0.0f, "0"},     {35.559998f, "35.56"},
                                                   {2.54f, "2.54"},    {1.5f, "1.5"},   {3.0f, "3"},
                                                   {29.7f, "29.7"},    {1.15f, "1.15"}, {-0.001f, "-0"}};
    for (const auto& [v, want] : cases) EXPECT_EQ(format_number(v), want) << v;
}

TEST(RibbonAction, CommandsKeepTheirTagAndScreenActionsFollow) {
    EXPECT_EQ(RibbonAction(Command::Bold{}).tag(), 2u);
    // 30 and 31 meet without a gap, so the screen actions start right after this command.
    EXPECT_EQ(RibbonAction(Command::FormatPainter{}).tag(), 30u);
    EXPECT_EQ(RibbonAction(RibbonAction::Screen{ScreenAction::Print}).tag(), 31u);
    EXPECT_EQ(RibbonAction(RibbonAction::PageSetup{}).tag(), 32u);
    EXPECT_EQ(RibbonAction(RibbonAction::Dictionaries{}).tag(), 38u);
}

TEST(RibbonBar, TooltipNamesTheShortcut) {
    const I18n en("en");
    // This text is more than a label: tool_id below hashes it, so a changed shortcut or
    // translation also changes the button's id.
    EXPECT_EQ(Bar::tip(en, "editor.bold", shortcuts::shortcut_for(Command::Bold{})), "Bold (Ctrl+B)");
    EXPECT_EQ(Bar::tip(en, "editor.bold", std::nullopt), "Bold");
}

struct Harness {
    kavrin_test::HeadlessGui gui;
    text::Context* ctx = nullptr;
    rich::RichEditor editor{rich::Document{}, 0xB0D1};
    float width = 1400.0f;

    // The body runs after gui, the first member, has been built, so the text context is fetched
    // with the toolkit already up.
    Harness() { ctx = &text::Context::current(); }

    void frame(const std::function<void()>& draw) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 880));
        // Without padding the content is as wide as the window, which lets a test set the exact
        // width the ribbon sees. Begin has taken the value by the time it is popped, so the
        // callback draws with the normal style.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("ribbon", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        ImGui::PopStyleVar();
        draw();
        ImGui::End();
        ImGui::Render();
    }

    // The id the body gives a group of that title.
    static ImGuiID group_id(std::string_view title) {
        // Walks the ID stack by hand, each hash seeding the next. The window is found only after
        // it has been drawn once, so frame() has to come before this call.
        ImGuiWindow* w = ImGui::FindWindowByName("ribbon");
        const ImGuiID body = ImHashStr("ribbon-body", 0, w->ID);
        const ImGuiID groups = ImHashStr("ribbon-group", 0, body);
        return ImHashStr(title.data(), title.size(), groups);
    }
};

TEST(RibbonTabs, TableTabComesWithTheCaretAndLeavesWithIt) {
    Harness h;
    kavrin_test::ItemProbe probe(*h.ctx);
    const I18n en("en");
    Ribbon ribbon;
    ImGuiID table_tab = 0;
    auto strip = [&](bool in_table) {
        h.frame([&] {
            // Taken inside the frame, while the ribbon window is the current one.
            table_tab = tab_id(5);
            ribbon.tabs(en, in_table);
        });
    };
    strip(true);
    EXPECT_EQ(ribbon.tab, 0u) << "entering a table does not select its tab";
    ASSERT_TRUE(probe.click(table_tab, [&] { strip(true); }));
    EXPECT_EQ(ribbon.tab, 5u);

    // Leaving the table falls back to Home in the same frame, before the body is drawn.
    std::uint8_t tab_at_body = 99;
    h.frame([&] {
        ribbon.tabs(en, false);
        // The variable starts at 99, which is no tab, so a 0 can only have been read after tabs()
        // ran.
        tab_at_body = ribbon.tab;
        ribbon.body(en, h.editor, {});
    });
    EXPECT_EQ(tab_at_body, 0u);
    // Clipboard being drawn shows that the body followed the new tab within that frame.
    EXPECT_TRUE(probe.rect(Harness::group_id("Clipboard")).has_value());
}

TEST(RibbonBody, CompactBelow1180) {
    // The two widths sit on either side of the limit, and 1180 itself still gets the full layout.
    for (const auto& [avail, compact] : {std::pair{1179.9f, true}, std::pair{1180.0f, false}}) {
        // A new harness for each width keeps layout remembered from one round out of the other.
        Harness h;
        h.width = avail;
        kavrin_test::ItemProbe probe(*h.ctx);
        const I18n en("en");
        Ribbon ribbon;
        h.frame([&] { ribbon.body(en, h.editor, {}); });
        const auto clipboard = probe.rect(Harness::group_id("Clipboard"));
        ASSERT_TRUE(clipboard) << avail;
        // A compact group has no title row: just the 62 px content area.
        EXPECT_EQ(clipboard->GetHeight() < 70.0f, compact) << avail;
    }
}

TEST(RibbonFlow, GroupsWrapFromTheirSecondFrameAndAfterALanguageSwitch) {
    Harness h;
    // Two groups of 300 fit into 700 with their separator, while a third would need over 900 and
    // has to wrap.
    h.width = 700.0f;
    kavrin_test::ItemProbe probe(*h.ctx);
    const I18n en("en");
    const I18n ru("ru");
    const I18n* i18n = &en;
    const char* keys[] = {"editor.group_clipboard", "editor.group_font", "editor.group_paragraph"};
    auto draw = [&] {
        h.frame([&] {
            // The same ID that group_id() expects around the groups, since the flow is drawn here
            // without the ribbon's body.
            ImGui::PushID("ribbon-body");
            Flow flow = Flow::start(false);
            for (const char* key : keys) flow.group(i18n->t(key), [] { ImGui::Dummy(ImVec2(300, 30)); });
            flow.finish();
            ImGui::PopID();
        });
    };
    // Looks the groups up by their titles in the current language, so after a switch draw() has to
    // run first.
    auto rects = [&] {
        std::vector<ImRect> out;
        for (const char* key : keys) out.push_back(*probe.rect(Harness::group_id(i18n->t(key))));
        return out;
    };
    draw();
    auto first = rects();
    EXPECT_EQ(first[0].Min.y, first[2].Min.y) << "no widths remembered yet: one row";
    // The first frame measured the groups, and this one can wrap by those widths.
    draw();
    auto second = rects();
    EXPECT_EQ(second[0].Min.y, second[1].Min.y);
    EXPECT_LT(second[1].Min.y, second[2].Min.y);
    EXPECT_EQ(second[2].Min.x, second[0].Min.x) << "a wrapped group starts its row without a separator";
    EXPECT_GT(second[1].Min.x, second[0].Max.x + 9.0f) << "the separator before the second group";

    // Groups are remembered under their titles, so Russian titles start with no known widths: one
    // row for a frame, then the wrap returns.
    i18n = &ru;
    draw();
    auto switched = rects();
    EXPECT_EQ(switched[0].Min.y, switched[2].Min.y);
    draw();
    switched = rects();
    EXPECT_LT(switched[1].Min.y, switched[2].Min.y);
}

// The id of a tool button drawn at the window's top level.
ImGuiID tool_id(std::string_view icon, std::string_view tooltip) {
    ImGuiWindow* w = ImGui::FindWindowByName("ribbon");
    // From the inside out: window, icon, tooltip, then "##tool". The tooltip has to be the full
    // text with its shortcut, as in "Bold (Ctrl+B)".
    return ImHashStr("##tool", 0, ImHashStr(tooltip.data(), tooltip.size(), ImHashStr(icon.data(), icon.size(), w->ID)));
}

TEST(RibbonBar, ClicksPushTheirActionsInOrderAndDisabledRegionsNothing) {
    Harness h;
    kavrin_test::ItemProbe probe(*h.ctx);
    const I18n en("en");
    std::vector<RibbonAction> pushed;
    text::Response page;
    auto draw = [&] {
        h.frame([&] {
            // The bar lives for one frame only, so its actions are moved to pushed before the
            // callback ends.
            Bar bar{{}, en, false};
            bar.command("B", "editor.bold", true, Command::Bold{});
            ImGui::SameLine();
            page = bar.big("P", "editor.page_setup", false);
            if (page.clicked) {
                // Two pushes from one click, so that their order can be checked.
                bar.push(RibbonAction::PageSetup{});
                bar.push(Command::PageBreak{});
            }
            ImGui::BeginDisabled(true);
            bar.command("I", "editor.italic", false, Command::Italic{});
            ImGui::EndDisabled();
            for (auto& a : bar.actions) pushed.push_back(std::move(a));
        });
    };
    // Fills in page.id, which the click below needs.
    draw();
    ASSERT_TRUE(probe.click(page.id, draw));
    EXPECT_EQ(pushed, (std::vector<RibbonAction>{RibbonAction::PageSetup{}, Command::PageBreak{}}));
    pushed.clear();
    ASSERT_TRUE(probe.click(tool_id("B", "Bold (Ctrl+B)"), draw));
    EXPECT_EQ(pushed, (std::vector<RibbonAction>{Command::Bold{}}));
    pushed.clear();
    // The probe still has to find the disabled button, so an empty list means the click was
    // ignored and not that the button was absent.
    ASSERT_TRUE(probe.click(tool_id("I", "Italic (Ctrl+I)"), draw));
    EXPECT_TRUE(pushed.empty()) << "a disabled region pushes nothing";
}

TEST(RibbonBar, BigButtonWidthFollowsItsLabel) {
    Harness h;
    const I18n en("en");
    text::Response wide, compact, narrow;
    h.frame([&] {
        wide = big_button("P", "A label long enough to wrap twice over", "t", false, false, false);
        narrow = big_button("P", "A", "A", false, false, true);
        compact = big_button("P", "A label", "A label", false, true, false);
    });
    EXPECT_EQ(wide.rect.GetWidth(), 104.0f);
    EXPECT_EQ(narrow.rect.GetWidth(), 50.0f);
    // Compact is narrower than even the one-letter button above, and its 62 px height equals the
    // content area of a compact group.
    EXPECT_EQ(compact.rect.GetWidth(), 40.0f);
    EXPECT_EQ(compact.rect.GetHeight(), 62.0f);
}

}  // namespace
