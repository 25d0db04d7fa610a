#include "core/ocr/tess_library.h"

#include <dlfcn.h>

#include <string>

#include <fmt/format.h>

#include "core/process/one_openmp_thread.h"

namespace kavrin_core::ocr {

namespace {

struct Loaded {
    TessLibrary library;
    std::string error;  // empty when loaded
};

Loaded load() {
    Loaded out;
    // The program sets this before its first thread; a caller that did not is served
    // all the same.
    process::limit_openmp_to_one_thread();
    // Kept loaded to the end: its objects and threads may outlive any owner here.
    void* handle = ::dlopen(KAVRIN_TESSERACT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        out.error = fmt::format("cannot load the OCR library {}: {}", KAVRIN_TESSERACT_LIBRARY, why ? why : "");
        return out;
    }
#define KAVRIN_TESS_RESOLVE(name)                                                                        \
    out.library.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                      \
    if (!out.library.name) {                                                                             \
        out.error = fmt::format("the OCR library {} has no function {}", KAVRIN_TESSERACT_LIBRARY, #name); \
        return out;                                                                                      \
    }
    KAVRIN_TESS_FUNCTIONS(KAVRIN_TESS_RESOLVE)
#undef KAVRIN_TESS_RESOLVE
    return out;
}

const Loaded& loaded() {
    static const Loaded once = load();
    return once;
}

}  // namespace

Result<const TessLibrary*> load_tesseract() {
    const Loaded& l = loaded();
    if (!l.error.empty()) return fail(CoreError::ocr(l.error));
    return &l.library;
}

const TessLibrary& tesseract_library() { return loaded().library; }

}  // namespace kavrin_core::ocr
