/*
 * Chooses the profile folder for a conversion: the kept one if its lock can be had without
 * waiting, otherwise a path in the caller's temporary folder. Each failed check on the way leads
 * to that fallback instead of an error. The lock belongs to the descriptor stored in the object,
 * which therefore has to live as long as the profile is in use.
 */
#include "core/convert/soffice_profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "core/paths.h"

namespace kavrin_core::convert {

namespace fs = std::filesystem;

namespace {

// A folder of this user's only, made when missing; not a link another could have planted.
bool private_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat looks at a link itself, so a link fails the directory test even when it leads to a
    // folder.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    return (st.st_mode & 0777) == 0700 || ::chmod(folder.c_str(), 0700) == 0;
}

}  // namespace

SofficeProfile SofficeProfile::take(const fs::path& temp) {
    SofficeProfile fallback(temp / "profile", file_io::Fd());
    auto paths = paths::AppPaths::discover();
    if (!paths) return fallback;
    const fs::path root = paths->cache / "libreoffice";
    if (!private_folder(root)) return fallback;
    // The lock file lies beside the profile, not inside it, so reset() can delete the profile
    // while the lock stays held.
    file_io::Fd lock(::open((root / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.valid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return fallback;
    const fs::path profile = root / "profile";
    if (!private_folder(profile)) return fallback;
    return SofficeProfile(profile, std::move(lock));
}

void SofficeProfile::reset() const {
    std::error_code ec;
    fs::remove_all(path_, ec);
    if (kept()) private_folder(path_);
}

}  // namespace kavrin_core::convert
