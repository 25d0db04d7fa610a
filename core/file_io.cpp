#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kavrin_core::file_io {

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

Result<void> Fd::close(const std::filesystem::path& path) {
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) return fail(CoreError::io_errno(path, errno));
    return {};
}

Result<Fd> create(const std::filesystem::path& path, int mode) {
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!file.valid()) return fail(CoreError::io_errno(path, errno));
    return file;
}

Result<void> write_all(const Fd& file, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(file.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(CoreError::io_errno(path, n < 0 ? errno : EIO));
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

namespace {

// Reads into a buffer sized from the file's length up front, so a large file is not
// copied while the buffer grows; a file that grows meanwhile is read to its end.
template <class Buffer>
Result<Buffer> read_whole(const std::filesystem::path& path) {
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return fail(CoreError::io_errno(path, errno));
    struct stat info {};
    std::size_t expected = 0;
    if (::fstat(file.get(), &info) == 0 && info.st_size > 0) expected = static_cast<std::size_t>(info.st_size);
    Buffer bytes;
    // One byte past the length, so the read that finds the end needs no growth.
    bytes.resize(expected + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(used + (1 << 16));
        const ssize_t n = ::read(file.get(), bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(CoreError::io_errno(path, errno));
        }
        if (n == 0) {
            bytes.resize(used);
            return bytes;
        }
        used += static_cast<std::size_t>(n);
    }
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path) { return read_whole<std::string>(path); }

Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path) {
    return read_whole<std::vector<std::uint8_t>>(path);
}

Result<void> write_file(const std::filesystem::path& path, std::string_view bytes) {
    Fd file = KV_TRY(create(path));
    KV_CHECK(write_all(file, bytes, path));
    return file.close(path);
}

}  // namespace kavrin_core::file_io
