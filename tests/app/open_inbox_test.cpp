/*
 * Exercises the queue that carries paths to open from whichever thread delivers them to the
 * window's frames, which take them one at a time. A counting callback stands in for the window's
 * wake-up, so the tests can check both the order of the paths and how often a new frame is asked
 * for. The cases build up from a single thread, through copies sharing one queue and a delivery
 * from another thread, to a real second process handing its paths to the primary instance.
 */
#include "app/open_inbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/single_instance/single_instance.h"
#include "tests/core/single_instance/child_process.h"

namespace {

namespace fs = std::filesystem;
using kavrin_desktop::open_inbox::FocusRequest;
using kavrin_desktop::open_inbox::OpenInbox;
using namespace std::chrono_literals;

struct Wakes {
    // Shared with each callback made by waker(), so the use count also shows whether an inbox
    // still holds one.
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    std::function<void()> waker() const {
        return [c = count] { c->fetch_add(1); };
    }
    int operator*() const { return count->load(); }
};

TEST(OpenInbox, PathsComeOutInOrderOnePerFrame) {
    OpenInbox inbox;
    Wakes wakes;
    inbox.connect(wakes.waker());
    EXPECT_EQ(*wakes, 0);  // nothing waiting: no wake-up

    inbox.deliver({"/a", "/b", "/c"});
    EXPECT_EQ(*wakes, 1);
    EXPECT_EQ(inbox.next(), fs::path("/a"));
    EXPECT_EQ(*wakes, 2);  // more remain: another frame
    EXPECT_EQ(inbox.next(), fs::path("/b"));
    EXPECT_EQ(*wakes, 3);
    EXPECT_EQ(inbox.next(), fs::path("/c"));
    EXPECT_EQ(*wakes, 3);  // the last one asks for nothing
    EXPECT_EQ(inbox.next(), std::nullopt);
    EXPECT_EQ(*wakes, 3);

    inbox.deliver({});  // an empty hand-over still brings the window forward
    EXPECT_EQ(*wakes, 4);
    EXPECT_EQ(inbox.next(), std::nullopt);
}

TEST(OpenInbox, PathsWaitForTheWindowAndCopiesShareOneQueue) {
    OpenInbox inbox;
    // A copy made before anything is delivered, so the path can reach `inbox` only through shared
    // state.
    OpenInbox listener_side = inbox;
    listener_side.deliver({"/launch.pdf"});

    Wakes old_waker, new_waker;
    inbox.connect(old_waker.waker());
    EXPECT_EQ(*old_waker, 1);  // launch files already waiting: woken at once
    inbox.connect(new_waker.waker());
    EXPECT_EQ(*old_waker, 1);  // the replaced waker is released uncalled
    EXPECT_EQ(*new_waker, 1);
    // Only `old_waker` itself still owns its counter, so the inbox has dropped the callback and
    // not just stopped calling it.
    EXPECT_EQ(old_waker.count.use_count(), 1);
    EXPECT_EQ(inbox.next(), fs::path("/launch.pdf"));
}

TEST(OpenInbox, WakerOnlyRaisesAFlagAndAsksForAFrame) {
    OpenInbox inbox;
    FocusRequest focus;
    std::atomic<int> frames{0};
    inbox.connect(focus.waker([&] { ++frames; }));
    EXPECT_FALSE(focus.take());

    // The lambda captures a const copy, so deliver() must be callable on a const inbox. Joining
    // before the checks makes the expected counts exact.
    std::thread listener([inbox] { inbox.deliver({"/x"}); });
    listener.join();
    EXPECT_EQ(frames.load(), 1);
    EXPECT_TRUE(focus.take());
    EXPECT_FALSE(focus.take());
}

// The running window's side of a hand-over from a second program start.
TEST(OpenInbox, ReceivesPathsHandedOverByASecondProcess) {
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer.
    std::string tmpl = (fs::temp_directory_path() / "kavrin-inbox-XXXXXX").string();
    const fs::path data = mkdtemp(tmpl.data());

    OpenInbox inbox;
    auto claimed = kavrin_core::single_instance::SingleInstance::claim(data, {"/launch.txt"}, 0ms);
    ASSERT_TRUE(claimed && claimed->is_primary());
    // Queued before serving starts, so the launch file stays ahead of anything a second process
    // sends.
    inbox.deliver({"/launch.txt"});
    auto& primary = std::get<kavrin_core::single_instance::SingleInstance::Primary>(claimed->outcome);
    ASSERT_TRUE(std::move(primary.instance).serve([inbox](auto paths) { inbox.deliver(std::move(paths)); }));

    Wakes wakes;
    // Connecting counts one wake-up for the waiting launch file; the hand-over brings the second,
    // which the loop below waits for.
    inbox.connect(wakes.waker());
    const std::string peer = (kavrin_test::bin_dir() / "single_instance_peer").string();
    kavrin_test::ChildProcess second({peer, data.string(), "3000", "/srv/b.pdf", "/srv/a.docx"});
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait(), 0);
    // "ok" goes out before the listener delivers: wait for its wake-up.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (*wakes < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);

    EXPECT_EQ(inbox.next(), fs::path("/launch.txt"));
    // b.pdf before a.docx: the order given on the command line is kept, not sorted.
    EXPECT_EQ(inbox.next(), fs::path("/srv/b.pdf"));
    EXPECT_EQ(inbox.next(), fs::path("/srv/a.docx"));
    EXPECT_EQ(inbox.next(), std::nullopt);
    std::error_code ec;
    fs::remove_all(data, ec);
}

}  // namespace
