// What the ribbon's actions, the screen actions and the editor's dialogs do to
// the screen: editing commands reach the rich body, dialog requests become the
// one current dialog, spelling requests go to the spelling center.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <imgui.h>

#include "app/context.h"
#include "app/files.h"
#include "app/screens/editor/chrome.h"
#include "app/screens/editor/screen.h"
#include "app/widgets/file_picker.h"
#include "core/document/edit/stats.h"
#include "core/file_io.h"

namespace kavrin_desktop::screens::editor {

namespace dialogs = kavrin_desktop::editor::dialogs;
using kavrin_desktop::editor::rich::Command;

namespace {

// The picked file's extension as the model names picture formats: lower case, no dot.
std::string picture_extension(const fs::path& path) {
    // extension() keeps the dot, so "Scan.PNG" goes ".PNG", "PNG", "png"; a name with no extension
    // gives an empty string.
    std::string ext = path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    // tolower is undefined for negative values, and a plain char may be negative for non-ASCII
    // bytes, hence the unsigned char parameter.
    std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// The numbers the word count dialog shows, taken when it opens.
dialogs::WordCount word_count_of(RichEditor& rich) {
    dialogs::WordCount count;
    const std::string selected = rich.caret().selected;
    count.document = rich.stats();
    // With nothing selected, count.selection keeps its default instead of being given counts of an
    // empty text.
    if (!selected.empty()) count.selection = kavrin_core::document::edit::stats(selected);
    // The dialog never shows 0 pages: a page_count() of 0 is raised to 1, while 3 stays 3.
    count.pages = std::max<std::size_t>(rich.page_count(), 1);
    return count;
}

}  // namespace

// Runs the actions in the order given. The vector is taken by value so that a Command can be moved
// into the body instead of copied. There is one dialog slot, so when two actions in a batch each
// ask for a dialog, the later one replaces the earlier.
void EditorScreen::apply_ribbon(std::vector<RibbonAction> actions, context::AppCtx& ctx) {
    for (RibbonAction& action : actions) {
        // Read again for every action: one of them may have replaced the body.
        RichEditor* rich = body.rich();
        std::visit(
            [&]<class A>(A& a) {
                if constexpr (std::is_same_v<A, Command>) {
                    // A command that arrives with no rich body, or while the screen is locked, is
                    // dropped and not kept for later.
                    if (rich && !locked()) rich->apply(std::move(a));
                } else if constexpr (std::is_same_v<A, RibbonAction::Screen>) {
                    screen_action(a.action, ctx);
                } else if constexpr (std::is_same_v<A, RibbonAction::PageSetup>) {
                    // This return leaves only the visitor; the loop goes on with the next action.
                    if (!rich) return;
                    const auto& section = rich->document.section;
                    dialog = dialogs::Dialog{dialogs::PageSetupDialog::make(section.page, section.first_page.has_value())};
                } else if constexpr (std::is_same_v<A, RibbonAction::ParagraphSettings>) {
                    if (rich) dialog = dialogs::Dialog{dialogs::ParagraphDialog::make(rich->caret_format)};
                } else if constexpr (std::is_same_v<A, RibbonAction::WordCount>) {
                    if (rich) dialog = dialogs::Dialog{word_count_of(*rich)};
                } else if constexpr (std::is_same_v<A, RibbonAction::InsertImage>) {
                    insert_picture(*this, ctx);
                } else if constexpr (std::is_same_v<A, RibbonAction::SpellLanguage>) {
                    set_spell_language(ctx.spell, a.code);
                } else if constexpr (std::is_same_v<A, RibbonAction::Spelling>) {
                    ctx.spell.set_enabled(a.on);
                } else {
                    // A new alternative added to RibbonAction without a branch above stops the
                    // build here, instead of being taken for Dictionaries.
                    static_assert(std::is_same_v<A, RibbonAction::Dictionaries>);
                    ctx.navigate(route::Route::Models, {});
                }
            },
            action.kind);
    }
}

// The format comes from the file's name alone; the bytes are passed on as read, with no check here
// that the two agree. An empty pick ends quietly, a failed read is reported, and neither touches
// the body.
void insert_picture(EditorScreen& screen, context::AppCtx& ctx) {
    static constexpr std::array kImage{files::FileKind::Image};
    std::vector<fs::path> picked = widgets::file_picker::pick_files(ctx.i18n, kImage, false);
    if (picked.empty()) return;
    const fs::path& file = picked.front();
    std::string format = picture_extension(file);
    auto bytes = kavrin_core::file_io::read_file(file);
    if (!bytes) {
        ctx.report(jobs::JobError::from(std::move(bytes).error()));
        return;
    }
    // The dialog blocks the frame: the body may be another one by now.
    RichEditor* rich = screen.body.rich();
    if (!rich || screen.locked()) return;
    rich->apply(Command::InsertImage{kavrin_core::document::Bytes(bytes->begin(), bytes->end()), std::move(format)});
}

void set_spell_language(spell::SpellCenter& center, const std::string& code) {
    center.set_language(code);
    // Picking a language means the user wants spelling checked.
    center.set_enabled(true);
    // Only a listed language can start a download: a code missing from languages() is still set
    // above, but nothing is installed for it.
    for (const spell::SpellLanguage& language : center.languages())
        if (language.code == code && !language.installed) center.install(code);
}

void EditorScreen::screen_action(ScreenAction action, context::AppCtx& ctx) {
    switch (action) {
        case ScreenAction::InsertLink:
            // Checked before the dialog opens, so a read-only or locked body never gets a link
            // dialog. host_dialog checks the lock again when the commands come back.
            if (RichEditor* rich = body.rich(); rich && !rich->read_only() && !locked())
                dialog = dialogs::Dialog{dialogs::LinkDialog::make(rich->caret())};
            break;
        case ScreenAction::Print: print(ctx); break;
        case ScreenAction::Find:
            // Find leaves show_replace as it is, so a replace row already showing stays; Replace
            // below turns it on.
            find.open = true;
            find.focus = true;
            break;
        case ScreenAction::Replace:
            find.open = true;
            find.focus = true;
            find.show_replace = true;
            break;
    }
}

void EditorScreen::host_dialog(context::AppCtx& ctx) {
    if (!dialog) return;
    // The dialog is moved out and the member emptied before it is shown. It goes back only while
    // the outcome is pending, so an applied or dismissed dialog closes with no further step.
    dialogs::Dialog shown = std::move(*dialog);
    dialog.reset();
    const dialogs::Outcome outcome = shown.show(ImHashStr("dialog", 0, id), ctx.i18n);
    if (outcome.is_pending()) {
        dialog = std::move(shown);
        return;
    }
    // The pointer leads into outcome, which must therefore outlive the loop below. Null means the
    // dialog ended without anything to apply.
    const dialogs::Commands* commands = outcome.applied();
    RichEditor* rich = body.rich();
    // The lock is tested when the dialog ends, not when it opened: if the screen became locked in
    // between, the dialog's commands are dropped.
    if (!commands || !rich || locked()) return;
    for (const Command& command : *commands) rich->apply(command);
}

}  // namespace kavrin_desktop::screens::editor
