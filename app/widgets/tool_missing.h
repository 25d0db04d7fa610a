// The full-page notice shown in place of a document that needs an outside
// program that cannot be found: what is missing, why, how to get it, and a
// button to look for it again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/context.h"

namespace kavrin_desktop::widgets::tool_missing {

enum class MissingTool : std::uint8_t { LibreOffice = 0, DjVuLibre = 1 };

// "libreoffice" or "djvulibre".
std::string_view key_name(MissingTool tool);
// "tool." + key name + "_" + part ("title", "hint", "license", "download").
std::string key(MissingTool tool, std::string_view part);
// The command that installs the tool from the system's packages.
std::string_view install_command(MissingTool tool);

// Draws the notice for `document` over the whole available region; true when
// "check again" was pressed in this frame. The download button opens the tool's
// page from the settings.
bool tool_missing(context::AppCtx& ctx, MissingTool tool, const std::filesystem::path& document);

}  // namespace kavrin_desktop::widgets::tool_missing
