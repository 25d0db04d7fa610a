#include "core/ocr/tess_library.h"

#include <string>
#include <string_view>

#include "core/shared_library.h"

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
    const char* soname = KAVRIN_TESSERACT_LIBRARY;
    const std::string_view what = "OCR library";
    void* handle = shared_library::open(soname, what, out.error);
    if (!handle) return out;
#define KAVRIN_TESS_RESOLVE(name) \
    if (!shared_library::find(handle, #name, out.library.name, soname, what, out.error)) return out;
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
