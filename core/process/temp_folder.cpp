/*
 * Makes a uniquely named folder and deletes it with its content on destruction; a moved-from
 * object has an empty path and deletes nothing.
 */
#include "core/process/temp_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <string>

namespace kavrin_core::process {

Result<TempFolder> TempFolder::create() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "kavrin-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) return fail(CoreError::io_errno(base, errno));
    return TempFolder(std::filesystem::path(pattern));
}

TempFolder::~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace kavrin_core::process
