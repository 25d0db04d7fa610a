// Decoding a large image for a drawing that can be stopped. Decoders such as
// jbig2dec run for seconds in one call that neither allocates nor returns, so no
// check inside the engine is reached meanwhile: the decode runs on a helper thread
// while the drawing waits for it and asks its pause. A stopped drawing ends at once;
// the helper finishes the decode on its own (its pixels land in the store, where the
// page's next drawing finds them) and a later drawing of the same image waits for it
// rather than decoding it a second time.
#include "engine.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

namespace kavrin_pdfengine {
namespace {

// Images smaller than this decode in well under a second on the drawing thread.
constexpr std::int64_t kHelperPixels = std::int64_t{1} << 22;

struct Job {
    std::mutex mutex;
    std::condition_variable finished_cv;
    bool finished = false;
    int error = 0;  // MuPDF's error code, 0 when the pixels were decoded
};

// Who draws the image how: one decode for every drawing that needs it alike.
using JobKey = std::tuple<const fz_image*, float, float, float, float>;

struct Jobs {
    std::mutex mutex;
    std::map<JobKey, std::shared_ptr<Job>> running;
};

// Never destroyed: a helper may still run while the program exits.
Jobs& jobs() {
    static Jobs* all = new Jobs;
    return *all;
}

void run_job(fz_image* image, fz_matrix ctm, std::size_t limit, JobKey key, std::shared_ptr<Job> job) {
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
        fz_drop_image(c, image);
    }
    {
        std::lock_guard lock(jobs().mutex);
        jobs().running.erase(key);
    }
    std::lock_guard lock(job->mutex);
    job->finished = true;
    job->error = error;
    job->finished_cv.notify_all();
}

// The job decoding the image for this drawing, started when none runs; null when no
// helper thread could be started.
std::shared_ptr<Job> job_for(fz_context* c, fz_image* image, fz_matrix ctm, std::size_t limit) {
    const JobKey key{image, ctm.a, ctm.b, ctm.c, ctm.d};
    std::lock_guard lock(jobs().mutex);
    if (auto found = jobs().running.find(key); found != jobs().running.end()) return found->second;
    auto job = std::make_shared<Job>();
    fz_keep_image(c, image);
    try {
        std::thread(run_job, image, ctm, limit, key, job).detach();
    } catch (const std::exception&) {
        fz_drop_image(c, image);
        return nullptr;
    }
    jobs().running.emplace(key, job);
    return job;
}

}  // namespace

Decode decode_in_helper(fz_context* c, fz_image* image, fz_matrix ctm, fz_cookie* cookie, IFSDK_PAUSE* pause) {
    Budget* budget = current_budget();
    if (!pause || !pause->NeedToPauseNow || !budget ||
        std::int64_t{image->w} * std::int64_t{image->h} < kHelperPixels)
        return Decode::Here;
    std::shared_ptr<Job> job;
    try {
        job = job_for(c, image, ctm, budget->limit);
    } catch (const std::exception&) {
        return Decode::Here;
    }
    if (!job) return Decode::Here;
    std::unique_lock lock(job->mutex);
    while (!job->finished) {
        if (job->finished_cv.wait_for(lock, std::chrono::milliseconds(20)) == std::cv_status::timeout) {
            lock.unlock();
            const bool stop = cookie->abort || pause->NeedToPauseNow(pause);
            lock.lock();
            if (stop) {
                cookie->abort = 1;
                return Decode::Stopped;
            }
        }
    }
    if (job->error == 0) return Decode::Decoded;
    return job->error == FZ_ERROR_MEMORY ? Decode::TooLarge : Decode::Failed;
}

}  // namespace kavrin_pdfengine
