/*
 * Tells image paths from documents by extension alone, storing an image's path without reading it,
 * while a path taken as a document is opened at once and can fail.
 */
#include "core/ocr/input.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace kavrin_core::ocr {

namespace {

// Wider than the set with a decoder: "a.avif" counts as an image here, and read_image_file then
// refuses it.
constexpr std::array<std::string_view, 23> IMAGE_EXTENSIONS = {
    "avif", "jpg", "jpeg", "jfif", "png", "apng", "gif", "webp", "tif", "tiff", "tga", "dds",
    "bmp",  "ico", "hdr",  "exr",  "pbm", "pam",  "ppm", "pgm",  "pnm", "ff",   "qoi"};

}  // namespace

bool OcrInput::is_image(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // A trailing dot, as in "scan.", gives the extension ".", of size 1.
    if (ext.size() < 2) return false;
    ext.erase(0, 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::ranges::find(IMAGE_EXTENSIONS, ext) != IMAGE_EXTENSIONS.end();
}

Result<OcrInput> OcrInput::open(const pdf::PdfEngine& engine, const std::filesystem::path& path) {
    if (is_image(path)) return OcrInput{ImageFile{path}};
    auto doc = engine.open(path, std::nullopt);
    if (!doc) return fail(std::move(doc.error()));
    return OcrInput{std::move(*doc)};
}

std::size_t OcrInput::page_count() const {
    if (const auto* doc = std::get_if<pdf::PdfDocument>(&source)) return doc->pages;
    return 1;
}

}  // namespace kavrin_core::ocr
