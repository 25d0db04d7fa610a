// JPEG encoding of page images for the searchable PDF.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace kavrin_core::ocr {

// `components` bytes per pixel (1 grey, 3 RGB), rows from the top. The JPEG file, or
// the encoder's message.
std::expected<std::string, std::string> encode_jpeg(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                    std::uint32_t height, int components, int quality);

}  // namespace kavrin_core::ocr
