// The names of the PDF engine download, and taking the library out of its archive.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/error.h"

namespace kavrin_core::models {

// The engine library's file name on this platform ("libpdfium.so").
std::string pdfium_library_name();
// The platform's name in the archive name; none where no prebuilt archive exists.
std::optional<std::string> pdfium_platform();
// The library's path inside the archive ("lib/libpdfium.so").
std::filesystem::path pdfium_archive_entry();

// Writes the archive's library entry (a leading "./" allowed, no other folder) to
// `destination`. Io names the archive for unreadable gzip or tar data, or the destination
// when it cannot be written; Config "{entry} not found in {archive}".
Result<void> extract_pdfium(const std::filesystem::path& archive, const std::filesystem::path& destination);

}  // namespace kavrin_core::models
