#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include <fmt/format.h>

namespace kavrin_core::atomic_file {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now; false when close itself reports a failed write-back.
    bool close() {
        if (fd_ < 0) return true;
        int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }

private:
    int fd_;
};

// Follows a chain of symbolic links to the file they name (which need not exist yet).
std::filesystem::path resolve_links(std::filesystem::path path) {
    std::error_code ec;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(path, ec); ++hops) {
        auto target = std::filesystem::read_symlink(path, ec);
        if (ec) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

Result<std::filesystem::path> replaceable_target(const std::filesystem::path& path) {
    std::filesystem::path target = resolve_links(path);
    // A file this user may not write (made read-only to protect it) is refused as writing it
    // in place would be.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        return fail(CoreError::io_errno(path, errno));
    return target;
}

Result<void> write(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path target = KV_TRY(replaceable_target(path));
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";

    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp;
    int raw = -1;
    for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
        temp = folder / fmt::format(".{}.{}-{}.tmp", target.filename().string(), ::getpid(), counter++);
        raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw < 0 && errno != EEXIST) break;
    }
    if (raw < 0) return fail(CoreError::io_errno(path, errno));
    Fd fd(raw);

    auto abandon = [&](int err) {
        fd.close();
        ::unlink(temp.c_str());
        return fail(CoreError::io_errno(path, err));
    };

    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && ::fchmod(fd.get(), old.st_mode & 07777) != 0) return abandon(errno);
    if (!write_all(fd.get(), bytes)) return abandon(errno);
    if (::fsync(fd.get()) != 0) return abandon(errno);
    if (!fd.close()) {
        int err = errno;
        ::unlink(temp.c_str());
        return fail(CoreError::io_errno(path, err));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return fail(CoreError::io_errno(path, err));
    }
    // Make the rename itself durable; a folder that cannot be synced is not worth failing over.
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

Result<void> move(const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::filesystem::path target = KV_TRY(replaceable_target(to));
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::chmod(from.c_str(), old.st_mode & 07777);
    if (std::rename(from.c_str(), target.c_str()) == 0) return {};
    if (errno != EXDEV) return fail(CoreError::io_errno(to, errno));
    std::filesystem::path part = target;
    part += ".part";
    std::error_code ec;
    std::filesystem::copy_file(from, part, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        ::unlink(part.c_str());
        return fail(CoreError::io(to, ec));
    }
    Fd fd(::open(part.c_str(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0 || !fd.close() || std::rename(part.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(part.c_str());
        return fail(CoreError::io_errno(to, err));
    }
    return {};
}

}  // namespace kavrin_core::atomic_file
