/*
 * Encodes raw RGBA pixels to PNG and decodes them again to compare every byte, then checks that
 * sizes not fitting the buffer are refused.
 */
#include "core/picture/encode.h"

#include <gtest/gtest.h>

#include "core/picture/decode.h"

namespace {

using namespace kavrin_core::picture;

std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::vector<std::uint8_t> gradient(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> px;
    // At 50 x 30 the colours reach 196 and 116 without wrapping. The right half has alpha 40, so
    // premultiplied colours would come back changed.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            px.insert(px.end(), {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 128,
                                 static_cast<std::uint8_t>(x < w / 2 ? 255 : 40)});
    return px;
}

TEST(EncodePicture, PngKeepsEveryPixelAndItsAlpha) {
    const auto px = gradient(50, 30);
    auto png = encode_png(50, 30, px);
    ASSERT_TRUE(png);
    auto back = decode_rgba(as_bytes(*png));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 50u);
    EXPECT_EQ(back->pixels, px);
}

TEST(EncodePicture, MismatchedBuffersAreRefused) {
    const std::vector<std::uint8_t> short_buffer(10);
    EXPECT_FALSE(encode_png(4, 4, short_buffer));
    // An empty buffer does match 0 x 4, so the zero side itself must be refused.
    EXPECT_FALSE(encode_png(0, 4, {}));
}

}  // namespace
