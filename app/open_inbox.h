// The queue of file paths waiting to be opened: launch files and paths handed
// over by a later start. The listener thread delivers, the UI thread takes one
// path per frame.
#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kavrin_desktop::open_inbox {

// Called while the inbox's lock is held, on whichever thread delivers, connects
// or takes: it must not call back into the inbox, block or touch the window.
using Waker = std::function<void()>;

struct Inbox {
    std::mutex mutex;
    std::deque<std::filesystem::path> queue;
    Waker waker;  // empty: none connected
};

// A shared handle: copies share one inbox.
class OpenInbox {
public:
    OpenInbox() : inbox_(std::make_shared<Inbox>()) {}

    // Appends `paths` in order and wakes the window once, even for an empty list.
    void deliver(std::vector<std::filesystem::path> paths) const;
    // Replaces the waker (the old one is released uncalled); wakes at once when paths wait.
    void connect(Waker waker) const;
    // The oldest waiting path; wakes again while more remain, so the next frame follows.
    std::optional<std::filesystem::path> next() const;

private:
    std::shared_ptr<Inbox> inbox_;
};

// The window's side of a wake-up. The waker only raises a flag and asks for a
// frame through a thread-safe call (e.g. glfwPostEmptyEvent); the UI thread
// takes the flag at the start of its frame and brings the window to the front
// itself, since focusing a window is allowed on that thread only.
class FocusRequest {
public:
    // A waker that raises the flag and then calls `request_frame`.
    Waker waker(std::function<void()> request_frame) const;
    // True once after each wake-up; called on the UI thread.
    bool take() const { return flag_->exchange(false); }

private:
    std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace kavrin_desktop::open_inbox
