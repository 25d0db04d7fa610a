// What the ribbon's actions and the screen actions do to the editor screen,
// and the dialogs it hosts: filled from the document, applied to the body it
// holds when they are confirmed, never to another body or a locked one.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "app/editor/shortcuts.h"
#include "app/editor/story.h"
#include "app/spell/center.h"
#include "tests/app/screens/editor/chrome_support.h"
#include "tests/app/spell/host.h"
#include "tests/support/png.h"

namespace {

using namespace kavrin_test::editor_chrome;
namespace dialogs = kavrin_desktop::editor::dialogs;
namespace jobs = kavrin_desktop::jobs;
using kavrin_desktop::editor::rich::StoryId;
namespace editor_screen = kavrin_test::editor_screen;
using kavrin_desktop::editor::ribbon::RibbonAction;
using kavrin_desktop::editor::rich::Command;
using kavrin_desktop::editor::shortcuts::ScreenAction;
using kavrin_desktop::route::Route;
namespace shortcuts = kavrin_desktop::editor::shortcuts;
using kavrin_test::editor_screen::type;

// Puts the caret or selection into the first flow of the body by setting the fields directly,
// without a click. Equal offsets mean a bare caret, as in 11, 11 at the end of "Hello world".
void focus(RichEditor& body, std::size_t start, std::size_t end) {
    body.focus = StoryId{StoryId::Flow{0}};
    body.selection = {start, end};
}

// Null both when no dialog is open and when another kind is. The pointer leads into the screen's
// own dialog, so it must be fetched again after each action that may replace it.
const dialogs::WordCount* word_count(const ChromeRig& rig) {
    return rig.screen.dialog ? std::get_if<dialogs::WordCount>(&rig.screen.dialog->kind) : nullptr;
}

TEST(EditorRibbonActions, ApplyInOrderToTheRichBodyOnly) {
    ChromeRig rig;
    RichEditor& body = rig.rich(editor_screen::paragraphs({"Hello world"}));
    focus(body, 11, 11);
    // A command followed by WordCount counts the changed document.
    rig.screen.apply_ribbon({Command::InsertText{" one two"}, Command::Bold{}, RibbonAction::WordCount{}}, rig.ctx());
    // The text lands at the caret, offset 11. Bold on a bare caret changes no characters.
    EXPECT_EQ(body.document.plain_text(), "Hello world one two");
    ASSERT_NE(word_count(rig), nullptr);
    // "Hello world one two" has four words. A count of 2 would mean that WordCount ran before the
    // insertion.
    EXPECT_EQ(word_count(rig)->document.words, 4u);
    // With start and end equal there is no selection, so the dialog has only the document's
    // counts.
    EXPECT_FALSE(word_count(rig)->selection);
    EXPECT_EQ(word_count(rig)->pages, 1u);

    // The selection's own counts.
    focus(body, 12, 19);
    rig.screen.apply_ribbon({RibbonAction::WordCount{}}, rig.ctx());
    ASSERT_TRUE(word_count(rig)->selection);
    EXPECT_EQ(word_count(rig)->selection->words, 2u);

    // A plain body takes no commands and opens no rich dialog.
    rig.screen.dialog.reset();
    PlainEditor& plain = rig.plain("text");
    rig.screen.apply_ribbon({Command::InsertText{"x"}, RibbonAction::WordCount{}, RibbonAction::PageSetup{},
                             RibbonAction::ParagraphSettings{}},
                            rig.ctx());
    EXPECT_EQ(plain.text, "text");
    EXPECT_FALSE(rig.screen.dialog);
}

TEST(EditorRibbonActions, NoEditsWhileLocked) {
    ChromeRig rig;
    RichEditor& body = rig.rich(editor_screen::paragraphs({"Hello"}));
    // "Hello" is fully selected, so both actions below would have something to work on if the lock
    // did not stop them.
    focus(body, 0, 5);
    // A conversion in progress is what locks the body. Setting the job is enough, no frame has to
    // run.
    rig.screen.transliterate_job = running<std::vector<std::string>>(rig);
    rig.screen.apply_ribbon({Command::InsertText{"x"}}, rig.ctx());
    rig.screen.screen_action(ScreenAction::InsertLink, rig.ctx());
    EXPECT_EQ(body.document.plain_text(), "Hello");
    EXPECT_FALSE(rig.screen.dialog);
    rig.screen.transliterate_job->cancel();
}

TEST(EditorRibbonActions, PageSetupDialogFromTheDocument) {
    struct Case {
        const char* name;
        float width, height, margin;
        bool first_page;
        // Empty when the size matches no known paper, as with the 500 by 500 page.
        std::optional<doc::page::Paper> paper;
        bool landscape;
    };
    // The landscape A4 case has the same two sides swapped, so the paper must be recognised in
    // either orientation. A square page counts as portrait.
    for (const Case& c : {
             Case{"A4 portrait, 72 pt margins", 595.27563f, 841.8898f, 72.0f, false, doc::page::Paper::A4, false},
             Case{"A4 landscape with a first page", 841.8898f, 595.27563f, 72.0f, true, doc::page::Paper::A4, true},
             Case{"a custom square page", 500.0f, 500.0f, 36.0f, false, std::nullopt, false},
         }) {
        SCOPED_TRACE(c.name);
        ChromeRig rig;
        doc::Document d = editor_screen::paragraphs({"x"});
        d.section.page.width = c.width;
        d.section.page.height = c.height;
        // The four margins of the text come first. The last two values, 36 pt each, are the header
        // and footer distances.
        d.section.page.margins = {c.margin, c.margin, c.margin, c.margin, 36.0f, 36.0f};
        // An existing but empty first-page section is enough to turn the "different first page"
        // choice on.
        if (c.first_page) d.section.first_page.emplace();
        rig.rich(std::move(d));
        rig.screen.apply_ribbon({RibbonAction::PageSetup{}}, rig.ctx());
        ASSERT_TRUE(rig.screen.dialog);
        const auto* page = std::get_if<dialogs::PageSetupDialog>(&rig.screen.dialog->kind);
        ASSERT_NE(page, nullptr);
        // The document measures in points and the dialog in centimetres, at 28.346457 points to a
        // centimetre: 72 becomes 2.54 and 36 becomes 1.27.
        for (float cm : page->margins_cm) EXPECT_NEAR(cm, c.margin / 28.346457f, 1e-4f);
        EXPECT_NEAR(page->header_footer_cm[0], 1.27f, 1e-4f);
        EXPECT_EQ(page->paper, c.paper);
        EXPECT_EQ(page->landscape, c.landscape);
        EXPECT_EQ(page->different_first, c.first_page);
        // The dialog also keeps the value it started from, which at opening equals the current
        // one.
        EXPECT_EQ(page->initial_different_first, c.first_page);
    }
}

TEST(EditorRibbonActions, ParagraphDialogFromTheCaretParagraph) {
    ChromeRig rig;
    RichEditor& body = rig.rich(editor_screen::paragraphs({"x"}));
    // The dialog is filled from the format at the caret, so the test sets that directly instead of
    // formatting the paragraph.
    body.caret_format.space_before = 6.0f;
    body.caret_format.line_spacing = 2.0f;
    // Minus one centimetre. A negative first-line indent is shown as the separate choice Hanging.
    body.caret_format.first_line = -28.346457f;
    // Another dialog is replaced.
    rig.screen.apply_ribbon({RibbonAction::WordCount{}, RibbonAction::ParagraphSettings{}}, rig.ctx());
    ASSERT_TRUE(rig.screen.dialog);
    // Both actions open a dialog in the same call. They run in order and the screen holds one
    // dialog, so the later one remains.
    const auto* paragraph = std::get_if<dialogs::ParagraphDialog>(&rig.screen.dialog->kind);
    ASSERT_NE(paragraph, nullptr);
    EXPECT_FLOAT_EQ(paragraph->space_before, 6.0f);
    EXPECT_FLOAT_EQ(paragraph->line_spacing, 2.0f);
    EXPECT_EQ(paragraph->first_line, dialogs::FirstLine::Hanging);
}

TEST(EditorRibbonActions, PictureInsertion) {
    ChromeRig rig;
    // The bytes are a PNG in every case, whatever the file is called. That shows the recorded
    // format comes from the file name: "Photo.JPG" gives "jpg" and "scan" gives an empty string.
    const std::string png = kavrin_test::rgb_png(40, 30, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{9, 9, 9}; });
    struct Case {
        const char* name;
        std::optional<std::string> file;  // none: the dialog is cancelled
        bool exists;
        std::optional<std::string> format;  // the picture's format once inserted
    };
    for (const Case& c : {
             Case{"upper-case extension", "Photo.JPG", true, "jpg"},
             Case{"no extension", "scan", true, ""},
             Case{"deleted between pick and read", "gone.png", false, std::nullopt},
             Case{"cancelled", std::nullopt, false, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        // Each case starts with a fresh document, so the picture count is 1 or 0 and never carries
        // over.
        RichEditor& body = rig.rich(editor_screen::paragraphs({"Hello"}));
        focus(body, 5, 5);
        // Toasts from an earlier case would otherwise be counted against this one.
        rig.ctx().toasts = {};
        if (c.file) {
            const fs::path path = rig.dir() / *c.file;
            // For "gone.png" the dialog still returns the path but nothing is written there, so
            // reading it fails.
            if (c.exists) kavrin_test::write_file(path, png);
            rig.script.answer({path});
        } else {
            // An empty answer is how the script plays a cancelled dialog.
            rig.script.answer({});
        }
        rig.screen.apply_ribbon({RibbonAction::InsertImage{}}, rig.ctx());
        // The question must have been asked even when it is then cancelled. `back()` on the next
        // line also needs an entry.
        ASSERT_FALSE(rig.script.asked.empty());
        const auto& asked = rig.script.asked.back();
        ASSERT_EQ(asked.dialog.filters.size(), 1u);
        EXPECT_EQ(asked.dialog.filters[0].name, "Images");
        EXPECT_FALSE(asked.multiple);
        if (c.format) {
            ASSERT_EQ(body.document.images.size(), 1u);
            EXPECT_EQ(body.document.images[0].format, *c.format);
        } else {
            EXPECT_TRUE(body.document.images.empty());
        }
        std::vector<std::string> toasts;
        for (const auto& t : rig.ctx().toasts.items) toasts.push_back(t.text);
        // Only a picked file that cannot be read deserves a message. Cancelling is a choice and
        // stays silent, and so does success.
        if (c.file && !c.exists) {
            ASSERT_EQ(toasts.size(), 1u);
            EXPECT_NE(toasts[0].find("io error at"), std::string::npos) << toasts[0];
            EXPECT_NE(toasts[0].find("gone.png"), std::string::npos) << toasts[0];
        } else {
            EXPECT_TRUE(toasts.empty());
        }
    }
    // A plain body asks for the picture but has nowhere to put it.
    PlainEditor& plain = rig.plain("text");
    const fs::path path = rig.dir() / "pic.png";
    kavrin_test::write_file(path, png);
    rig.script.answer({path});
    // The answer is a readable picture, so the unchanged text and the clean state come from the
    // body being plain and not from a failed read.
    rig.screen.apply_ribbon({RibbonAction::InsertImage{}}, rig.ctx());
    EXPECT_EQ(plain.text, "text");
    EXPECT_FALSE(plain.is_dirty());
}

TEST(EditorRibbonActions, SpellingRequestsAndDictionaries) {
    ChromeRig rig;
    kavrin_test::SpellHost host;
    auto& spell = rig.ctx().spell;
    // The center is replaced by one built on the test host's kit, with a runner whose callback
    // does nothing. No frame is woken by it, so results are taken in by polling.
    spell = kavrin_desktop::spell::SpellCenter(host.kit(), jobs::JobRunner([] {}));
    // Polls until no download is left and no dictionary is being loaded. Both are needed, because
    // a finished download may be followed by loading.
    auto settle = [&] {
        return kavrin_test::until([&] { (void)spell.poll(); },
                                  [&] { return spell.tasks().empty() && spell.loading_code() == nullptr; });
    };
    rig.rich(editor_screen::paragraphs({"x"}));

    // The value it already has: nothing to save.
    rig.screen.apply_ribbon({RibbonAction::Spelling{false}}, rig.ctx());
    // Spelling is already off, so asking for off again must not mark the settings as changed.
    EXPECT_FALSE(spell.settings_changed());

    // A language without its dictionary: chosen, spelling on, the download started.
    rig.screen.apply_ribbon({RibbonAction::SpellLanguage{"en"}}, rig.ctx());
    ASSERT_NE(spell.language(), nullptr);
    EXPECT_EQ(*spell.language(), "en");
    EXPECT_TRUE(spell.settings().enabled);
    // The task is listed under the language code as soon as the action returns, before any poll.
    EXPECT_TRUE(spell.tasks().contains("en"));
    ASSERT_TRUE(settle());
    // The dictionary is usable only after `settle`. The chosen language was set earlier, before
    // there was anything to check with.
    ASSERT_NE(spell.current(), nullptr);

    // Installed: only chosen again, spelling switched on when it was off.
    rig.screen.apply_ribbon({RibbonAction::Spelling{false}}, rig.ctx());
    EXPECT_FALSE(spell.settings().enabled);
    // Choosing a language implies wanting it checked, so this turns spelling on again although the
    // language itself does not change.
    rig.screen.apply_ribbon({RibbonAction::SpellLanguage{"en"}}, rig.ctx());
    EXPECT_TRUE(spell.settings().enabled);
    // The dictionary is already there, so no second download may start.
    EXPECT_TRUE(spell.tasks().empty());

    rig.screen.apply_ribbon({RibbonAction::Dictionaries{}}, rig.ctx());
    // The action does not switch the screen itself. It leaves a request in the context, which is
    // taken from there once, and no files go along with it.
    const auto pending = rig.ctx().take_pending();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->route, Route::Models);
    EXPECT_TRUE(pending->files.empty());
}

TEST(EditorScreenActions, FindReplaceAndLink) {
    ChromeRig rig;
    RichEditor& body = rig.rich(editor_screen::paragraphs({"Hello"}));
    // The whole word is selected, so the link dialog further down can take it as its text.
    focus(body, 0, 5);
    rig.screen.screen_action(ScreenAction::Find, rig.ctx());
    EXPECT_TRUE(rig.screen.find.open);
    EXPECT_TRUE(rig.screen.find.focus);
    EXPECT_FALSE(rig.screen.find.show_replace);
    rig.screen.screen_action(ScreenAction::Replace, rig.ctx());
    // Replace works on the bar that Find has already opened and only adds the second field.
    EXPECT_TRUE(rig.screen.find.show_replace);

    // The link dialog replaces an open dialog and starts from the selection.
    rig.screen.apply_ribbon({RibbonAction::PageSetup{}}, rig.ctx());
    rig.screen.screen_action(ScreenAction::InsertLink, rig.ctx());
    ASSERT_TRUE(rig.screen.dialog);
    const auto* link = std::get_if<dialogs::LinkDialog>(&rig.screen.dialog->kind);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text, "Hello");

