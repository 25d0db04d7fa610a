/*
 * Lays out the dialog's text, language labels and two buttons, and reports the click of a button
 * as a route. A language is applied and saved on the spot through the shared context, while
 * navigation is left to the caller.
 */
#include "app/welcome.h"

#include <string>

#include <imgui.h>

#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/layout.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::welcome {

namespace {

// One selectable label per interface language, wrapped onto more lines when needed.
void language_row(context::AppCtx& ctx) {
    // The row ends where the body does, measured from the cursor's position on entry.
    const float right = ImGui::GetCursorPosX() + kWidth;
    const ImGuiStyle& style = ImGui::GetStyle();
    bool first = true;
    for (i18n::Locale locale : i18n::kLocales) {
        const std::string_view name = ctx.i18n.native_name(locale);
        const std::string_view code = i18n::code(locale);
        const float w = ImGui::CalcTextSize(name.data(), name.data() + name.size()).x + style.FramePadding.x * 2;
        if (!first) {
            ImGui::SameLine();
            // `SameLine` has moved the cursor behind the previous label, so its position tells
            // whether this one still fits: 460 into the row, an 80-wide label would end at 540,
            // past 520, and starts a new line.
            if (ImGui::GetCursorPosX() + w > right) ImGui::NewLine();
        }
        first = false;
        std::string label(name);
        // ImGui hides what follows "##" but uses it for the widget's ID, so the code keeps the
        // labels apart whatever their names are.
        label.append("##lang_").append(code);
        ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
        // Choosing a language must not close the dialog it sits in.
        const bool clicked = ImGui::Selectable(label.c_str(), ctx.i18n.locale == locale,
                                               ImGuiSelectableFlags_DontClosePopups,
                                               ImVec2(w, ImGui::GetFrameHeight()));
        ImGui::PopStyleVar();
        if (clicked) {
            ctx.i18n.locale = locale;
            // The setting is written before the save, so that the saved settings already hold the
            // new code.
            ctx.settings.ui_language = std::string(code);
            ctx.persist_settings();
        }
    }
}

}  // namespace

std::optional<route::Route> body(context::AppCtx& ctx) {
    std::optional<route::Route> picked;
    // An item without height that reserves the full width, so a window sized to its content does
    // not shrink to the text.
    ImGui::Dummy(ImVec2(kWidth, 0.0f));
    widgets::gap(0.0f);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWidth);
    {
        theme::FontScope title(theme::strong_font(24.0f));
        const std::string_view t = ctx.i18n.t("welcome.title");
        ImGui::TextUnformatted(t.data(), t.data() + t.size());
    }
    ImGui::TextUnformatted(ctx.t("welcome.body").c_str());
    widgets::gap(12.0f);
    widgets::colored_text(theme::text_strong(), ctx.i18n.t("settings.language"));
    language_row(ctx);
    widgets::gap(12.0f);
    widgets::colored_text(theme::text_weak(), ctx.i18n.t("welcome.offline"));
    ImGui::PopTextWrapPos();
    widgets::gap(24.0f);
    if (widgets::primary_button(ctx.i18n.t("welcome.start"), true).clicked) picked = route::Route::Home;
    ImGui::SameLine();
    const std::string ocr = widgets::glyph_label(icons::kScan, ctx.i18n.t("welcome.ocr_languages"));
    if (ImGui::Button(ocr.c_str(), ImVec2(0, 36.0f))) picked = route::Route::Models;
    return picked;
}

}  // namespace kavrin_desktop::welcome
