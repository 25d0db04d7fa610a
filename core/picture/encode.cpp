#include "core/picture/encode.h"

#include <limits>
#include <vector>

#include <stb/stb_image_write.h>

namespace kavrin_core::picture {

namespace {

void append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

bool fits(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
    constexpr std::uint32_t most = std::numeric_limits<int>::max() / 4;
    return width > 0 && height > 0 && width < most && height < most &&
           rgba.size() == std::size_t{width} * height * 4;
}

}  // namespace

std::optional<std::string> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
    if (!fits(width, height, rgba)) return std::nullopt;
    std::string out;
    if (!stbi_write_png_to_func(append, &out, static_cast<int>(width), static_cast<int>(height), 4, rgba.data(),
                                static_cast<int>(width * 4)))
        return std::nullopt;
    return out;
}

std::optional<std::string> encode_jpeg(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                                       int quality) {
    if (!fits(width, height, rgba)) return std::nullopt;
    std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
    for (std::size_t i = 0, j = 0; i < rgba.size(); i += 4, j += 3) {
        rgb[j] = rgba[i];
        rgb[j + 1] = rgba[i + 1];
        rgb[j + 2] = rgba[i + 2];
    }
    std::string out;
    if (!stbi_write_jpg_to_func(append, &out, static_cast<int>(width), static_cast<int>(height), 3, rgb.data(),
                                quality))
        return std::nullopt;
    return out;
}

}  // namespace kavrin_core::picture
