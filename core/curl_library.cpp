#include "core/curl_library.h"

#include <dlfcn.h>

#include <string>

#include <fmt/format.h>

namespace kavrin_core::http {

namespace {

struct Loaded {
    CurlLibrary library;
    std::string error;  // empty when loaded
};

Loaded load() {
    Loaded out;
    // Kept loaded to the end: transfers on job threads may outlive any owner here.
    void* handle = ::dlopen(KAVRIN_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        out.error = fmt::format("cannot load the network library {}: {}", KAVRIN_CURL_LIBRARY, why ? why : "");
        return out;
    }
#define KAVRIN_CURL_RESOLVE(name)                                                                           \
    out.library.name = reinterpret_cast<decltype(&::curl_##name)>(::dlsym(handle, "curl_" #name));          \
    if (!out.library.name) {                                                                                \
        out.error = fmt::format("the network library {} has no function curl_{}", KAVRIN_CURL_LIBRARY, #name); \
        return out;                                                                                         \
    }
    KAVRIN_CURL_FUNCTIONS(KAVRIN_CURL_RESOLVE)
#undef KAVRIN_CURL_RESOLVE
    return out;
}

const Loaded& loaded() {
    static const Loaded once = load();
    return once;
}

}  // namespace

Result<const CurlLibrary*> load_curl() {
    const Loaded& l = loaded();
    if (!l.error.empty()) return fail(CoreError::network(l.error));
    return &l.library;
}

const CurlLibrary& libcurl() { return loaded().library; }

}  // namespace kavrin_core::http
