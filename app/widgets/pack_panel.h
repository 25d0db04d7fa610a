// Importing an offline pack of recognition models: a ZIP archive or a folder.
#pragma once

#include <filesystem>
#include <optional>

#include "app/context.h"

namespace kavrin_desktop::widgets::pack_panel {

// The two import buttons in one wrapping row; the archive or folder chosen this frame.
std::optional<std::filesystem::path> import_buttons(context::AppCtx& ctx);
// The same choice without the buttons: the folder dialog, or the ZIP dialog.
std::optional<std::filesystem::path> choose_pack(context::AppCtx& ctx, bool folder);

}  // namespace kavrin_desktop::widgets::pack_panel
