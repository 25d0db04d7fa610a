#include "core/spell/hunspell_library.h"

#include <dlfcn.h>

#include <string>

#include <fmt/format.h>

namespace kavrin_core::spell {

namespace {

struct Loaded {
    HunspellLibrary library;
    std::string error;  // empty when loaded
};

Loaded load() {
    Loaded out;
    // Kept loaded to the end: spellers are shared with jobs that may outlive any owner here.
    void* handle = ::dlopen(KAVRIN_HUNSPELL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        out.error = fmt::format("cannot load the spelling library {}: {}", KAVRIN_HUNSPELL_LIBRARY, why ? why : "");
        return out;
    }
#define KAVRIN_HUNSPELL_RESOLVE(name)                                                                        \
    out.library.name = reinterpret_cast<decltype(&::Hunspell_##name)>(::dlsym(handle, "Hunspell_" #name));    \
    if (!out.library.name) {                                                                                 \
        out.error =                                                                                          \
            fmt::format("the spelling library {} has no function Hunspell_{}", KAVRIN_HUNSPELL_LIBRARY, #name); \
        return out;                                                                                          \
    }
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
