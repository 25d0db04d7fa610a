// Hand-over latency: from a second start's claim to its paths waiting in the
// running instance's open-inbox.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

#include "app/open_inbox.h"
#include "core/single_instance/single_instance.h"
#include "tests/core/single_instance/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace si = kavrin_core::single_instance;
using namespace std::chrono_literals;

// A running instance whose listener feeds an open-inbox.
struct Running {
    kavrin_test::TempDir dir;
    // Member order matters: dir is declared first, so its path exists when this initializer runs.
    fs::path data = dir.path();
    kavrin_desktop::open_inbox::OpenInbox inbox;
    std::mutex mutex;
    std::condition_variable cv;
    // Guarded by mutex. Counts callback runs, not paths: take(2) goes ahead after a single
    // wake-up.
    int wakes = 0;

    Running() {
        auto claimed = si::SingleInstance::claim(data, {}, 0ms);
        if (!claimed || !claimed->is_primary()) std::abort();
        // The listener delivers through this copy while take() reads from the member, so both must
        // refer to the same queue.
        auto inbox_copy = inbox;
        if (!std::move(std::get<si::SingleInstance::Primary>(claimed->outcome).instance)
                 .serve([inbox_copy](si::Paths paths) { inbox_copy.deliver(std::move(paths)); })) {
            std::abort();
        }
        // Connected before the constructor returns, and so before a benchmark starts its first
        // hand-over.
        inbox.connect([this] {
            std::lock_guard lock(mutex);
            ++wakes;
            cv.notify_all();
        });
    }

    // Waits for the next delivery and takes its paths out.
    void take(size_t count) {
        {
            std::unique_lock lock(mutex);
            // The predicate also covers a delivery that came before this wait began.
            cv.wait(lock, [&] { return wakes > 0; });
            wakes = 0;
        }
        // The mutex is free here because next() can itself run the callback, which locks it.
        for (size_t i = 0; i < count; ++i) {
            if (!inbox.next()) std::abort();
        }
        // A leftover wake-up would let the following take() through before its delivery, and
        // next() would then find nothing and abort.
        std::lock_guard lock(mutex);
        wakes = 0;  // the wake-ups of next() itself
    }
};

void BM_HandOverInProcess(benchmark::State& state) {
    Running running;
    const si::Paths paths{"/home/user/Documents/report.docx", "/home/user/Documents/scan.pdf"};
    for (auto _ : state) {
        // The timed round runs from this claim until both paths are out of the inbox.
        auto claimed = si::SingleInstance::claim(running.data, paths, 3s);
        if (!claimed || claimed->is_primary()) {
            state.SkipWithError("hand-over failed");
            return;
        }
        running.take(paths.size());
    }
}
BENCHMARK(BM_HandOverInProcess)->Unit(benchmark::kMicrosecond);

// A real second program start (process creation included).
void BM_HandOverSecondProcess(benchmark::State& state) {
    const std::string peer = (kavrin_test::bin_dir() / "single_instance_peer").string();
    if (!fs::exists(peer)) {
        state.SkipWithError("single_instance_peer is not built");
        return;
    }
    Running running;
    for (auto _ : state) {
        // One path is passed, hence take(1).
        kavrin_test::ChildProcess second({peer, running.data.string(), "3000", "/home/user/a.pdf"});
        running.take(1);
        // The child's exit is awaited off the clock, so the round ends when its path is taken.
        state.PauseTiming();
        if (second.wait() != 0) state.SkipWithError("second start failed");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HandOverSecondProcess)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
