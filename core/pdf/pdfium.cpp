/*
 * Binds the PDF engine at run time and turns its failures into the program's errors. bind_pdfium
 * tries the given folder, then the system's library search, and initialises the engine before
 * handing out the function table. Engine load codes become texts whose opening words other code
 * matches on, so those words carry meaning.
 */
#include "core/pdf/pdfium.h"

#include <dlfcn.h>

#include <fmt/format.h>

namespace kavrin_core::pdf {
namespace {

// Loads one library file and binds every function, or says what failed.
std::expected<Pdfium, std::string> load(const std::string& file) {
    // Clears any older error, so the text read after a failed dlopen belongs to that call.
    dlerror();
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        return std::unexpected(std::string(why ? why : "cannot load the library"));
    }
    Pdfium api;
    api.library = library;
    // Keeps the first absent name only; binding still runs through the whole list.
    std::string missing;
#define KAVRIN_PDFIUM_BIND(name)                                                          \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, #name));               \
    if (!api.name && missing.empty()) missing = #name;
    KAVRIN_PDFIUM_FUNCTIONS(KAVRIN_PDFIUM_BIND)
#undef KAVRIN_PDFIUM_BIND
#define KAVRIN_PDFIUM_BIND_OPTIONAL(name) api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, #name));
    KAVRIN_PDFIUM_OPTIONAL_FUNCTIONS(KAVRIN_PDFIUM_BIND_OPTIONAL)
#undef KAVRIN_PDFIUM_BIND_OPTIONAL
    if (!missing.empty()) {
        // The pointers already bound lead into this library, so the table is dropped along with
        // it.
        dlclose(library);
        return std::unexpected(fmt::format("{}: function {} not found", file, missing));
    }
    return api;
}

}  // namespace

Result<Pdfium> bind_pdfium(const std::filesystem::path& dir) {
    auto api = load((dir / PDFIUM_LIBRARY).string());
    if (!api) {
        // A bare file name without a slash makes dlopen search the system's library paths.
        auto system = load(PDFIUM_LIBRARY);
        if (!system)
            return fail(CoreError::pdf(
                fmt::format("cannot load pdfium from {}: {}; system library: {}", dir.string(), api.error(), system.error())));
        api = std::move(system);
    }
    api->FPDF_InitLibrary();
    return *api;
}

// pdf_read compares the starts "format error", "page error" and "unknown error" to decide whether
// to retry through a copy, so rewording them changes which files are retried.
PdfiumError PdfiumError::of_load(unsigned long code, bool password_given) {
    switch (code) {
        case FPDF_ERR_FILE: return {"file error: the file cannot be found or opened"};
        case FPDF_ERR_FORMAT: return {"format error: not a PDF file, or a damaged one"};
        case FPDF_ERR_PASSWORD:
            if (password_given) return {std::string(kPasswordError) + "the password given is wrong"};
            return {std::string(kPasswordError) + "the file is password-protected and cannot be opened"};
        case FPDF_ERR_SECURITY: return {"security error: the document's security handler is not supported"};
        case FPDF_ERR_PAGE: return {"page error: a page cannot be found or read"};
        default: return {"unknown error"};
    }
}

CoreError pdf_error(const PdfiumError& failure) { return CoreError::pdf(failure.text); }

// An error of another kind yields null from get_if and counts as no password error.
bool is_password_error(const CoreError& error) {
    const auto* pdf = error.get_if<error::Pdf>();
    return pdf && pdf->text.starts_with(kPasswordError);
}

}  // namespace kavrin_core::pdf
