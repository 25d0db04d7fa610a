/*
 * Builds a PNG in memory: the pixel rows are gathered raw and compressed into one zlib stream,
 * then each chunk is appended with its length and checksum.
 */
#include "tests/support/png.h"

#include <zlib.h>

#include <string_view>

namespace kavrin_test {

namespace {

void put_be(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

void put_chunk(std::string& out, std::string_view type, std::string_view data) {
    // The length counts the data alone, while the CRC below covers type and data: IHDR has length
    // 13 but a CRC over 17 bytes.
    put_be(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type) + std::string(data);
    out += body;
    put_be(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

std::string rgb_png(std::uint32_t w, std::uint32_t h, const std::function<Rgb(std::uint32_t, std::uint32_t)>& colour) {
    std::string raw;
    raw.reserve(static_cast<std::size_t>(h) * (1 + 3 * static_cast<std::size_t>(w)));
    for (std::uint32_t y = 0; y < h; ++y) {
        raw += '\0';  // no filter on this row
        for (std::uint32_t x = 0; x < w; ++x) {
            for (std::uint8_t c : colour(x, y)) raw += static_cast<char>(c);
        }
    }
    // compressBound gives room for the worst case; compress then sets size to the bytes written,
    // and the string is cut to it.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string z(size, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    z.resize(size);
    std::string ihdr;
    put_be(ihdr, w);
    put_be(ihdr, h);
    // The length 5 must be given, since the zero bytes would otherwise end the literal after two.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, deflate, no interlace
    std::string out = "\x89PNG\r\n\x1a\n";
    put_chunk(out, "IHDR", ihdr);
    put_chunk(out, "IDAT", z);
    put_chunk(out, "IEND", "");
    return out;
}

}  // namespace kavrin_test
