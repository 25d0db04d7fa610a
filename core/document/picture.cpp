/*
 * Reads just enough of an encoded picture's header to tell its format and pixel size. picture_size
 * asks picture_kind to match the leading signature, then hands the same span to the reader for
 * that format. The readers rely on that match and check the length for the fields they go on to
 * read, because the byte helpers check nothing. Each size found passes through sized, which turns
 * a zero width or height into no answer, so a returned size has no zero side.
 */
#include "core/document/picture.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kavrin_core::document {

namespace {

using Span = std::span<const std::uint8_t>;

// The caller must know that every byte read exists: two from `at` here, three for le24, four for
// the 32-bit forms. Bytes 01 2C give 300 here and 11265 through le16.
std::uint32_t be16(Span b, std::size_t at) { return (std::uint32_t{b[at]} << 8) | b[at + 1]; }
std::uint32_t le16(Span b, std::size_t at) { return (std::uint32_t{b[at + 1]} << 8) | b[at]; }
std::uint32_t be32(Span b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
std::uint32_t le32(Span b, std::size_t at) { return (le16(b, at + 2) << 16) | le16(b, at); }
std::uint32_t le24(Span b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16);
}

// The length test runs before memcmp, so a span shorter than the signature is a plain mismatch.
bool starts(Span b, std::string_view sig, std::size_t at = 0) {
    return b.size() >= at + sig.size() && std::memcmp(b.data() + at, sig.data(), sig.size()) == 0;
}

std::optional<PictureSize> sized(PictureKind kind, std::uint32_t w, std::uint32_t h) {
    if (w == 0 || h == 0) return std::nullopt;
    return PictureSize{kind, w, h};
}

std::optional<PictureSize> png_size(Span b) {
    // The IHDR chunk comes first: width and height big-endian at 16 and 20.
    if (b.size() < 24 || !starts(b, "IHDR", 12)) return std::nullopt;
    return sized(PictureKind::Png, be32(b, 16), be32(b, 20));
}

std::optional<PictureSize> jpeg_size(Span b) {
    std::size_t i = 2;
    while (i + 4 <= b.size()) {
        // A segment must start with FF; anything else means the walk has lost its place, so it
        // gives up.
        if (b[i] != 0xFF) return std::nullopt;
        std::uint8_t marker = b[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            i += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker, hence the minimum of 2 and the
        // step of 2 + len: a segment at 2 with length 16 leads to the next at 20.
        std::uint32_t len = be16(b, i + 2);
        if (len < 2) return std::nullopt;
        // C4, C8 and CC lie in the range of frame headers but carry no frame size.
        bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            // After the length comes one precision byte, then height before width, so height is at
            // i + 5 and width at i + 7.
            if (i + 9 > b.size()) return std::nullopt;
            return sized(PictureKind::Jpeg, be16(b, i + 7), be16(b, i + 5));
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end or scan before any frame header
        i += 2 + len;
    }
    return std::nullopt;
}

std::optional<PictureSize> gif_size(Span b) {
    if (b.size() < 10) return std::nullopt;
    return sized(PictureKind::Gif, le16(b, 6), le16(b, 8));
}

std::optional<PictureSize> bmp_size(Span b) {
    if (b.size() < 26) return std::nullopt;
    std::uint32_t header = le32(b, 14);
    if (header == 12) return sized(PictureKind::Bmp, le16(b, 18), le16(b, 20));
    auto w = static_cast<std::int32_t>(le32(b, 18));
    auto h = static_cast<std::int32_t>(le32(b, 22));  // negative: rows stored top-down
    // INT32_MIN is refused because std::abs has no int result for it; a height of -480 passes and
    // becomes 480.
    if (w <= 0 || h == 0 || h == INT32_MIN) return std::nullopt;
    return sized(PictureKind::Bmp, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(std::abs(h)));
}

std::optional<PictureSize> webp_size(Span b) {
    if (b.size() < 30) return std::nullopt;
    if (starts(b, "VP8 ", 12)) {
        // Key frame start code 9D 01 2A, then 14-bit width and height.
        if (b[23] != 0x9D || b[24] != 0x01 || b[25] != 0x2A) return std::nullopt;
        return sized(PictureKind::Webp, le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF);
    }
    if (starts(b, "VP8L", 12)) {
        if (b[20] != 0x2F) return std::nullopt;
        // Both sides are stored less one in 14 bits each: 100 by 50 is 99 + (49 << 14) = 802915,
        // which unpacks to 99 + 1 and 49 + 1.
        std::uint32_t bits = le32(b, 21);
        return sized(PictureKind::Webp, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (starts(b, "VP8X", 12)) return sized(PictureKind::Webp, le24(b, 24) + 1, le24(b, 27) + 1);
    return std::nullopt;
}

std::optional<PictureSize> tiff_size(Span b) {
    bool little = b[0] == 'I';
    auto u16 = [&](std::size_t at) { return little ? le16(b, at) : be16(b, at); };
    auto u32 = [&](std::size_t at) { return little ? le32(b, at) : be32(b, at); };
    if (b.size() < 8) return std::nullopt;
    std::size_t ifd = u32(4);
    if (ifd + 2 > b.size()) return std::nullopt;
    std::uint32_t entries = u16(ifd);
    std::uint32_t width = 0, height = 0;
    bool seen_width = false, seen_height = false;
    for (std::uint32_t e = 0; e < entries; ++e) {
        std::size_t at = ifd + 2 + std::size_t{e} * 12;
        if (at + 12 > b.size()) break;
        std::uint32_t tag = u16(at);
        std::uint32_t type = u16(at + 2);
        // A 16-bit value fills the first two bytes of the four-byte field, so its type decides the
        // read: a big-endian 640 read as 32 bits would come out as 41943040. Other types give 0,
        // which sized refuses for a side.
        std::uint32_t value = type == 3 ? u16(at + 8) : type == 4 ? u32(at + 8) : 0;
        // A repeated tag counts once, the first time, as the decoding library reads it.
        if (tag == 256 && !seen_width) width = value, seen_width = true;
        else if (tag == 257 && !seen_height) height = value, seen_height = true;
    }
    return sized(PictureKind::Tiff, width, height);
}

}  // namespace

std::optional<PictureKind> picture_kind(Span b) {
    if (starts(b, "\x89PNG\r\n\x1A\n")) return PictureKind::Png;
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return PictureKind::Jpeg;
    if (starts(b, "GIF87a") || starts(b, "GIF89a")) return PictureKind::Gif;
    if (starts(b, "BM")) return PictureKind::Bmp;
    if (starts(b, "RIFF") && starts(b, "WEBP", 8)) return PictureKind::Webp;
    // The explicit length 4 keeps the NUL inside each signature; built from the bare literal, the
    // view would stop before it.
    if (starts(b, std::string_view("II*\0", 4)) || starts(b, std::string_view("MM\0*", 4))) return PictureKind::Tiff;
    return std::nullopt;
}

std::optional<PictureSize> picture_size(Span b) {
    std::optional<PictureKind> kind = picture_kind(b);
    if (!kind) return std::nullopt;
    switch (*kind) {
        case PictureKind::Png: return png_size(b);
        case PictureKind::Jpeg: return jpeg_size(b);
        case PictureKind::Gif: return gif_size(b);
        case PictureKind::Bmp: return bmp_size(b);
        case PictureKind::Webp: return webp_size(b);
        case PictureKind::Tiff: return tiff_size(b);
    }
    return std::nullopt;
}

}  // namespace kavrin_core::document
