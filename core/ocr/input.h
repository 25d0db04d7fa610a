// What is recognised: an image file (one page) or an opened PDF.
#pragma once

#include <cstddef>
#include <filesystem>
#include <variant>

#include "core/error.h"
#include "core/pdf/engine.h"

namespace kavrin_core::ocr {

struct ImageFile {
    std::filesystem::path path;
};

struct OcrInput {
    std::variant<ImageFile, pdf::PdfDocument> source;

    // True for the image extensions, compared case-insensitively; everything else is a PDF.
    static bool is_image(const std::filesystem::path& path);
    // An image by its extension, else the PDF opened without password (its errors returned).
    static Result<OcrInput> open(const pdf::PdfEngine& engine, const std::filesystem::path& path);

    // 1 for an image; the document's page count for a PDF.
    std::size_t page_count() const;
};

}  // namespace kavrin_core::ocr
