// Runs of several pages: each page rendered and recognised on one of up to four
// Tesseract instances (as many as the memory budget holds at work), each instance used
// by one worker thread, the results handed back in the run's order on the caller's
// thread while later pages are still recognised.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/ocr/engine.h"
#include "core/ocr/grey_page.h"
#include "core/ocr/page_loop.h"

namespace kavrin_core::ocr {

namespace {

constexpr std::size_t MAX_INSTANCES = 4;
// What a run's instances may hold together: each its loaded models and a page under
// way. Two instances at work on A4 pages at 300 dpi fit, so a run takes well under
// half the time of one instance while its memory stays within a small multiple of it.
constexpr std::uintmax_t MEMORY_BUDGET = 300ull << 20;
// A page under way holds its rendered RGBA image, a grey copy (and a straightened one),
// the grey TIFF and Tesseract's own copies and binarisation of it.
constexpr std::uintmax_t BYTES_PER_PAGE_PIXEL = 12;
// An instance whose start could not be measured is taken to hold this many times the
// size of its model files (the networks unpack from them).
constexpr std::uintmax_t MODEL_GROWTH = 10;
// Pages finished ahead of the one the caller waits for, per worker: enough to keep every
// worker busy; each holds only its encoded image and its words.
constexpr std::size_t AHEAD_PER_WORKER = 2;

std::uintmax_t model_bytes(const OcrOptions& options) {
    std::uintmax_t total = 0;
    for (const std::string& code : options.languages) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(options.tessdata / (code + ".traineddata"), ec);
        if (!ec) total += size;
    }
    return total;
}

// The memory one page of the run holds while it is recognised: its largest page at the
// resolution it is rendered at. An image file is one page and never runs in parallel.
std::uintmax_t page_bytes(const pdf::PdfEngine& pdf, const OcrInput& input, std::span<const std::size_t> pages,
                          float scale) {
    const auto* doc = std::get_if<pdf::PdfDocument>(&input.source);
    if (!doc) return 0;
    auto sizes = pdf.page_sizes(*doc);
    double largest = 595.0 * 842.0;  // A4, when the sizes cannot be read
    if (sizes) {
        largest = 0;
        for (std::size_t p : pages)
            if (p < sizes->size()) largest = std::max(largest, double((*sizes)[p].width) * double((*sizes)[p].height));
    }
    const double pixels = largest * double(scale) * double(scale);
    if (!std::isfinite(pixels) || pixels <= 0) return 0;
    return static_cast<std::uintmax_t>(std::min(pixels, 1e12)) * BYTES_PER_PAGE_PIXEL;
}

// What the workers and the caller share.
struct Board {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;       // the next page a worker takes
    std::size_t delivered = 0;  // pages the caller has taken
    bool stop = false;
};

}  // namespace

std::size_t instances_for(std::size_t pages, std::size_t cores, std::uintmax_t instance_bytes,
                          std::uintmax_t page_bytes) {
    std::size_t n = std::min({pages, std::max<std::size_t>(cores, 1), MAX_INSTANCES});
    const std::uintmax_t each = instance_bytes + page_bytes;
    if (each > 0) n = std::min<std::uintmax_t>(n, MEMORY_BUDGET / each);
    return std::max<std::size_t>(n, 1);
}

Result<OcrEngine::Finished> OcrEngine::finish_page(Slot& slot, const pdf::PdfEngine& pdf, const OcrInput& input,
                                                   std::size_t page, bool encode) const {
    Finished done;
    PixPtr grey;
    {
        // The rendered page goes as soon as its grey copy and its encoded image are made.
        const pdf::RgbaImage image = KV_TRY(page_image(pdf, input, page));
        grey = KV_TRY(grey_pix(image));
        if (encode) done.image = KV_TRY(encode_page(image));
    }
    GreyPage level = KV_TRY(grey_page(std::move(grey)));
    done.page = KV_TRY(recognize_on(slot, std::move(level)));
    // The page's buffers, freed by now, go back to the system: the allocator would keep
    // them in this thread's arena, beside the next page's.
    ::malloc_trim(0);
    return done;
}

Result<void> OcrEngine::run_pages(const pdf::PdfEngine& pdf, const OcrInput& input, std::span<const std::size_t> pages,
                                  const job::JobContext& ctx, bool encode, const Deliver& deliver) const {
    const std::size_t n = pages.size();
    std::size_t width = instances_for(n, std::thread::hardware_concurrency(), 0, 0);
    // More than one instance: the first starts here, alone, so that what it takes is
    // measured, and the budget decides how many more join it.
    if (width > 1 && start(slot(0))) {
        std::uintmax_t instance = instance_bytes();
        if (instance == 0) instance = model_bytes(options_) * MODEL_GROWTH;
        width = instances_for(n, width, instance, page_bytes(pdf, input, pages, page_scale(input)));
    } else {
        width = 1;
    }
    if (width == 1)
        return each_page(n, ctx, [&](std::size_t i) -> Result<void> {
            Finished done = KV_TRY(finish_page(slot(0), pdf, input, pages[i], encode));
            return deliver(i, std::move(done));
        });

    Board board;
    std::vector<std::optional<Result<Finished>>> done(n);
    const auto work = [&](std::size_t w) {
        Slot& mine = slot(w);
        // An extra instance that cannot start (memory) leaves its pages to the others.
        if (w > 0 && !start(mine)) return;
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(board.mutex);
                board.changed.wait(lock, [&] {
                    return board.stop || board.next >= n || board.next < board.delivered + width * AHEAD_PER_WORKER;
                });
                if (board.stop || board.next >= n) return;
                i = board.next++;
            }
            Result<Finished> result = [&]() -> Result<Finished> {
                // Nothing may leave a worker thread but its result.
                try {
                    return finish_page(mine, pdf, input, pages[i], encode);
                } catch (const std::exception& e) {
                    return fail(CoreError::ocr(fmt::format("page {} was abandoned: {}", pages[i] + 1, e.what())));
                }
            }();
            std::lock_guard lock(board.mutex);
            done[i] = std::move(result);
            board.changed.notify_all();
        }
    };
    // Stops and joins the workers on every way out, before `board` and `done` go.
    struct Crew {
        Board& board;
        std::vector<std::jthread> threads;
        ~Crew() {
            {
                std::lock_guard lock(board.mutex);
                board.stop = true;
            }
            board.changed.notify_all();
            threads.clear();
        }
    } crew{board, {}};
    for (std::size_t w = 0; w < width; ++w) crew.threads.emplace_back(work, w);

    return each_page(n, ctx, [&](std::size_t i) -> Result<void> {
        std::unique_lock lock(board.mutex);
        while (!done[i]) {
            KV_CHECK(ctx.cancel.check());
            board.changed.wait_for(lock, std::chrono::milliseconds(50));
        }
        Result<Finished> result = std::move(*done[i]);
        done[i].reset();
        board.delivered = i + 1;
        lock.unlock();
        board.changed.notify_all();
        if (!result) return fail(std::move(result.error()));
        return deliver(i, std::move(*result));
    });
}

}  // namespace kavrin_core::ocr
