// The one owner of OCR model downloads started from the interface: a first-in-first-out
// queue, at most three download jobs at once, the last failure of every model and an
// optional batch with counters for its progress line. UI thread only; nothing waits on a
// job and nothing is stored on disk.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/jobs.h"
#include "app/kit.h"
#include "core/models/catalog.h"
#include "core/models/store.h"

namespace kavrin_desktop::downloads {

using kavrin_core::models::InstalledModel;

// What a request's job does.
enum class RequestKind : std::uint8_t {
    Download = 0,  // lock the key; a model another holder installed meanwhile in that variant ends it, else fetch
    Update = 1,    // lock the key and fetch again, unconditionally
    Ensure = 2,    // install only when no folder holds the model
};

struct ModelRequest {
    std::string code;
    std::string name;
    std::string variant;
    RequestKind kind = RequestKind::Download;

    // The entry's code and name with the variant.
    static ModelRequest make(const kavrin_core::models::CatalogEntry& entry, std::string_view variant,
                             RequestKind kind);
    // The variant, ":" and the code.
    std::string key() const { return kavrin_core::models::update_key(code, variant); }
    // Whether `key` is this request's key, without building it.
    bool has_key(std::string_view key) const {
        return key.size() == variant.size() + 1 + code.size() && key.starts_with(variant) &&
               key[variant.size()] == ':' && key.ends_with(code);
    }

    bool operator==(const ModelRequest&) const = default;
};

// A running download; its handle holds the latest progress and the cancel token.
struct Active {
    ModelRequest request;
    jobs::JobHandle<InstalledModel> job;
};

// A download that ended, handed out once by `poll`.
struct Finished {
    ModelRequest request;
    jobs::JobResult<InstalledModel> result;
};

// The models started together by one start_batch. Keys compare as byte strings.
struct Batch {
    std::set<std::string> keys;
    std::map<std::string, std::uint64_t> sizes;  // only the sizes known when it started
    std::set<std::string> done;                  // ended since it began, whatever the outcome
    std::uint64_t bytes_done = 0;                // counted for the downloads that ended
};

struct BatchProgress {
    std::uint64_t models_total = 0;
    std::uint64_t models_done = 0;
    std::uint64_t models_failed = 0;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
    bool sizes_complete = true;

    bool operator==(const BatchProgress&) const = default;
};

// Downloads that may run at once; not a setting.
inline constexpr std::size_t MAX_RUNNING = 3;

// Starts the job of one request on a copy of the kit.
jobs::JobHandle<InstalledModel> spawn(const kit::Kit& kit, const jobs::JobRunner& runner, const ModelRequest& request);

class ModelDownloads {
public:
    // False, and the request dropped, when its key is waiting or running; else the key's
    // old failure is forgotten and the request waits at the back of the queue.
    bool request(ModelRequest request);
    // Starts waiting requests, oldest first, while fewer than MAX_RUNNING run.
    void pump(const kit::Kit& kit, const jobs::JobRunner& runner);
    // Whether `pump` would start something now.
    bool wants_pump() const { return !queue_.empty() && running_.size() < MAX_RUNNING; }
    // The downloads that ended, in key order, already recorded; closes a batch none of
    // whose keys is pending any more.
    std::vector<Finished> poll();
    // Counts one ended download: its failure (never a cancel), the batch, the generation.
    void record(const Finished& finished);

    // Requests each one (the pending ones are dropped but stay in the batch) and opens a
    // new batch over all their keys, replacing any open one.
    void start_batch(std::vector<ModelRequest> requests, std::map<std::string, std::uint64_t> sizes);
    std::optional<BatchProgress> batch_progress() const;
    // Requests every failed model again, in key order; how many were queued.
    std::size_t retry_failed();
    // Drops every waiting request without a trace and cancels every running download.
    void cancel_all();

    bool is_pending(std::string_view key) const;
    bool is_queued(std::string_view code, std::string_view variant) const;
    const Active* job(std::string_view code, std::string_view variant) const;
    const jobs::JobError* failure(std::string_view code, std::string_view variant) const;
    // The failed requests in key order.
    std::vector<ModelRequest> failures() const;

    const std::optional<Batch>& batch() const { return batch_; }
    const std::deque<ModelRequest>& queue() const { return queue_; }
    const std::map<std::string, Active, std::less<>>& running() const { return running_; }
    // Downloads that ended so far; lists of installed models reload when it moves.
    std::uint64_t generation() const { return generation_; }

private:
    bool is_queued_key(std::string_view key) const;

    std::optional<Batch> batch_;
    std::deque<ModelRequest> queue_;
    std::map<std::string, Active, std::less<>> running_;
    std::map<std::string, std::pair<ModelRequest, jobs::JobError>, std::less<>> failures_;
    std::uint64_t generation_ = 0;
};

}  // namespace kavrin_desktop::downloads
