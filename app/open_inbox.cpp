/*
 * Queues paths under one mutex and calls the waker with that lock still held. One wake is enough
 * for a batch, because each take wakes again while paths remain: three delivered paths give one
 * wake from deliver and two from next.
 */
#include "app/open_inbox.h"

#include <utility>

namespace kavrin_desktop::open_inbox {

namespace {

void wake(const Waker& waker) {
    if (!waker) return;
    try {
        waker();
    } catch (...) {
        // A failed wake-up only delays the frame; the paths stay queued.
    }
}

}  // namespace

void OpenInbox::deliver(std::vector<std::filesystem::path> paths) const {
    std::lock_guard lock(inbox_->mutex);
    for (auto& p : paths) inbox_->queue.push_back(std::move(p));
    wake(inbox_->waker);
}

void OpenInbox::connect(Waker waker) const {
    // Declared before the lock so that it is destroyed after the unlock: whatever the old waker's
    // destructor runs then cannot meet a held mutex.
    Waker old;
    std::lock_guard lock(inbox_->mutex);
    old = std::exchange(inbox_->waker, std::move(waker));
    if (!inbox_->queue.empty()) wake(inbox_->waker);
}

std::optional<std::filesystem::path> OpenInbox::next() const {
    std::lock_guard lock(inbox_->mutex);
    if (inbox_->queue.empty()) return std::nullopt;
    std::filesystem::path front = std::move(inbox_->queue.front());
    inbox_->queue.pop_front();
    if (!inbox_->queue.empty()) wake(inbox_->waker);
    return front;
}

Waker FocusRequest::waker(std::function<void()> request_frame) const {
    // The waker shares ownership of the flag, so it may outlive the FocusRequest. The flag is
    // raised before the frame is requested, so that frame finds it set.
    return [flag = flag_, request_frame = std::move(request_frame)] {
        flag->store(true);
        if (request_frame) request_frame();
    };
}

}  // namespace kavrin_desktop::open_inbox
