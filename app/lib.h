// Start-up of the desktop program.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app/context.h"
#include "core/config/settings.h"
#include "core/error.h"
#include "core/paths.h"

namespace kavrin_desktop {

// Runs the program with its command-line arguments (file paths only, the program's
// name not included). Returns when the window has closed, or at once when the paths
// were handed to a running instance.
kavrin_core::Result<void> run(std::span<const std::string> args);

// The folders used when the user's own cannot be resolved: the private folder of this user
// under the temporary folder, or, when that is refused, a new private folder for this run.
kavrin_core::paths::AppPaths fallback_folders();

// The arguments that name existing files, as canonical absolute paths, in order;
// the others are dropped.
std::vector<std::filesystem::path> launch_files(std::span<const std::string> args);

// The error toasts of what failed before the window existed: the folders first, then
// the settings file (with where the file that failed to load was kept).
void add_startup_toasts(context::AppCtx& ctx, const std::optional<kavrin_core::CoreError>& folder_error,
                        const kavrin_core::config::StartupSettings& loaded);

}  // namespace kavrin_desktop
