// Progress and cancellation for long core operations.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"

namespace kavrin_core::job {

// One progress event.
struct Progress {
    std::string message;
    uint64_t done = 0;
    uint64_t total = 0;  // 0: no total given
    bool is_download = false;

    bool operator==(const Progress&) const = default;
};

// A shared cancel flag: copies share one flag; once set it stays set.
class CancelToken {
public:
    CancelToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}

    bool is_cancelled() const { return flag_->load(std::memory_order_relaxed); }
    void cancel() const { flag_->store(true, std::memory_order_relaxed); }
    // Success while clear; the Cancelled error once set.
    Result<void> check() const {
        if (is_cancelled()) return fail(CoreError::cancelled());
        return {};
    }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

// The sink is called on the reporting thread and must be thread-safe.
using ProgressSink = std::shared_ptr<const std::function<void(Progress)>>;

struct JobContext {
    CancelToken cancel;
    ProgressSink sink;

    // A context over `sink` with a new, clear token.
    static JobContext make(std::function<void(Progress)> sink);
    // A context whose events go nowhere, with a token no one else holds.
    static JobContext silent();

    void emit(uint64_t done, uint64_t total, std::string message, bool is_download) const;
    void report(uint64_t done, uint64_t total, std::string message) const {
        emit(done, total, std::move(message), false);
    }
    void report_download(uint64_t done, uint64_t total, std::string_view name) const {
        emit(done, total, std::string(name), true);
    }
};

}  // namespace kavrin_core::job
