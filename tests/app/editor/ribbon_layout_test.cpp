// The Layout tab: page menus over a real editor, and the labels they show.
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
namespace dialogs = kavrin_desktop::editor::dialogs;
namespace page = kavrin_core::document::page;
using V = std::vector<RibbonAction>;

// Checks the paper and margin labels, then drives the page menus of the Layout tab. The fixture's
// helpers form a chain: one opens a menu and picks an entry, another runs the pushed commands on
// the editor and returns the page, and a third reads whether an entry is marked. Labels are in
// centimetres while the page stores points, so 21 cm appears as 21 / 2.54 × 72 = 595.27563. Tests
// write page fields directly and must draw again before they read a menu.
TEST(RibbonLayout, PaperLabelsAndPresetDetails) {
    const I18n en("en");
    const std::pair<page::Paper, const char*> papers[] = {{page::Paper::A4, "A4   21 × 29.7 cm"},
                                                          {page::Paper::Letter, "Letter   21.59 × 27.94 cm"},
                                                          {page::Paper::A5, "A5   14.8 × 21 cm"},
                                                          {page::Paper::Legal, "Legal   21.59 × 35.56 cm"}};
    for (const auto& [paper, want] : papers) EXPECT_EQ(paper_label(en, paper), want);
    EXPECT_EQ(preset_detail(en, dialogs::MarginPreset::Normal), "Top 2.54 · Bottom 2.54 · Left 2.54 · Right 2.54 cm");
    EXPECT_EQ(preset_detail(en, dialogs::MarginPreset::Official), "Top 2 · Bottom 2 · Left 3 · Right 1.5 cm");
    // The unit comes from each interface language's catalog; the numbers do not change.
    for (const auto& [code, want] : std::initializer_list<std::pair<const char*, const char*>>{
             {"uz", "A4   21 × 29.7 sm"}, {"kaa", "A4   21 × 29.7 sm"}, {"ru", "A4   21 × 29.7 \xD1\x81\xD0\xBC"},
             {"en", "A4   21 × 29.7 cm"}}) {
        EXPECT_EQ(paper_label(I18n(code), page::Paper::A4), want) << code;
    }
}

// Tab 2 with helpers for its menus. The helpers expect the menu to be closed when called and leave
// it closed, because a click on the button of an open menu closes it.
struct Layout : TabHarness {
    Layout() : TabHarness(2) {}
    // A reference to the editor's live page: writing through it changes the document, and it shows
    // whatever commands have been applied since.
    page::PageSetup& setup() { return h.editor.document.section.page; }
    // Opens the menu of the big button and picks the entry; what that pushed.
    V pick(const char* icon, const char* key, const std::string& entry) {
        // The button's label comes from the English catalog by key, while the entry is given as
        // shown text.
        const ImGuiID button = big_id(icon, en.t(key));
        click_id(button);
        draw();  // a new popup sizes itself in its first frame
        const ImGuiID item = popup_item(toolkit_popup(button), entry);
        V got = click_id(item);
        // A pick must close its menu. Otherwise the next call's click on the button would close
        // the menu instead of opening it.
        EXPECT_FALSE(ImGui::IsPopupOpen(toolkit_popup(button), ImGuiPopupFlags_AnyPopupLevel)) << entry;
        return got;
    }
    bool entry_selected(const char* icon, const char* key, const std::string& entry) {
        const ImGuiID button = big_id(icon, en.t(key));
        click_id(button);
        draw();
        const ImGuiID popup = toolkit_popup(button);
        // The entry is drawn in the popup's own window, so that window is passed along for the
        // lookup.
        const bool on = selected_id(popup_item(popup, entry), popup_window(popup));
        click_id(button);  // closes it again
        return on;
    }
    // Applies what was pushed and returns the page.
    page::PageSetup applied(const V& actions) {
        // Actions that hold no command, such as those that ask for a dialog, are skipped. The page
        // is returned by value, so a caller's copy stays as it was when the test changes the page
        // later.
        for (const RibbonAction& a : actions)
            if (const Command* c = a.command()) h.editor.apply(*c);
        return setup();
    }
};

TEST(RibbonLayout, MarginPresetsReplaceOnlyTheFourMargins) {
    Layout t;
    // Top and bottom match the official preset's 2 cm, but left and right differ from its 3 and
    // 1.5 cm, so it must not be marked. The last two numbers are the header and footer distances.
    t.setup().margins = {56.7f, 56.7f, 56.7f, 56.7f, 20.0f, 22.0f};  // 2 cm all round: no preset
    t.draw();
    // An entry's text is the preset's name, a line break and its detail line. It has to match in
    // full for the lookup to find it.
    const std::string official = "Official document\nTop 2 · Bottom 2 · Left 3 · Right 1.5 cm";
    const std::string normal = "Normal\nTop 2.54 · Bottom 2.54 · Left 2.54 · Right 2.54 cm";
    EXPECT_FALSE(t.entry_selected("\uE626", "editor.margins", normal));
    EXPECT_FALSE(t.entry_selected("\uE626", "editor.margins", official));
    const page::PageSetup got = t.applied(t.pick("\uE626", "editor.margins", official));
    // The preset's centimetres in points: 2 / 2.54 × 72 = 56.692917, 3 cm gives 85.039375 and 1.5
    // cm gives 42.519688.
    EXPECT_FLOAT_EQ(got.margins.top, 56.692917f);
    EXPECT_FLOAT_EQ(got.margins.bottom, 56.692917f);
    EXPECT_FLOAT_EQ(got.margins.left, 85.039375f);
    EXPECT_FLOAT_EQ(got.margins.right, 42.519688f);
    // The header and footer distances and the paper width lie outside the preset and must come
    // through unchanged.
    EXPECT_FLOAT_EQ(got.margins.header, 20.0f);
    EXPECT_FLOAT_EQ(got.margins.footer, 22.0f);
    EXPECT_FLOAT_EQ(got.width, 595.27563f);
    t.draw();
    EXPECT_TRUE(t.entry_selected("\uE626", "editor.margins", official));
    // The custom entry pushes a request for the page setup dialog, so the margins stay as they are
    // until that is answered.
    EXPECT_EQ(t.pick("\uE626", "editor.margins", "Custom margins…"), V{RibbonAction::PageSetup{}});
}

