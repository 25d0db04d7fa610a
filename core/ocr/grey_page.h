// A page image as Tesseract reads it: 8-bit grey, transparent parts white, turned level
// when it is tilted, in an uncompressed TIFF held in memory. Made outside any engine
// lock, and apart from the page image, which can be dropped before recognition.
#pragma once

#include <cstddef>

#include "core/error.h"
#include "core/ocr/handles.h"
#include "core/ocr/tilt.h"
#include "core/pdf/engine.h"

namespace kavrin_core::ocr {

struct GreyPage {
    LeptBytes tiff;
    std::size_t size = 0;
    Tilt tilt;  // how the recognised boxes go back onto the image given
};

Result<GreyPage> grey_page(const pdf::RgbaImage& image);
// The same in two steps, so that the page image can go between them: its grey copy,
// then that copy straightened and encoded.
Result<PixPtr> grey_pix(const pdf::RgbaImage& image);
Result<GreyPage> grey_page(PixPtr grey);

}  // namespace kavrin_core::ocr
