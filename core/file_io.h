// Whole files read and written, and the file descriptor owner they use, with their
// failures as Io errors naming the path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace kavrin_core::file_io {

// An open file descriptor, closed when its owner goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Hands the descriptor to a new owner.
    int release() { return std::exchange(fd_, -1); }
    // Closes now; a failure (a write the disk refused late) is Io naming `path`.
    Result<void> close(const std::filesystem::path& path);

private:
    int fd_ = -1;
};

// Creates the file afresh for reading and writing: a stale entry at `path` (a file, or a
// symbolic link, which is removed itself and never followed) is removed, then the file is
// made exclusively with `mode` (less the umask). A folder in the way is an Io error.
Result<Fd> create(const std::filesystem::path& path, int mode = 0666);
// Writes every byte; Io naming `path`.
Result<void> write_all(const Fd& file, std::string_view bytes, const std::filesystem::path& path);

// The file's bytes.
Result<std::string> read_file(const std::filesystem::path& path);
// The same in a byte vector, read straight into it.
Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path);
// Copies the file `from` into `to`, made afresh (as `create`); Io naming `to`.
Result<void> copy_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Creates the file afresh (as `create`) and writes `bytes`; nothing is forced to disk.
Result<void> write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kavrin_core::file_io
