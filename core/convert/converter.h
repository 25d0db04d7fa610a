// The conversion front end: which targets a file can become, whether that needs
// OCR, and one conversion routed to the engine that does it (the PDF engine,
// LibreOffice, the page text writer, the DOCX text walk or images to PDF).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/convert/format.h"
#include "core/error.h"
#include "core/job.h"
#include "core/ocr/engine.h"
#include "core/ocr/input.h"
#include "core/pdf/engine.h"
#include "core/pdf_read/pdf_read.h"

namespace kavrin_core::convert {

// Where a pair of formats goes; Refused pairs are never converted.
enum class Route { Refused, LibreOffice, PageText, PdfToDocx, PageImages, DocxText, ImagesToPdf, ImageOcr };

Route route(Format source, Format target);

struct Converter {
    std::optional<std::filesystem::path> soffice;
    const pdf::PdfEngine& pdf;
    // Absent when no OCR language data is installed.
    const ocr::OcrEngine* ocr = nullptr;
    // Where a PDF without pages to the engine is read through the page tools' copy of
    // it (pdf_read::open); empty: such a file is refused as having no pages.
    std::filesystem::path copies;

    // The targets offered for `source`, in format order.
    std::vector<Format> targets(Format source) const;
    // Whether converting `input` to `target` runs OCR; a PDF to txt or docx is opened to tell.
    Result<bool> needs_ocr(const std::filesystem::path& input, Format target,
                           const job::JobContext& ctx = job::JobContext::silent()) const;
    // The path written: the output file, or for page images the folder of one file per page.
    Result<std::filesystem::path> convert(const std::filesystem::path& input, Format target,
                                          const std::filesystem::path& output, const job::JobContext& ctx) const;
    // One text per page, in page order; with an OCR engine, pages without usable
    // text are recognised instead.
    Result<std::vector<std::string>> pdf_pages_text(const std::filesystem::path& input,
                                                    const job::JobContext& ctx) const;
    // Every page has a usable text layer.
    Result<bool> fully_text_based(const std::filesystem::path& input,
                                  const job::JobContext& ctx = job::JobContext::silent()) const;
    // The recognised text of one page (an image file has page 0).
    Result<std::string> ocr_text(const ocr::OcrInput& input, std::size_t page) const;

private:
    Result<pdf_read::ReadablePdf> read(const std::filesystem::path& input, const job::JobContext& ctx) const;
    Result<bool> text_based(const pdf::PdfDocument& doc, const job::JobContext& ctx) const;
    // Each page's text layer, or its recognised text where the layer is unusable and OCR is at hand.
    Result<std::vector<std::string>> pages_text(const pdf::PdfDocument& doc, const job::JobContext& ctx) const;
    Result<std::filesystem::path> libreoffice(const std::filesystem::path& input, Format target,
                                              const std::filesystem::path& output, const job::JobContext& ctx) const;
    Result<std::filesystem::path> page_images(const std::filesystem::path& input, Format target,
                                              const std::filesystem::path& output, const job::JobContext& ctx) const;
    Result<std::filesystem::path> text_route(const std::filesystem::path& input, Format target,
                                             const std::filesystem::path& output, const job::JobContext& ctx) const;
    Result<std::filesystem::path> pdf_to_docx(const std::filesystem::path& input, const std::filesystem::path& output,
                                              const job::JobContext& ctx) const;
    Result<std::filesystem::path> docx_text(const std::filesystem::path& input,
                                            const std::filesystem::path& output) const;
    Result<std::filesystem::path> image_ocr(const std::filesystem::path& input, Format target,
                                            const std::filesystem::path& output) const;
};

}  // namespace kavrin_core::convert
