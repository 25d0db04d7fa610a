#include "core/picture/decode.h"

#include <algorithm>
#include <iterator>

#include "core/document/picture.h"
#include "core/picture/pix.h"
#include "core/picture/tiff_decode.h"

namespace kavrin_core::picture {
namespace {

// Leptonica reads grey PNG with alpha as colour, so PNG says it in its header.
bool is_grey(std::span<const std::uint8_t> bytes, PIX* read) {
    constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() > 25 && std::equal(std::begin(png), std::end(png), bytes.begin()))
        return bytes[25] == 0 || bytes[25] == 4;
    const LeptLibrary& lept = picture::lept();
    return lept.pixGetDepth(read) <= 16 && lept.pixGetColormap(read) == nullptr && lept.pixGetSpp(read) == 1;
}

}  // namespace

bool fits(std::span<const std::uint8_t> bytes) {
    const auto within = [](std::uint64_t width, std::uint64_t height) {
        return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
    };
    const auto size = document::picture_size(bytes);
    if (!size || !within(size->width, size->height)) return false;
    // The decoder's own reading of the header, which is what it will allocate for: a file can
    // say one size to a plain header reader and another to the decoder (repeated TIFF tags).
    auto lept = load_leptonica();
    if (!lept) return false;
    l_int32 format = 0, width = 0, height = 0, bps = 0, spp = 0, cmap = 0;
    if ((*lept)->pixReadHeaderMem(bytes.data(), bytes.size(), &format, &width, &height, &bps, &spp, &cmap) != 0)
        return false;
    return width > 0 && height > 0 && within(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
}

std::optional<Rgba> decode_rgba(std::span<const std::uint8_t> bytes) {
    if (!fits(bytes)) return std::nullopt;
    const LeptLibrary& lept = picture::lept();
    PixPtr read(lept.pixReadMem(bytes.data(), bytes.size()));
    // Leptonica leaves out TIFFs with 16-bit samples beside alpha or as CMYK.
    if (!read && document::picture_kind(bytes) == document::PictureKind::Tiff) return decode_tiff(bytes);
    if (!read) return std::nullopt;
    // Every depth and colour map becomes 32 bits a pixel; a fourth sample is alpha.
    const bool alpha = lept.pixGetSpp(read.get()) == 4;
    PixPtr full(lept.pixGetDepth(read.get()) == 32 ? lept.pixClone(read.get()) : lept.pixConvertTo32(read.get()));
    if (!full) return std::nullopt;
    Rgba out;
    out.grey = is_grey(bytes, read.get());
    out.width = lept.pixGetWidth(full.get());
    out.height = lept.pixGetHeight(full.get());
    if (out.width == 0 || out.height == 0 || out.width > kMaxSide || out.height > kMaxSide) return std::nullopt;
    out.pixels.resize(std::size_t{out.width} * out.height * 4);
    const l_uint32* data = lept.pixGetData(full.get());
    const auto wpl = static_cast<std::size_t>(lept.pixGetWpl(full.get()));
    std::uint8_t* dst = out.pixels.data();
    for (std::uint32_t y = 0; y < out.height; ++y) {
        const l_uint32* row = data + y * wpl;
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const l_uint32 v = row[x];
            *dst++ = static_cast<std::uint8_t>(v >> L_RED_SHIFT);
            *dst++ = static_cast<std::uint8_t>(v >> L_GREEN_SHIFT);
            *dst++ = static_cast<std::uint8_t>(v >> L_BLUE_SHIFT);
            *dst++ = alpha ? static_cast<std::uint8_t>(v >> L_ALPHA_SHIFT) : 0xFF;
        }
    }
    return out;
}

}  // namespace kavrin_core::picture
