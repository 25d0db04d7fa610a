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

}  // namespace

Result<std::filesystem::path> replaceable_target(const std::filesystem::path& path) {
    std::filesystem::path target = resolve_links(path);
    // A file this user may not write (made read-only to protect it) is refused as writing it
    // in place would be.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        return fail(CoreError::io_errno(path, errno));
    return target;
}

Result<PartFile> PartFile::begin(const std::filesystem::path& path, std::string part_name) {
    PartFile part;
    part.requested_ = path;
    part.target_ = KV_TRY(replaceable_target(path));
    part.folder_ = part.target_.parent_path();
    if (part.folder_.empty()) part.folder_ = ".";
    part.target_name_ = part.target_.filename().string();
    part.part_name_ = part_name.empty() ? part.target_name_ + ".part" : std::move(part_name);
    part.part_ = part.folder_ / part.part_name_;

    // Every later step names entries relative to this folder, so a folder swapped for
    // another (or for a link) on the way cannot redirect them.
    part.dir_ = file_io::Fd(::open(part.folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!part.dir_.valid()) return fail(CoreError::io_errno(part.part_, errno));
    struct stat st {};
    if (::fstat(part.dir_.get(), &st) != 0) return fail(CoreError::io_errno(path, errno));
    part.folder_entry_ = {st.st_dev, st.st_ino, st.st_mode & S_IFMT};

    if (::fstatat(part.dir_.get(), part.target_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        part.target_entry_ = Entry{st.st_dev, st.st_ino, st.st_mode & S_IFMT};
        if (S_ISREG(st.st_mode)) part.target_mode_ = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return fail(CoreError::io_errno(path, errno));
    }

    const int dir = part.dir_.get();
    const char* name = part.part_name_.c_str();
    if (::unlinkat(dir, name, 0) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM)
        return fail(CoreError::io_errno(part.part_, errno));
    part.file_ = file_io::Fd(::openat(dir, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!part.file_.valid()) {
        const int err = errno;
        if (err == EEXIST)
            return fail(CoreError::io(part.part_, "a folder is in the way of the temporary file"));
        return fail(CoreError::io_errno(part.part_, err));
    }
    if (::fstat(part.file_.get(), &st) != 0) return fail(CoreError::io_errno(part.part_, errno));
    part.part_entry_ = {st.st_dev, st.st_ino, st.st_mode & S_IFMT};
    return part;
}

PartFile::PartFile(PartFile&& other) noexcept
    : requested_(std::move(other.requested_)),
      target_(std::move(other.target_)),
      folder_(std::move(other.folder_)),
      part_(std::move(other.part_)),
      target_name_(std::move(other.target_name_)),
      part_name_(std::move(other.part_name_)),
      dir_(std::move(other.dir_)),
      file_(std::move(other.file_)),
      folder_entry_(other.folder_entry_),
      part_entry_(other.part_entry_),
      target_entry_(other.target_entry_),
      target_mode_(other.target_mode_),
      done_(std::exchange(other.done_, true)) {}

PartFile::~PartFile() {
    if (done_ || !dir_.valid()) return;
    file_ = file_io::Fd();
    // Only the file this save made: whatever else stands at the name now is not ours.
    if (entry(part_name_) == part_entry_) ::unlinkat(dir_.get(), part_name_.c_str(), 0);
}

std::optional<PartFile::Entry> PartFile::entry(const std::string& name) const {
    struct stat st {};
    if (::fstatat(dir_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return Entry{st.st_dev, st.st_ino, st.st_mode & S_IFMT};
}

CoreError PartFile::changed() const {
    return CoreError::io(requested_, "the file or its folder was replaced while it was being saved");
}

Result<void> PartFile::write(std::string_view bytes) { return file_io::write_all(file_, bytes, requested_); }

Result<void> PartFile::commit(bool sync) {
    if (target_mode_ != 0 && ::fchmod(file_.get(), target_mode_) != 0) return fail(CoreError::io_errno(requested_, errno));
    if (sync && ::fsync(file_.get()) != 0) return fail(CoreError::io_errno(requested_, errno));
    KV_CHECK(file_.close(requested_));

    struct stat st {};
    if (::stat(folder_.c_str(), &st) != 0 || Entry{st.st_dev, st.st_ino, st.st_mode & S_IFMT} != folder_entry_)
        return fail(changed());
    if (entry(target_name_) != target_entry_ || entry(part_name_) != part_entry_) return fail(changed());
    if (::renameat(dir_.get(), part_name_.c_str(), dir_.get(), target_name_.c_str()) != 0)
        return fail(CoreError::io_errno(requested_, errno));
    done_ = true;
    // Make the rename itself durable; a folder that cannot be synced is not worth failing over.
    if (sync) ::fsync(dir_.get());
    return {};
}

Result<void> write(const std::filesystem::path& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    const std::string name = fmt::format(".{}.{}-{}.tmp", resolve_links(path).filename().string(), ::getpid(), counter++);
    auto begun = PartFile::begin(path, name);
    if (!begun) {
        // The temporary name is this function's own affair: the error names the file asked for.
        if (const auto* io = begun.error().get_if<error::Io>()) return fail(CoreError{error::Io{path, io->source}});
        return fail(std::move(begun).error());
    }
    PartFile& part = *begun;
    KV_CHECK(part.write(bytes));
    return part.commit();
}

Result<void> move(const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::filesystem::path target = KV_TRY(replaceable_target(to));
    // Opened without following a link: a link planted at `from` is refused, not moved into
    // the target's place, and the mode is set on the file itself.
    const file_io::Fd source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.valid()) return fail(CoreError::io_errno(to, errno));
    struct stat st {};
    if (::fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(CoreError::io(to, "the finished file is not a regular file"));
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(source.get(), old.st_mode & 07777);
    if (std::rename(from.c_str(), target.c_str()) == 0) return {};
    if (errno != EXDEV) return fail(CoreError::io_errno(to, errno));

    PartFile part = KV_TRY(PartFile::begin(to));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(source.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(CoreError::io_errno(to, errno));
        if (n == 0) break;
        KV_CHECK(part.write(std::string_view(buffer, static_cast<std::size_t>(n))));
    }
    return part.commit();
}

}  // namespace kavrin_core::atomic_file
