// Runs of several pages: each page rendered and recognised on one of up to four
// Tesseract instances, each instance used by one worker thread, the results handed back
// in the run's order on the caller's thread while later pages are still recognised.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/ocr/engine.h"
#include "core/ocr/page_loop.h"

namespace kavrin_core::ocr {

namespace {

constexpr std::size_t MAX_INSTANCES = 4;
// Each instance loads every model; beyond this many model bytes in total, memory rather
// than the cores would limit the run.
constexpr std::uintmax_t MODEL_BUDGET = 256ull << 20;
// Pages finished ahead of the one the caller waits for, per worker: enough to keep every
// worker busy without holding many rendered pages.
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

// What the workers and the caller share.
struct Board {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;       // the next page a worker takes
    std::size_t delivered = 0;  // pages the caller has taken
    bool stop = false;
};

}  // namespace

std::size_t instances_for(std::size_t pages, std::size_t cores, std::uintmax_t model_bytes) {
    std::size_t n = std::min({pages, std::max<std::size_t>(cores, 1), MAX_INSTANCES});
    if (model_bytes > 0) n = std::min<std::uintmax_t>(n, std::max<std::uintmax_t>(MODEL_BUDGET / model_bytes, 1));
    return std::max<std::size_t>(n, 1);
}

Result<void> OcrEngine::run_pages(const pdf::PdfEngine& pdf, const OcrInput& input, std::span<const std::size_t> pages,
                                  const job::JobContext& ctx, const Deliver& deliver) const {
    const std::size_t n = pages.size();
    const std::size_t width = instances_for(n, std::thread::hardware_concurrency(), model_bytes(options_));
    if (width == 1)
        return each_page(n, ctx, [&](std::size_t i) -> Result<void> {
            pdf::RgbaImage image = KV_TRY(page_image(pdf, input, pages[i]));
            OcrPage page = KV_TRY(recognize(image));
            return deliver(i, Finished{std::move(image), std::move(page)});
        });

    Board board;
    std::vector<std::optional<Result<Finished>>> done(n);
    const auto work = [&](std::size_t w) {
        Slot& mine = slot(w);
        // An extra instance that cannot start (memory) leaves its pages to the others;
        // the first reports its failure on the page, as a single recognition would.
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
                    pdf::RgbaImage image = KV_TRY(page_image(pdf, input, pages[i]));
                    OcrPage page = KV_TRY(recognize_on(mine, image));
                    return Finished{std::move(image), std::move(page)};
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
