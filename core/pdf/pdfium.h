// Binding the PDF engine library at run time: its function table, the lock
// that serialises binding and the once-filled cell holding the bound engine.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "core/error.h"
#include "pdfengine/fpdf_api.h"

namespace kavrin_core::pdf {

// Every engine function the program calls, bound by name.
#define KAVRIN_PDFIUM_FUNCTIONS(X)                                                                          \
    X(FPDF_InitLibrary) X(FPDF_GetLastError) X(FPDF_LoadCustomDocument) X(FPDF_CreateNewDocument)         \
    X(FPDF_CloseDocument) X(FPDF_GetPageCount) X(FPDF_SaveAsCopy) X(FPDF_GetFormType)                       \
    X(FPDFDOC_InitFormFillEnvironment) X(FPDFDOC_ExitFormFillEnvironment) X(FPDF_LoadPage) X(FPDF_ClosePage) \
    X(FPDF_GetPageWidthF) X(FPDF_GetPageHeightF) X(FPDF_GetPageBoundingBox) X(FPDFPage_GetRotation) X(FPDFBitmap_CreateEx)         \
    X(FPDFBitmap_FillRect)                                                                                 \
    X(FPDFBitmap_GetBuffer) X(FPDFBitmap_GetStride) X(FPDFBitmap_Destroy) X(FPDF_RenderPageBitmap)         \
    X(FPDF_RenderPageBitmap_Start) X(FPDF_RenderPage_Close) X(FPDF_FFLDraw) X(FPDFText_LoadPage) X(FPDFText_ClosePage) X(FPDFText_GetBoundedText)                  \
    X(FPDFText_FindStart) X(FPDFText_FindNext) X(FPDFText_FindClose) X(FPDFText_GetSchResultIndex)         \
    X(FPDFText_GetSchCount) X(FPDFText_CountRects) X(FPDFText_GetRect) X(FPDFPage_New)                     \
    X(FPDFPage_GenerateContent) X(FPDFPage_InsertObject) X(FPDFPageObj_Destroy) X(FPDFPageObj_Transform)   \
    X(FPDFPageObj_SetFillColor) X(FPDFPageObj_SetStrokeColor) X(FPDFPageObj_SetStrokeWidth)                \
    X(FPDFText_LoadFont) X(FPDFFont_Close) X(FPDFPageObj_CreateTextObj) X(FPDFText_SetText)                \
    X(FPDFTextObj_SetTextRenderMode) X(FPDFPageObj_CreateNewPath) X(FPDFPath_MoveTo) X(FPDFPath_LineTo) X(FPDFPath_Close)     \
    X(FPDFPath_SetDrawMode) X(FPDFPageObj_NewImageObj) X(FPDFImageObj_SetBitmap) X(FPDFPage_CreateAnnot)   \
    X(FPDFAnnot_SetURI) X(FPDFAnnot_SetRect) X(FPDFAnnot_SetStringValue) X(FPDFPage_CloseAnnot)

// Our engine's own extensions, bound when the library has them and null otherwise.
#define KAVRIN_PDFIUM_OPTIONAL_FUNCTIONS(X) \
    X(KVPDF_GetOmittedImageCount) X(KVPDF_ImageObj_SetEncoded) X(KVPDF_Text_LoadPageWithPause) \
        X(KVPDF_DropPageImages) X(KVPDF_TextObj_SetMirrored) X(KVPDF_TextObj_SetGlyphs) \
        X(KVPDF_DropDocumentPageImages) X(FPDFPageObj_SetDashArray)

// The bound engine: the loaded library (never unloaded) and its functions.
struct Pdfium {
    void* library = nullptr;
#define KAVRIN_PDFIUM_MEMBER(name) decltype(&::name) name = nullptr;
    KAVRIN_PDFIUM_FUNCTIONS(KAVRIN_PDFIUM_MEMBER)
    KAVRIN_PDFIUM_OPTIONAL_FUNCTIONS(KAVRIN_PDFIUM_MEMBER)
#undef KAVRIN_PDFIUM_MEMBER
};

// The platform's file name of the engine library.
inline constexpr const char* PDFIUM_LIBRARY = "libpdfium.so";

// Loads the library from `dir`, else by name through the system's library search,
// binds every function and initialises the engine.
Result<Pdfium> bind_pdfium(const std::filesystem::path& dir);

// Filled at most once, by the first successful binding; never emptied.
class PdfiumCell {
public:
    const Pdfium* get() const { return ready_.load(std::memory_order_acquire); }
    // Only under BINDING, and only while empty.
    void set(const Pdfium& value) {
        value_ = value;
        ready_.store(&value_, std::memory_order_release);
    }

private:
    Pdfium value_{};
    std::atomic<const Pdfium*> ready_{nullptr};
};

// Held by whoever binds the library, so at most one thread loads it.
inline std::mutex BINDING;
inline PdfiumCell PDFIUM;

// A failure reported by the engine, with a text naming its class or cause.
struct PdfiumError {
    std::string text;

    // The class of a failed load, from FPDF_GetLastError; whether a password was
    // given decides how a refused password is worded.
    static PdfiumError of_load(unsigned long code, bool password_given = false);
};

// How the text of a refused password starts.
inline constexpr std::string_view kPasswordError = "password error: ";

CoreError pdf_error(const PdfiumError& failure);
// Whether the error is a document that needs another password than the one given.
bool is_password_error(const CoreError& error);

}  // namespace kavrin_core::pdf
