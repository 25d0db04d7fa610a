#include "app/text/blink.h"

#include <cmath>

namespace kavrin_desktop::text {

bool caret_shown(double now, double since) {
    const double t = now - since;
    return t < 0.0 || std::fmod(t, 2 * kBlinkHalf) < kBlinkHalf;
}

std::chrono::milliseconds until_blink(double now, double since) {
    const double t = std::max(now - since, 0.0);
    const double left = kBlinkHalf - std::fmod(t, kBlinkHalf);
    // One millisecond past the change, so the frame it asks for falls after it.
    return std::chrono::milliseconds(static_cast<long>(std::ceil(left * 1000.0)) + 1);
}

}  // namespace kavrin_desktop::text
