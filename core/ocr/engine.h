// Page recognition through Tesseract. An engine is built per job; Tesseract starts at
// its first image and serves every later one. One mutex per Tesseract instance makes
// concurrent recognitions on it run one after the other. A run of several pages
// recognises them on up to four instances at once, as many as fit the memory budget,
// each used by one thread, and still hands the pages back in order on the caller's
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/job.h"
#include "core/ocr/input.h"
#include "core/ocr/ocr_page.h"
#include "core/ocr/searchable_pdf.h"
#include "core/pdf/engine.h"

namespace kavrin_core::ocr {

struct OcrOptions {
    std::filesystem::path tessdata;      // holds "<code>.traineddata" for every code
    std::vector<std::string> languages;  // in the order Tesseract gets them
    std::uint32_t dpi = 300;             // PDF pages render at dpi/72; Tesseract is told this resolution
    std::uint32_t psm = 3;               // "tessedit_pageseg_mode"
};

// Called on the job's thread right after each page is recognised.
using PageCallback = std::function<void(std::size_t page, OcrPage result)>;

struct GreyPage;

class OcrEngine {
public:
    // Checks that every model file exists, in order; Tesseract is not started yet.
    static Result<OcrEngine> create(OcrOptions options);

    OcrEngine(OcrEngine&&) noexcept;
    OcrEngine& operator=(OcrEngine&&) noexcept;
    ~OcrEngine();

    const OcrOptions& options() const { return options_; }

    // Something the engine keeps alive until it is dropped (the folder its models are in).
    void keep_alive(std::shared_ptr<const void> owner) { owner_ = std::move(owner); }

    Result<OcrPage> recognize(const pdf::RgbaImage& image) const;

    // A PDF page rendered at page_image_scale, or the image file decoded (the page index
    // ignored).
    Result<pdf::RgbaImage> page_image(const pdf::PdfEngine& pdf, const OcrInput& input, std::size_t page) const;
    // Image pixels per PDF point of that page's image: page_scale, lowered for a PDF page
    // too large for the engine to draw at it.
    float page_image_scale(const pdf::PdfEngine& pdf, const OcrInput& input, std::size_t page) const;
    // Image pixels per PDF point of the pages of `input`: an image file's own resolution
    // when it declares a plausible one (72-1200 dpi), else dpi/72 as pages are rendered.
    float page_scale(const OcrInput& input) const;
    Result<OcrPage> recognize_page(const pdf::PdfEngine& pdf, const OcrInput& input, std::size_t page) const;
    // Each page in list order, handed to `on_page` on the calling thread; later pages may
    // already be under way on other Tesseract instances.
    Result<void> recognize_pages(const pdf::PdfEngine& pdf, const OcrInput& input, std::span<const std::size_t> pages,
                                 const job::JobContext& ctx, const PageCallback& on_page) const;
    // Every page of the file, in page order.
    Result<std::vector<OcrPage>> recognize_pdf(const pdf::PdfEngine& pdf, const std::filesystem::path& path,
                                               const job::JobContext& ctx) const;

    // Recognises every page of `input` and writes a searchable PDF at `dest`.
    Result<void> searchable_pdf(const pdf::PdfEngine& pdf, const std::filesystem::path& input,
                                const std::filesystem::path& dest, const job::JobContext& ctx) const;
    // Writes a searchable PDF from pages recognised earlier (index = page index).
    Result<void> searchable_pdf_from(const pdf::PdfEngine& pdf, const OcrInput& input,
                                     std::span<const OcrPage> pages, const std::filesystem::path& dest,
                                     const job::JobContext& ctx) const;

    // How many Tesseract instances have started so far.
    std::size_t started_instances() const;
    // The memory the first instance allocated when it loaded its models; 0 before.
    std::uintmax_t instance_bytes() const;

private:
    struct Slot;
    struct Slots;
    // A page as a worker finished it, with its image encoded for a searchable PDF
    // when the run asks for it (the rendered image itself is dropped early).
    struct Finished {
        OcrPage page;
        EncodedPage image;
    };
    using Deliver = std::function<Result<void>(std::size_t i, Finished done)>;
    OcrEngine(OcrOptions options);

    Slot& slot(std::size_t i) const;
    // Starts the slot's Tesseract unless it runs; false when it cannot start.
    bool start(Slot& slot) const;
    Result<OcrPage> recognize_on(Slot& slot, GreyPage page) const;
    // One page of a run: rendered, its image encoded when `encode`, then recognised.
    Result<Finished> finish_page(Slot& slot, const pdf::PdfEngine& pdf, const OcrInput& input, std::size_t page,
                                 bool encode) const;
    // The loop behind every multi-page run: progress and cancel as `each_page`, pages
    // recognised in parallel where the machine and the memory budget allow, `deliver`
    // in order.
    Result<void> run_pages(const pdf::PdfEngine& pdf, const OcrInput& input, std::span<const std::size_t> pages,
                           const job::JobContext& ctx, bool encode, const Deliver& deliver) const;

    OcrOptions options_;
    std::unique_ptr<Slots> slots_;
    std::shared_ptr<const void> owner_;
};

// How many Tesseract instances a run of `pages` pages uses: at most `cores`, at most four,
// and only as many as keep all of them at work, each holding `instance_bytes` and a
// page of `page_bytes` under way, within the memory budget. At least one.
std::size_t instances_for(std::size_t pages, std::size_t cores, std::uintmax_t instance_bytes,
                          std::uintmax_t page_bytes);

// True when a PDF page's own text layer can stand instead of recognition with these languages.
bool text_layer_fits(std::string_view text, std::span<const std::string> languages);

}  // namespace kavrin_core::ocr
