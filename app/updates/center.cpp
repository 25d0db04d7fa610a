/*
 * Runs update checks as background jobs and turns their reports into events for the window.
 * start_check launches run_check, poll collects the finished job, and accept decides whether the
 * report becomes a prompt. The last report is kept beside the prompt, and the lookups by model
 * read that report. The ledger holds the time of the last check and filters what automatic checks
 * may show.
 */
#include "app/updates/center.h"

#include <future>
#include <system_error>

#include "core/models/store.h"
#include "core/release/manifest.h"

namespace kavrin_desktop::updates {

namespace release = kavrin_core::release;
using kavrin_core::Result;
using kavrin_core::provenance::UpdateStatus;

// Times are in seconds. With a last check at 1000 and 24 hours, the next is due from 1000 + 86400
// = 87400 on. The test for a future time also keeps the unsigned subtraction from wrapping, and an
// interval too large to multiply is capped at UINT64_MAX instead of overflowing to a short one.
bool check_due(std::optional<uint64_t> last_check, uint64_t now, uint64_t interval_hours) {
    if (!last_check || *last_check > now) return true;
    const uint64_t interval =
        interval_hours > UINT64_MAX / 3600 ? UINT64_MAX : interval_hours * 3600;
    return now - *last_check >= interval;
}

Result<UpdateReport> run_check(const kit::Kit& kit, const kavrin_core::job::CancelToken& cancel) {
    const std::string manifest_url = kit.settings.updates.manifest_url;
    auto fetch = [manifest_url] { return release::fetch_manifest(manifest_url); };
    // The manifest waits on its own server while the models are probed here.
    std::future<Result<release::ReleaseManifest>> manifest;
    try {
        manifest = std::async(std::launch::async, fetch);
    } catch (const std::system_error&) {
        // No thread could be started: the fetch then runs on this thread inside manifest.get(),
        // after the model checks.
        manifest = std::async(std::launch::deferred, fetch);
    }
    auto checks = kit.models().check_updates(cancel);
    Result<release::ReleaseManifest> fetched = manifest.get();

    UpdateReport report;
    // Failed model checks leave the list empty, and the manifest's outcome alone decides the rest.
    if (checks) report.models = std::move(*checks);
    if (fetched) {
        report.reached = true;
        report.app = fetched->offer(release::CURRENT_VERSION, release::platform_key(),
                                    kit.settings.updates.download_page);
    } else {
        for (const UpdateCheck& c : report.models) report.reached |= c.status != UpdateStatus::Unknown;
        // A manifest that is not one stays dropped; an answer that is not one is told.
        const auto* network = fetched.error().get_if<kavrin_core::error::Network>();
        // A nonzero status, an oversized body or a fault other than Unreachable shows that a
        // server replied. Status 0 with Unreachable and no oversized body counts as offline, and
        // the report is returned without an error.
        const bool answered = network && (network->status != 0 || network->too_large ||
                                          network->fault != kavrin_core::error::NetFault::Unreachable);
        if (!report.reached && answered) return kavrin_core::fail(std::move(fetched).error());
    }
    return report;
}

void UpdateCenter::start_check(kit::Kit kit, const jobs::JobRunner& runner, CheckOrigin origin, uint64_t now) {
    // While a check runs, neither the ledger's time nor the running job's origin changes.
    if (checking()) return;
    // The start counts as a check even when nothing answers it.
    ledger.last_check = now;
    auto handle = runner.spawn_async<UpdateReport>([kit = std::move(kit)](const jobs::JobContext& ctx) {
        return run_check(kit, ctx.cancel);
    });
    running_check.emplace(std::move(handle), origin);
}

std::optional<UpdateEvent> UpdateCenter::poll() {
    if (!running_check) return std::nullopt;
    // The handle is taken out of the member and put back below only while the job is not done, so
    // a finished check is gone after this call.
    auto [handle, origin] = std::move(*running_check);
    running_check.reset();
    const bool manual = origin == CheckOrigin::Manual;
    handle.poll();
    std::optional<UpdateEvent> event;
    if (handle.result) {
        jobs::JobResult<UpdateReport> result = std::move(*handle.result);
        handle.result.reset();
        if (!result) {
            if (manual) event = UpdateEvent{UpdateEvent::Failed{std::move(result.error())}};
        } else {
            // Runs for automatic checks too: the last report and the prompt are updated even when
            // no event is passed on.
            UpdateEvent accepted = accept(std::move(*result), manual);
            if (manual || std::holds_alternative<UpdateEvent::PromptReady>(accepted.kind)) event = std::move(accepted);
        }
    }
    if (!handle.done) running_check.emplace(std::move(handle), origin);
    return event;
}

UpdateEvent UpdateCenter::accept(UpdateReport report, bool manual) {
    // A manual check does not consult the ledger, so dismissed versions do not hold anything back
    // there; an automatic one shows just what the ledger lets through.
    UpdateReport view = manual ? report.outstanding() : ledger.pending(report);
    UpdateEvent event;
    if (view.has_updates()) {
        prompt = std::move(view);
        event = UpdateEvent{UpdateEvent::PromptReady{}};
    } else if (report.reached) {
        event = UpdateEvent{UpdateEvent::UpToDate{}};
    } else {
        event = UpdateEvent{UpdateEvent::Unreachable{}};
    }
    last_report = std::move(report);
    return event;
}

void UpdateCenter::dismiss_prompt() {
    if (!prompt) return;
    ledger.dismiss(*prompt);
    prompt.reset();
}

void UpdateCenter::mark_current(std::string_view key) {
    for (UpdateCheck& c : last_report.models)
        if (c.key() == key) c.status = UpdateStatus::UpToDate;
}

// The pointer refers into last_report and is valid until the next accept replaces that report.
// After mark_current the model is no longer found here.
const UpdateCheck* UpdateCenter::available(std::string_view code, std::string_view variant) const {
    const std::string key = kavrin_core::models::update_key(code, variant);
    for (const UpdateCheck& c : last_report.models)
        if (c.status == UpdateStatus::UpdateAvailable && c.key() == key) return &c;
    return nullptr;
}

std::vector<UpdateCheck> UpdateCenter::pending_updates(const downloads::ModelDownloads& downloads) const {
    std::vector<UpdateCheck> out;
    for (const UpdateCheck& c : last_report.models)
        if (c.status == UpdateStatus::UpdateAvailable && !downloads.is_pending(c.key())) out.push_back(c);
    return out;
}

}  // namespace kavrin_desktop::updates
