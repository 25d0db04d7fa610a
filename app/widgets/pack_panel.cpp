/*
 * Lets the user pick a model pack in a file dialog and hands back its path. `import_buttons`
 * passes a click on to `choose_pack`, which opens the dialog and returns nothing when no path was
 * chosen. No state is kept between frames, and the pack itself is not opened here.
 */
#include "app/widgets/pack_panel.h"

#include <imgui.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/icons.h"
#include "app/widgets/file_picker.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::widgets::pack_panel {

namespace fs = std::filesystem;

namespace {

// An unset HOME gives an empty path, because a path must not be built from a null pointer.
fs::path home() {
    const char* value = std::getenv("HOME");
    return value ? fs::path(value) : fs::path();
}

}  // namespace

std::optional<fs::path> choose_pack(context::AppCtx& ctx, bool folder) {
    if (folder) return file_picker::pick_folder(home());
    file_picker::Dialog dialog;
    dialog.filters.push_back(file_picker::Filter{ctx.t("packs.archive"), {"zip"}});
    std::vector<fs::path> chosen = file_picker::chooser().open(dialog, false);
    if (chosen.empty()) return std::nullopt;
    return std::move(chosen.front());
}

std::optional<fs::path> import_buttons(context::AppCtx& ctx) {
    std::optional<fs::path> out;
    const std::string zip = glyph_label(icons::kFileZip, ctx.t("packs.import_zip"));
    const std::string folder = glyph_label(icons::kFolderOpen, ctx.t("packs.import_folder"));
    if (ImGui::Button(zip.c_str())) out = choose_pack(ctx, false);
    // The second button goes under the first when the row is too narrow for both.
    const float width = ImGui::CalcTextSize(folder.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
    // The free width is measured from where the second button would start, so `SameLine` has to
    // come before the test.
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
    if (ImGui::Button(folder.c_str())) out = choose_pack(ctx, true);
    return out;
}

}  // namespace kavrin_desktop::widgets::pack_panel
