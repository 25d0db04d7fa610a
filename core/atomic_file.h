// Writing a file whole: readers see either the old content or the new one, never a
// truncated mix, even after a crash or a full disk part-way through.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/error.h"

namespace kavrin_core::atomic_file {

// Writes `bytes` to a new temporary file in the folder of `path`, flushes it to disk and
// renames it over `path`. An existing file keeps its permissions, and one this user may not
// write is refused; a symbolic link is written through to the file it names. The folder
// must exist. On failure the old file
// is untouched, the temporary file is removed, and the Io error names `path`.
Result<void> write(const std::filesystem::path& path, std::string_view bytes);

// The file a save to `path` replaces: symbolic links are followed to the file they name
// (which need not exist yet), so the link stays a link. An existing file this user may not
// write is refused with the Io error naming `path`: renaming over it needs only the folder's
// permission, so every writer that renames a finished file into place asks here first.
Result<std::filesystem::path> replaceable_target(const std::filesystem::path& path);

// Moves the finished file `from` onto `to` (through a link, refusing a read-only file, as
// `replaceable_target`; an existing file keeps its permissions): a rename, or, across file
// systems, a copy into "<to>.part" that is synced and renamed. `to` is never left
// half-written; on failure the Io error names `to` and `from` is left for its owner to remove.
Result<void> move(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kavrin_core::atomic_file
