// Decoding an image file (TIFF, PNG, JPEG, ...) into 8-bit RGBA pixels.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "core/pdf/engine.h"

namespace kavrin_core::raster {

// The picture in `path` as RGBA rows from the top; opaque unless the file has alpha.
// The decoder's error text when it cannot be read.
std::expected<pdf::RgbaImage, std::string> read_rgba(const std::filesystem::path& path);

}  // namespace kavrin_core::raster
