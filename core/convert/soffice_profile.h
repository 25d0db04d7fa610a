// The LibreOffice profile a conversion runs in. LibreOffice's first start in a new
// profile costs more than many conversions, so one private profile is kept in the cache
// folder and used by one conversion at a time; a conversion that finds it in use, or no
// cache folder, gets a new profile in its own temporary folder.
#pragma once

#include <filesystem>

#include "core/file_io.h"

namespace kavrin_core::convert {

class SofficeProfile {
public:
    // The kept profile when it can be had, else `temp`/"profile".
    static SofficeProfile take(const std::filesystem::path& temp);

    const std::filesystem::path& path() const { return path_; }
    bool kept() const { return lock_.valid(); }
    // Removes what LibreOffice left, so its next start makes the profile anew.
    void reset() const;

private:
    SofficeProfile(std::filesystem::path path, file_io::Fd lock) : path_(std::move(path)), lock_(std::move(lock)) {}

    std::filesystem::path path_;
    file_io::Fd lock_;  // held while the kept profile is in use
};

}  // namespace kavrin_core::convert
