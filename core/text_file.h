// Reading a whole text file that must be UTF-8 (settings, prompt templates).
#pragma once

#include <filesystem>
#include <string>

#include "core/error.h"

namespace kavrin_core::text_file {

// The whole file as UTF-8 text; bytes that are not UTF-8 are an Io error like any failed read.
Result<std::string> read_utf8(const std::filesystem::path& file);

}  // namespace kavrin_core::text_file
