#include "core/ocr/tilt.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kavrin_core::ocr {

namespace {

// Leptonica's own deskew limits: a smaller angle is not worth the resampling, and a
// weaker peak of its line sweep is not a measured tilt.
constexpr float SMALLEST_DEGREES = 0.1f;
constexpr float LEAST_CONFIDENCE = 3.0f;
// Otsu's score fraction, as Leptonica's own examples use it.
constexpr l_float32 OTSU_SCORE_FRACTION = 0.1f;

float radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

// Ink and paper told apart by the page's own grey levels (Otsu's threshold), not by a
// fixed level: faded print, pencil or a light copy is lighter than 130, and the paper
// of a dim photo darker.
PixPtr ink_of(PIX* grey) {
    const picture::LeptLibrary& lept = picture::lept();
    PIX* binary = nullptr;
    const l_int32 w = lept.pixGetWidth(grey), h = lept.pixGetHeight(grey);
    if (w >= 16 && h >= 16 &&
        lept.pixOtsuAdaptiveThreshold(grey, w, h, 0, 0, OTSU_SCORE_FRACTION, nullptr, &binary) == 0 && binary)
        return PixPtr(binary);
    return PixPtr(lept.pixConvertTo1(grey, 128));
}

}  // namespace

Tilt find_tilt(PIX* grey) {
    const picture::LeptLibrary& lept = picture::lept();
    Tilt none;
    if (!grey) return none;
    none.cx = static_cast<float>(lept.pixGetWidth(grey)) / 2;
    none.cy = static_cast<float>(lept.pixGetHeight(grey)) / 2;
    PixPtr ink = ink_of(grey);
    if (!ink) return none;
    l_float32 angle = 0, confidence = 0;
    if (lept.pixFindSkew(ink.get(), &angle, &confidence) != 0) return none;
    if (!std::isfinite(angle) || confidence < LEAST_CONFIDENCE || std::abs(angle) < SMALLEST_DEGREES) return none;
    return Tilt{angle, none.cx, none.cy};
}

PixPtr straighten(PIX* grey, const Tilt& tilt) {
    const picture::LeptLibrary& lept = picture::lept();
    // The corners turned in take the paper's grey (the median: most of a page is paper). White
    // corners on a dim photo would make the recogniser's own threshold take the paper for ink.
    l_uint32 paper = 255;
    if (lept.pixGetDepth(grey) != 8 || lept.pixGetRankValue(grey, 4, 0.5f, &paper) != 0) paper = 255;
    if (lept.pixGetDepth(grey) == 8)
        return PixPtr(
            lept.pixRotateAMGray(grey, radians(tilt.degrees), static_cast<l_uint8>(std::min<l_uint32>(paper, 255))));
    return PixPtr(lept.pixRotate(grey, radians(tilt.degrees), L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
}

void turn_back(OcrPage& page, const Tilt& tilt) {
    if (tilt.degrees == 0) return;
    // The straightened image is the original turned clockwise (y down) about the
    // centre; a point goes back by the opposite turn.
    const float c = std::cos(radians(tilt.degrees)), s = std::sin(radians(tilt.degrees));
    const auto back = [&](float& x, float& y) {
        const float dx = x - tilt.cx, dy = y - tilt.cy;
        x = tilt.cx + c * dx + s * dy;
        y = tilt.cy - s * dx + c * dy;
    };
    for (OcrWord& w : page.words) {
        float x = w.left + w.width / 2, y = w.top + w.height / 2;
        back(x, y);
        w.left = x - w.width / 2;
        w.top = y - w.height / 2;
    }
    for (OcrLine& l : page.lines) {
        back(l.x1, l.y1);
        back(l.x2, l.y2);
    }
}

}  // namespace kavrin_core::ocr
