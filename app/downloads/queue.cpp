/*
 * Moves each model request through three stages, all keyed by variant and code. `request` puts it
 * in the queue, `pump` turns it into a job in `running_`, and `poll` takes ended jobs out and
 * passes each to `record`, which updates the failures, the open batch and the generation. Nothing
 * advances by itself, so the owner has to keep calling `pump` and `poll`. A key is pending while
 * queued or running, and that one test both refuses duplicates and decides when a batch is over.
 */
#include "app/downloads/queue.h"

#include <algorithm>

namespace kavrin_desktop::downloads {

using kavrin_core::Result;

ModelRequest ModelRequest::make(const kavrin_core::models::CatalogEntry& entry, std::string_view variant,
                                RequestKind kind) {
    return ModelRequest{entry.code, entry.name, std::string(variant), kind};
}

jobs::JobHandle<InstalledModel> spawn(const kit::Kit& kit, const jobs::JobRunner& runner, const ModelRequest& request) {
    // The lambda captures copies because the job can outlive `request`, which `pump` moves away
    // right after this call.
    return runner.spawn_async<InstalledModel>(
        [kit, code = request.code, variant = request.variant, kind = request.kind](
            const jobs::JobContext& ctx) -> Result<InstalledModel> {
            const kavrin_core::models::ModelManager manager = kit.models();
            switch (kind) {
                case RequestKind::Ensure:
                    return manager.ensure(code, variant, ctx);
                case RequestKind::Update: {
                    // `held` has to stay a named local: it lives until `fetch` has returned, which
                    // keeps the key locked for the whole download.
                    auto held = manager.downloads().acquire(kavrin_core::models::update_key(code, variant));
                    return manager.fetch(code, variant, ctx);
                }
                case RequestKind::Download:
                    break;
            }
            return manager.download(code, variant, ctx);
        });
}

bool ModelDownloads::request(ModelRequest request) {
    const std::string key = request.key();
    if (is_pending(key)) return false;
    if (auto it = failures_.find(key); it != failures_.end()) failures_.erase(it);
    queue_.push_back(std::move(request));
    return true;
}

void ModelDownloads::pump(const kit::Kit& kit, const jobs::JobRunner& runner) {
    while (running_.size() < MAX_RUNNING && !queue_.empty()) {
        ModelRequest next = std::move(queue_.front());
        queue_.pop_front();
        jobs::JobHandle<InstalledModel> handle = spawn(kit, runner, next);
        // Built before the call because `next` is moved in the same argument list, where the order
        // of evaluation is not fixed.
        std::string key = next.key();
        running_.emplace(std::move(key), Active{std::move(next), std::move(handle)});
    }
}

std::vector<Finished> ModelDownloads::poll() {
    std::vector<Finished> ended;
    for (auto it = running_.begin(); it != running_.end();) {
        it->second.job.poll();
        if (!it->second.job.done) {
            ++it;
            continue;
        }
        // Moved out before the erase destroys the entry; from here on the key no longer counts as
        // running.
        Active active = std::move(it->second);
        it = running_.erase(it);
        // A job that is done but left no result is reported as cancelled, so it never shows up as
        // a failure.
        jobs::JobResult<InstalledModel> result =
            active.job.result ? std::move(*active.job.result)
                              : jobs::JobResult<InstalledModel>(std::unexpected(jobs::JobError(jobs::JobError::Cancelled{})));
        ended.push_back(Finished{std::move(active.request), std::move(result)});
    }
    for (const Finished& finished : ended) record(finished);
    // Checked only after every ended job has left `running_`. A batch with no keys passes too and
    // closes at the next poll.
    if (batch_ && std::none_of(batch_->keys.begin(), batch_->keys.end(),
                               [this](const std::string& key) { return is_pending(key); })) {
        batch_.reset();
    }
    return ended;
}

void ModelDownloads::record(const Finished& finished) {
    const std::string key = finished.request.key();
    const bool cancelled = !finished.result && finished.result.error().is<jobs::JobError::Cancelled>();
    if (!finished.result && !cancelled) {
        failures_.insert_or_assign(key, std::pair{finished.request, finished.result.error()});
    }
    if (batch_ && batch_->keys.contains(key)) {
        batch_->done.insert(key);
        // A success counts its installed size, anything else the size planned for it, so the
        // progress still moves on. With planned sizes 100 and 40, a failure of the first shows 100
        // of 140.
        if (finished.result) {
            batch_->bytes_done += finished.result->size;
        } else if (auto size = batch_->sizes.find(key); size != batch_->sizes.end()) {
            batch_->bytes_done += size->second;
        }
    }
    ++generation_;
}

void ModelDownloads::start_batch(std::vector<ModelRequest> requests, std::map<std::string, std::uint64_t> sizes) {
    Batch batch;
    // The keys are collected first, since the next loop moves the requests away. A request refused
    // as already pending still has its key in the batch.
    for (const ModelRequest& r : requests) batch.keys.insert(r.key());
    for (ModelRequest& r : requests) request(std::move(r));
    batch.sizes = std::move(sizes);
    batch_ = std::move(batch);
}

std::optional<BatchProgress> ModelDownloads::batch_progress() const {
    if (!batch_) return std::nullopt;
    BatchProgress out;
    out.models_total = batch_->keys.size();
    out.models_done = batch_->done.size();
    out.bytes_done = batch_->bytes_done;
    for (const std::string& key : batch_->keys) {
        // Read from the current failures, so a model requested again stops counting as failed at
        // once.
        out.models_failed += failures_.contains(key);
        out.sizes_complete = out.sizes_complete && batch_->sizes.contains(key);
        if (auto it = running_.find(key); it != running_.end() && it->second.job.progress) {
            out.bytes_done += it->second.job.progress->done;
        }
    }
    // Sums known sizes only; `sizes_complete` is false when a key of the batch has none.
    for (const auto& [key, size] : batch_->sizes) out.bytes_total += size;
    return out;
}

std::size_t ModelDownloads::retry_failed() {
    // The map is emptied first because `request` erases from `failures_`, which would disturb a
    // loop running over it.
    auto failed = std::move(failures_);
    failures_.clear();
    std::size_t queued = 0;
    for (auto& [key, entry] : failed) queued += request(std::move(entry.first));
    return queued;
}

void ModelDownloads::cancel_all() {
    // Cancelled jobs stay in `running_`, and so pending, until `poll` sees them done. Dropped
    // requests never reach `done`, so a batch can close with fewer models done than its total.
    queue_.clear();
    for (const auto& [key, active] : running_) active.job.cancel();
}

bool ModelDownloads::is_queued_key(std::string_view key) const {
    return std::any_of(queue_.begin(), queue_.end(), [key](const ModelRequest& r) { return r.has_key(key); });
}

bool ModelDownloads::is_pending(std::string_view key) const { return running_.contains(key) || is_queued_key(key); }

bool ModelDownloads::is_queued(std::string_view code, std::string_view variant) const {
    return is_queued_key(kavrin_core::models::update_key(code, variant));
}

// The pointer leads into `running_`: later starts leave it valid, but the `poll` that takes the
// job out ends it.
const Active* ModelDownloads::job(std::string_view code, std::string_view variant) const {
    auto it = running_.find(kavrin_core::models::update_key(code, variant));
    return it == running_.end() ? nullptr : &it->second;
}

// Null when the key has no failure. The pointer dies once the key is requested again,
// `retry_failed` included.
const jobs::JobError* ModelDownloads::failure(std::string_view code, std::string_view variant) const {
    auto it = failures_.find(kavrin_core::models::update_key(code, variant));
    return it == failures_.end() ? nullptr : &it->second.second;
}

std::vector<ModelRequest> ModelDownloads::failures() const {
    std::vector<ModelRequest> out;
    out.reserve(failures_.size());
    for (const auto& [key, entry] : failures_) out.push_back(entry.first);
    return out;
}

}  // namespace kavrin_desktop::downloads
