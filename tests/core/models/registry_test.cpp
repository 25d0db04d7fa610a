/*
 * Pins down how a DownloadRegistry gives each key to one holder at a time. A blocking acquire
 * reports through `waited` whether it had to queue, try_acquire comes back empty while the key is
 * held, and the key is given up when its guard is released, overwritten or destroyed, on whatever
 * thread that happens. Copies of a registry share their keys. Short sleeps let other threads reach
 * the lock before the main thread goes on.
 */
#include "core/models/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kavrin_core::models {
namespace {

using namespace std::chrono_literals;

TEST(DownloadRegistry, SecondTakerWaitsAndIsToldSo) {
    DownloadRegistry registry;
    auto first = registry.acquire("best:eng");
    EXPECT_FALSE(first.waited);
    std::atomic<bool> got{false};
    bool waited = false;
    std::thread second([&] {
        auto taken = registry.acquire("best:eng");
        waited = taken.waited;
        got = true;
    });
    // The sleep gives the second thread time to block; if it arrived only after the release,
    // `waited` would stay false.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(got);
    first.guard.release();
    second.join();
    EXPECT_TRUE(got);
    EXPECT_TRUE(waited);
    // The entry stays; a later taker gets it at once.
    EXPECT_FALSE(registry.acquire("best:eng").waited);
}

TEST(DownloadRegistry, KeysLockIndependently) {
    DownloadRegistry registry;
    auto best = registry.acquire("best:eng");
    auto fast = registry.acquire("fast:eng");
    EXPECT_FALSE(fast.waited);
    EXPECT_FALSE(registry.try_acquire("best:eng"));
    EXPECT_TRUE(registry.try_acquire("spell:eng"));
}

TEST(DownloadRegistry, GuardReleasedOnAnotherThread) {
    DownloadRegistry registry;
    auto taken = registry.acquire("best:uzb");
    // The guard itself moves into the closure, so the release runs on a thread that did not take
    // the key.
    std::thread other([guard = std::move(taken.guard)]() mutable { guard.release(); });
    other.join();
    auto again = registry.try_acquire("best:uzb");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->holds());
}

TEST(DownloadRegistry, WaitersAreServedInArrivalOrder) {
    DownloadRegistry registry;
    auto holder = registry.acquire("k");
    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 5; ++i) {
        waiters.emplace_back([&, i] {
            auto taken = registry.acquire("k");
            // `hold` and then `taken` end after the push, so the key passes on only once this
            // number is recorded.
            std::lock_guard hold(m);
            order.push_back(i);
        });
        // Each waiter takes its ticket before the next one starts.
        std::this_thread::sleep_for(30ms);
    }
    holder.guard.release();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(DownloadRegistry, CopiesShareOneTable) {
    DownloadRegistry a;
    DownloadRegistry b = a;
    DownloadRegistry c;
    EXPECT_TRUE(a.shares(b));
    EXPECT_FALSE(a.shares(c));
    auto held = a.acquire("best:eng");
    EXPECT_FALSE(b.try_acquire("best:eng"));
    EXPECT_TRUE(c.try_acquire("best:eng"));
}

TEST(DownloadRegistry, MovedGuardReleasesOnce) {
    DownloadRegistry registry;
    auto taken = registry.acquire("k");
    DownloadGuard moved = std::move(taken.guard);
    EXPECT_FALSE(taken.guard.holds());
    taken.guard.release();  // nothing to release
    EXPECT_FALSE(registry.try_acquire("k"));
    // Assigning an empty guard over the holder gives the key back without a release call.
    moved = DownloadGuard();
    auto next = registry.try_acquire("k");
    ASSERT_TRUE(next);
    // One release per holder: a second taker still has to wait behind `next`.
    EXPECT_FALSE(registry.try_acquire("k"));
}

}  // namespace
}  // namespace kavrin_core::models
