/*
 * Turns raw grey or RGB pixels into a JPEG held in memory. encode_jpeg checks the size and byte
 * count, installs the error handler and does the cleanup, while encode makes the libjpeg calls in
 * between. A libjpeg error leaves the library through on_error, lands back in encode, which
 * returns false, and its kept message becomes the error result.
 */
#include "core/ocr/jpeg.h"

#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>

#include <fmt/format.h>

namespace kavrin_core::ocr {
namespace {

// libjpeg reports errors by calling error_exit, which must not return: jump back
// with the message kept.
struct ErrorManager {
    // Must stay the first member: on_error casts the jpeg_error_mgr pointer that libjpeg holds
    // back to the whole ErrorManager.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_error(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

// Encodes with everything libjpeg allocates owned by `info` or `buffer`; no C++ object
// with a destructor lives between setjmp and a possible longjmp.
bool encode(jpeg_compress_struct& info, ErrorManager& err, unsigned char*& buffer, unsigned long& size,
            const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, int components, int quality) {
    // Gives 0 when first reached and 1 after on_error jumps back, so an error in a call below
    // comes out as false.
    if (setjmp(err.jump)) return false;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so it is set before them; they also reset the
    // quality, so that is set after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
    while (info.next_scanline < info.image_height) {
        // libjpeg advances next_scanline itself. A 100 pixel wide RGB image has a stride of 300,
        // so row 2 starts at byte 600.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

std::expected<std::string, std::string> encode_jpeg(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                    std::uint32_t height, int components, int quality) {
    if (width == 0 || height == 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        return std::unexpected(fmt::format("a {} x {} pixel image cannot be stored as JPEG", width, height));
    // encode reads rows by pointer with no bounds of its own and relies on this: 10 x 4 RGB needs
    // exactly 120 bytes.
    if (pixels.size() != static_cast<std::size_t>(width) * height * static_cast<std::size_t>(components))
        return std::unexpected(fmt::format("{} bytes do not make a {} x {} pixel image", pixels.size(), width, height));
    jpeg_compress_struct info{};
    ErrorManager err{};
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = on_error;
    // Null makes jpeg_mem_dest allocate the output with malloc. That memory is the caller's, not
    // freed by jpeg_destroy_compress.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = encode(info, err, buffer, size, pixels.data(), width, height, components, quality);
    jpeg_destroy_compress(&info);
    std::expected<std::string, std::string> out =
        ok ? std::expected<std::string, std::string>(std::string(reinterpret_cast<char*>(buffer), size))
           : std::unexpected(std::string(err.message));
    std::free(buffer);
    return out;
}

}  // namespace kavrin_core::ocr
