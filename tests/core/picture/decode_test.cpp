/*
 * Round-trips a tiny picture through Leptonica's writers and the decoder, then hands the decoder
 * headers that claim too much, cut data and junk. Every input is built in memory, so a case can
 * change just the bytes it is about. The PNG cases start from a file that decodes and patch its
 * header, while the TIFF cases write a whole directory by hand to repeat the size tags. The last
 * test also holds the size reader, the fits check and the decoder to the same answer for one file.
 */
#include "core/picture/decode.h"

#include <gtest/gtest.h>

#include <allheaders.h>

#include <array>
#include <initializer_list>
#include <utility>

#include "core/document/picture.h"
#include "tests/support/png.h"

namespace {

using kavrin_core::picture::decode_rgba;
using Bytes = std::vector<std::uint8_t>;

// A 4 x 3 picture of distinct colours written by Leptonica in `format`.
Bytes encoded(int format) {
    PIX* pix = pixCreate(4, 3, 32);
    // Red runs 0 to 180 and green 0 to 200, so nothing wraps in a byte and the twelve colours fit
    // a GIF palette without rounding.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) pixSetRGBPixel(pix, x, y, x * 60, y * 100, 200);
    l_uint8* data = nullptr;
    size_t size = 0;
    const bool ok = pixWriteMem(&data, &size, pix, format) == 0;
    pixDestroy(&pix);
    Bytes out;
    // The buffer pixWriteMem allocates is the caller's: it is copied out, then freed with
    // Leptonica's own function. A failed write leaves the result empty, which the test asserts
    // against.
    if (ok) out.assign(data, data + size);
    lept_free(data);
    return out;
}

TEST(DecodeRgba, ReadsEveryPictureFormatToRgbaPixels) {
    struct Case {
        const char* name;
        int format;
        // When false, only the dimensions and buffer length are compared, since JPEG and WebP may
        // shift the colours.
        bool lossless;
    };
    for (const Case& c : std::initializer_list<Case>{{"png", IFF_PNG, true},
                                                      {"jpeg", IFF_JFIF_JPEG, false},
                                                      {"webp", IFF_WEBP, false},
                                                      {"tiff", IFF_TIFF, true},
                                                      {"gif", IFF_GIF, true},
                                                      {"bmp", IFF_BMP, true}}) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = encoded(c.format);
        ASSERT_FALSE(bytes.empty());
        const auto rgba = decode_rgba(bytes);
        ASSERT_TRUE(rgba);
        EXPECT_EQ(rgba->width, 4u);
        EXPECT_EQ(rgba->height, 3u);
        ASSERT_EQ(rgba->pixels.size(), 4u * 3u * 4u);
        if (!c.lossless) continue;
        // The last pixel, where a wrong row stride or a flipped axis would show: (2 * 4 + 3) * 4 =
        // 44, so bytes 44 to 47 hold 3 * 60, 2 * 100, 200 and an opaque alpha.
        const std::size_t at = (2 * 4 + 3) * 4;  // x 3, y 2
        EXPECT_EQ(rgba->pixels[at], 180);
        EXPECT_EQ(rgba->pixels[at + 1], 200);
        EXPECT_EQ(rgba->pixels[at + 2], 200);
        EXPECT_EQ(rgba->pixels[at + 3], 255);
    }
}

