// Recognising a picture from its first bytes and reading its pixel size from the
// header, without decoding it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kavrin_core::document {

enum class PictureKind { Png, Jpeg, Gif, Bmp, Webp, Tiff };

// The kind by signature, absent when the bytes are none of these.
std::optional<PictureKind> picture_kind(std::span<const std::uint8_t> bytes);

struct PictureSize {
    PictureKind kind;
    std::uint32_t width;
    std::uint32_t height;
};

// The kind and pixel size, absent when the kind is unknown or the header does
// not give a size.
std::optional<PictureSize> picture_size(std::span<const std::uint8_t> bytes);

}  // namespace kavrin_core::document
