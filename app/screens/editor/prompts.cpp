/*
 * Shows the editor's pending question as a modal dialog and carries out the answer. Each step
 * takes the prompt out of its slot, draws it, and either puts it back while unanswered or passes
 * the chosen code on, which may save, open another file or raise a new prompt. The follow-up in
 * after_save ties a save to the opening that waits for it, so cancelling clears it, as does an
 * answer that leaves neither a running save nor a new prompt.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include "app/files.h"
#include "app/screens/editor/screen.h"
#include "app/text/context.h"
#include "app/text/input.h"
#include "app/theme.h"
#include "app/widgets/file_picker.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::screens::editor {

namespace {

constexpr float kPromptWidth = 440.0f;

// Wording and answer codes of one dialog. With no secondary text the second button is not drawn
// and secondary_code has no effect.
struct PromptTexts {
    std::string title;
    std::string hint;
    std::string primary;
    std::uint8_t primary_code = kChoiceSave;
    std::optional<std::string> secondary;
    std::uint8_t secondary_code = kChoiceSaveAs;
};

// Each code chosen here has to be one that answer tests for the same kind of prompt; a code it
// does not test there would close the dialog and start nothing.
PromptTexts texts_of(const Prompt& prompt, const context::AppCtx& ctx, const std::optional<fs::path>& path) {
    const std::string name = path ? files::file_name(*path) : std::string();
    PromptTexts t;
    if (prompt.is<Prompt::Unsaved>() || prompt.is<Prompt::Reopen>()) {
        t.title = ctx.i18n.tf("editor.unsaved_title", {{"name", name}});
        t.hint = ctx.t("editor.unsaved_hint");
        if (prompt.is<Prompt::Unsaved>()) {
            t.primary = ctx.t("editor.save");
            t.primary_code = kChoiceSave;
            t.secondary = ctx.t("editor.discard");
            t.secondary_code = kChoiceDiscard;
        } else {
            // Decoding again drops the edits; saving first would write them in the old encoding.
            t.primary = ctx.t("editor.discard");
            t.primary_code = kChoiceDiscard;
        }
    } else if (const auto* lossy = prompt.get_if<Prompt::Lossy>()) {
        t.title = ctx.t("editor.lossy_title");
        t.hint = ctx.i18n.tf("editor.lossy_hint", {{"format", std::string(lossy->format.label())}});
        std::string kinds;
        for (const kavrin_core::document::Loss loss : lossy->losses) {
            if (!kinds.empty()) kinds += ", ";
            const std::string key = "editor.loss_" + std::string(kavrin_core::document::loss_key(loss));
            kinds += ctx.t(key);
        }
        // Two losses are joined as "a, b" and put on a new line of the hint; with none the hint
        // stays as it was.
        if (!kinds.empty()) t.hint += "\n" + ctx.i18n.tf("editor.lossy_kinds", {{"kinds", kinds}});
        t.primary = ctx.t("editor.save_anyway");
        t.primary_code = kChoiceConfirm;
        t.secondary = ctx.t("editor.save_as");
        t.secondary_code = kChoiceSaveAs;
    } else if (const auto* unmappable = prompt.get_if<Prompt::Unmappable>()) {
        t.title = ctx.t("editor.unmappable_title");
        t.hint = ctx.i18n.tf("editor.unmappable_hint", {{"count", std::to_string(unmappable->count)}});
        t.primary = ctx.t("editor.save_utf8");
        t.primary_code = kChoiceConfirm;
    } else if (const auto* changed = prompt.get_if<Prompt::Changed>()) {
        const bool replaced = changed->drift == kavrin_core::atomic_file::Drift::Replaced;
        t.title = ctx.i18n.tf(replaced ? "editor.replaced_title" : "editor.changed_title",
                              {{"name", files::file_name(changed->path)}});
        t.hint = ctx.t(replaced ? "editor.replaced_hint" : "editor.changed_hint");
        t.primary = ctx.t("editor.overwrite");
        t.primary_code = kChoiceConfirm;
        t.secondary = ctx.t("editor.save_as");
        t.secondary_code = kChoiceSaveAs;
    }
    return t;
}

}  // namespace

void title(text::Context& ui, std::string_view text) {
    (void)ui;
    theme::FontScope font(theme::strong_font(20.0f));
    widgets::wrapped_text(theme::text_strong(), text);
}

void hint(text::Context& ui, std::string_view text) {
    (void)ui;
    widgets::wrapped_text(theme::text_weak(), text);
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
}

std::optional<std::uint8_t> EditorScreen::prompts(text::Context& ui, context::AppCtx& ctx, const Prompt& shown) {
    // The screen's id seeds the hash, so the same "prompt" string gives screens with different ids
    // different popups.
    const ImGuiID popup = ImHashStr("prompt", 0, id);
    // A modal that does not begin counts as Cancel. The early return also skips EndPopup, which
    // may only follow a successful begin.
    if (!kavrin_desktop::editor::dialogs::begin_modal(popup)) return kChoiceCancel;

    const PromptTexts t = texts_of(shown, ctx, path);
    // An empty item of the full width keeps the content at least that wide when the texts are
    // short.
    ImGui::Dummy(ImVec2(kPromptWidth, 0.0f));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kPromptWidth);
    title(ui, t.title);
    hint(ui, t.hint);
    ImGui::PopTextWrapPos();

    // Stays empty while the user has not decided, which tells prompt_step to show the dialog again
    // next time.
    std::optional<std::uint8_t> choice;
    if (widgets::primary_button(t.primary, true).clicked) choice = t.primary_code;
    if (t.secondary) {
        ImGui::SameLine();
        if (ImGui::Button(t.secondary->c_str())) choice = t.secondary_code;
    }
    ImGui::SameLine();
    if (ImGui::Button(ctx.t("common.cancel").c_str())) choice = kChoiceCancel;

    // A button clicked in this frame wins over a dismissal seen in the same frame.
    if (!choice && kavrin_desktop::editor::dialogs::dismissed(popup)) choice = kChoiceCancel;
    if (choice) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return choice;
}

void EditorScreen::prompt_step(text::Context& ui, context::AppCtx& ctx) {
    if (!prompt) return;
    // Taken out of the slot before drawing, because answering can put a new prompt there. The
    // local copy also stays valid while answer holds references into it.
    Prompt shown = std::move(*prompt);
    prompt.reset();
    const std::optional<std::uint8_t> choice = prompts(ui, ctx, shown);
    if (!choice) {
        // Unanswered: pending again, unless answering something else replaced it meanwhile.
        if (!prompt) prompt = std::move(shown);
        return;
    }
    answer(shown, *choice, ctx);
}

void EditorScreen::answer(const Prompt& asked, std::uint8_t code, context::AppCtx& ctx) {
    // Cancel means the same for all kinds of prompt: nothing is written or opened, and a file
    // waiting for the save is forgotten.
    if (code == kChoiceCancel) {
        after_save = std::monostate{};
        return;
    }
    if (const auto* unsaved = asked.get_if<Prompt::Unsaved>()) {
        if (code == kChoiceSave) {
            // Set before save is called: save may clear it when another job is running, and
            // otherwise poll_save acts on it once the file is written.
            if (unsaved->next) {
                after_save = *unsaved->next;
            } else {
                after_save = ChooseFile{};
            }
            save(ctx);
            drop_unstarted_follow_up();
        } else if (code == kChoiceDiscard) {
            std::optional<fs::path> next = unsaved->next;
            // Without a path the dialog picks one; cancelled, the edits stay and stay unsaved.
            if (!next) next = widgets::file_picker::pick_document(ctx.i18n);
            if (!next) return;
            if (EditorBody* b = body.editor()) b->mark_saved();
            if (unsaved->next) {
                open(*next, ctx);
            } else {
                ctx.open_document(*next);
            }
        }
        return;
    }
    if (const auto* lossy = asked.get_if<Prompt::Lossy>()) {
        if (code == kChoiceConfirm) {
            // The true skips the loss check in save_to; with false the same question would come
            // straight back.
            save_to(lossy->path, lossy->format, ctx, true);
        } else if (code == kChoiceSaveAs) {
            save_as(ctx);
        }
        drop_unstarted_follow_up();
        return;
    }
    if (const auto* unmappable = asked.get_if<Prompt::Unmappable>()) {
        if (code == kChoiceConfirm) {
            // The rich document is written as UTF-8 from now on, keeping its line ends and mark.
            if (RichEditor* rich = body.rich(); rich && rich->document.text)
                rich->document.text->encoding = Encoding::utf8();
            // For a plain text body, save_to itself switches the encoding to UTF-8 when it is
            // called as confirmed.
            save_to(unmappable->path, unmappable->format, ctx, true);
        }
        drop_unstarted_follow_up();
        return;
    }
    if (const auto* changed = asked.get_if<Prompt::Changed>()) {
        answer_changed(*changed, code, ctx);
        return;
    }
    if (const auto* reopen = asked.get_if<Prompt::Reopen>()) {
        // The conditions of request_reopen are tested again, since the body or the lock may have
        // changed while the dialog was open.
        if (code == kChoiceDiscard && body.plain() != nullptr && !locked()) reopen_with(reopen->encoding);
    }
}

void EditorScreen::drop_unstarted_follow_up() {
    // A cancelled save dialog: no save will run the follow-up, and a later one must not.
    if (!saving() && !prompt) after_save = std::monostate{};
}

void EditorScreen::request_reopen(Encoding encoding, context::AppCtx& ctx) {
    (void)ctx;
    const PlainEditor* plain = body.plain();
    // A running conversion writes its result into this text when it ends.
    if (plain == nullptr || locked()) return;
    // Unedited text is decoded again at once; edited text goes through the Reopen prompt, whose
    // discard answer ends in the same reopen_with.
    if (plain->is_dirty()) {
        prompt = Prompt::Reopen{encoding};
        return;
    }
    reopen_with(encoding);
}

}  // namespace kavrin_desktop::screens::editor
