// Transparent pixels as a viewer shows them: over a white page. Scans saved with a
// transparent background keep their ink in the alpha channel alone.
#pragma once

#include <cstdint>

namespace kavrin_core::ocr {

inline std::uint8_t over_white(std::uint8_t channel, std::uint8_t alpha) {
    return static_cast<std::uint8_t>((channel * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

}  // namespace kavrin_core::ocr
