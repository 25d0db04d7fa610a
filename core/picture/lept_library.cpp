/*
 * Loads the two image libraries on first use and keeps each function table, or its error, for the
 * life of the process. The load functions report a failure as an error value, while the plain
 * accessors hand out the same table unchecked, so a successful load has to come first.
 */
#include "core/picture/lept_library.h"

#include <string>

#include "core/shared_library.h"

namespace kavrin_core::picture {

namespace {

template <class Library>
struct Loaded {
    Library library;
    std::string error;  // empty when loaded
};

// Expands inside a loader and relies on its locals handle, soname and out; the first function not
// found returns from that loader at once.
#define KAVRIN_PICTURE_RESOLVE(name) \
    if (!shared_library::find(handle, #name, out.library.name, soname, "image library", out.error)) return out;

Loaded<LeptLibrary> load_lept() {
    Loaded<LeptLibrary> out;
    const char* soname = KAVRIN_LEPT_LIBRARY;
    void* handle = shared_library::open(soname, "image library", out.error);
    if (!handle) return out;
    KAVRIN_LEPT_FUNCTIONS(KAVRIN_PICTURE_RESOLVE)
    // Its failures come back as our error values instead.
    out.library.setMsgSeverity(L_SEVERITY_NONE);
    return out;
}

Loaded<TiffLibrary> load_tiff() {
    Loaded<TiffLibrary> out;
    const char* soname = KAVRIN_TIFF_LIBRARY;
    void* handle = shared_library::open(soname, "image library", out.error);
    if (!handle) return out;
    KAVRIN_TIFF_FUNCTIONS(KAVRIN_PICTURE_RESOLVE)
    return out;
}

#undef KAVRIN_PICTURE_RESOLVE

// The static is initialised once even when threads race here, and a failed load is remembered too,
// so it is not tried again.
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

// Does not look at the error: after a failed load the table can hold null pointers.
const LeptLibrary& lept() { return lept_loaded().library; }
const TiffLibrary& libtiff() { return tiff_loaded().library; }

}  // namespace kavrin_core::picture
