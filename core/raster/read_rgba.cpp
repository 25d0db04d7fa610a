#include "core/raster/read_rgba.h"

#include <leptonica/allheaders.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/raster/pix.h"

namespace kavrin_core::raster {

std::expected<pdf::RgbaImage, std::string> read_rgba(const std::filesystem::path& path) {
    // Leptonica reports on stderr; its failures come back as our error values instead.
    static const bool quiet = (setMsgSeverity(L_SEVERITY_NONE), true);
    (void)quiet;
    if (::access(path.c_str(), R_OK) != 0) return std::unexpected(std::string(std::strerror(errno)));
    PixPtr pix(pixRead(path.c_str()));
    if (!pix) return std::unexpected(std::string("the image cannot be decoded"));
    const bool has_alpha = pixGetSpp(pix.get()) == 4 && pixGetDepth(pix.get()) == 32;
    PixPtr rgb(pixConvertTo32(pix.get()));
    if (!rgb) return std::unexpected(std::string("the image cannot be converted to RGBA"));
    const l_uint32 width = pixGetWidth(rgb.get()), height = pixGetHeight(rgb.get());
    const l_int32 wpl = pixGetWpl(rgb.get());
    const l_uint32* data = pixGetData(rgb.get());
    pdf::RgbaImage image{width, height, {}};
    image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    std::uint8_t* out = image.pixels.data();
    for (l_uint32 y = 0; y < height; ++y) {
        const l_uint32* line = data + static_cast<std::size_t>(y) * wpl;
        for (l_uint32 x = 0; x < width; ++x) {
            const l_uint32 word = line[x];  // 0xRRGGBBAA
            *out++ = static_cast<std::uint8_t>(word >> 24);
            *out++ = static_cast<std::uint8_t>(word >> 16);
            *out++ = static_cast<std::uint8_t>(word >> 8);
            *out++ = has_alpha ? static_cast<std::uint8_t>(word) : 255;
        }
    }
    return image;
}

}  // namespace kavrin_core::raster
