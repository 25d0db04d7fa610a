#include "core/picture/lept_library.h"

#include <dlfcn.h>

#include <string>

#include <fmt/format.h>

namespace kavrin_core::picture {

namespace {

template <class Library>
struct Loaded {
    Library library;
    std::string error;  // empty when loaded
};

// Kept loaded to the end: images and the OCR library's own use of them may outlive any
// owner here.
void* open(const char* soname, std::string& error) {
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error = fmt::format("cannot load the image library {}: {}", soname, why ? why : "");
    }
    return handle;
}

#define KAVRIN_PICTURE_RESOLVE(name)                                                             \
    out.library.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));              \
    if (!out.library.name) {                                                                     \
        out.error = fmt::format("the image library {} has no function {}", soname, #name);       \
        return out;                                                                              \
    }

Loaded<LeptLibrary> load_lept() {
    Loaded<LeptLibrary> out;
    const char* soname = KAVRIN_LEPT_LIBRARY;
    void* handle = open(soname, out.error);
    if (!handle) return out;
    KAVRIN_LEPT_FUNCTIONS(KAVRIN_PICTURE_RESOLVE)
    // Its failures come back as our error values instead.
    out.library.setMsgSeverity(L_SEVERITY_NONE);
    return out;
}

Loaded<TiffLibrary> load_tiff() {
    Loaded<TiffLibrary> out;
    const char* soname = KAVRIN_TIFF_LIBRARY;
    void* handle = open(soname, out.error);
    if (!handle) return out;
    KAVRIN_TIFF_FUNCTIONS(KAVRIN_PICTURE_RESOLVE)
    return out;
}

#undef KAVRIN_PICTURE_RESOLVE

const Loaded<LeptLibrary>& lept_loaded() {
    static const Loaded<LeptLibrary> once = load_lept();
    return once;
}

const Loaded<TiffLibrary>& tiff_loaded() {
    static const Loaded<TiffLibrary> once = load_tiff();
    return once;
}

}  // namespace

Result<const LeptLibrary*> load_leptonica() {
    const auto& l = lept_loaded();
    if (!l.error.empty()) return fail(CoreError::other(l.error));
    return &l.library;
}

Result<const TiffLibrary*> load_libtiff() {
    const auto& l = tiff_loaded();
    if (!l.error.empty()) return fail(CoreError::other(l.error));
    return &l.library;
}

const LeptLibrary& lept() { return lept_loaded().library; }
const TiffLibrary& libtiff() { return tiff_loaded().library; }

}  // namespace kavrin_core::picture
