// Tar archives made in memory, gzip-compressed or not, for tests of archive readers.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kavrin_test {

// The entries (path, bytes), in order, as regular files with mode 0755.
std::string tgz(const std::vector<std::pair<std::string, std::string>>& entries, bool gzip = true);

}  // namespace kavrin_test
