#include "core/picture/encode.h"

#include <csetjmp>
#include <limits>
#include <vector>

#include <png.h>

namespace kavrin_core::picture {

namespace {

// Level 3 writes a rendered page about twice as fast as the default 6 for a few per cent more bytes.
constexpr int kPngLevel = 3;

void write_png(png_structp png, png_bytep data, png_size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

bool fits(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
    constexpr std::uint32_t most = std::numeric_limits<int>::max() / 4;
    return width > 0 && height > 0 && width < most && height < most &&
           rgba.size() == std::size_t{width} * height * 4;
}

}  // namespace

std::optional<std::string> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
    if (!fits(width, height, rgba)) return std::nullopt;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    std::string out;
    out.reserve(rgba.size() / 8);
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(rgba.data() + std::size_t{y} * width * 4);
    // volatile: set between setjmp and a possible longjmp back into this frame.
    volatile bool ok = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &out, write_png, nullptr);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // One cheap filter instead of trying all five on every row: rendered pages
        // are mostly flat colour, where the choice barely changes the size.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_compression_level(png, kPngLevel);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok) return std::nullopt;
    return out;
}


}  // namespace kavrin_core::picture