    // A read-only rich body and a plain body get none.
    rig.screen.dialog.reset();
    // The selection is still there, so being read-only is the only reason left for the dialog not
    // to open.
    body.editable = false;
    rig.screen.screen_action(ScreenAction::InsertLink, rig.ctx());
    EXPECT_FALSE(rig.screen.dialog);
    rig.plain("text");
    rig.screen.screen_action(ScreenAction::InsertLink, rig.ctx());
    EXPECT_FALSE(rig.screen.dialog);
    // Nor does a plain body print.
    rig.screen.screen_action(ScreenAction::Print, rig.ctx());
    // Print is refused before any job is started.
    EXPECT_FALSE(rig.screen.print_job);
}

// The Insert button of the link dialog the screen shows.
ImGuiID apply_button(const ChromeRig& rig) {
    // Thirty-two bytes are ample: "##Popup_" and eight hex digits take 16, plus the final zero.
    char name[32];
    // Rebuilds the name Dear ImGui gives a popup window, from the hash of "dialog" seeded with the
    // screen's id. The same string and seed must be used where the dialog is opened, or no window
    // is found.
    ImFormatString(name, sizeof name, "##Popup_%08x", ImHashStr("dialog", 0, rig.screen.id));
    ImGuiWindow* modal = ImGui::FindWindowByName(name);
    // The button's id is its whole label hashed with the window's id as seed. Zero means the modal
    // has not been drawn yet, so a frame must run before this is called.
    return modal ? ImHashStr("Insert##primary", 0, modal->ID) : 0;
}

