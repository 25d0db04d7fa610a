#include "core/picture/decode.h"

#include <gtest/gtest.h>

#include <allheaders.h>

#include "tests/support/png.h"

namespace {

using kavrin_core::picture::decode_rgba;
using Bytes = std::vector<std::uint8_t>;

// A 4 x 3 picture of distinct colours written by Leptonica in `format`.
Bytes encoded(int format) {
    PIX* pix = pixCreate(4, 3, 32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) pixSetRGBPixel(pix, x, y, x * 60, y * 100, 200);
    l_uint8* data = nullptr;
    size_t size = 0;
    const bool ok = pixWriteMem(&data, &size, pix, format) == 0;
    pixDestroy(&pix);
    Bytes out;
    if (ok) out.assign(data, data + size);
    lept_free(data);
    return out;
}

TEST(DecodeRgba, ReadsEveryPictureFormatToRgbaPixels) {
    struct Case {
        const char* name;
        int format;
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
    ASSERT_TRUE(decode_rgba(png));
    auto with_size = [&](std::uint32_t w, std::uint32_t h) {
        Bytes b = png;
        for (int i = 0; i < 4; ++i) {
            b[16 + i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
            b[20 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
        }
        return b;
    };
    EXPECT_FALSE(decode_rgba(with_size(32768, 1)));
    EXPECT_FALSE(decode_rgba(with_size(1, 32768)));
    EXPECT_FALSE(decode_rgba(with_size(20000, 20000)));  // more than 2^28 pixels
    EXPECT_FALSE(decode_rgba(Bytes{}));
    EXPECT_FALSE(decode_rgba(Bytes(100, 0x42)));
    png.resize(png.size() - 20);  // cut inside the pixel data
    EXPECT_FALSE(decode_rgba(png));
}

}  // namespace
