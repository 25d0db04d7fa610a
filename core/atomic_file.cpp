#include "core/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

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

std::int64_t mtime_ns(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// The temporary name is the writer's own affair: its Io error names the file asked for.
CoreError naming(const std::filesystem::path& path, CoreError error) {
    if (const auto* io = error.get_if<error::Io>()) return CoreError{error::Io{path, io->source}};
    return error;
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

std::optional<FileStamp> stamp(const std::filesystem::path& path) {
    struct stat entry {}, file {};
    if (::lstat(path.c_str(), &entry) != 0 || ::stat(path.c_str(), &file) != 0) return std::nullopt;
    return FileStamp{file.st_dev, file.st_ino, file.st_size, mtime_ns(file), S_ISLNK(entry.st_mode)};
}

Drift drift(const FileStamp& opened, const std::filesystem::path& path) {
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) return errno == ENOENT ? Drift::Gone : Drift::Replaced;
    const std::optional<FileStamp> now = stamp(path);
    if (!now || now->link != opened.link || now->dev != opened.dev || now->ino != opened.ino) return Drift::Replaced;
    if (now->size != opened.size || now->mtime_ns != opened.mtime_ns) return Drift::Rewritten;
    return Drift::Same;
}

namespace {

CoreError replaced_since_opened(const std::filesystem::path& path) {
    return CoreError::io(path, "another file was put in its place since it was opened");
}

// Replacing a link needs only the folder; a file there must be one this user may write.
Result<std::filesystem::path> replaceable_entry(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) &&
        ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return fail(CoreError::io_errno(path, errno));
    return path;
}

}  // namespace