dialogs::Dialog link_to(std::string url) {
    dialogs::LinkDialog d;
    d.url = std::move(url);
    // Unfocused, so Escape reaches the dialog rather than the address field.
    d.focus_url = false;
    return dialogs::Dialog{d};
}

TEST(EditorDialogHost, ApplyReachesOnlyTheBodyItWasOpenedFor) {
    ChromeRig rig;
    RichEditor& body = rig.rich(editor_screen::paragraphs({"Hello world"}));
    // Looks for a link in any run of the first paragraph, since linking part of a paragraph can
    // split it into several runs. It reads the first body only.
    auto linked = [&] {
        const auto& runs = std::get<doc::Paragraph>(body.document.blocks[0]).runs;
        return std::ranges::any_of(runs, [](const doc::Run& r) { return r.style->link.has_value(); });
    };

    // Pending shows again; Apply applies its command to the selection and closes.
    focus(body, 0, 5);
    rig.screen.dialog = link_to("example.org");
    // The first frame creates the modal and the second draws it again. The dialog must stay open
    // through both, as nothing has been confirmed, and its button can then be found by id.
    rig.frame();
    rig.frame();
    ASSERT_TRUE(rig.screen.dialog);
    ASSERT_TRUE(rig.click(apply_button(rig)));
    // The dialog closes in the click itself, and the link goes onto "Hello", offsets 0 to 5.
    EXPECT_FALSE(rig.screen.dialog);
    EXPECT_TRUE(linked());

    // Escape cancels: nothing applied.
    RichEditor& other = rig.rich(editor_screen::paragraphs({"Hello world"}));
    focus(other, 0, 5);
    rig.screen.dialog = link_to("example.org");
    rig.frame();
    rig.key(GLFW_KEY_ESCAPE);
    rig.frame();
    EXPECT_FALSE(rig.screen.dialog);
    EXPECT_FALSE(std::ranges::any_of(std::get<doc::Paragraph>(other.document.blocks[0]).runs,
                                     [](const doc::Run& r) { return r.style->link.has_value(); }));

    // Locked by a running conversion: the Apply is dropped.
    rig.screen.dialog = link_to("example.org");
    rig.frame();
    rig.frame();
    // The job starts only after the dialog is on screen, so the lock has to be checked again at
    // Apply and not just when the dialog opens.
    rig.screen.transliterate_job = running<std::vector<std::string>>(rig);
    ASSERT_TRUE(rig.click(apply_button(rig)));
    // The dialog closes even though its command is dropped, so it does not wait for the conversion
    // to end.
    EXPECT_FALSE(rig.screen.dialog);
    EXPECT_FALSE(std::ranges::any_of(std::get<doc::Paragraph>(other.document.blocks[0]).runs,
                                     [](const doc::Run& r) { return r.style->link.has_value(); }));
    rig.screen.transliterate_job->cancel();
    // The screen lets go of the job once its cancelled result is taken in, which also lifts the
    // lock.
    ASSERT_TRUE(rig.until([&] { return !rig.screen.transliterate_job; }));
}

