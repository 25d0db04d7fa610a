// Where tests find the repository's files and the programs built beside them.
#pragma once

#include <filesystem>

namespace kavrin_test {

// The repository root: KAVRIN_SOURCE_DIR when set, else the tree the tests were built from.
std::filesystem::path source_dir();

// The folder of the running program, where the helper programs are built too.
inline std::filesystem::path bin_dir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

}  // namespace kavrin_test
