#include "app/welcome.h"

#include <imgui.h>

#include "app/theme.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::welcome {

std::optional<route::Route> body(context::AppCtx& ctx) {
    std::optional<route::Route> picked;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f);
    {
        theme::FontScope title(theme::strong_font(20.0f));
        ImGui::TextUnformatted(ctx.i18n.t("welcome.title").data(),
                               ctx.i18n.t("welcome.title").data() + ctx.i18n.t("welcome.title").size());
    }
    ImGui::TextUnformatted(ctx.t("welcome.body").c_str());
    widgets::hint(ctx.i18n.t("welcome.offline"));
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(460.0f, 4.0f));
    if (widgets::primary_button(ctx.i18n.t("welcome.start"), true).clicked) picked = route::Route::Home;
    ImGui::SameLine();
    if (ImGui::Button(ctx.t("welcome.ocr_languages").c_str(), ImVec2(0, 36.0f))) picked = route::Route::Models;
    return picked;
}

}  // namespace kavrin_desktop::welcome