TEST(DecodeRgba, RefusesOversizedHeadersAndJunk) {
    const std::string small = kavrin_test::rgb_png(2, 2, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{1, 2, 3}; });
    Bytes png(small.begin(), small.end());
    // The unchanged file must decode first, or the refusals below would prove nothing.
    ASSERT_TRUE(decode_rgba(png));
    auto with_size = [&](std::uint32_t w, std::uint32_t h) {
        Bytes b = png;
        for (int i = 0; i < 4; ++i) {
            // A PNG has 8 signature bytes, then the header chunk's length and type of 4 bytes
            // each, so the width starts at 16 and the height at 20, both with the high byte first.
            b[16 + i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
            b[20 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
        }
        return b;
    };
    EXPECT_FALSE(decode_rgba(with_size(32768, 1)));
    EXPECT_FALSE(decode_rgba(with_size(1, 32768)));
    // Each side is under the 32768 tried above, but the product is 400,000,000 against
    // 268,435,456.
    EXPECT_FALSE(decode_rgba(with_size(20000, 20000)));  // more than 2^28 pixels
    EXPECT_FALSE(decode_rgba(Bytes{}));
    EXPECT_FALSE(decode_rgba(Bytes(100, 0x42)));
    // The closing IEND chunk takes 12 bytes, so dropping 20 also takes 8 from the end of the chunk
    // before it.
    png.resize(png.size() - 20);  // cut inside the pixel data
    EXPECT_FALSE(decode_rgba(png));
}

// An uncompressed 8-bit grey TIFF of one strip; `sizes` are two width/height tag pairs in
// directory order (the tags written twice), the pixels as many as the last pair says.
Bytes grey_tiff(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> sizes) {
    std::vector<std::array<std::uint32_t, 4>> entries;  // tag, type, count, value
    for (const auto& [w, h] : sizes) {
        entries.push_back({256, 4, 1, w});
        entries.push_back({257, 4, 1, h});
    }
    const auto [last_w, last_h] = *(sizes.end() - 1);
    // The strip's offset goes into an entry before the directory is written, so it is worked out
    // ahead: 8 + 2 + 132 + 4 = 146. Eleven entries are two size pairs plus the seven below, so the
    // caller must pass exactly two pairs.
    const std::uint32_t data_at = 8 + 2 + 11 * 12 + 4;  // after a directory of eleven entries
    for (const std::array<std::uint32_t, 4>& e : std::initializer_list<std::array<std::uint32_t, 4>>{
             {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1}, {273, 4, 1, data_at}, {277, 3, 1, 1},
             {278, 4, 1, last_h}, {279, 4, 1, last_w * last_h}})
        entries.push_back(e);
    // "II" marks little-endian order, which is why put writes the low byte first; the directory
    // follows at offset 8.
    Bytes out{'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put(static_cast<std::uint32_t>(entries.size()), 2);
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[2], 4);
        // A value field is 4 bytes wide. Type 3 is a 16-bit value kept in its first two bytes and
        // padded with zeros, so each entry stays 12 bytes long.
        put(e[3], e[1] == 3 ? 2 : 4);
        if (e[1] == 3) put(0, 2);
    }
    put(0, 4);
    // The bytes written so far end exactly at data_at, so the resize adds only grey pixels: one
    // for a last pair of 1 x 1, making 147 bytes.
    out.resize(data_at + std::size_t{last_w} * last_h, 0x80);
    return out;
}

TEST(DecodeRgba, ATiffIsMeasuredAsTheDecoderReadsItBeforeAnythingIsAllocated) {
    // Two size tag pairs: the first says far more pixels than the cap, the last one pixel.
    const Bytes fooled = grey_tiff({{32767, 16000}, {1, 1}});
    // 32767 x 16000 is 524,272,000 pixels, though neither side is out of range. Measuring by the
    // last pair would see 1 x 1 and let the file through.
    const auto size = kavrin_core::document::picture_size(fooled);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 32767u) << "the first of repeated tags counts, as for the decoder";
    EXPECT_EQ(size->height, 16000u);
    EXPECT_FALSE(kavrin_core::picture::fits(fooled));
    EXPECT_FALSE(decode_rgba(fooled));

    // The same file without the repetition decodes.
    const Bytes plain = grey_tiff({{3, 2}, {3, 2}});
    EXPECT_TRUE(kavrin_core::picture::fits(plain));
    const auto decoded = decode_rgba(plain);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 3u);
    EXPECT_EQ(decoded->height, 2u);
}

}  // namespace
