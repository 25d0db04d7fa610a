// The Review and View tabs: spelling requests, tools, and the view fields
// they change on the editor at once.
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
namespace spell = kavrin_desktop::spell;
using V = std::vector<RibbonAction>;
using S = spell::SpellStatus;

// Checks the spelling status texts, then clicks through the Review tab (3) and the View tab (4).
// Controls here act in two ways: some push a request for others to carry out, while the view
// controls write to the editor's fields and push nothing. The first kind is checked by the
// returned actions, the second by reading the fields. Spelling state sits in the harness beside
// the editor, and changes to either show after another draw.
TEST(RibbonReview, StatusTexts) {
    const I18n en("en");
    // Percentages are rounded to whole numbers: 0.456 gives 46, and the exact tie 12.5 goes to the
    // even 12. A fraction that is not a number shows as 0%. Available and Unavailable share one
    // text.
    const std::pair<S, const char*> cases[] = {
        {S{S::Off{}}, "Spelling is off"},          {S{S::Available{}}, "No dictionary"},
        {S{S::Downloading{0.456f}}, "Downloading 46%"}, {S{S::Downloading{0.0f}}, "Downloading 0%"},
        {S{S::Downloading{0.125f}}, "Downloading 12%"}, {S{S::Downloading{NAN}}, "Downloading 0%"},
        {S{S::Ready{}}, "Checking spelling"},      {S{S::Unavailable{}}, "No dictionary"},
    };
    for (const auto& [status, want] : cases) EXPECT_EQ(spell_status_text(en, status), want) << want;
    // Compared with the catalog entry instead of a fixed text, so rewording the catalog does not
    // break it.
    EXPECT_EQ(spell_status_text(en, S{S::Loading{}}), en.t("spell.loading"));
}

TEST(RibbonReview, ControlsPushTheirRequestsOnAReadOnlyBody) {
    TabHarness t(3);
    // Set for the whole test: these controls leave the body text alone and must keep working when
    // it is locked.
    t.h.editor.editable = false;
    t.spell.languages = {{"uz", "Uzbek", true, true}, {"ru", "Russian", false, true}};
    t.spell.language = "xx";  // not among the rows
    t.draw();
    EXPECT_FALSE(t.selected("\uE606", "Check spelling"));
    // The request carries the wanted state. Nothing switches spelling on in answer, so the flag is
    // set by hand below.
    EXPECT_EQ(t.click("\uE606", "Check spelling"), V{RibbonAction::Spelling{true}});
    t.spell.enabled = true;
    t.draw();
    EXPECT_TRUE(t.selected("\uE606", "Check spelling"));
    EXPECT_EQ(t.click("\uE606", "Check spelling"), V{RibbonAction::Spelling{false}});

    const std::string find_tip = Bar::tip(t.en, "editor.find_replace",
                                          kavrin_desktop::editor::shortcuts::screen_shortcut(ScreenAction::Replace));
    EXPECT_NE(find_tip.find("Ctrl+H"), std::string::npos) << find_tip;
    EXPECT_EQ(t.click_id(big_id("\uE83C", "Find & replace")), V{RibbonAction::Screen{ScreenAction::Replace}});
    EXPECT_EQ(t.click_id(big_id("\uE2F6", "Word count")), V{RibbonAction::WordCount{}});
    EXPECT_EQ(t.click_id(body_item("\uE8F2  Dictionaries…")), V{RibbonAction::Dictionaries{}});

    // The language combo: an uninstalled row is offered for download and can be picked.
    const ImGuiID salt = body_item("ribbon-spell-language");
    // ImGui seeds a widget's id with the id of its scope, so the combo's label is hashed on top of
    // the scope's id.
    const ImGuiID combo = ImHashStr("##language", 0, salt);
    t.click_id(combo);
    t.draw();
    // ImGui names a combo's list window by popup depth. This one opens at the first level, hence
    // the number 0.
    char name[32];
    ImFormatString(name, sizeof name, "##Combo_%02d", 0);
    ImGuiWindow* list = ImGui::FindWindowByName(name);
    // Stops the test here if the list did not open, since its id is read through the pointer next.
    ASSERT_NE(list, nullptr);
    // The part after ## is not displayed but still counts in the id. Picking the row pushes the
    // language code even though its dictionary is not installed.
    EXPECT_EQ(t.click_id(ImHashStr("Russian (download)##ru", 0, list->ID)), V{RibbonAction::SpellLanguage{"ru"}});
}

