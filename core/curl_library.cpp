/*
 * Fills a table of libcurl function pointers at run time. The static in loaded() runs load() once,
 * even when several threads arrive together, and keeps the outcome, so a failed load is not tried
 * again. load_curl() turns a stored error into a Network error, while libcurl() skips that check,
 * which is why load_curl() must have succeeded first.
 */
#include "core/curl_library.h"

#include <string>
#include <string_view>

#include "core/shared_library.h"

namespace kavrin_core::http {

namespace {

struct Loaded {
    CurlLibrary library;
    std::string error;  // empty when loaded
};

Loaded load() {
    Loaded out;
    // Kept loaded to the end: transfers on job threads may outlive any owner here.
    const char* soname = KAVRIN_CURL_LIBRARY;
    const std::string_view what = "network library";
    void* handle = shared_library::open(soname, what, out.error);
    if (!handle) return out;
// For easy_init this looks up "curl_easy_init" and fills library.easy_init. The first name not
// found ends load(), leaving the later pointers null.
#define KAVRIN_CURL_RESOLVE(name) \
    if (!shared_library::find(handle, "curl_" #name, out.library.name, soname, what, out.error)) return out;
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