Result<PartFile> PartFile::begin(const std::filesystem::path& path, std::string part_name, const Guard* guard) {
    PartFile part;
    part.requested_ = path;
    const bool follow = !guard || !guard->replace_entry;
    part.target_ = follow ? KV_TRY(replaceable_target(path)) : KV_TRY(replaceable_entry(path));
    part.folder_ = part.target_.parent_path();
    if (part.folder_.empty()) part.folder_ = ".";
    part.target_name_ = part.target_.filename().string();
    part.part_name_ = part_name.empty() ? part.target_name_ + ".part" : std::move(part_name);
    part.private_ = part.folder_ / part.part_name_;
    part.part_ = part.private_ / part.target_name_;

    // Every later step names entries relative to this folder, so a folder swapped for
    // another (or for a link) on the way cannot redirect them.
    part.dir_ = file_io::Fd(::open(part.folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!part.dir_.valid()) return fail(CoreError::io_errno(part.private_, errno));
    struct stat st {};
    if (::fstat(part.dir_.get(), &st) != 0) return fail(CoreError::io_errno(path, errno));
    part.folder_entry_ = {st.st_dev, st.st_ino, st.st_mode & S_IFMT};

    if (::fstatat(part.dir_.get(), part.target_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        part.target_entry_ = Entry{st.st_dev, st.st_ino, st.st_mode & S_IFMT};
        if (S_ISREG(st.st_mode)) part.target_mode_ = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return fail(CoreError::io_errno(path, errno));
    }
    // The file the links lead to now must be the file that was opened, as it was.
    if (guard && follow) {
        if (!part.target_entry_ || part.target_entry_->type != S_IFREG || part.target_entry_->dev != guard->opened.dev ||
            part.target_entry_->ino != guard->opened.ino)
            return fail(replaced_since_opened(path));
        if (st.st_size != guard->opened.size || mtime_ns(st) != guard->opened.mtime_ns)
            return fail(CoreError::io(path, "another program changed the file since it was opened"));
        part.expected_ = guard->opened;
    }

    KV_CHECK(part.make_private_folder());
    const char* name = part.target_name_.c_str();
    part.file_ = file_io::Fd(
        ::openat(part.private_dir_.get(), name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!part.file_.valid()) return fail(CoreError::io_errno(part.part_, errno));
    if (::fstat(part.file_.get(), &st) != 0) return fail(CoreError::io_errno(part.part_, errno));
    part.part_entry_ = {st.st_dev, st.st_ino, st.st_mode & S_IFMT};
    return part;
}

namespace {

// Removes every entry of a folder only its owner can write (a killed save's file).
void empty_folder(int dir) {
    const int fd = ::dup(dir);
    if (fd < 0) return;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return;
    }
    while (const dirent* e = ::readdir(listing)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") ::unlinkat(dir, e->d_name, 0);
    }
    ::closedir(listing);
}

}  // namespace

Result<void> PartFile::make_private_folder() {
    const int dir = dir_.get();
    const char* name = part_name_.c_str();
    const uid_t me = ::geteuid();
    // A name someone else keeps refilling is given up on after a few rounds.
    for (int round = 0; round < 16; ++round) {
        const bool made = ::mkdirat(dir, name, 0700) == 0;
        if (!made && errno != EEXIST) return fail(CoreError::io_errno(private_, errno));
        // Whatever stands at the name now, ours or not, is opened without following a link and
        // taken only when it is a folder this user owns that no one else may write. One made just
        // now is taken as it is on a file system that keeps no modes (a FAT stick): there is no
        // privacy to be had, and no link to be planted either.
        file_io::Fd opened(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (opened.valid() && ::fstat(opened.get(), &st) == 0 && st.st_uid == me && (made || (st.st_mode & 077) == 0)) {
            (void)::fchmod(opened.get(), 0700);
            empty_folder(opened.get());
            private_dir_ = std::move(opened);
            private_entry_ = {st.st_dev, st.st_ino, st.st_mode & S_IFMT};
            return {};
        }
        const int open_error = opened.valid() ? 0 : errno;
        if (open_error == ENOENT) continue;  // removed meanwhile: make it again
        if (opened.valid() || open_error == EACCES)
            return fail(CoreError::io(private_, "a folder is in the way of the temporary file"));
        // Not a folder (a file, a link, removed itself): taken away, then the folder made again.
        if (open_error != ENOTDIR && open_error != ELOOP) return fail(CoreError::io_errno(private_, open_error));
        if (::unlinkat(dir, name, 0) != 0 && errno != ENOENT) return fail(CoreError::io_errno(private_, errno));
    }
    return fail(CoreError::io(private_, "another program keeps putting files at the temporary name"));
}

void PartFile::remove_private_folder() {
    if (!private_dir_.valid()) return;
    private_dir_ = file_io::Fd();
    // Only the folder this save made: whatever else stands at the name now is not ours.
    if (entry_at(dir_.get(), part_name_) == private_entry_) ::unlinkat(dir_.get(), part_name_.c_str(), AT_REMOVEDIR);
}

PartFile::PartFile(PartFile&& other) noexcept
    : requested_(std::move(other.requested_)),
      target_(std::move(other.target_)),
      folder_(std::move(other.folder_)),
      private_(std::move(other.private_)),
      part_(std::move(other.part_)),
      target_name_(std::move(other.target_name_)),
      part_name_(std::move(other.part_name_)),
      dir_(std::move(other.dir_)),
      private_dir_(std::move(other.private_dir_)),
      file_(std::move(other.file_)),
      folder_entry_(other.folder_entry_),
      private_entry_(other.private_entry_),
      part_entry_(other.part_entry_),
      target_entry_(other.target_entry_),
      target_mode_(other.target_mode_),
      expected_(other.expected_),
      done_(std::exchange(other.done_, true)) {}

PartFile::~PartFile() {
    if (done_ || !dir_.valid()) return;
    file_ = file_io::Fd();
    if (private_dir_.valid() && entry_at(private_dir_.get(), target_name_) == part_entry_)
        ::unlinkat(private_dir_.get(), target_name_.c_str(), 0);
    remove_private_folder();
}

std::optional<PartFile::Entry> PartFile::entry_at(int dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return Entry{st.st_dev, st.st_ino, st.st_mode & S_IFMT};
}

Result<void> PartFile::write(std::string_view bytes) { return file_io::write_all(file_, bytes, requested_); }

Result<bool> PartFile::adopt(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(CoreError::io_errno(requested_, errno));
    const int dir = private_dir_.get();
    const char* name = target_name_.c_str();
    if (::unlinkat(dir, name, 0) != 0) return fail(CoreError::io_errno(part_, errno));
    const std::string opened = fmt::format("/proc/self/fd/{}", fd);
    if (::linkat(AT_FDCWD, opened.c_str(), dir, name, AT_SYMLINK_FOLLOW) != 0) {
        // The empty file back, for the caller to copy into.
        file_ = file_io::Fd(::openat(dir, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file_.valid()) return fail(CoreError::io_errno(part_, errno));
        struct stat made {};
        if (::fstat(file_.get(), &made) != 0) return fail(CoreError::io_errno(part_, errno));
        part_entry_ = {made.st_dev, made.st_ino, made.st_mode & S_IFMT};
        // Another file system, no /proc, or one that keeps no hard links (FAT): copied instead.
        return false;
    }
    file_ = file_io::Fd(::dup(fd));
    if (!file_.valid()) return fail(CoreError::io_errno(requested_, errno));
    part_entry_ = {st.st_dev, st.st_ino, st.st_mode & S_IFMT};
    return true;
}

Result<void> PartFile::commit(bool sync) {
    if (target_mode_ != 0 && ::fchmod(file_.get(), target_mode_) != 0) return fail(CoreError::io_errno(requested_, errno));
    if (sync && ::fsync(file_.get()) != 0) return fail(CoreError::io_errno(requested_, errno));
    KV_CHECK(file_.close(requested_));

    struct stat st {};
    if (::stat(folder_.c_str(), &st) != 0 || Entry{st.st_dev, st.st_ino, st.st_mode & S_IFMT} != folder_entry_)
        return fail(CoreError::io(requested_, "its folder was replaced while it was being saved"));
    if (entry_at(dir_.get(), target_name_) != target_entry_)
        return fail(CoreError::io(requested_, "the file was replaced while it was being saved"));
    if (expected_ && (::fstatat(dir_.get(), target_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                      st.st_size != expected_->size || mtime_ns(st) != expected_->mtime_ns))
        return fail(CoreError::io(requested_, "another program changed the file while it was being saved"));
    if (entry_at(private_dir_.get(), target_name_) != part_entry_)
        return fail(CoreError::io(requested_, "the temporary file was replaced while it was being saved"));
    // From the private folder, which no one else can write: what is renamed is this file.
    if (::renameat(private_dir_.get(), target_name_.c_str(), dir_.get(), target_name_.c_str()) != 0)
        return fail(CoreError::io_errno(requested_, errno));
    done_ = true;
    // Make the rename itself durable; a folder that cannot be synced is not worth failing over.
    if (sync) ::fsync(dir_.get());
    remove_private_folder();
    return {};
}

namespace {

// The process id in "<prefix><pid>-<n>.tmp", 0 when the name is not one of ours.
pid_t leftover_pid(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || !name.ends_with(".tmp")) return 0;
    name.remove_prefix(prefix.size());
    name.remove_suffix(4);
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size()) return 0;
    if (name.find_first_not_of("0123456789-") != std::string_view::npos || name.find('-', dash + 1) != std::string_view::npos)
        return 0;
    long pid = 0;
    for (char c : name.substr(0, dash)) {
        pid = pid * 10 + (c - '0');
        if (pid > 1 << 30) return 0;
    }
    return static_cast<pid_t>(pid);
}

}  // namespace

void remove_leftovers(const std::filesystem::path& path) {
    const std::filesystem::path named = resolve_links(path);
    std::filesystem::path folder = named.parent_path();
    if (folder.empty()) folder = ".";
    const std::string prefix = fmt::format(".{}.", named.filename().string());
    const file_io::Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return;
    std::vector<std::string> dead;
    {
        const int fd = ::dup(dir.get());
        DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
        if (!listing) {
            if (fd >= 0) ::close(fd);
            return;
        }
        while (const dirent* e = ::readdir(listing)) {
            const pid_t pid = leftover_pid(e->d_name, prefix);
            // A running process (ours, or one whose id came back) may be writing it now.
            if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
            dead.emplace_back(e->d_name);
        }
        ::closedir(listing);
    }
    const uid_t me = ::geteuid();
    for (const std::string& name : dead) {
        struct stat st {};
        if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != me) continue;
        if (!S_ISDIR(st.st_mode)) {
            ::unlinkat(dir.get(), name.c_str(), 0);
            continue;
        }
        const file_io::Fd inner(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        if (!inner.valid() || ::fstat(inner.get(), &opened) != 0 || opened.st_ino != st.st_ino || opened.st_uid != me ||
            (opened.st_mode & 077) != 0)
            continue;
        empty_folder(inner.get());
        ::unlinkat(dir.get(), name.c_str(), AT_REMOVEDIR);
    }
}

Result<void> write(const std::filesystem::path& path, std::string_view bytes, const Guard* guard) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path named = guard && guard->replace_entry ? path : resolve_links(path);
    const std::string name = fmt::format(".{}.{}-{}.tmp", named.filename().string(), ::getpid(), counter++);
    auto begun = PartFile::begin(path, name, guard);
    if (!begun) return fail(naming(path, std::move(begun).error()));
    PartFile& part = *begun;
    KV_CHECK(part.write(bytes));
    return part.commit();
}

Result<void> move(const std::filesystem::path& from, const std::filesystem::path& to, const Guard* guard) {
    const bool replace_entry = guard && guard->replace_entry;
    if (!replace_entry) KV_TRY(replaceable_target(to));
    // Opened without following a link: a link planted at `from` is refused, not moved into
    // the target's place.
    const file_io::Fd source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.valid()) return fail(CoreError::io_errno(to, errno));
    struct stat st {};
    if (::fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(CoreError::io(to, "the finished file is not a regular file"));

    // A folder name of its own: `from` itself is often "<target name>.part".
    auto begun = PartFile::begin(to, (replace_entry ? to : resolve_links(to)).filename().string() + ".moving", guard);
    if (!begun) return fail(naming(to, std::move(begun).error()));
    PartFile& part = *begun;
    const bool linked = KV_TRY(part.adopt(source.get()));
    if (!linked) {
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(source.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(CoreError::io_errno(to, errno));
            if (n == 0) break;
            KV_CHECK(part.write(std::string_view(buffer, static_cast<std::size_t>(n))));
        }
    }
    // A file linked in place was written to disk by its maker; a copy is synced here.
    KV_CHECK(part.commit(!linked));

    // The finished file's own name goes, if it still is that file.
    std::filesystem::path folder = from.parent_path();
    if (folder.empty()) folder = ".";
    const file_io::Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat now {};
    const std::string name = from.filename().string();
    if (dir.valid() && ::fstatat(dir.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
        now.st_ino == st.st_ino)
        ::unlinkat(dir.get(), name.c_str(), 0);
    return {};
}

}  // namespace kavrin_core::atomic_file
