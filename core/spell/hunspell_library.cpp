#include "core/spell/hunspell_library.h"

#include <string>
#include <string_view>

#include "core/shared_library.h"

namespace kavrin_core::spell {

namespace {

struct Loaded {
    HunspellLibrary library;
    std::string error;  // empty when loaded
};

Loaded load() {
    Loaded out;
    // Kept loaded to the end: spellers are shared with jobs that may outlive any owner here.
    const char* soname = KAVRIN_HUNSPELL_LIBRARY;
    const std::string_view what = "spelling library";
    void* handle = shared_library::open(soname, what, out.error);
    if (!handle) return out;
#define KAVRIN_HUNSPELL_RESOLVE(name) \
    if (!shared_library::find(handle, "Hunspell_" #name, out.library.name, soname, what, out.error)) return out;
    KAVRIN_HUNSPELL_FUNCTIONS(KAVRIN_HUNSPELL_RESOLVE)
#undef KAVRIN_HUNSPELL_RESOLVE
    return out;
}

}  // namespace

Result<const HunspellLibrary*> load_hunspell() {
    static const Loaded once = load();
    if (!once.error.empty()) return fail(CoreError::config(once.error));
    return &once.library;
}

}  // namespace kavrin_core::spell
