// Owners of the engine's handles, each closing its handle with the matching call.
#pragma once

#include <memory>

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

private:
    const Pdfium* api_;
    Handle h_;
};

using PageHandle = EngineHandle<FPDF_PAGE, &Pdfium::FPDF_ClosePage>;
using TextPageHandle = EngineHandle<FPDF_TEXTPAGE, &Pdfium::FPDFText_ClosePage>;
using SearchHandle = EngineHandle<FPDF_SCHHANDLE, &Pdfium::FPDFText_FindClose>;
using BitmapHandle = EngineHandle<FPDF_BITMAP, &Pdfium::FPDFBitmap_Destroy>;
using DocumentHandle = EngineHandle<FPDF_DOCUMENT, &Pdfium::FPDF_CloseDocument>;

}  // namespace kavrin_core::pdf
