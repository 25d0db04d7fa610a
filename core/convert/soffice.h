// LibreOffice run headless as a child process: finding the program, one
// conversion in a private profile and output folder, and moving the result onto
// its target. Nothing else of LibreOffice is relied on than its command line,
// its exit status, the one file it writes and its standard error.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/convert/format.h"
#include "core/error.h"
#include "core/job.h"
#include "core/process/child.h"

namespace kavrin_core::convert {

inline constexpr std::chrono::seconds kSofficeLimit{300};
// The PDF-to-DOCX route's input filter.
inline constexpr std::string_view kPdfImport = "--infilter=writer_pdf_import";

// The usual install places on this system, after the configured path and PATH:
// /usr/bin, /usr/lib/libreoffice, /opt/libreoffice*/ and the snap.
std::vector<std::filesystem::path> platform_soffice_locations();

// The first existing regular file among: the configured path (trimmed), soffice,
// soffice.exe and libreoffice in each PATH folder, the platform locations.
std::optional<std::filesystem::path> find_soffice(const std::optional<std::string>& configured);

// The --convert-to filter for a target; absent for the image formats.
std::optional<std::string_view> soffice_filter(Format target);

// "file:///" and the folder's path, percent-encoded byte by byte.
std::string file_url(const std::filesystem::path& folder);

process::Command soffice_command(const std::filesystem::path& program, const std::filesystem::path& input,
                                 std::string_view filter, std::span<const std::string> extra,
                                 const std::filesystem::path& out_dir, const std::filesystem::path& profile);

// Converts `input` to `target` at `output` with LibreOffice; `extra` goes before
// "--convert-to". Progress "LibreOffice" 0/1 once started, 1/1 once moved.
Result<std::filesystem::path> run_soffice(const std::filesystem::path& program, const std::filesystem::path& input,
                                          Format target, std::span<const std::string> extra,
                                          const std::filesystem::path& output, const job::JobContext& ctx,
                                          std::chrono::seconds limit = kSofficeLimit);

Result<std::filesystem::path> soffice_convert(const std::filesystem::path& program, const std::filesystem::path& input,
                                              Format target, const std::filesystem::path& output,
                                              const job::JobContext& ctx);

// Renames `from` onto `to`; across file systems a copy beside `to` renamed onto it.
Result<void> move_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kavrin_core::convert
