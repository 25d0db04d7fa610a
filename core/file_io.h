// Whole files read and written with their failures as Io errors naming the path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"

namespace kavrin_core::file_io {

// The file's bytes.
Result<std::string> read_file(const std::filesystem::path& path);
// Creates or truncates the file and writes `bytes`; nothing is forced to disk.
Result<void> write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kavrin_core::file_io
