// What identifies one opened state of one file in the document cache.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.h"

namespace kavrin_core::pdf {

// Whether two paths name the same file as written: compared component by component,
// so repeated separators, a trailing separator and "." components do not matter,
// letter case does, and ".." is not resolved. The separator is the platform's own:
// on Linux a backslash is an ordinary file-name character.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

struct DocumentKey {
    std::filesystem::path path;  // as the caller gave it
    std::optional<std::string> password;
    std::uint64_t len = 0;
    std::chrono::nanoseconds modified{};  // last write, since the epoch

    // Reads the file's metadata (one stat call); Io with the path when it cannot be read.
    static Result<DocumentKey> of(const std::filesystem::path& path, const std::optional<std::string>& password);

    bool operator==(const DocumentKey& other) const {
        return same_path(path, other.path) && password == other.password && len == other.len &&
               modified == other.modified;
    }
};

}  // namespace kavrin_core::pdf
