// What background jobs are given to open core services with.
#pragma once

#include <filesystem>
#include <optional>

#include "core/paths.h"

namespace kavrin_desktop::kit {

// The first of resources/pdfium and data/pdfium that holds the PDF engine library
// as a regular file; none when neither does.
std::optional<std::filesystem::path> pdfium_dir(const kavrin_core::paths::AppPaths& paths);

}  // namespace kavrin_desktop::kit
