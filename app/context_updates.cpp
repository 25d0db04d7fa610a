// The application context's update actions: starting checks, the ledger file, and the
// notices a finished check gives.
#include "app/context.h"
#include "core/provenance/provenance.h"

namespace kavrin_desktop::context {

using widgets::toast::kInfo;
using widgets::toast::kSuccess;

void AppCtx::check_updates(bool manual) {
    updates.start_check(kit(), jobs, manual ? updates::CheckOrigin::Manual : updates::CheckOrigin::Automatic,
                        kavrin_core::provenance::unix_now());
    persist_updates();
}

void AppCtx::check_updates_if_due() {
    if (updates::check_due(updates.ledger.last_check, kavrin_core::provenance::unix_now(),
                           settings.updates.check_interval_hours))
        check_updates(false);
}

void AppCtx::persist_updates() {
    if (auto saved = updates.ledger.save(paths.update_ledger()); !saved) fail(saved.error().display());
}

void AppCtx::dismiss_updates() {
    // Closing the prompt records its versions as dismissed in the ledger, so the save has to
    // follow it.
    updates.dismiss_prompt();
    persist_updates();
}

void AppCtx::update_models(const std::vector<updates::UpdateCheck>& checks) {
    // All requests are queued before the one pump. With five checks and nothing running, three
    // start now and two wait for poll_background. The Update kind is what makes poll_downloads
    // mark the model as current afterwards.
    for (const updates::UpdateCheck& check : checks)
        downloads.request(downloads::ModelRequest{check.code, check.name, check.variant, downloads::RequestKind::Update});
    pump_downloads();
}

void AppCtx::poll_updates() {
    // Takes at most one event per call; a frame without one ends here.
    const auto event = updates.poll();
    if (!event) return;
    using E = updates::UpdateEvent;
    if (std::holds_alternative<E::UpToDate>(event->kind)) {
        notify(kSuccess, "updates.up_to_date");
    } else if (std::holds_alternative<E::Unreachable>(event->kind)) {
        notify(kInfo, "updates.unreachable");
    } else if (const auto* failed = std::get_if<E::Failed>(&event->kind)) {
        report(failed->error);
    }
    // A prompt needs no notice: the updates dialog shows it.
}

}  // namespace kavrin_desktop::context
