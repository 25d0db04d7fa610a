/*
 * Draws a centred box saying which outside program a document needs, with its install command,
 * licence note and two buttons. The texts come from the translations under keys built from the
 * tool's name, so a new tool needs those entries as well as a branch in the functions below.
 * Presses are noted inside the box's callback and handled once the child window is closed: a
 * download opens the address from the settings, and a check is only reported to the caller, who
 * does the looking.
 */
#include "app/widgets/tool_missing.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/layout.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::widgets::tool_missing {

namespace {

// The width the toolkit gives a fitted button. The font is a parameter because a row is centred
// before the button's own font is active.
float button_width(std::string_view text, ImFont* font) {
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x +
           ImGui::GetStyle().FramePadding.x * 2;
}

}  // namespace

std::string_view key_name(MissingTool tool) {
    return tool == MissingTool::LibreOffice ? "libreoffice" : "djvulibre";
}

// For example, LibreOffice with "title" gives "tool.libreoffice_title".
std::string key(MissingTool tool, std::string_view part) {
    std::string out("tool.");
    out.append(key_name(tool)).append("_").append(part);
    return out;
}

std::string_view install_command(MissingTool tool) {
    return tool == MissingTool::LibreOffice ? "sudo apt install libreoffice-nogui"
                                            : "sudo apt install djvulibre-bin";
}

bool tool_missing(context::AppCtx& ctx, MissingTool tool, const std::filesystem::path& document) {
    bool download = false;
    bool again = false;
    const i18n::I18n& i18n = ctx.i18n;
    ImGui::BeginChild("##tool_missing", ImVec2(0, 0), false, ImGuiWindowFlags_None);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The top gap is 12% of the height, at least 24 px, rounded to 1/32 px: 800 px gives 96, 100
    // px gives 24. The toolkit adds ItemSpacing.y after the item, so it is taken off here.
    ImGui::Dummy(ImVec2(0.0f, std::round(std::max(0.12f * avail.y, 24.0f) * 32.0f) / 32.0f -
                                  ImGui::GetStyle().ItemSpacing.y));
    const float width = std::min(520.0f, avail.x);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::floor((avail.x - width) / 2));
    framed(BoxStyle{18.0f, 10.0f, theme::window_fill(), theme::outline(), 1.0f}, width, [&] {
        const float left = ImGui::GetCursorScreenPos().x;
        // 36 is the box's 18 px padding on both sides.
        const float inner = width - 36.0f;
        ImFont* proportional = theme::font(theme::Family::Proportional, theme::kBody);
        centred_text(icons::kPuzzlePiece, theme::font(theme::Family::Proportional, 52.0f), theme::accent(), left,
                     inner);
        centred_text(i18n.t(key(tool, "title")), theme::strong_font(19.0f), theme::text_normal(), left, inner);
        centred_text(files::file_name(document), proportional, theme::text_weak(), left, inner);
        gap(12.0f);
        centred_text(i18n.t(key(tool, "hint")), proportional, theme::text_normal(), left, inner);

        gap(12.0f);
        centred_text(i18n.t("tool.install_command"), proportional, theme::text_weak(), left, inner);
        const std::string_view command = install_command(tool);
        ImFont* mono = theme::font(theme::Family::Monospace, theme::kMonospace);
        const float command_width =
            mono->CalcTextSizeA(mono->FontSize, FLT_MAX, 0.0f, command.data(), command.data() + command.size()).x;
        // The row must be measured as it is drawn below: command, one item spacing, 28 px copy
        // button.
        centre_next(left, inner, command_width + ImGui::GetStyle().ItemSpacing.x + 28.0f);
        {
            theme::FontScope font(mono);
            ImGui::AlignTextToFramePadding();
            colored_text(theme::text_strong(), command);
        }
        ImGui::SameLine();
        const float row_y = ImGui::GetCursorPosY();
        // Centres the 28 px button on the text line, which is one frame high.
        ImGui::SetCursorPosY(row_y + (ImGui::GetFrameHeight() - 28.0f) / 2);
        if (sized_tool_button(icons::kCopy, i18n.t("common.copy"), false, 28.0f, 28.0f, theme::kBody).clicked) {
            ImGui::SetClipboardText(std::string(command).c_str());
        }

        gap(12.0f);
        centred_text(i18n.t(key(tool, "license")), theme::font(theme::Family::Proportional, theme::kSmall),
                     theme::text_weak(), left, inner);
        gap(12.0f);
        const std::string get = glyph_label(icons::kDownloadSimple, i18n.t(key(tool, "download")));
        const std::string check = glyph_label(icons::kArrowCounterClockwise, i18n.t("tool.check_again"));
        // Repeats the 120 px minimum and the 15 px strong font of primary_button; a change there
        // must be made here too, or the row sits off centre.
        const float get_width = std::max(120.0f, button_width(get, theme::strong_font(15.0f)));
        centre_next(left, inner, get_width + ImGui::GetStyle().ItemSpacing.x + button_width(check, ImGui::GetFont()));
        download = primary_button(get, true).clicked;
        ImGui::SameLine();
        // The part after "##" is not shown, so check_width is measured without it. 36 px matches
        // the height of the primary button.
        again = ImGui::Button((check + "##check_again").c_str(), ImVec2(0, 36.0f));
    });
    ImGui::EndChild();
    if (download) {
        const auto& tools = ctx.settings.tools;
        ctx.open_url(tool == MissingTool::LibreOffice ? tools.libreoffice_download : tools.djvulibre_download);
    }
    return again;
}

}  // namespace kavrin_desktop::widgets::tool_missing
