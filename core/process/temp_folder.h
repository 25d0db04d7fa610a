// A private folder for the files of one child run, removed with its content when
// the owner goes, on success and on failure alike.
#pragma once

#include <filesystem>

#include "core/error.h"

namespace kavrin_core::process {

class TempFolder {
public:
    // A new, uniquely named folder (mode 0700) in the system's temporary folder;
    // the Io error names that temporary folder.
    static Result<TempFolder> create();

    TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    TempFolder& operator=(TempFolder&&) = delete;
    TempFolder(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const { return path_; }

private:
    explicit TempFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace kavrin_core::process
