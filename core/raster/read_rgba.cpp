/*
 * Loads a whole image file into memory, has the picture decoder turn the bytes into pixels and
 * copies those into the PDF engine's image type; a file that does not open and bytes that do not
 * decode each come back as an error text.
 */
#include "core/raster/read_rgba.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/picture/decode.h"

namespace kavrin_core::raster {

std::expected<pdf::RgbaImage, std::string> read_rgba(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(std::string(std::strerror(errno)));
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto decoded = picture::decode_rgba(bytes);
    if (!decoded) return std::unexpected(std::string("the image cannot be decoded"));
    pdf::RgbaImage image{decoded->width, decoded->height, {}};
    image.pixels.assign(decoded->pixels.begin(), decoded->pixels.end());
    return image;
}

}  // namespace kavrin_core::raster
