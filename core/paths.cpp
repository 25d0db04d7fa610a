/*
 * Works out the program's folders from the environment, the password database and the running
 * executable's location, and creates them on request. Finding the folders with discover writes
 * nothing to disk, so ensure has to run before files can be stored in them. The temporary fallback
 * differs: it makes and checks its root folder at once, and leaves the folders inside it to
 * ensure.
 */
#include "core/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace kavrin_core::paths {

namespace {

constexpr const char* APP_FOLDER = "kavrin-desktop";

// Creates `folder` and its missing parents readable by this user alone (translation history,
// settings and recent files live there); folders already there keep their mode. The error
// number of the failed step, 0 on success.
int make_private_folders(const std::filesystem::path& folder) {
    std::filesystem::path walked;
    for (const std::filesystem::path& part : folder) {
        // For /home/u/x the steps are /, /home, /home/u and /home/u/x, so each parent exists
        // before its child is made.
        walked /= part;
        if (::mkdir(walked.c_str(), 0700) == 0) continue;
        // Trying mkdir first and accepting EEXIST also covers another process making the same
        // folder at the same moment.
        if (errno != EEXIST) return errno;
        struct stat st {};
        // stat follows links, so a link to a folder is accepted here, while a plain file in the
        // way gives ENOTDIR.
        if (::stat(walked.c_str(), &st) != 0) return errno;
        if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    }
    return 0;
}

// An environment value usable as a base folder: set, non-empty and absolute.
std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    std::filesystem::path p(value);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

std::optional<std::filesystem::path> home_folder() {
    if (auto home = absolute_env("HOME")) return home;
    // sysconf gives -1 when the system names no size; 16384 bytes are used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives a return value of 0 with found left null, so both are tested.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    if (!found->pw_dir || found->pw_dir[0] != '/') return std::nullopt;
    // pw_dir points into buffer, so the path has to copy it before the function returns.
    return std::filesystem::path(found->pw_dir);
}

std::filesystem::path resources_folder() {
    if (const char* env = std::getenv("KAVRIN_RESOURCES")) return std::filesystem::path(env);
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) return resources_beside(exe);
    // Without a readable /proc/self/exe the folder is relative to the current directory.
    return "resources";
}

}  // namespace

Result<AppPaths> AppPaths::discover() {
    auto home = home_folder();
    if (!home) return fail(CoreError::config("cannot resolve user directories"));
    // With XDG_DATA_HOME unset or relative and the home /home/u, data becomes
    // /home/u/.local/share/kavrin-desktop.
    auto base = [&](const char* var, const char* fallback) {
        if (auto p = absolute_env(var)) return *p;
        return *home / fallback;
    };
    return AppPaths{
        base("XDG_DATA_HOME", ".local/share") / APP_FOLDER,
        base("XDG_CONFIG_HOME", ".config") / APP_FOLDER,
        base("XDG_CACHE_HOME", ".cache") / APP_FOLDER,
        resources_folder(),
    };
}

AppPaths AppPaths::rooted(std::filesystem::path data, std::filesystem::path config, std::filesystem::path cache) {
    // Built before the return because data is moved from there.
    std::filesystem::path resources = data / "resources";
    return AppPaths{std::move(data), std::move(config), std::move(cache), std::move(resources)};
}

Result<AppPaths> AppPaths::temp_fallback() {
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    const uid_t uid = ::getuid();
    std::filesystem::path root = tmp / fmt::format("{}-{}", APP_FOLDER, uid);

    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) return fail(CoreError::io_errno(root, errno));
    // Whether just made or already there, it must be a real folder of ours: another user could
    // have planted it (or a link) to read or replace our files.
    struct stat st {};
    // lstat describes a link itself; stat would describe its target, and the link test below could
    // never match.
    if (::lstat(root.c_str(), &st) != 0) return fail(CoreError::io_errno(root, errno));
    if (S_ISLNK(st.st_mode)) return fail(CoreError::io(root, "is a symbolic link, not a folder of this user"));
    if (!S_ISDIR(st.st_mode)) return fail(CoreError::io(root, "is not a folder"));
    if (st.st_uid != uid) return fail(CoreError::io(root, "belongs to another user"));
    // Comes after the owner check, so only this user's own folder is changed, for example from
    // 0755 to 0700.
    if ((st.st_mode & 0777) != 0700 && ::chmod(root.c_str(), 0700) != 0) return fail(CoreError::io_errno(root, errno));
    return rooted(root / "data", root / "config", root / "cache");
}

AppPaths AppPaths::with_resources(std::filesystem::path folder) const {
    AppPaths copy = *this;
    copy.resources = std::move(folder);
    return copy;
}

Result<void> AppPaths::ensure() const {
    for (const std::filesystem::path& folder : {data, config, cache, tessdata(), pdfium(), prompts()}) {
        if (int err = make_private_folders(folder)) return fail(CoreError::io_errno(folder, err));
    }
    return {};
}

std::filesystem::path resources_beside(const std::filesystem::path& executable) {
    std::filesystem::path folder = executable.parent_path();
    std::filesystem::path parent = folder.parent_path();
    // /X.app/Contents/MacOS/x gives /X.app/Contents/Resources, while /opt/k/x gives
    // /opt/k/resources.
    if (folder.has_parent_path() && folder.filename() == "MacOS" && parent.filename() == "Contents")
        return parent / "Resources";
    return folder / "resources";
}

}  // namespace kavrin_core::paths
