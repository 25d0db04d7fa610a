/*
 * Feeds made-up key, text and clipboard events to the text engine's input and checks what one
 * frame makes of them. Events are queued first, begin_frame() opens the frame, and consume() then
 * takes the matching presses out of its list, so later readers no longer find them. The last test
 * follows a key into a real toolkit field, which also learns of it through the toolkit's own key
 * state.
 */
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <imgui.h>

#include "app/text/context.h"
#include "tests/app/text/headless_gui.h"

namespace {

using namespace kavrin_desktop::text;

TEST(Keys, NamesAndShortcutTextFollowKeyPositions) {
    EXPECT_EQ(shortcut_text(kCtrlShift, key_from_glfw(GLFW_KEY_PERIOD)), "Ctrl+Shift+Period");
    EXPECT_EQ(shortcut_text(kCtrl, key_from_glfw(GLFW_KEY_LEFT_BRACKET)), "Ctrl+OpenBracket");
    EXPECT_EQ(shortcut_text(kCtrlAlt, Key::F), "Ctrl+Alt+F");
    EXPECT_EQ(key_name(key_from_glfw(GLFW_KEY_KP_ADD)), "Plus");
    EXPECT_EQ(key_name(key_from_glfw(GLFW_KEY_KP_ENTER)), "Enter");
    EXPECT_EQ(key_name(key_from_glfw(GLFW_KEY_SPACE)), "Space");
    EXPECT_EQ(key_from_glfw(GLFW_KEY_Z), Key::Z);
    EXPECT_EQ(glfw_key_of(Key::Z), GLFW_KEY_Z);
    EXPECT_EQ(key_from_glfw(GLFW_KEY_WORLD_1), Key::None);
}

// Modifiers is filled by position: alt, ctrl, shift, a flag left false, and a last one that
// repeats ctrl. A change in the order of its fields would silently swap the modifiers here.
Modifiers mods(bool ctrl, bool shift, bool alt) { return Modifiers{alt, ctrl, shift, false, ctrl}; }

TEST(InputFrame, ConsumeRule) {
    struct Case {
        const char* name;
        Modifiers binding;
        Modifiers press;
        bool want;
    };
    // Ctrl has to agree both ways, while Shift and Alt count only when the binding asks for them:
    // a Ctrl+Shift+Z press satisfies a Ctrl+Z binding but not a Shift+Z one.
    for (const Case& c : std::initializer_list<Case>{
             {"exact", kCtrl, mods(true, false, false), true},
             {"extra shift tolerated", kCtrl, mods(true, true, false), true},
             {"extra alt tolerated", kCtrl, mods(true, false, true), true},
             {"ctrl missing", kCtrl, mods(false, false, false), false},
             {"shift missing", kCtrlShift, mods(true, false, false), false},
             {"alt missing", kCtrlAlt, mods(true, true, false), false},
             {"no-ctrl binding refuses ctrl", kShift, mods(true, true, false), false},
             {"no-ctrl binding", kNone, mods(false, true, false), true},
         }) {
        SCOPED_TRACE(c.name);
        InputFrame in;
        in.key(GLFW_KEY_Z, true, false, c.press);
        in.begin_frame();
        EXPECT_EQ(in.consume(c.binding, Key::Z), c.want);
        EXPECT_FALSE(in.consume(c.binding, Key::Z));  // at most once per frame
    }
}

TEST(InputFrame, EveryMatchingPressGoesWithItsTextAndClipboardEvent) {
    InputFrame in;
    auto clip = std::make_shared<FakeClipboard>();
    clip->text = "pasted";
    in.set_clipboard(clip);
    in.key(GLFW_KEY_V, true, false, kCtrl);
    in.key(GLFW_KEY_V, false, false, kCtrl);
    in.key(GLFW_KEY_A, true, false, kNone);
    in.text("a");
    in.key(GLFW_KEY_V, true, true, kCtrl);
    in.begin_frame();
    // A press of Ctrl+V, the held repeat included, adds a key event and a Paste event: 2 for the
    // first, 1 release, 1 for A, 1 for its text and 2 for the repeat. One consume() takes both
    // pairs, 7 - 4 = 3.
    ASSERT_EQ(in.events().size(), 7u);
    EXPECT_EQ(in.events()[1].kind, Event::Kind::Paste);
    EXPECT_EQ(in.events()[1].text, "pasted");
    EXPECT_TRUE(in.consume(kCtrl, Key::V));
    ASSERT_EQ(in.events().size(), 3u);  // the release, A and its text
    EXPECT_EQ(in.events()[2].text, "a");
    EXPECT_FALSE(in.take_paste());

    InputFrame paste;
    paste.set_clipboard(clip);
    paste.key(GLFW_KEY_V, true, false, kCtrl);
    paste.begin_frame();
    EXPECT_EQ(paste.take_paste(), "pasted");
    EXPECT_FALSE(paste.take_paste());
    EXPECT_EQ(paste.events().size(), 1u);  // the key press itself stays
}

// A multi-line toolkit field that takes Tab: a consumed Tab must type nothing,
// neither in the frame it was pressed nor in the next while it is still held.
TEST(InputFrame, ConsumedKeyReachesNoToolkitField) {
    kavrin_test::HeadlessGui gui(ImVec2(400, 300));
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
    Context& ctx = Context::current();
    char buf[64] = "";
    auto frame = [&](bool consume) {
        ImGui::NewFrame();
        // Has to come before the field is submitted, as the field reads Tab while it is being
        // built.
        if (consume) ctx.input().consume(kNone, Key::Tab);
        ImGui::Begin("w");
        ImGui::SetKeyboardFocusHere();
        ImGui::InputTextMultiline("##f", buf, sizeof buf, ImVec2(200, 100), ImGuiInputTextFlags_AllowTabInput);
        ImGui::End();
        ImGui::Render();
    };
    auto press_tab = [&] {
        ctx.input().key(GLFW_KEY_TAB, true, false, kNone);
        io.KeysDown[GLFW_KEY_TAB] = true;  // what the toolkit's backend does
    };
    // Focus asked for in one frame reaches the field in a later one, so it is active before Tab
    // comes.
    frame(false);
    frame(false);
    press_tab();
    frame(true);
    frame(true);  // still held
    EXPECT_STREQ(buf, "");
    // A frame with the key up makes the next Tab a new press for the toolkit.
    io.KeysDown[GLFW_KEY_TAB] = false;
    frame(false);
    press_tab();
    frame(false);  // not consumed: the field takes it
    EXPECT_STREQ(buf, "\t");
}

}  // namespace
