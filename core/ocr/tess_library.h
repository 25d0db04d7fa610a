// Tesseract, loaded at the first recognition rather than with the program: it brings a
// large tree of libraries the start does not need, OpenMP among them, and OpenMP reads
// its thread limit (see process/one_openmp_thread.h) only as it loads.
#pragma once

#include <tesseract/capi.h>

#include "core/error.h"

namespace kavrin_core::ocr {

// The functions of Tesseract's C interface the engine calls.
#define KAVRIN_TESS_FUNCTIONS(X)                                                           \
    X(TessBaseAPICreate) X(TessBaseAPIDelete) X(TessBaseAPIInit3) X(TessBaseAPISetVariable) \
    X(TessBaseAPISetImage2) X(TessBaseAPISetSourceResolution) X(TessBaseAPIRecognize)       \
    X(TessBaseAPIGetTsvText) X(TessBaseAPIGetUTF8Text) X(TessBaseAPIMeanTextConf)           \
    X(TessBaseAPIClear) X(TessBaseAPIGetIterator) X(TessResultIteratorDelete)               \
    X(TessResultIteratorGetPageIterator) X(TessResultIteratorNext)                          \
    X(TessPageIteratorBoundingBox) X(TessPageIteratorIsAtBeginningOf)                       \
    X(TessPageIteratorBaseline) X(TessDeleteText)

struct TessLibrary {
#define KAVRIN_TESS_MEMBER(name) decltype(&::name) name = nullptr;
    KAVRIN_TESS_FUNCTIONS(KAVRIN_TESS_MEMBER)
#undef KAVRIN_TESS_MEMBER
};

// Loads Tesseract once (the first call; later calls return the same), with OpenMP held to
// one thread. An Ocr error when the library or one of its functions is missing.
Result<const TessLibrary*> load_tesseract();

// The loaded library; only after `load_tesseract` succeeded (every Tesseract object was
// made through it).
const TessLibrary& tesseract_library();

}  // namespace kavrin_core::ocr
