// Handing files and addresses to the desktop: the user's default application
// opens them. Fire and forget: the started program is not waited for.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/error.h"

namespace kavrin_desktop::system {

// Opens a file or an address with its default application (xdg-open).
kavrin_core::Result<void> open(std::string_view target);
// Shows the file in its folder: the folder is opened.
kavrin_core::Result<void> reveal(const std::filesystem::path& path);

}  // namespace kavrin_desktop::system
