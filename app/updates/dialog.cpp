/*
 * Draws the updates dialog anew in each frame and returns the button pressed in it. dialog_body
 * lays out the title, the release frame, the model rows and the answer buttons from top to bottom,
 * all within kDialogWidth. Nothing is stored or carried out here: acting on the answer is left to
 * the caller.
 */
#include "app/updates/dialog.h"

#include <imgui.h>

#include <algorithm>

#include "app/files.h"
#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/layout.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::updates {

namespace {

using Answer = std::optional<DialogAnswer>;

// Writes `answer` only when the button is pressed, so the caller's empty value stands for no
// press. The size line is left out when the release gives none.
void release_frame(const i18n::I18n& i18n, const kavrin_core::release::AppRelease& app, Answer& answer) {
    widgets::framed(widgets::BoxStyle{18.0f, 10.0f, theme::window_fill(), theme::outline(), 1.0f}, kDialogWidth, [&] {
        widgets::colored_text(theme::text_strong(), i18n.tf("updates.app_available", {{"version", app.version}}));
        if (app.size) widgets::colored_text(theme::text_weak(), files::human_size(i18n, *app.size));
        widgets::gap(12.0f);
        const std::string label = widgets::glyph_label(icons::kDownloadSimple, i18n.t("updates.download"));
        if (ImGui::Button(label.c_str(), ImVec2(0, 36.0f))) answer = DialogAnswer{DialogAnswer::OpenDownloadPage{app.url}};
    });
}

void model_row(const i18n::I18n& i18n, const kavrin_core::models::UpdateCheck& check, int index) {
    ImGui::PushID(index);
    const float left = ImGui::GetCursorPosX();
    // The group makes name and code one item, so the SameLine below returns to the row's top line
    // instead of the code's.
    ImGui::BeginGroup();
    ImGui::TextUnformatted(check.name.c_str());
    {
        theme::FontScope small(theme::font(theme::Family::Proportional, theme::kSmall));
        widgets::colored_text(theme::text_weak(), check.code);
    }
    ImGui::EndGroup();
    std::string sizes = files::human_size(i18n, check.local_size);
    if (check.remote.size) sizes += " \u2192 " + files::human_size(i18n, *check.remote.size);
    // Measured after the small font is popped, in the font the sizes are drawn with. With left at
    // 20 and a width of 100 the text starts at 440 and ends at 540, the dialog's right edge.
    const float w = ImGui::CalcTextSize(sizes.c_str()).x;
    ImGui::SameLine(left + kDialogWidth - w);
    widgets::colored_text(theme::text_weak(), sizes);
    ImGui::PopID();
}

}  // namespace

Answer dialog_body(const i18n::I18n& i18n, const kavrin_core::updates::UpdateReport& prompt) {
    Answer answer;
    // An item without height that holds the content at full width even when the texts are short.
    ImGui::Dummy(ImVec2(kDialogWidth, 0.0f));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kDialogWidth);
    {
        theme::FontScope title(theme::strong_font(20.0f));
        const std::string_view t = i18n.t("updates.title");
        ImGui::TextUnformatted(t.data(), t.data() + t.size());
    }
    if (prompt.app) {
        widgets::gap(12.0f);
        release_frame(i18n, *prompt.app, answer);
    }
    if (!prompt.models.empty()) {
        widgets::gap(12.0f);
        widgets::colored_text(theme::text_strong(), i18n.t("updates.models"));
        for (size_t i = 0; i < prompt.models.size(); ++i) model_row(i18n, prompt.models[i], static_cast<int>(i));
    }
    ImGui::PopTextWrapPos();
    widgets::gap(24.0f);
    const float right = ImGui::GetCursorPosX() + kDialogWidth;
    bool first = true;
    // Buttons wrap onto a new line when the texts of a language are long.
    auto place = [&](float width) {
        if (!first) {
            ImGui::SameLine();
            if (ImGui::GetCursorPosX() + width > right) ImGui::NewLine();
        }
        first = false;
    };
    // Text plus the frame padding on both sides, which is the width ImGui gives a button whose
    // size is 0.
    auto width_of = [](std::string_view text) {
        return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x + ImGui::GetStyle().FramePadding.x * 2;
    };
    if (!prompt.models.empty()) {
        place(std::max(120.0f, width_of(i18n.t("updates.update_all"))));
        if (widgets::primary_button(i18n.t("updates.update_all"), true).clicked)
            answer = DialogAnswer{DialogAnswer::UpdateAll{}};
    }
    // ImGui::Button needs a NUL-terminated label, hence the string copy of the translated text.
    const std::string later(i18n.t("common.later"));
    place(width_of(later));
    if (ImGui::Button(later.c_str(), ImVec2(0, 36.0f))) answer = DialogAnswer{DialogAnswer::Later{}};
    const std::string dismiss(i18n.t("updates.dismiss"));
    place(width_of(dismiss));
    if (ImGui::Button(dismiss.c_str(), ImVec2(0, 36.0f))) answer = DialogAnswer{DialogAnswer::Dismiss{}};
    return answer;
}

}  // namespace kavrin_desktop::updates
