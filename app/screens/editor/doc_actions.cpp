// The toolbar's document actions: the translation side panel (or the text
// translation screen) and the Latin/Cyrillic conversion of the open document.
#include "app/screens/editor/doc_actions.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/script.h"
#include "app/widgets/widgets.h"
#include "core/document/edit/stats.h"

namespace kavrin_desktop::screens::editor {

namespace script = widgets::script;
namespace dtp = widgets::doc_translate_panel;

namespace {

constexpr float kRowHeight = 34.0f;
constexpr float kSpinnerSize = 16.0f;

// The size ImGui::Button gives `label` (up to "##") at least `height` high, in the current font.
ImVec2 button_size(const std::string& label, float height) {
    const ImVec2 text = ImGui::CalcTextSize(label.c_str(), nullptr, true);
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    return ImVec2(text.x + 2.0f * pad.x, std::max(height, text.y + 2.0f * pad.y));
}

// Holds the body still while a conversion will write into it, or lets it go.
void hold(Body& body, bool on) {
    if (RichEditor* rich = body.rich()) rich->set_locked(on);
    if (PlainEditor* plain = body.plain()) plain->locked = on;
}

}  // namespace

bool can_transliterate(const EditorScreen& screen) {
    const EditorBody* b = screen.body.editor();
    return !screen.transliterate_job && b != nullptr && !b->read_only();
}

void translate_document(EditorScreen& screen, context::AppCtx& ctx) {
    if (screen.panel) {
        screen.panel.reset();
        return;
    }
    const auto& path = screen.path;
    if (path && screen.origin && screen.origin->is<Origin::Native>() && dtp::supports(*path)) {
        screen.panel = dtp::DocTranslatePanel::create(*path, ctx);
        return;
    }
    if (const EditorBody* b = screen.body.editor())
        ctx.navigate_with(route::Route::TextTranslate, {}, context::Intent{context::Intent::Text{b->plain_text()}});
}

float EditorScreen::document_actions_width(const context::AppCtx& ctx) {
    float translate = 0.0f;
    {
        theme::FontScope strong(theme::strong_font(theme::kButton));
        translate = button_size(widgets::glyph_label(icons::kTextAa, ctx.t("viewer.action_translate")), kRowHeight).x;
    }
    const std::string menu = widgets::glyph_label(icons::kTranslate, ctx.t("ocr.transliterate"));
    return translate + ImGui::GetStyle().ItemSpacing.x + button_size(menu, kRowHeight).x;
}

// Drawn right to left from the cursor (the row's right edge and top): Translate,
// the conversion menu, the spinner; the cursor is left at the leftmost item.
void EditorScreen::document_actions(text::Context&, context::AppCtx& ctx, bool compact) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    float x = start.x;
    const auto place = [&](ImVec2 size) {
        x -= size.x;
        ImGui::SetCursorScreenPos(ImVec2(x, start.y + std::max(0.0f, (kRowHeight - size.y) / 2.0f)));
    };
    ImGui::PushID("doc-actions");

    const std::string translate = widgets::glyph_label(icons::kTextAa, ctx.t("viewer.action_translate"));
    ImVec2 size;
    {
        theme::FontScope strong(theme::strong_font(theme::kButton));
        size = button_size(translate, kRowHeight);
    }
    place(size);
    const widgets::Response pressed = widgets::primary_button(translate, true, ImVec2(0.0f, kRowHeight), theme::kButton);
    if (pressed.hovered) widgets::tooltip(ctx.t("viewer.action_translate_hint"));
    if (pressed.clicked) translate_document(*this, ctx);

    const std::string name(ctx.t("ocr.transliterate"));
    const std::string menu =
        (compact ? std::string(icons::kTranslate) : widgets::glyph_label(icons::kTranslate, name)) + "##transliterate";
    size = compact ? ImVec2(kRowHeight, kRowHeight) : button_size(menu, kRowHeight);
    x -= gap;
    place(size);
    ImGui::BeginDisabled(!can_transliterate(*this));
    if (ImGui::Button(menu.c_str(), size)) ImGui::OpenPopup("##transliterations");
    ImGui::EndDisabled();
    if (compact && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) widgets::tooltip(name);
    const float menu_left = x;

    std::optional<Transliteration> pick;
    if (ImGui::BeginPopup("##transliterations")) {
        pick = script::choice_buttons(ctx.i18n);
        ImGui::EndPopup();
    }
    if (pick) transliterate(ctx, *pick);

    if (transliterate_job) {
        x = menu_left - gap;
        place(ImVec2(kSpinnerSize, kSpinnerSize));
        widgets::spinner(kSpinnerSize);
        if (ImGui::IsItemHovered()) widgets::tooltip(ctx.t("ocr.transliterating"));
    }
    ImGui::PopID();
    ImGui::SetCursorScreenPos(ImVec2(x, start.y));
}

void EditorScreen::transliterate(context::AppCtx& ctx, Transliteration choice) {
    std::vector<std::string> texts;
    if (const RichEditor* rich = body.rich()) {
        texts = kavrin_core::document::edit::run_texts(rich->document.blocks);
    } else if (const PlainEditor* plain = body.plain()) {
        texts.push_back(plain->text.str());
    } else {
        return;
    }
    // The job holds copies only; the document changes on this thread when it ends.
    transliterate_job = ctx.jobs.spawn_async<std::vector<std::string>>(
        [kit = ctx.kit(), texts = std::move(texts), choice](const kavrin_core::job::JobContext& job) {
            return script::transliterate_texts(kit, texts, choice, job);
        });
    // Results are paired with the texts as sent: an edit meanwhile would shift them.
    hold(body, true);
}

void EditorScreen::poll_transliteration(context::AppCtx& ctx) {
    if (!transliterate_job) {
        hold(body, false);
        return;
    }
    transliterate_job->poll();
    if (!transliterate_job->result) return;
    auto result = std::move(*transliterate_job->result);
    transliterate_job.reset();
    hold(body, false);
    if (!result) {
        ctx.report(result.error());
        return;
    }
    if (RichEditor* rich = body.rich()) {
        // One undo step (never merged) restores every run; the revision moves on.
        rich->update_texts(*result);
    } else if (PlainEditor* plain = body.plain()) {
        if (!result->empty()) plain->set_text(std::move(result->front()));
    }
}

void EditorScreen::host_panel(text::Context&, context::AppCtx& ctx) {
    if (!panel) return;
    const EditorBody* b = body.editor();
    const bool keep = panel->ui(ctx, b != nullptr && b->is_dirty());
    // A close while the panel's own translation runs is not honoured.
    if (!keep && !panel->translate_job) panel.reset();
}

}  // namespace kavrin_desktop::screens::editor
