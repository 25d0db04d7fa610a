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
    // A stale entry goes first: unlink removes a link itself, never the file it names,
    // and the exclusive create below then never opens anything someone planted.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM)
        return fail(CoreError::io_errno(path, errno));
    Fd file(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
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

Result<void> copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    const Fd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.valid()) return fail(CoreError::io_errno(from, errno));
    Fd out = KV_TRY(create(to));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(source.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(CoreError::io_errno(from, errno));
        if (n == 0) break;
        KV_CHECK(write_all(out, std::string_view(buffer, static_cast<std::size_t>(n)), to));
    }
    return out.close(to);
}

Result<void> write_file(const std::filesystem::path& path, std::string_view bytes) {
    Fd file = KV_TRY(create(path));
    KV_CHECK(write_all(file, bytes, path));
    return file.close(path);
}

}  // namespace kavrin_core::file_io
