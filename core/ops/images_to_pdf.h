// A new PDF with one A4 page per image, the image filling the page. Baseline-style
// 8-bit grey or colour JPEGs go in byte for byte; everything else is decoded,
// flattened onto white and stored as compressed pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "core/error.h"
#include "core/job.h"

namespace kavrin_core::ops {

struct JpegHeader {
    std::string_view color_space;  // "/DeviceGray" or "/DeviceRGB"
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const JpegHeader&) const = default;
};

// The frame header of a JPEG that can be passed through: 8-bit samples, 1 or 3 components.
std::optional<JpegHeader> jpeg_header(std::span<const std::uint8_t> bytes);

// The image XObject's dictionary, without /Filter.
QPDFObjectHandle image_dictionary(std::uint32_t width, std::uint32_t height, std::string_view color_space);

// RGBA pixels composited over white: 3 bytes a pixel.
std::vector<std::uint8_t> flatten_alpha(std::span<const std::uint8_t> rgba);

Result<void> images_to_pdf(std::span<const std::filesystem::path> images, const std::filesystem::path& output,
                           const job::JobContext& ctx);

}  // namespace kavrin_core::ops
