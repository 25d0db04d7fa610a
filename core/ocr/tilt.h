// A scan's tilt: found on the grey image given to recognition, turned out of it before
// Tesseract reads it (its line finding gives up a few degrees off level), and turned
// back into the recognised boxes so they lie on the image as it was.
#pragma once


#include "core/ocr/handles.h"
#include "core/ocr/ocr_page.h"

namespace kavrin_core::ocr {

// A turn of the page image about its centre; 0 degrees leaves it alone.
struct Tilt {
    float degrees = 0;  // clockwise, as the straightened image was turned
    float cx = 0, cy = 0;
};

// The tilt that levels the text of `grey` (8-bit), or none when the page is level
// within a tenth of a degree or its lines are too faint to tell.
Tilt find_tilt(PIX* grey);

// `grey` turned by the tilt at its own size, corners white; null when that fails.
PixPtr straighten(PIX* grey, const Tilt& tilt);

// Word boxes (same size, centre turned back) and baselines (both ends turned back) of
// a page recognised on the straightened image, in pixels of the original.
void turn_back(OcrPage& page, const Tilt& tilt);

}  // namespace kavrin_core::ocr
