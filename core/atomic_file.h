// Writing a file whole: readers see either the old content or the new one, never a
// truncated mix, even after a crash or a full disk part-way through.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/file_io.h"

namespace kavrin_core::atomic_file {

// What stood at a path when a document was read from it: the file's identity, size and
// modification time, and whether the name was a symbolic link.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtime_ns = 0;
    bool link = false;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` (through a link); none when nothing readable stands there.
std::optional<FileStamp> stamp(const std::filesystem::path& path);

// How the entry at a path differs from what was opened there: gone; the same file written
// by someone else (size or time); or another file (or a link made or changed) in its place.
enum class Drift { Same, Gone, Rewritten, Replaced };
Drift drift(const FileStamp& opened, const std::filesystem::path& path);

// What a save of an opened document may replace, checked again as the file is put in place.
struct Guard {
    FileStamp opened;
    // The user chose to overwrite what now stands at the name: that entry itself is replaced
    // (a link there too, never followed), whatever it is.
    bool replace_entry = false;
};

// Writes `bytes` to a new temporary file in the folder of `path`, flushes it to disk and
// renames it over `path`. An existing file keeps its permissions, and one this user may not
// write is refused; a symbolic link is written through to the file it names. The folder
// must exist. On failure the old file
// is untouched, the temporary file is removed, and the Io error names `path`.
// With a `guard`, the file replaced must still be the one opened (see `PartFile::begin`).
Result<void> write(const std::filesystem::path& path, std::string_view bytes, const Guard* guard = nullptr);

// The file a save to `path` replaces: symbolic links are followed to the file they name
// (which need not exist yet), so the link stays a link. An existing file this user may not
// write is refused with the Io error naming `path`: renaming over it needs only the folder's
// permission, so every writer that renames a finished file into place asks here first.
Result<std::filesystem::path> replaceable_target(const std::filesystem::path& path);

// A new file written beside the one it will replace, then renamed over it. Anyone who can
// write into the folder may put anything at a name there at any moment, so the file is made
// inside a folder of this save's own (mode 0700, "<part name>" beside the target) and renamed
// from there: no one else can name it, let alone swap it. A stale entry at the folder's name
// (a file, a symbolic link, removed itself and never followed, or an empty folder of an
// earlier save of ours) goes first. Unless committed, the file and its folder are removed.
class PartFile {
public:
    // Begins replacing `path` (links followed and a read-only file refused, as
    // `replaceable_target`). The private folder is `part_name` in the target's folder,
    // "<target name>.part" when empty; the file in it has the target's name. With a `guard`
    // the file replaced must be the one opened, else the save is refused as replaced (and at
    // `commit`, as changed when another program wrote it meanwhile); a guard that replaces
    // the entry writes a file of its own at `path`, never through a link.
    static Result<PartFile> begin(const std::filesystem::path& path, std::string part_name = {},
                                  const Guard* guard = nullptr);

    PartFile(PartFile&& other) noexcept;
    PartFile& operator=(PartFile&&) = delete;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile();

    // Open for reading and writing until `commit`.
    int fd() const { return file_.get(); }
    const std::filesystem::path& path() const { return part_; }
    const std::filesystem::path& target() const { return target_; }

    Result<void> write(std::string_view bytes);

    // Puts the finished file open at `fd` in the temporary file's place by a second link, not
    // a copy; false (the empty temporary file still there to copy into) when no link can be
    // made: another file system, or one without hard links.
    Result<bool> adopt(int fd);

    // Gives the file the mode of the file it replaces, flushes it to disk (unless `sync` is
    // false), closes it and renames it over the target. Refused, leaving the target as it
    // is, when the folder, the target's entry or the temporary file itself was replaced
    // since `begin`. Io errors name the requested path.
    Result<void> commit(bool sync = true);

private:
    struct Entry {
        dev_t dev = 0;
        ino_t ino = 0;
        mode_t type = 0;  // a freed number may come back for a link planted in the entry's place
        bool operator==(const Entry&) const = default;
    };
    PartFile() = default;
    static std::optional<Entry> entry_at(int dir, const std::string& name);
    Result<void> make_private_folder();
    void remove_private_folder();

    std::filesystem::path requested_;
    std::filesystem::path target_;
    std::filesystem::path folder_;
    std::filesystem::path private_;  // the private folder, as errors name it
    std::filesystem::path part_;
    std::string target_name_;
    std::string part_name_;
    file_io::Fd dir_;
    file_io::Fd private_dir_;
    file_io::Fd file_;
    Entry folder_entry_;
    Entry private_entry_;
    Entry part_entry_;
    std::optional<Entry> target_entry_;
    mode_t target_mode_ = 0;
    std::optional<FileStamp> expected_;  // the opened file, as commit must still find it
    bool done_ = false;
};

// Removes what `write`s of `path` by processes no longer running left beside it (killed
// part-way): the temporary entries named after the file and a process id, when this user's.
void remove_leftovers(const std::filesystem::path& path);

// Moves the finished file `from` onto `to` (through a link, refusing a read-only file, as
// `replaceable_target`; an existing file keeps its permissions): the file opened at `from`
// is linked into a `PartFile` and renamed from there, so nothing put at `from` meanwhile is
// moved; across file systems it is copied into the `PartFile` and synced. `from` must be a file, not
// a link. `to` is never left half-written; on failure the Io error names `to` and `from` is
// left for its owner to remove. With a `guard`, what is replaced must be the file opened, as `write`.
Result<void> move(const std::filesystem::path& from, const std::filesystem::path& to, const Guard* guard = nullptr);

}  // namespace kavrin_core::atomic_file
