/*
 * Decodes pictures on short-lived detached threads. submit puts a request into the shared State
 * and starts a worker if fewer than `most` run; the worker decodes outside the lock, stores the
 * result in the Job and then sets `done`. State belongs jointly to the queue and its workers, so a
 * worker still decoding can outlive the queue.
 */
#include "app/editor/picture_queue.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace kavrin_desktop::editor::rich {

namespace picture = kavrin_core::picture;

struct PictureQueue::State {
    struct Request {
        std::shared_ptr<Job> job;
        std::vector<std::uint8_t> bytes;
        std::uint32_t side = 0;
    };
    std::mutex mutex;
    std::deque<Request> waiting;  // newest at the back
    std::size_t workers = 0;      // running
    std::size_t most = 1;
    bool closed = false;
};

namespace {

// The release store makes `rgba` visible to a thread that loads `done` with acquire, so nothing
// may write to the job afterwards.
void finish(PictureQueue::Job& job) { job.done.store(true, std::memory_order_release); }

}  // namespace

// A worker ends when nothing waits rather than idling.
void PictureQueue::work(const std::shared_ptr<State>& state) {
    while (true) {
        State::Request request;
        {
            std::lock_guard lock(state->mutex);
            // The empty test and the count's decrement share one lock. Otherwise submit could
            // count on a worker that is about to end, and its request would stay waiting.
            if (state->closed || state->waiting.empty()) {
                --state->workers;
                return;
            }
            request = std::move(state->waiting.back());
            state->waiting.pop_back();
        }
        if (!request.job->dropped.load(std::memory_order_acquire)) {
            if (auto rgba = picture::decode_rgba(request.bytes)) request.job->rgba = fit_side(std::move(*rgba), request.side);
        }
        finish(*request.job);
    }
}

PictureQueue::PictureQueue(std::size_t workers) : state_(std::make_shared<State>()) {
    state_->most = std::max<std::size_t>(workers, 1);
}

PictureQueue::~PictureQueue() {
    std::deque<State::Request> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        dropped.swap(state_->waiting);
    }
    // Marks the waiting jobs as done too, so a holder polling `done` does not wait forever.
    for (auto& r : dropped) {
        r.job->dropped.store(true, std::memory_order_release);
        finish(*r.job);
    }
}

std::shared_ptr<PictureQueue::Job> PictureQueue::submit(std::vector<std::uint8_t> bytes, std::uint32_t side) {
    auto job = std::make_shared<Job>();
    bool start = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->waiting.push_back({job, std::move(bytes), side});
        // The worker is counted here under the lock, before its thread runs, so that submits close
        // together cannot exceed `most`.
        if (state_->workers < state_->most) {
            ++state_->workers;
            start = true;
        }
    }
    // A big picture takes seconds and gigabytes to decode: never on the frame.
    if (start) std::thread(work, state_).detach();
    return job;
}

std::size_t PictureQueue::busy() const {
    std::lock_guard lock(state_->mutex);
    return state_->workers;
}

// Box-free nearest sampling: enough for an on-screen preview of a huge photo.
picture::Rgba fit_side(picture::Rgba rgba, std::uint32_t side) {
    if (side == 0 || (rgba.width <= side && rgba.height <= side)) return rgba;
    // The longer side sets the scale: 4000 x 3000 into 1000 gives 0.25, so 1000 x 750. The floor
    // of 1 below keeps a very thin picture from vanishing.
    const double scale = static_cast<double>(side) / std::max(rgba.width, rgba.height);
    const auto w = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(rgba.width * scale)));
    const auto h = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(rgba.height * scale)));
    picture::Rgba out;
    out.width = w;
    out.height = h;
    out.grey = rgba.grey;
    out.pixels.resize(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        // Capped at the last row, in case the division rounds past it.
        const std::uint32_t sy = std::min<std::uint32_t>(rgba.height - 1, static_cast<std::uint32_t>(y / scale));
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t sx = std::min<std::uint32_t>(rgba.width - 1, static_cast<std::uint32_t>(x / scale));
            std::copy_n(rgba.pixels.begin() + (std::size_t{sy} * rgba.width + sx) * 4, 4,
                        out.pixels.begin() + (std::size_t{y} * w + x) * 4);
        }
    }
    return out;
}

}  // namespace kavrin_desktop::editor::rich