// Enter confirms the link dialog and goes no further: the body never gets it.
TEST(EditorDialogHost, EnterInTheLinkDialogStaysInTheDialog) {
    // Enter would split a paragraph and would do list work in a list item, so both are tried.
    for (bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "list item" : "paragraph");
        ChromeRig rig;
        doc::Document d = editor_screen::paragraphs({"Hello world"});
        if (listed) std::get<doc::Paragraph>(d.blocks[0]).format.list = doc::ListItem{doc::ListKind::Bullet, 0};
        RichEditor& body = rig.rich(std::move(d));
        // A bare caret at the end, so the link's text is inserted there and replaces nothing.
        focus(body, 11, 11);
        rig.frame();
        dialogs::LinkDialog link;
        link.url = "example.org";
        link.text = "site";
        // Unlike `link_to`, the address field keeps its default focus setting here, because the
        // key is meant to arrive while the dialog is being typed in.
        rig.screen.dialog = dialogs::Dialog{link};
        rig.frame();
        rig.frame();
        ASSERT_TRUE(rig.screen.dialog);

        ImGuiIO& io = ImGui::GetIO();
        // Dear ImGui looks up Enter through this map, so it has to point at the GLFW code that is
        // set in `KeysDown`.
        io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
        io.KeysDown[GLFW_KEY_ENTER] = true;
        // The press is fed to both inputs, Dear ImGui's key state and the text engine's own
        // events. Feeding only one would miss a body that listens to the other.
        text::Context::current().input().key(GLFW_KEY_ENTER, true, false, {});
        rig.frame();
        // The release is sent before the following frames, so a held key cannot repeat.
        io.KeysDown[GLFW_KEY_ENTER] = false;
        text::Context::current().input().key(GLFW_KEY_ENTER, false, false, {});
        rig.frame();
        rig.frame();

        EXPECT_FALSE(rig.screen.dialog);
        // Still one block: an Enter that leaked through would have split the paragraph into two.
        ASSERT_EQ(body.document.blocks.size(), 1u);
        // "site" follows "Hello world" directly at offset 11, with no blank added.
        EXPECT_EQ(body.document.plain_text(), "Hello worldsite");
        const auto& runs = std::get<doc::Paragraph>(body.document.blocks[0]).runs;
        EXPECT_TRUE(std::ranges::any_of(runs, [](const doc::Run& r) { return r.style->link.has_value(); }));
    }
}

