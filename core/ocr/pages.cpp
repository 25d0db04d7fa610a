// Page images and page loops: what the OCR screen, the converter and the viewer run.
#include <algorithm>
#include <cmath>

#include "core/ocr/engine.h"
#include "core/ocr/image_file.h"

namespace kavrin_core::ocr {

// A PDF page is rendered at page_image_scale, the same figure callers use to relate pixels to the
// page; an image file is read as it is and `page` plays no part.
Result<pdf::RgbaImage> OcrEngine::page_image(const pdf::PdfEngine& pdf, const OcrInput& input,
                                             std::size_t page) const {
    if (const auto* doc = std::get_if<pdf::PdfDocument>(&input.source))
        return pdf.render(*doc, page, page_image_scale(pdf, input, page));
    return read_image_file(std::get<ImageFile>(input.source).path);
}

float OcrEngine::page_image_scale(const pdf::PdfEngine& pdf, const OcrInput& input, std::size_t page) const {
    const float scale = page_scale(input);
    const auto* doc = std::get_if<pdf::PdfDocument>(&input.source);
    if (!doc) return scale;
    auto size = pdf.page_size(*doc, page);
    // Written as !(x > 0) so that a NaN side, like a zero or negative one, falls back to the plain
    // scale instead of reaching the divisions.
    if (!size || !(size->width > 0) || !(size->height > 0)) return scale;
    // A large sheet (A0, an engineering drawing) at the full resolution would pass what
    // the engine draws: it is read at the finest resolution that fits.
    const double w = size->width, h = size->height;
    const double by_side = static_cast<double>(pdf::MAX_BITMAP_SIDE) / std::max(w, h);
    // A bitmap takes 4 bytes per pixel, so w * h * scale² * 4 must stay within the limit; this is
    // that condition solved for the scale.
    const double by_bytes = std::sqrt(static_cast<double>(pdf::MAX_BITMAP_BYTES) / 4.0 / (w * h));
    const double fits = std::min(by_side, by_bytes) * 0.999;  // rounding up a side must not pass it
    return static_cast<float>(std::min<double>(scale, fits));
}

// Pixels per PDF point, of which 72 make an inch: 300 dpi gives about 4.17, so a page 595 points
// wide becomes about 2479 pixels.
float OcrEngine::page_scale(const OcrInput& input) const {
    std::uint32_t dpi = options_.dpi;
    if (const auto* image = std::get_if<ImageFile>(&input.source)) {
        const std::optional<std::uint32_t> own = read_image_dpi(image->path);
        // An image's own resolution replaces the option only from 72 to 1200 dpi; a missing or
        // outlying value leaves the option in force.
        if (own && *own >= 72 && *own <= 1200) dpi = *own;
    }
    return static_cast<float>(dpi) / 72.0f;
}

Result<OcrPage> OcrEngine::recognize_page(const pdf::PdfEngine& pdf, const OcrInput& input, std::size_t page) const {
    auto image = page_image(pdf, input, page);
    if (!image) return fail(std::move(image.error()));
    return recognize(*image);
}

Result<void> OcrEngine::recognize_pages(const pdf::PdfEngine& pdf, const OcrInput& input,
                                        std::span<const std::size_t> pages, const job::JobContext& ctx,
                                        const PageCallback& on_page) const {
    // `false` skips encoding the page images, which are not needed here. The callback gets the
    // page's index in the document, not its position in `pages`, and cannot end the run;
    // cancelling goes through `ctx`.
    return run_pages(pdf, input, pages, ctx, false, [&](std::size_t i, Finished done) -> Result<void> {
        on_page(pages[i], std::move(done.page));
        return {};
    });
}

Result<std::vector<OcrPage>> OcrEngine::recognize_pdf(const pdf::PdfEngine& pdf, const std::filesystem::path& path,
                                                      const job::JobContext& ctx) const {
    auto input = OcrInput::open(pdf, path);
    if (!input) return fail(std::move(input.error()));
    std::vector<std::size_t> indices(input->page_count());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
    std::vector<OcrPage> pages;
    pages.reserve(indices.size());
    // Results arrive in order on this thread, so appending needs no lock and keeps page order. A
    // failed or cancelled run returns the error and drops the pages gathered so far.
    KV_CHECK(recognize_pages(pdf, *input, indices, ctx,
                             [&](std::size_t, OcrPage page) { pages.push_back(std::move(page)); }));
    return pages;
}

}  // namespace kavrin_core::ocr
