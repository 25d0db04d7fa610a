// One download at a time per key ("best:eng", "spell:uz"), application-wide: a table of
// per-key locks shared by every model manager and dictionary store the desktop builds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace kavrin_core::models {

namespace detail {
// A first-come first-served lock that any thread may release: a guard moves with the
// job that holds it, so it is not tied to the thread that took it.
struct TicketLock {
    std::mutex mutex;
    std::condition_variable turn;
    uint64_t next = 0;     // the ticket the next taker gets
    uint64_t serving = 0;  // the ticket that holds the lock
};
}  // namespace detail

// Holds one key of the registry until it is destroyed (or released); movable.
class DownloadGuard {
public:
    DownloadGuard() = default;
    DownloadGuard(DownloadGuard&& other) noexcept : lock_(std::move(other.lock_)) {}
    DownloadGuard& operator=(DownloadGuard&& other) noexcept;
    DownloadGuard(const DownloadGuard&) = delete;
    DownloadGuard& operator=(const DownloadGuard&) = delete;
    ~DownloadGuard() { release(); }

    bool holds() const { return lock_ != nullptr; }
    void release();

private:
    friend class DownloadRegistry;
    explicit DownloadGuard(std::shared_ptr<detail::TicketLock> lock) : lock_(std::move(lock)) {}
    std::shared_ptr<detail::TicketLock> lock_;
};

// A cheap handle: copies share one table. Entries are made on first use and kept.
class DownloadRegistry {
public:
    DownloadRegistry();

    struct Acquired {
        DownloadGuard guard;
        bool waited = false;  // another holder had the key when the call began
    };
    // Takes the key, waiting behind earlier takers in the order they came; never fails.
    Acquired acquire(std::string key) const;
    // Takes the key only when it is free now.
    std::optional<DownloadGuard> try_acquire(std::string key) const;

    // Whether two handles share one table.
    bool shares(const DownloadRegistry& other) const { return table_ == other.table_; }

private:
    std::shared_ptr<detail::TicketLock> lock_for(std::string key) const;

    struct Table {
        std::mutex mutex;  // held only for one lookup or insert
        std::map<std::string, std::shared_ptr<detail::TicketLock>, std::less<>> locks;
    };
    std::shared_ptr<Table> table_;
};

}  // namespace kavrin_core::models