// Under a prompt or a dialog the editor's own shortcuts do nothing.
TEST(EditorDialogHost, NoShortcutUnderAPromptOrDialog) {
    struct Case {
        const char* name;
        int key;
        text::Modifiers mods;
    };
    for (const bool under_dialog : {false, true}) {
        for (const Case& c : {Case{"zoom in", GLFW_KEY_EQUAL, shortcuts::kCmd}, Case{"save", GLFW_KEY_S, shortcuts::kCmd},
                              Case{"print", GLFW_KEY_P, shortcuts::kCmd}, Case{"link", GLFW_KEY_K, shortcuts::kCmd},
                              Case{"find", GLFW_KEY_F, shortcuts::kCmd}, Case{"bold", GLFW_KEY_B, shortcuts::kCmd}}) {
            SCOPED_TRACE(std::string(c.name) + (under_dialog ? " under the word count" : " under the unsaved prompt"));
            ChromeRig rig;
            RichEditor& body = rig.rich(editor_screen::paragraphs({"Hello world"}));
            focus(body, 0, 5);
            // Typing over the selected "Hello" makes the body dirty, so that a save would really
            // have something to do.
            type(body, "x");
            ASSERT_TRUE(body.is_dirty());
            // Kept for the comparison at the end, which checks that the same kind of dialog is
            // still open.
            const dialogs::Dialog shown{dialogs::WordCount{}};
            if (under_dialog) rig.screen.dialog = shown;
            else rig.screen.prompt = ed::Prompt::Unsaved{fs::path("/docs/next.docx")};
            rig.frame();
            // Taken after the typing and after the first frame, so any difference found later is
            // due to the shortcut.
            const doc::Document before = body.document;
            rig.key(c.key, c.mods);
            rig.frame();
            EXPECT_FLOAT_EQ(body.zoom(), 1.0f);
            EXPECT_FALSE(rig.screen.save_job);
            EXPECT_FALSE(rig.screen.print_job);
            EXPECT_FALSE(rig.screen.find.open);
            // Comparing the whole document also catches a change of formatting, such as bold, that
            // leaves the text alone.
            EXPECT_TRUE(body.document == before);
            // The dialog or prompt must also survive the key, not just block it.
            if (under_dialog) EXPECT_TRUE(rig.screen.dialog && rig.screen.dialog->kind.index() == shown.kind.index());
            else EXPECT_TRUE(rig.screen.prompt);
            // Save and print may ask for a file before they start a job, so an empty list of
            // questions is checked as well.
            EXPECT_TRUE(rig.script.asked.empty());
        }
    }
}

}  // namespace
