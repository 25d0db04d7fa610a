// A C library opened at its first use rather than at start, and its functions
// looked up by name. A library once opened stays loaded to the end of the
// process: its objects and threads may outlive any owner here.
#pragma once

#include <dlfcn.h>

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace kavrin_core::shared_library {

// The library's handle; null, with `error` saying so, when it cannot be loaded.
// `what` names it for the user: "network library".
inline void* open(const char* soname, std::string_view what, std::string& error) {
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error = fmt::format("cannot load the {} {}: {}", what, soname, why ? why : "");
    }
    return handle;
}

// Points `function` at the library's `symbol`; false, with `error` saying so, when it has none.
template <class Function>
bool find(void* handle, const char* symbol, Function*& function, const char* soname, std::string_view what,
          std::string& error) {
    function = reinterpret_cast<Function*>(::dlsym(handle, symbol));
    if (!function) error = fmt::format("the {} {} has no function {}", what, soname, symbol);
    return function != nullptr;
}

}  // namespace kavrin_core::shared_library