TEST(RibbonReview, CommentsButtonFlipsTheViewAtOnce) {
    TabHarness t(3);
    // The count is part of the label, so the button has a different id for 0 and for 2 comments
    // and must be looked up anew.
    const ImGuiID none = big_id("\uE16E", "Comments (0)");
    // Turned on explicitly, so the checks show that a disabled button stays dark even while the
    // flag is set.
    t.h.editor.show_comments = true;
    EXPECT_EQ(t.click_id(none), V{});
    EXPECT_TRUE(t.h.editor.show_comments) << "no comments: disabled";
    EXPECT_FALSE(t.selected_id(none));
    t.h.editor.document.comments.resize(2);
    t.draw();
    const ImGuiID two = big_id("\uE16E", "Comments (2)");
    EXPECT_TRUE(t.selected_id(two));
    // The list is empty here as it was for the disabled button. Only the flipped flag shows that
    // this click worked.
    EXPECT_EQ(t.click_id(two), V{});
    EXPECT_FALSE(t.h.editor.show_comments);
}

TEST(RibbonView, ZoomAndLayoutRows) {
    TabHarness t(4);
    auto& e = t.h.editor;
    const ImGuiID hundred = big_id("\uE30C", "100%");
    const ImGuiID width = big_id("\uE534", "Page width");
    const ImGuiID multi = big_id("\uE546", "Multiple pages");
    const ImGuiID web = big_id("\uE0F4", "Web layout");
    const ImGuiID print = big_id("\uE23A", "Print layout");
    const ImGuiID in = tool_id("\uE310", "Zoom in", true);
    const ImGuiID out = tool_id("\uE30E", "Zoom out", true);
    EXPECT_TRUE(t.selected_id(hundred));
    EXPECT_TRUE(t.selected_id(print));
    // A click shows in the next frame's states.
    auto tap = [&](ImGuiID id) {
        t.click_id(id);
        t.draw();
    };

    tap(web);
    EXPECT_TRUE(e.web_view);
    EXPECT_TRUE(t.selected_id(web));
    EXPECT_FALSE(t.selected_id(print));
    tap(width);  // page width leaves web layout
    // The values of fit as the clicks show them: 0 is a fixed zoom, 1 is page width and 2 is
    // multiple pages. The 100% button is dark while a fit is on.
    EXPECT_EQ(e.fit, 1);
    EXPECT_FALSE(e.web_view);
    EXPECT_FALSE(t.selected_id(hundred));
    tap(multi);
    EXPECT_EQ(e.fit, 2);
    tap(multi);  // again: back to a fixed zoom
    EXPECT_EQ(e.fit, 0);
    EXPECT_TRUE(t.selected_id(hundred));

    tap(web);
    tap(in);
    EXPECT_FLOAT_EQ(e.zoom(), 1.1f);
    EXPECT_FALSE(t.selected_id(hundred));
    // Set by hand, so the click on 100% has both a fit and a zoom of 1.1 to reset.
    e.fit = 1;
    tap(hundred);  // 100% keeps web layout
    EXPECT_FLOAT_EQ(e.zoom(), 1.0f);
    EXPECT_EQ(e.fit, 0);
    // Web layout was switched on before the zoom in, so it has survived both zoom clicks.
    EXPECT_TRUE(e.web_view);

    // At 3.0 zooming in goes no further, but the click still ends the fit. At 0.5 zooming out
    // stops in the same way.
    e.set_zoom(3.0f);
    e.fit = 2;
    tap(in);
    EXPECT_FLOAT_EQ(e.zoom(), 3.0f);
    EXPECT_EQ(e.fit, 0);
    e.set_zoom(0.5f);
    tap(out);
    EXPECT_FLOAT_EQ(e.zoom(), 0.5f);
}

TEST(RibbonView, ShowCheckBoxes) {
    TabHarness t(4);
    auto& e = t.h.editor;
    t.click_id(body_item("Ruler"));
    // The ruler is shown by default, so the first click hides it.
    EXPECT_FALSE(e.show_ruler);
    t.click_id(body_item("Comments"));
    EXPECT_TRUE(e.show_comments) << "disabled without comments";
    e.document.comments.resize(1);
    // The draw lets the box pick up the new comment and become active. The same click that did
    // nothing before now clears the flag.
    t.draw();
    t.click_id(body_item("Comments"));
    EXPECT_FALSE(e.show_comments);
}

}  // namespace
