// Decoding a large image for a drawing that can be stopped. Decoders such as
// jbig2dec run for seconds in one call that neither allocates nor returns, so no
// check inside the engine is reached meanwhile: the decode runs on a helper thread
// while the drawing waits for it and asks its pause. A stopped drawing ends at once;
// the helper finishes the decode on its own (its pixels land in the store, where the
// page's next drawing finds them). One image has one decode under way at a time, and
// only a few run at once, so drawings stopped one after another (pages scrolled past)
// cannot pile up decodes and their memory.
#include "engine.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace kavrin_pdfengine {
namespace {

// Images smaller than this decode in well under a second on the drawing thread.
constexpr std::int64_t kHelperPixels = std::int64_t{1} << 22;
// Decodes under way at once, each within a drawing's memory budget.
constexpr int kMaxHelpers = 2;

// The four numbers of the drawing's matrix that set the decoded size.
struct Size {
    float a, b, c, d;
    bool operator==(const Size&) const = default;
};

struct Job {
    Size size;
    bool finished = false;  // guarded by Jobs::mutex
    int error = 0;          // MuPDF's error code, 0 when the pixels were decoded
};

struct Jobs {
    std::mutex mutex;
    std::condition_variable changed;  // a job finished
    std::map<const fz_image*, std::shared_ptr<Job>> running;
};

// Never destroyed: a helper may still run while the program exits.
Jobs& jobs() {
    static Jobs* all = new Jobs;
    return *all;
}

void run_job(fz_image* image, fz_matrix ctm, std::size_t limit, std::shared_ptr<Job> job) {
    fz_context* c = ctx();
    int error = FZ_ERROR_GENERIC;
    if (c) {
        BudgetScope budget(limit);
        fz_try(c) {
            int w = 0, h = 0;
            fz_drop_pixmap(c, fz_get_pixmap_from_image(c, image, nullptr, &ctm, &w, &h));
            if (budget.exceeded()) fz_throw(c, FZ_ERROR_MEMORY, "image past the budget");
            error = 0;
        }
        fz_catch(c) { error = budget.exceeded() ? FZ_ERROR_MEMORY : fz_caught(c); }
    }
    std::lock_guard lock(jobs().mutex);
    jobs().running.erase(image);
    job->finished = true;
    job->error = error;
    jobs().changed.notify_all();
    // The image goes after the entry: its address names no other image meanwhile.
    if (c) fz_drop_image(c, image);
}

// Starts the decode; false when no thread could be started. Called under the lock.
bool start(fz_context* c, fz_image* image, fz_matrix ctm, std::size_t limit, const std::shared_ptr<Job>& job) {
    fz_keep_image(c, image);
    try {
        std::thread(run_job, image, ctm, limit, job).detach();
    } catch (const std::exception&) {
        fz_drop_image(c, image);
        return false;
    }
    jobs().running.emplace(image, job);
    return true;
}

}  // namespace

Decode decode_in_helper(fz_context* c, fz_image* image, fz_matrix ctm, fz_cookie* cookie, IFSDK_PAUSE* pause) {
    Budget* budget = current_budget();
    if (!pause || !pause->NeedToPauseNow || !budget ||
        std::int64_t{image->w} * std::int64_t{image->h} < kHelperPixels)
        return Decode::Here;
    const Size size{ctm.a, ctm.b, ctm.c, ctm.d};
    std::unique_lock lock(jobs().mutex);
    for (;;) {
        // The image's decode under way, else one of ours when there is room.
        std::shared_ptr<Job> job;
        if (auto found = jobs().running.find(image); found != jobs().running.end()) {
            job = found->second;
        } else if (static_cast<int>(jobs().running.size()) < kMaxHelpers) {
            try {
                job = std::make_shared<Job>(Job{size});
            } catch (const std::exception&) {
                return Decode::Here;
            }
            if (!start(c, image, ctm, budget->limit, job)) return Decode::Here;
        }
        while (!job || !job->finished) {
            if (jobs().changed.wait_for(lock, std::chrono::milliseconds(20)) == std::cv_status::timeout) {
                lock.unlock();
                const bool stop = cookie->abort || pause->NeedToPauseNow(pause);
                lock.lock();
                if (stop) {
                    cookie->abort = 1;
                    return Decode::Stopped;
                }
            }
            if (!job) break;  // look for room again
        }
        // A decode of the image at another size serves another drawing: ours follows it.
        if (!job || !job->finished || !(job->size == size)) continue;
        if (job->error == 0) return Decode::Decoded;
        return job->error == FZ_ERROR_MEMORY ? Decode::TooLarge : Decode::Failed;
    }
}

}  // namespace kavrin_pdfengine
