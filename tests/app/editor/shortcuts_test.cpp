/*
 * Feeds key presses into an input frame and checks what the shortcut functions and the rich editor
 * make of them. The first two tests call the functions directly: presses go in, commands or screen
 * actions come out in the order of the bindings, and lookups the other way give the keys shown in
 * a tooltip. The last test lets the editor act on a document through a text context, each step
 * working on the document the one before it left. Presses are read only after feed has closed them
 * into one frame.
 */
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "app/editor/rich.h"
#include "app/editor/shortcuts.h"
#include "app/text/context.h"

namespace {

using namespace kavrin_desktop::editor;
using kavrin_desktop::text::InputFrame;
using kavrin_desktop::text::Key;
using kavrin_desktop::text::Modifiers;
using rich::Command;
using shortcuts::ScreenAction;
namespace doc = kavrin_core::document;

// A Ctrl press carries both flags, ctrl and command. The designated initialisers have to follow
// the order of the fields in Modifiers, which is why alt stands before ctrl below.
constexpr Modifiers kCtrl{.ctrl = true, .command = true};
constexpr Modifiers kCtrlShift{.ctrl = true, .shift = true, .command = true};
constexpr Modifiers kCtrlAlt{.alt = true, .ctrl = true, .command = true};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kNone{};

struct Press {
    int key;
    Modifiers mods;
};

// Queues a press and a release for each entry and begins the frame last, so that the whole list
// counts as the input of a single frame.
void feed(InputFrame& in, const std::vector<Press>& presses) {
    for (const Press& p : presses) {
        in.key(p.key, true, false, p.mods);
        in.key(p.key, false, false, p.mods);
    }
    in.begin_frame();
}

TEST(Shortcuts, EditingTableAgainstPresses) {
    struct Case {
        const char* name;
        std::vector<Press> presses;  // owned: a list's array would end with the table's initialiser
        bool in_list;
        std::vector<Command> want;
    };
    const std::vector<Case> cases{
        {"ctrl+shift+z is redo only", {{GLFW_KEY_Z, kCtrlShift}}, false, {Command::Redo{}}},
        {"ctrl+alt+z is undo", {{GLFW_KEY_Z, kCtrlAlt}}, false, {Command::Undo{}}},
        {"ctrl+shift+l is a bullet list", {{GLFW_KEY_L, kCtrlShift}}, false, {Command::List{doc::ListKind::Bullet}}},
        {"ctrl+l aligns left", {{GLFW_KEY_L, kCtrl}}, false, {Command::Align{doc::Align::Left}}},
        {"two ctrl+b give one bold", {{GLFW_KEY_B, kCtrl}, {GLFW_KEY_B, kCtrl}}, false, {Command::Bold{}}},
        {"table order wins", {{GLFW_KEY_I, kCtrl}, {GLFW_KEY_B, kCtrl}}, false, {Command::Bold{}, Command::Italic{}}},
        {"shift+tab in a list", {{GLFW_KEY_TAB, kShift}}, true, {Command::ListLevel{-1}}},
        {"tab in a list", {{GLFW_KEY_TAB, kNone}}, true, {Command::ListLevel{1}}},
        {"tab outside a list", {{GLFW_KEY_TAB, kNone}}, false, {}},
        {"ctrl+space clears formatting", {{GLFW_KEY_SPACE, kCtrl}}, false,
         {Command::Style{doc::edit::StyleChange::Clear{}}}},
        {"ctrl+period is not a binding", {{GLFW_KEY_PERIOD, kCtrl}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh frame for each case, so that no press is carried over from the one before.
        InputFrame in;
        feed(in, c.presses);
        EXPECT_EQ(shortcuts::commands(in, c.in_list), c.want);
    }
    InputFrame outside;
    feed(outside, {{GLFW_KEY_TAB, kShift}});
    // Called for its effect on the input alone: a Tab that is not a list command must not be
    // consumed.
    shortcuts::commands(outside, false);
    EXPECT_TRUE(outside.pressed(kShift, Key::Tab));  // left for the cells and the text widget
}

TEST(Shortcuts, ScreenActionsAndLookups) {
    InputFrame in;
    feed(in, {{GLFW_KEY_F, kCtrlAlt}, {GLFW_KEY_H, kCtrl}});
    // Two different chords for the same action give two entries, unlike one chord pressed twice.
    EXPECT_EQ(shortcuts::screen_actions(in), (std::vector{ScreenAction::Replace, ScreenAction::Replace}));
    InputFrame find;
    feed(find, {{GLFW_KEY_F, kCtrl}, {GLFW_KEY_K, kCtrl}});
    EXPECT_EQ(shortcuts::screen_actions(find), (std::vector{ScreenAction::InsertLink, ScreenAction::Find}));

    using shortcuts::Shortcut;
    EXPECT_EQ(shortcuts::shortcut_for(Command::Redo{}), (Shortcut{shortcuts::kCmdShift, Key::Z}));
    EXPECT_EQ(shortcuts::shortcut_for(Command::FontStep{true}), (Shortcut{shortcuts::kCmdShift, Key::Period}));
    EXPECT_EQ(shortcuts::shortcut_for(Command::Align{doc::Align::Center}), (Shortcut{shortcuts::kCmd, Key::E}));
    // A command without keys has no shortcut, and its tooltip below is then the bare label.
    EXPECT_FALSE(shortcuts::shortcut_for(Command::InsertTable{2, 2}).has_value());
    EXPECT_EQ(shortcuts::screen_shortcut(ScreenAction::Replace), (Shortcut{shortcuts::kCmd, Key::H}));
    EXPECT_EQ(shortcuts::tooltip("Bold", shortcuts::shortcut_for(Command::Bold{})), "Bold (Ctrl+B)");
    EXPECT_EQ(shortcuts::tooltip("Increase font size", shortcuts::shortcut_for(Command::FontStep{true})),
              "Increase font size (Ctrl+Shift+Period)");
    EXPECT_EQ(shortcuts::tooltip("Table", shortcuts::shortcut_for(Command::InsertTable{1, 1})), "Table");
}

doc::Paragraph para(std::string text) {
    doc::Paragraph p;
    p.runs.push_back(doc::Run::text_run(std::move(text)));
    return p;
}

// The rich editor's key handling of one frame, without a toolkit context (no widget focused).
TEST(RichShortcuts, ListsCellsAndEnter) {
    kavrin_desktop::text::Context ctx;
    doc::Document d;
    d.blocks.emplace_back(para("item"));
    d.blocks.emplace_back(doc::Paragraph{});
    d.blocks.emplace_back(doc::Table::grid(1, 2));
    d.blocks.emplace_back(para("after"));
    rich::RichEditor e(std::move(d), 9);
    for (int i : {0, 1}) std::get<doc::Paragraph>(e.document.blocks[i]).format.list = doc::ListItem{};

    // One frame of the editor: the presses are fed, then handled. No story is shown, so the tests
    // set focus, selection and caret_format by hand.
    auto frame = [&](std::initializer_list<Press> presses) {
        feed(ctx.input(), presses);
        e.shortcuts(ctx);
    };

    // Shift+Tab in a list item at level 1 steps out one level.
    std::get<doc::Paragraph>(e.document.blocks[0]).format.list->level = 1;
    e.focus = rich::StoryId::Flow{0};
    e.selection = {2, 2};
    e.caret_format = std::get<doc::Paragraph>(e.document.blocks[0]).format;
    frame({{GLFW_KEY_TAB, kShift}});
    EXPECT_EQ(std::get<doc::Paragraph>(e.document.blocks[0]).format.list->level, 0);

    // Enter in a non-empty item is left to the widget; in the empty one it ends the list.
    frame({{GLFW_KEY_ENTER, kNone}});
    // The caret is inside "item", so the key must still be there for the text widget to split the
    // paragraph.
    EXPECT_TRUE(ctx.input().pressed(kNone, Key::Enter));
    // Blocks 0 and 1 form one flow. "item" takes offsets 0 to 4 and the paragraph break one more,
    // so 5 is the start of the empty item.
    e.selection = {5, 5};
    e.caret_format = std::get<doc::Paragraph>(e.document.blocks[1]).format;
    frame({{GLFW_KEY_ENTER, kNone}});
    EXPECT_FALSE(ctx.input().pressed(kNone, Key::Enter));
    EXPECT_FALSE(std::get<doc::Paragraph>(e.document.blocks[1]).format.list.has_value());

    // Tab in a cell moves on; Tab in the last cell adds a row.
    e.focus = rich::StoryId::Cell{2, 0, 0};
    e.selection = {0, 0};
    // Clears the list format left from the step before, so that Tab is taken as a move between
    // cells.
    e.caret_format = {};
    frame({{GLFW_KEY_TAB, kNone}});
    EXPECT_EQ(e.focus, rich::StoryId(rich::StoryId::Cell{2, 0, 1}));
    frame({{GLFW_KEY_TAB, kNone}});
    // The table at block 2 has one row of two cells. Tab from its second cell makes row 1 and
    // lands in that row's first cell.
    EXPECT_EQ(e.focus, rich::StoryId(rich::StoryId::Cell{2, 1, 0}));
    EXPECT_EQ(std::get<doc::Table>(e.document.blocks[2]).rows.size(), 2u);
    frame({{GLFW_KEY_TAB, kShift}});
    EXPECT_EQ(e.focus, rich::StoryId(rich::StoryId::Cell{2, 0, 1}));

    // Editing keys go through apply: Ctrl+B on a selection.
    e.focus = rich::StoryId::Flow{3};
    // Covers "aft", so the bold text becomes the first run of the paragraph.
    e.selection = {0, 3};
    frame({{GLFW_KEY_B, kCtrl}});
    EXPECT_TRUE(std::get<doc::Paragraph>(e.document.blocks[3]).runs[0].style->bold);
    frame({{GLFW_KEY_Z, kCtrl}});
    EXPECT_FALSE(std::get<doc::Paragraph>(e.document.blocks[3]).runs[0].style->bold);
}

}  // namespace
