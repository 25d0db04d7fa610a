/*
 * Judges from extension, detected format and header whether an image file can be recognised, and
 * decodes it to RGBA when it can. Reading the size and reading the pixels share one chain of
 * checks, which needs Leptonica loaded first and stops at the first failure. Reasons travel as
 * strings, empty meaning success, and the path is put in front only where a Result is returned.
 * Reading the resolution stands apart: it ignores the extension and answers any failure with
 * nullopt.
 */
#include "core/ocr/image_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/picture/lept_library.h"
#include "core/raster/read_rgba.h"
#include "core/utf8.h"

namespace kavrin_core::ocr {
namespace {

enum class Family { Png, Jpeg, Gif, WebP, Tiff, Bmp, Pnm };

// Takes the extension without its dot, by value so that it can be lowered in place; "JPG" gives
// Jpeg. Only ASCII letters are changed, whatever the locale.
std::optional<Family> family_of_extension(std::string ext) {
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (ext == "png" || ext == "apng") return Family::Png;
    if (ext == "jpg" || ext == "jpeg" || ext == "jfif") return Family::Jpeg;
    if (ext == "gif") return Family::Gif;
    if (ext == "webp") return Family::WebP;
    if (ext == "tif" || ext == "tiff") return Family::Tiff;
    if (ext == "bmp") return Family::Bmp;
    if (ext == "pbm" || ext == "pgm" || ext == "ppm" || ext == "pnm" || ext == "pam") return Family::Pnm;
    return std::nullopt;
}

// Leptonica gives each TIFF compression a format code of its own, so eight codes fold into Tiff
// and a G4-compressed "scan.tif" still matches its extension.
std::optional<Family> family_of_format(l_int32 format) {
    switch (format) {
        case IFF_PNG: return Family::Png;
        case IFF_JFIF_JPEG: return Family::Jpeg;
        case IFF_GIF: return Family::Gif;
        case IFF_WEBP: return Family::WebP;
        case IFF_BMP: return Family::Bmp;
        case IFF_PNM: return Family::Pnm;
        case IFF_TIFF:
        case IFF_TIFF_PACKBITS:
        case IFF_TIFF_RLE:
        case IFF_TIFF_G3:
        case IFF_TIFF_G4:
        case IFF_TIFF_LZW:
        case IFF_TIFF_ZIP:
        case IFF_TIFF_JPEG: return Family::Tiff;
        default: return std::nullopt;
    }
}

std::string_view family_name(Family f) {
    switch (f) {
        case Family::Png: return "PNG";
        case Family::Jpeg: return "JPEG";
        case Family::Gif: return "GIF";
        case Family::WebP: return "WebP";
        case Family::Tiff: return "TIFF";
        case Family::Bmp: return "BMP";
        case Family::Pnm: return "PNM";
    }
    return "";
}

// Returns the reason for refusing the file, or an empty string; w and h can be relied on only in
// the second case. Leptonica must already be loaded.
std::string image_message(const std::filesystem::path& path, l_int32& w, l_int32& h) {
    // Tested first so that a missing file is reported in the system's words, not as a format
    // mismatch.
    if (::access(path.c_str(), R_OK) != 0) return std::strerror(errno);
    std::string ext = path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    auto wanted = family_of_extension(ext);
    if (!wanted) return fmt::format("no decoder for .{} images", ext);
    l_int32 format = IFF_UNKNOWN;
    // An unknown format is as much a mismatch as another known one.
    if (picture::lept().findFileFormat(path.c_str(), &format) != 0 || family_of_format(format) != wanted)
        return fmt::format("the file is not a {} image", family_name(*wanted));
    if (picture::lept().pixReadHeader(path.c_str(), nullptr, &w, &h, nullptr, nullptr, nullptr) != 0)
        return fmt::format("the {} header cannot be read", family_name(*wanted));
    // Widened before multiplying: 40000 x 40000 x 4 is 6,400,000,000, more than 32 bits hold.
    const std::int64_t w64 = w, h64 = h;
    if (w64 > pdf::MAX_BITMAP_SIDE || h64 > pdf::MAX_BITMAP_SIDE || w64 * h64 * 4 > pdf::MAX_BITMAP_BYTES)
        return fmt::format("the image is {} x {} pixels, larger than can be recognised", w, h);
    return {};
}

// Empty when Leptonica is loaded (its messages silenced), else why not.
std::string ready_leptonica() {
    auto loaded = picture::load_leptonica();
    return loaded ? std::string() : loaded.error().display();
}

}  // namespace

std::expected<ImageSize, std::string> read_image_header(const std::filesystem::path& path) {
    l_int32 w = 0, h = 0;
    std::string message = ready_leptonica();
    if (message.empty()) message = image_message(path, w, h);
    if (!message.empty()) return std::unexpected(std::move(message));
    return ImageSize{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

// A failure at any of the three stages ends in the one return below, as in "scan.png: the file is
// not a PNG image". An oversized picture is refused before read_rgba is called to decode it.
Result<pdf::RgbaImage> read_image_file(const std::filesystem::path& path) {
    l_int32 w = 0, h = 0;
    std::string message = ready_leptonica();
    if (message.empty()) message = image_message(path, w, h);
    if (message.empty()) {
        auto image = raster::read_rgba(path);
        if (image) return std::move(*image);
        message = std::move(image.error());
    }
    return fail(CoreError::ocr(fmt::format("{}: {}", utf8::lossy(path.native()), message)));
}

// Gives the horizontal resolution only; y is filled by the same calls and dropped. A value of 0
// counts as undeclared.
std::optional<std::uint32_t> read_image_dpi(const std::filesystem::path& path) {
    if (!ready_leptonica().empty()) return std::nullopt;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    l_int32 format = IFF_UNKNOWN;
    if (picture::lept().findFileFormatStream(file.get(), &format) != 0) return std::nullopt;
    std::rewind(file.get());
    const auto family = family_of_format(format);
    // Past this test only three families remain, so the last arm of the conditional below can take
    // TIFF for granted. An unknown format is an empty optional, equal to none of them, and leaves
    // here too.
    if (family != Family::Png && family != Family::Jpeg && family != Family::Tiff) return std::nullopt;
    l_int32 x = 0, y = 0;
    const l_int32 failed = family == Family::Png    ? picture::lept().fgetPngResolution(file.get(), &x, &y)
                           : family == Family::Jpeg ? picture::lept().fgetJpegResolution(file.get(), &x, &y)
                                                    : picture::lept().getTiffResolution(file.get(), &x, &y);
    if (failed != 0 || x <= 0) return std::nullopt;
    return static_cast<std::uint32_t>(x);
}

// One pixel becomes one unit of page size, with no resolution applied: 2480 x 3508 pixels give
// 2480.0 by 3508.0.
Result<pdf::PageSize> read_image_size(const std::filesystem::path& path) {
    auto header = read_image_header(path);
    if (!header) return fail(CoreError::ocr(fmt::format("{}: {}", utf8::lossy(path.native()), header.error())));
    return pdf::PageSize{static_cast<float>(header->width), static_cast<float>(header->height)};
}

}  // namespace kavrin_core::ocr
