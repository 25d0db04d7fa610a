/*
 * Finds the repository root at run time, with a path compiled in as the fallback.
 */
#include "tests/support/dirs.h"

#include <cstdlib>

namespace kavrin_test {

std::filesystem::path source_dir() {
    const char* root = std::getenv("KAVRIN_SOURCE_DIR");
    return root ? std::filesystem::path(root) : std::filesystem::path(KAVRIN_SUPPORT_SOURCE_DIR);
}

}  // namespace kavrin_test
