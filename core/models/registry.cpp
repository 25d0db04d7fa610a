/*
 * Grants each key in ticket order with two counters: acquire draws a number from `next` and sleeps
 * until `serving` reaches it, and a guard's release moves `serving` on. The table's mutex is
 * dropped before any wait, so a busy key does not hold up the others.
 */
#include "core/models/registry.h"

namespace kavrin_core::models {

DownloadGuard& DownloadGuard::operator=(DownloadGuard&& other) noexcept {
    if (this != &other) {
        release();
        lock_ = std::move(other.lock_);
    }
    return *this;
}

void DownloadGuard::release() {
    if (!lock_) return;
    {
        std::lock_guard hold(lock_->mutex);
        ++lock_->serving;
    }
    // Wakes every waiter because only the one whose ticket matches may go on; a single wake-up
    // could reach another, which would just sleep again.
    lock_->turn.notify_all();
    lock_.reset();
}

DownloadRegistry::DownloadRegistry() : table_(std::make_shared<Table>()) {}

std::shared_ptr<detail::TicketLock> DownloadRegistry::lock_for(std::string key) const {
    std::lock_guard hold(table_->mutex);
    auto it = table_->locks.find(key);
    if (it == table_->locks.end()) {
        it = table_->locks.emplace(std::move(key), std::make_shared<detail::TicketLock>()).first;
    }
    return it->second;
}

DownloadRegistry::Acquired DownloadRegistry::acquire(std::string key) const {
    std::shared_ptr<detail::TicketLock> lock = lock_for(std::move(key));
    std::unique_lock hold(lock->mutex);
    const uint64_t ticket = lock->next++;
    // With one holder on ticket 0, `next` is 1: this caller draws 1, sees `serving` at 0 and
    // waits.
    const bool waited = ticket != lock->serving;
    lock->turn.wait(hold, [&] { return lock->serving == ticket; });
    hold.unlock();
    return Acquired{DownloadGuard(std::move(lock)), waited};
}

std::optional<DownloadGuard> DownloadRegistry::try_acquire(std::string key) const {
    std::shared_ptr<detail::TicketLock> lock = lock_for(std::move(key));
    {
        std::lock_guard hold(lock->mutex);
        if (lock->next != lock->serving) return std::nullopt;
        ++lock->next;
    }
    return DownloadGuard(std::move(lock));
}

}  // namespace kavrin_core::models
