/*
 * Picks out of a report what has an update on offer; outstanding() copies the checks that
 * available() refers to, while has_updates() makes the same status test and stops at the first
 * hit.
 */
#include "core/updates/report.h"

namespace kavrin_core::updates {

using provenance::UpdateStatus;

bool UpdateReport::has_updates() const {
    if (app) return true;
    for (const auto& check : models)
        if (check.status == UpdateStatus::UpdateAvailable) return true;
    return false;
}

UpdateReport UpdateReport::outstanding() const {
    UpdateReport out{app, {}, reached};
    for (const auto& check : available()) out.models.push_back(check);
    return out;
}

// The references point into this report's `models`, so they must not outlive it or a change to
// that vector.
std::vector<std::reference_wrapper<const models::UpdateCheck>> UpdateReport::available() const {
    std::vector<std::reference_wrapper<const models::UpdateCheck>> out;
    for (const auto& check : models)
        if (check.status == UpdateStatus::UpdateAvailable) out.push_back(std::cref(check));
    return out;
}

std::optional<std::string> remote_id(const models::UpdateCheck& check) {
    if (check.remote.sha256) return check.remote.sha256;
    // With neither value set this is empty, and the ledger can then neither record nor match the
    // model.
    return check.remote.etag;
}

}  // namespace kavrin_core::updates