TEST(RibbonLayout, PaperAndOrientationKeepEachOther) {
    Layout t;
    // Wider than tall, with sides that match no listed paper, so no size is marked.
    t.setup().width = 700.0f;  // landscape, custom
    t.setup().height = 500.0f;
    t.draw();
    for (const page::Paper p : {page::Paper::A4, page::Paper::Letter, page::Paper::A5, page::Paper::Legal})
        EXPECT_FALSE(t.entry_selected("\uE230", "editor.paper_size", paper_label(t.en, p)));
    page::PageSetup got = t.applied(t.pick("\uE230", "editor.paper_size", paper_label(t.en, page::Paper::A5)));
    // A5 is 14.8 × 21 cm, or 419.52756 × 595.27563 points upright. The page was landscape, so the
    // longer side becomes the width.
    EXPECT_FLOAT_EQ(got.width, 595.27563f);
    EXPECT_FLOAT_EQ(got.height, 419.52756f);

    // A page near A4 shows A4 and gets its exact sides.
    t.setup().width = 595.0f;
    t.setup().height = 842.0f;
    t.draw();
    const std::string a4 = paper_label(t.en, page::Paper::A4);
    // The match allows a small difference: 595 is about 0.28 points short of A4's width and 842
    // about 0.11 over its height. Picking the entry then replaces both with the exact values.
    EXPECT_TRUE(t.entry_selected("\uE230", "editor.paper_size", a4));
    got = t.applied(t.pick("\uE230", "editor.paper_size", a4));
    EXPECT_FLOAT_EQ(got.width, 595.27563f);
    EXPECT_FLOAT_EQ(got.height, 841.8898f);

    // A square page is portrait; both entries push, landscape keeps the square.
    t.setup().width = t.setup().height = 600.0f;
    t.draw();
    EXPECT_TRUE(t.entry_selected("\uEDF2", "editor.orientation", "Portrait"));
    EXPECT_FALSE(t.entry_selected("\uEDF2", "editor.orientation", "Landscape"));
    // Portrait is already marked, yet picking it still pushes one action. That action is only
    // counted here and not applied.
    const V portrait = t.pick("\uEDF2", "editor.orientation", "Portrait");
    ASSERT_EQ(portrait.size(), 1u);
    // Swapping two equal sides changes nothing, so the page stays 600 × 600.
    got = t.applied(t.pick("\uEDF2", "editor.orientation", "Landscape"));
    EXPECT_FLOAT_EQ(got.width, 600.0f);
    EXPECT_FLOAT_EQ(got.height, 600.0f);
    t.setup().width = 842.0f;
    t.setup().height = 595.0f;
    t.draw();
    // Changing orientation swaps the sides as they are. The result is 595 × 842 and not A4's exact
    // size, unlike picking the paper.
    got = t.applied(t.pick("\uEDF2", "editor.orientation", "Portrait"));
    EXPECT_FLOAT_EQ(got.width, 595.0f);
    EXPECT_FLOAT_EQ(got.height, 842.0f);
}

TEST(RibbonLayout, HeaderFooterAndParagraphButtons) {
    Layout t;
    const ImGuiID header = big_id("\uEB16", "Header & footer");
    EXPECT_EQ(t.click_id(header), V{Command::EditHeaderFooter{}});
    // The click only pushed the command, so the button stays dark until the editor holds a page
    // being edited.
    EXPECT_FALSE(t.selected_id(header));
    // Page 0 is a valid page here: the button must test whether a value is present, not whether it
    // is nonzero.
    t.h.editor.header_footer_page = 0;
    t.draw();
    EXPECT_TRUE(t.selected_id(header));
    EXPECT_EQ(t.click_id(big_id("\uE434", "Page setup")), V{RibbonAction::PageSetup{}});
    EXPECT_EQ(t.click_id(big_id("\uE960", "Paragraph settings…")), V{RibbonAction::ParagraphSettings{}});

    const ImGuiID check = body_item("Different first page");
    // The action carries the state to set, the opposite of the one shown, so it flips once the
    // section has first-page content.
    EXPECT_EQ(t.click_id(check), V{Command::DifferentFirstPage{true}});
    t.h.editor.document.section.first_page.emplace();
    t.draw();
    EXPECT_EQ(t.click_id(check), V{Command::DifferentFirstPage{false}});

    // Read-only: nothing on the tab reacts.
    t.h.editor.editable = false;
    t.draw();
    EXPECT_EQ(t.click_id(check), V{});
    EXPECT_EQ(t.click_id(big_id("\uE434", "Page setup")), V{});
    const ImGuiID margins = big_id("\uE626", "Margins");
    // The menu buttons push nothing even when they work, so the read-only check looks for the
    // popup instead.
    t.click_id(margins);
    EXPECT_FALSE(ImGui::IsPopupOpen(toolkit_popup(margins), ImGuiPopupFlags_AnyPopupLevel));
}

}  // namespace
