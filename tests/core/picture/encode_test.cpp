#include "core/picture/encode.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/picture/decode.h"

namespace {

using namespace kavrin_core::picture;

std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::vector<std::uint8_t> gradient(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> px;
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

TEST(EncodePicture, JpegDropsAlphaAndStaysClose) {
    const auto px = gradient(64, 48);
    auto jpeg = encode_jpeg(64, 48, px, 75);
    ASSERT_TRUE(jpeg);
    auto back = decode_rgba(as_bytes(*jpeg));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->pixels.size(), px.size());
    long diff = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) {
        EXPECT_EQ(back->pixels[i + 3], 255);
        for (int c = 0; c < 3; ++c) diff += std::abs(back->pixels[i + c] - px[i + c]);
    }
    EXPECT_LT(static_cast<double>(diff) / static_cast<double>(px.size() / 4 * 3), 4.0);
}

TEST(EncodePicture, MismatchedBuffersAreRefused) {
    const std::vector<std::uint8_t> short_buffer(10);
    EXPECT_FALSE(encode_png(4, 4, short_buffer));
    EXPECT_FALSE(encode_jpeg(0, 4, {}, 75));
}

}  // namespace
