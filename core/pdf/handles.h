// Owners of the engine's handles, each closing its handle with the matching call.
#pragma once

#include <memory>
#include <utility>

#include "core/pdf/pdfium.h"

namespace kavrin_core::pdf {

template <class Handle, auto Close>
class EngineHandle {
public:
    EngineHandle(const Pdfium& api, Handle h) : api_(&api), h_(h) {}
    EngineHandle(const EngineHandle&) = delete;
    EngineHandle& operator=(const EngineHandle&) = delete;
    ~EngineHandle() {
        if (h_) (api_->*Close)(h_);
    }
    Handle get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    // Gives the handle up to a new owner (a page object inserted into its page).
    Handle release() { return std::exchange(h_, nullptr); }

private:
    const Pdfium* api_;
    Handle h_;
};

using PageHandle = EngineHandle<FPDF_PAGE, &Pdfium::FPDF_ClosePage>;
using TextPageHandle = EngineHandle<FPDF_TEXTPAGE, &Pdfium::FPDFText_ClosePage>;
using SearchHandle = EngineHandle<FPDF_SCHHANDLE, &Pdfium::FPDFText_FindClose>;
using BitmapHandle = EngineHandle<FPDF_BITMAP, &Pdfium::FPDFBitmap_Destroy>;
using DocumentHandle = EngineHandle<FPDF_DOCUMENT, &Pdfium::FPDF_CloseDocument>;
using PageObjectHandle = EngineHandle<FPDF_PAGEOBJECT, &Pdfium::FPDFPageObj_Destroy>;
using AnnotationHandle = EngineHandle<FPDF_ANNOTATION, &Pdfium::FPDFPage_CloseAnnot>;

}  // namespace kavrin_core::pdf
