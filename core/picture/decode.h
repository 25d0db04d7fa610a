// Pictures decoded to 8-bit RGBA pixels. The pixel size is read from the
// header before anything is decoded, so a picture claiming an absurd size costs
// nothing and counts as undecodable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavrin_core::picture {

// The largest picture decoded: 2^28 pixels, 32,767 pixels a side.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;
inline constexpr std::uint32_t kMaxSide = 32767;

struct Rgba {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // rows from the top, 4 bytes a pixel, no padding
    bool grey = false;                 // the source held grey samples (with or without alpha)
};

// Whether the picture is one the decoder takes on: known, and within the caps both by its
// header and by the decoder's own reading of it.
bool fits(std::span<const std::uint8_t> bytes);

// The picture's pixels, the format recognised from the bytes; absent when it is
// no known picture, too large, or cannot be decoded.
std::optional<Rgba> decode_rgba(std::span<const std::uint8_t> bytes);

}  // namespace kavrin_core::picture
