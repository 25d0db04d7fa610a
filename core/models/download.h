// Verified downloads: one HTTP GET streamed into a staging file with a running SHA-256,
// download progress and cancellation, and the staging and checking operations that model
// downloads, dictionary installs, imports and the PDF engine download share.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/job.h"

namespace kavrin_core::models {

struct Downloaded {
    std::string sha256;               // of exactly the bytes written
    std::optional<std::string> etag;  // normalised; none when absent or not plain ASCII
    uint64_t size = 0;

    bool operator==(const Downloaded&) const = default;
};

// A download that receives nothing for this long fails as a network error.
inline constexpr std::chrono::seconds DOWNLOAD_STALL_LIMIT{60};
// No file we download comes near this (the largest language model is about 100 MB); an
// answer that runs past it would otherwise fill the disk.
inline constexpr uint64_t DOWNLOAD_SIZE_CAP = uint64_t{1} << 30;

// A download whose average rate over a whole window falls under the floor ends as stalled:
// a server feeding a few bytes a second meets the stall rule and would never finish.
inline constexpr uint64_t DOWNLOAD_RATE_FLOOR = 1024;  // bytes a second
inline constexpr std::chrono::milliseconds DOWNLOAD_RATE_WINDOW{60'000};

struct DownloadLimits {
    uint64_t max_bytes = DOWNLOAD_SIZE_CAP;  // the catalog's size where it gives one
    std::chrono::seconds stall = DOWNLOAD_STALL_LIMIT;
    uint64_t rate_floor = DOWNLOAD_RATE_FLOOR;
    std::chrono::milliseconds rate_window = DOWNLOAD_RATE_WINDOW;
};

// GETs `url` into `destination` (created or truncated), reporting download progress under
// `name` for every chunk. The cancel token is looked at while waiting too, so a stalled
// transfer ends within a moment of a cancel. A status of 400-599,
// a transport failure or an empty body fail, and then no file is left at `destination`.
// An answer that announces or delivers more than `limits.max_bytes` stops there:
// Network "the download from {url} was larger than expected".
Result<Downloaded> download_file(std::string_view url, const std::filesystem::path& destination, std::string_view name,
                                 const job::JobContext& ctx, const DownloadLimits& limits = {});

// The path with ".part" appended to its whole file name.
std::filesystem::path part_path(const std::filesystem::path& path);
// Renames the staged file over the final one; Io naming the final path.
Result<void> commit(const std::filesystem::path& staged, const std::filesystem::path& final_path);
// Removes the file; every failure is ignored.
void discard(const std::filesystem::path& path);
// Creates the path's parent folder with its ancestors; Io naming that folder.
Result<void> create_parent(const std::filesystem::path& path);
// Removes `folder` and then its parents up to (not including) `root` while they are empty:
// what a failed install created and left with nothing in it. Failures are ignored.
void prune_empty(const std::filesystem::path& folder, const std::filesystem::path& root);
// The file's length when it starts like Tesseract language data (a component count of
// 1-64 in either byte order and offsets that lie in the file); else Config
// "{shown} is not a valid traineddata file: {reason}", `shown` being the file the user knows
// (the model's own path, not the staged download's), `path` when empty. Reads at most 516 bytes.
Result<uint64_t> validate_traineddata(const std::filesystem::path& path, const std::filesystem::path& shown = {});

}  // namespace kavrin_core::models
