// Pictures written as files: PNG keeps the alpha channel, JPEG drops it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kavrin_core::picture {

// 8-bit RGBA rows from the top as PNG; absent when the encoder fails.
std::optional<std::string> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);
// The same pixels as 8-bit RGB JPEG at `quality` (1 to 100), alpha dropped.
std::optional<std::string> encode_jpeg(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                                       int quality);

}  // namespace kavrin_core::picture
