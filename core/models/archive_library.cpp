/*
 * Opens the libarchive shared library at run time and looks up its functions one by one into a
 * table of pointers, stopping with an error text at the first one missing.
 */
#include "core/models/archive_library.h"

#include <string>
#include <string_view>

#include "core/shared_library.h"

namespace kavrin_core::models {

namespace {

struct Loaded {
    ArchiveLibrary library;
    std::string error;  // empty when loaded
};

Loaded load() {
    Loaded out;
    // Kept loaded to the end, as every library loaded at first use.
    const char* soname = KAVRIN_ARCHIVE_LIBRARY;
    const std::string_view what = "archive library";
    void* handle = shared_library::open(soname, what, out.error);
    if (!handle) return out;
#define KAVRIN_ARCHIVE_RESOLVE(name) \
    if (!shared_library::find(handle, #name, out.library.name, soname, what, out.error)) return out;
    KAVRIN_ARCHIVE_FUNCTIONS(KAVRIN_ARCHIVE_RESOLVE)
#undef KAVRIN_ARCHIVE_RESOLVE
    return out;
}

}  // namespace

Result<const ArchiveLibrary*> load_libarchive() {
    // A static local is initialised once, even with several threads calling, so a failed load is
    // remembered and not tried again.
    static const Loaded once = load();
    if (!once.error.empty()) return fail(CoreError::other(once.error));
    return &once.library;
}

}  // namespace kavrin_core::models
