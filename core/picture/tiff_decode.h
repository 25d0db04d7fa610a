// TIFFs Leptonica does not read: 16-bit samples with alpha, 16-bit CMYK. Read here a
// row at a time through libtiff and brought to 8-bit RGBA.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/picture/decode.h"

namespace kavrin_core::picture {

// Contiguous grey (with or without alpha), RGB(A) or CMYK samples of 8 or 16 bits;
// none for anything else or a file that cannot be read. The caller checks the size.
std::optional<Rgba> decode_tiff(std::span<const std::uint8_t> bytes);

}  // namespace kavrin_core::picture
