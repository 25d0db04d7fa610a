// Leptonica (and libtiff for the TIFFs it leaves out), loaded at the first picture decoded
// rather than with the program: they bring a dozen codec libraries the start does not need.
#pragma once

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include "core/error.h"

namespace kavrin_core::picture {

// The functions of Leptonica the program calls.
#define KAVRIN_LEPT_FUNCTIONS(X)                                                                       \
    X(pixCreate) X(pixClone) X(pixDestroy) X(pixReadMem) X(pixReadHeader) X(pixReadHeaderMem)          \
    X(pixWriteMem) X(pixGetWidth) X(pixGetHeight) X(pixGetDepth) X(pixGetSpp) X(pixGetWpl)             \
    X(pixGetData) X(pixGetColormap) X(pixConvertTo32) X(pixConvertTo1) X(pixOtsuAdaptiveThreshold)     \
    X(pixFindSkew) X(pixGetRankValue) X(pixRotate) X(pixRotateAMGray) X(findFileFormat)                \
    X(findFileFormatStream) X(fgetPngResolution) X(fgetJpegResolution) X(getTiffResolution)            \
    X(setMsgSeverity) X(lept_free)

// And those of libtiff.
#define KAVRIN_TIFF_FUNCTIONS(X)                                                                       \
    X(TIFFClientOpen) X(TIFFClose) X(TIFFGetField) X(TIFFGetFieldDefaulted) X(TIFFReadScanline)        \
    X(TIFFScanlineSize) X(TIFFSetErrorHandler) X(TIFFSetWarningHandler)

#define KAVRIN_PICTURE_MEMBER(name) decltype(&::name) name = nullptr;
struct LeptLibrary {
    KAVRIN_LEPT_FUNCTIONS(KAVRIN_PICTURE_MEMBER)
};
struct TiffLibrary {
    KAVRIN_TIFF_FUNCTIONS(KAVRIN_PICTURE_MEMBER)
};
#undef KAVRIN_PICTURE_MEMBER

// Load each library once (the first call; later calls return the same), Leptonica with its
// messages on stderr silenced. An error naming the library when it or a function is missing.
Result<const LeptLibrary*> load_leptonica();
Result<const TiffLibrary*> load_libtiff();

// The loaded library; only after its load succeeded (every image of it was made through it).
const LeptLibrary& lept();
const TiffLibrary& libtiff();

}  // namespace kavrin_core::picture
