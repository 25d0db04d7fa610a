#include "core/models/archive_library.h"

#include <dlfcn.h>

#include <string>

#include <fmt/format.h>

namespace kavrin_core::models {

namespace {

struct Loaded {
    ArchiveLibrary library;
    std::string error;  // empty when loaded
};

Loaded load() {
    Loaded out;
    // Kept loaded to the end, as every library loaded at first use.
    void* handle = ::dlopen(KAVRIN_ARCHIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        out.error = fmt::format("cannot load the archive library {}: {}", KAVRIN_ARCHIVE_LIBRARY, why ? why : "");
        return out;
    }
#define KAVRIN_ARCHIVE_RESOLVE(name)                                                                     \
    out.library.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                      \
    if (!out.library.name) {                                                                             \
        out.error = fmt::format("the archive library {} has no function {}", KAVRIN_ARCHIVE_LIBRARY, #name); \
        return out;                                                                                      \
    }
    KAVRIN_ARCHIVE_FUNCTIONS(KAVRIN_ARCHIVE_RESOLVE)
#undef KAVRIN_ARCHIVE_RESOLVE
    return out;
}

}  // namespace

Result<const ArchiveLibrary*> load_libarchive() {
    static const Loaded once = load();
    if (!once.error.empty()) return fail(CoreError::other(once.error));
    return &once.library;
}

}  // namespace kavrin_core::models
