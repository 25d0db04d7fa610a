// Writing a searchable PDF of a whole file: recognising as it goes, or from pages
// recognised earlier. Both write each page to "<dest>.part" as it comes and move the
// finished file onto `dest`; a run that stops early leaves no part file.
#include "core/atomic_file.h"
#include "core/ocr/engine.h"
#include "core/ocr/page_loop.h"
#include "core/ocr/searchable_pdf.h"

namespace kavrin_core::ocr {

Result<void> OcrEngine::searchable_pdf(const pdf::PdfEngine& pdf, const std::filesystem::path& input,
                                       const std::filesystem::path& dest, const job::JobContext& ctx) const {
    const OcrInput opened = KV_TRY(OcrInput::open(pdf, input));
    std::vector<std::size_t> all(opened.page_count());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    const std::filesystem::path part = part_path(dest);
    SearchablePdf out = KV_TRY(SearchablePdf::create_at(part, all.size()));
    KV_CHECK(run_pages(pdf, opened, all, ctx, true, [&](std::size_t i, Finished done) -> Result<void> {
        return out.add_page(std::move(done.image), done.page.words, page_image_scale(pdf, opened, i),
                            done.page.lines);
    }));
    KV_CHECK(std::move(out).finish());
    return atomic_file::move(part, dest);
}

Result<void> OcrEngine::searchable_pdf_from(const pdf::PdfEngine& pdf, const OcrInput& input,
                                            std::span<const OcrPage> pages, const std::filesystem::path& dest,
                                            const job::JobContext& ctx) const {
    const std::size_t n = std::min(input.page_count(), pages.size());
    const std::filesystem::path part = part_path(dest);
    SearchablePdf out = KV_TRY(SearchablePdf::create_at(part, n));
    KV_CHECK(each_page(n, ctx, [&](std::size_t i) -> Result<void> {
        const pdf::RgbaImage image = KV_TRY(page_image(pdf, input, i));
        return out.add_page(image, pages[i].words, page_image_scale(pdf, input, i), pages[i].lines);
    }));
    KV_CHECK(std::move(out).finish());
    return atomic_file::move(part, dest);
}

}  // namespace kavrin_core::ocr
