/*
 * Decodes a TIFF held in memory to 8-bit RGBA through libtiff, for the files decode_rgba could not
 * read with Leptonica. The callbacks let libtiff read and seek over the byte span as if it were a
 * file, sharing one position in Source. decode_tiff opens it, checks the layout and size from the
 * tags, then converts row by row. Grey, RGB and CMYK with 8 or 16 bits a sample are taken, each
 * with at most one extra sample, which is used as alpha.
 */
#include "core/picture/tiff_decode.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/picture/lept_library.h"

namespace kavrin_core::picture {
namespace {

// The bytes libtiff reads through its client callbacks.
struct Source {
    // A view, not a copy: the caller's bytes must stay alive while the TIFF is open.
    std::span<const std::uint8_t> bytes;
    toff_t at = 0;
};

// Gives fewer bytes than asked near the end and 0 at or past it, where a seek may have put the
// position.
tsize_t read_bytes(thandle_t handle, tdata_t into, tsize_t size) {
    auto* s = static_cast<Source*>(handle);
    if (size <= 0 || s->at >= s->bytes.size()) return 0;
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(size), s->bytes.size() - s->at);
    std::memcpy(into, s->bytes.data() + s->at, n);
    s->at += n;
    return static_cast<tsize_t>(n);
}
tsize_t write_bytes(thandle_t, tdata_t, tsize_t) { return 0; }
// The position is not held to the size; read_bytes deals with one beyond the end.
toff_t seek_to(thandle_t handle, toff_t offset, int whence) {
    auto* s = static_cast<Source*>(handle);
    const toff_t base = whence == SEEK_CUR ? s->at : whence == SEEK_END ? s->bytes.size() : 0;
    s->at = base + offset;
    return s->at;
}
int close_source(thandle_t) { return 0; }
toff_t source_size(thandle_t handle) { return static_cast<Source*>(handle)->bytes.size(); }
// Returning 0 says there is no mapping, so libtiff goes through read_bytes.
int map_none(thandle_t, tdata_t*, toff_t*) { return 0; }
void unmap_none(thandle_t, tdata_t, toff_t) {}

struct TiffClose {
    void operator()(TIFF* tiff) const { libtiff().TIFFClose(tiff); }
};

// Sample `i` of a row as 0..255.
std::uint8_t sample(const std::uint8_t* row, std::size_t i, std::uint16_t bits) {
    if (bits == 8) return row[i];
    std::uint16_t v;
    std::memcpy(&v, row + i * 2, 2);  // libtiff hands samples in the machine's order
    // Keeps the high byte of a 16-bit sample: 0x80FF becomes 0x80.
    return static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

std::optional<Rgba> decode_tiff(std::span<const std::uint8_t> bytes) {
    // Comes before everything else because TiffClose uses libtiff(), which needs a successful
    // load.
    auto loaded = load_libtiff();
    if (!loaded) return std::nullopt;
    const TiffLibrary& lib = **loaded;
    // libtiff's warnings and errors go nowhere: a refusal is our value.
    lib.TIFFSetWarningHandler(nullptr);
    lib.TIFFSetErrorHandler(nullptr);
    // Declared before the TIFF handle so that it is destroyed after it: the handle keeps a pointer
    // to it.
    Source source{bytes};
    std::unique_ptr<TIFF, TiffClose> tiff(lib.TIFFClientOpen("picture", "rm", &source, read_bytes, write_bytes, seek_to,
                                                             close_source, source_size, map_none, unmap_none));
    if (!tiff) return std::nullopt;
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, spp = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, inkset = INKSET_CMYK;
    if (!lib.TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !lib.TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) ||
        !lib.TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric))
        return std::nullopt;
    // These tags may be absent from the file; libtiff then supplies the default it has for them.
    lib.TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    lib.TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    lib.TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    lib.TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_INKSET, &inkset);
    // Only interleaved samples are read, and the size caps are checked here before the pixel
    // buffer is allocated.
    if ((bits != 8 && bits != 16) || planar != PLANARCONFIG_CONTIG || width == 0 || height == 0 || width > kMaxSide ||
        height > kMaxSide || std::uint64_t{width} * height > kMaxPixels)
        return std::nullopt;
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const bool rgb = photometric == PHOTOMETRIC_RGB;
    const bool cmyk = photometric == PHOTOMETRIC_SEPARATED && inkset == INKSET_CMYK;
    // Colour samples per pixel; 0 marks a colour model that is refused below.
    const std::uint16_t colours = grey ? 1 : rgb ? 3 : cmyk ? 4 : 0;
    // RGB passes with 3 or 4 samples a pixel; 2 or 5 are refused.
    if (colours == 0 || spp < colours || spp > colours + 1) return std::nullopt;
    const bool alpha = spp == colours + 1;
    const tmsize_t row_size = lib.TIFFScanlineSize(tiff.get());
    // The pixel loop indexes the row by width and sample count, so a shorter scanline would be
    // read past its end. 100 pixels of 4 samples at 16 bits need 800 bytes.
    if (row_size < static_cast<tmsize_t>(std::size_t{width} * spp * bits / 8)) return std::nullopt;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(row_size));

    Rgba out;
    out.width = width;
    out.height = height;
    out.grey = grey;
    out.pixels.resize(std::size_t{width} * height * 4);
    std::uint8_t* dst = out.pixels.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        // One unreadable row refuses the whole picture; no partly filled result is returned.
        if (lib.TIFFReadScanline(tiff.get(), row.data(), y, 0) < 0) return std::nullopt;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t first = std::size_t{x} * spp;
            std::uint8_t r, g, b;
            if (grey) {
                const std::uint8_t v = sample(row.data(), first, bits);
                // Where the file stores 0 as white the value is inverted, so 0 becomes 255.
                r = g = b = photometric == PHOTOMETRIC_MINISWHITE ? 255 - v : v;
            } else if (rgb) {
                r = sample(row.data(), first, bits);
                g = sample(row.data(), first + 1, bits);
                b = sample(row.data(), first + 2, bits);
            } else {
                // Inks are inverted and scaled by what black leaves: a cyan of 55 with a black of
                // 155 gives k = 100 and red 200 * 100 / 255 = 78.
                const unsigned k = 255 - sample(row.data(), first + 3, bits);
                r = static_cast<std::uint8_t>((255 - sample(row.data(), first, bits)) * k / 255);
                g = static_cast<std::uint8_t>((255 - sample(row.data(), first + 1, bits)) * k / 255);
                b = static_cast<std::uint8_t>((255 - sample(row.data(), first + 2, bits)) * k / 255);
            }
            *dst++ = r;
            *dst++ = g;
            *dst++ = b;
            *dst++ = alpha ? sample(row.data(), first + colours, bits) : 0xFF;
        }
    }
    return out;
}

}  // namespace kavrin_core::picture
