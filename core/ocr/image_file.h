// Decoding an image file given for recognition, with the format its extension names.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/pdf/engine.h"

namespace kavrin_core::ocr {

// The picture as 8-bit RGBA. Ocr "{path}: {message}" when the file cannot be opened,
// is not the format its extension names, has no decoder here, or would be larger than
// the PDF engine's bitmaps may be (judged from its header, before decoding).
Result<pdf::RgbaImage> read_image_file(const std::filesystem::path& path);
// The picture's pixel size from its header alone, with the same checks and errors.
Result<pdf::PageSize> read_image_size(const std::filesystem::path& path);

// The resolution the file declares (PNG, JPEG and TIFF headers), when it declares one.
std::optional<std::uint32_t> read_image_dpi(const std::filesystem::path& path);

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The picture's size from its header alone, under the same checks as read_image_file;
// otherwise the message (without the path) saying why it cannot be read.
std::expected<ImageSize, std::string> read_image_header(const std::filesystem::path& path);

}  // namespace kavrin_core::ocr
