#include "core/secrets/secret_library.h"

#include <dlfcn.h>

#include <string>

#include <fmt/format.h>

namespace kavrin_core::secrets {

namespace {

struct Loaded {
    SecretLibrary library;
    std::string error;  // empty when loaded
};

Loaded load() {
    Loaded out;
    // Kept loaded to the end: GIO's threads and types outlive any owner here.
    void* handle = ::dlopen(KAVRIN_SECRET_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        out.error = fmt::format("keychain: cannot load {}: {}", KAVRIN_SECRET_LIBRARY, why ? why : "");
        return out;
    }
#define KAVRIN_SECRET_RESOLVE(name)                                                                   \
    out.library.name = reinterpret_cast<decltype(&::secret_##name)>(::dlsym(handle, "secret_" #name)); \
    if (!out.library.name) {                                                                          \
        out.error = fmt::format("keychain: {} has no function secret_{}", KAVRIN_SECRET_LIBRARY, #name); \
        return out;                                                                                   \
    }
    KAVRIN_SECRET_FUNCTIONS(KAVRIN_SECRET_RESOLVE)
#undef KAVRIN_SECRET_RESOLVE
    return out;
}

}  // namespace

Result<const SecretLibrary*> load_libsecret() {
    static const Loaded once = load();
    if (!once.error.empty()) return fail(CoreError::config(once.error));
    return &once.library;
}

}  // namespace kavrin_core::secrets
