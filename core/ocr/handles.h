// One owner for every Tesseract and Leptonica resource the engine holds.
#pragma once


#include <memory>

#include "core/ocr/tess_library.h"
#include "core/picture/pix.h"

namespace kavrin_core::ocr {

struct TessDeleter {
    void operator()(TessBaseAPI* api) const { tesseract_library().TessBaseAPIDelete(api); }
};
using TessPtr = std::unique_ptr<TessBaseAPI, TessDeleter>;

using picture::PixPtr;

struct TessResultIteratorDeleter {
    void operator()(TessResultIterator* it) const { tesseract_library().TessResultIteratorDelete(it); }
};
using TessResultIteratorPtr = std::unique_ptr<TessResultIterator, TessResultIteratorDeleter>;

// A text returned by Tesseract.
struct TessTextDeleter {
    void operator()(char* text) const { tesseract_library().TessDeleteText(text); }
};
using TessText = std::unique_ptr<char, TessTextDeleter>;

// A buffer Leptonica allocated for the caller.
struct LeptFree {
    void operator()(l_uint8* data) const { picture::lept().lept_free(data); }
};
using LeptBytes = std::unique_ptr<l_uint8, LeptFree>;

}  // namespace kavrin_core::ocr
