#include "core/secrets/secret_library.h"

#include <string>
#include <string_view>

#include "core/shared_library.h"

namespace kavrin_core::secrets {

namespace {

struct Loaded {
    SecretLibrary library;
    std::string error;  // empty when loaded
};

Loaded load() {
    Loaded out;
    // Kept loaded to the end: GIO's threads and types outlive any owner here.
    const char* soname = KAVRIN_SECRET_LIBRARY;
    const std::string_view what = "keychain library";
    void* handle = shared_library::open(soname, what, out.error);
    if (!handle) return out;
#define KAVRIN_SECRET_RESOLVE(name) \
    if (!shared_library::find(handle, "secret_" #name, out.library.name, soname, what, out.error)) return out;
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
