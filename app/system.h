// Handing work to the desktop: opening files and addresses with their default
// application, showing a file in the file manager, the user's language, the PDF
// engine's presence, and printing. Every program is started from an argument
// vector (never through a shell), with its input and output on /dev/null, and
// reaped when it ends.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/job.h"

namespace kavrin_desktop::system {

// Opens a file (or folder) with its default application: xdg-open with the path
// as its one argument. Not waited for; a failure to start is the Io error.
kavrin_core::Result<void> open(std::string_view target);

// Whether an address from outside the user may reach the opener: an absolute
// http or https URL with a host, or a mailto URL with a recipient, without
// control characters.
bool openable_address(std::string_view address);

// Opens a web or mail address with the default browser or mail program; any
// other address is refused with an Other error and nothing is started.
kavrin_core::Result<void> open_url(std::string_view address);

// The file's URI as the file manager expects it: "file://" and the absolute
// path with every byte outside A-Z a-z 0-9 - . _ ~ / percent-encoded.
std::string file_uri(const std::filesystem::path& path);

// Shows the file selected in the file manager: the FileManager1 ShowItems call
// over the session bus (gdbus), waited for. When gdbus is missing or the call
// fails, the file's folder is opened with xdg-open; an Io error when that cannot
// start or ends at once with a failure. Blocks for up to a few seconds: call it
// off the UI thread.
kavrin_core::Result<void> reveal(const std::filesystem::path& path);

// The user's interface language from LANGUAGE (its first entry), LC_ALL,
// LC_MESSAGES or LANG, the first that is set and not empty: the name cut before
// "_", "-", "." or "@", ASCII letters lower-cased. None for the C and POSIX
// locales or when nothing is set.
std::optional<std::string> os_language();

// True when `folder` holds the PDF engine library as a regular file.
bool pdfium_installed(const std::filesystem::path& folder);

}  // namespace kavrin_desktop::system

namespace kavrin_desktop::print {

// How long lp may take to accept a file before it is stopped (a hung or unreachable print server).
inline constexpr std::chrono::milliseconds LP_TIME_LIMIT{60000};

// Prints a PDF on the default printer with CUPS' lp, waiting until lp has taken
// it, for at most `limit`; when lp is missing, fails or runs past the limit (it is then
// stopped), the PDF is opened with its default application instead. An empty path, or
// neither program taking it, comes back as an error whose display text the caller shows.
// Blocks while lp runs: call it off the UI thread. Once `cancel` is set lp is stopped and
// the Cancelled error comes back.
kavrin_core::Result<void> print_pdf(const std::filesystem::path& path, std::chrono::milliseconds limit = LP_TIME_LIMIT,
                                    const kavrin_core::job::CancelToken& cancel = {});

}  // namespace kavrin_desktop::print
