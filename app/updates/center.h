// The owner of update checks in the window: one check job at a time (the installed models'
// sources and the release manifest, asked together), the last report, the prompt waiting
// for the updates dialog, and the ledger of dismissed versions. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/downloads/queue.h"
#include "app/jobs.h"
#include "app/kit.h"
#include "core/updates/ledger.h"

namespace kavrin_desktop::updates {

using kavrin_core::models::UpdateCheck;
using kavrin_core::updates::UpdateLedger;
using kavrin_core::updates::UpdateReport;

enum class CheckOrigin : std::uint8_t { Automatic = 0, Manual = 1 };

struct UpdateEvent {
    struct PromptReady {
        bool operator==(const PromptReady&) const = default;
    };
    struct UpToDate {
        bool operator==(const UpToDate&) const = default;
    };
    struct Unreachable {
        bool operator==(const Unreachable&) const = default;
    };
    struct Failed {
        jobs::JobError error;
        bool operator==(const Failed&) const = default;
    };
    std::variant<PromptReady, UpToDate, Unreachable, Failed> kind;

    bool operator==(const UpdateEvent&) const = default;
};

// Whether an automatic check is due at start-up: never checked, a last check in the future
// (the clock was set back), or `interval_hours` reached since the last one.
bool check_due(std::optional<uint64_t> last_check, uint64_t now, uint64_t interval_hours);

// The check job's work: the model checks and the manifest fetch in flight together.
// Fails with the manifest's error when nothing was reached but the manifest's server, which
// answered with something other than a manifest: that is said, not taken for being offline.
kavrin_core::Result<UpdateReport> run_check(const kit::Kit& kit, const kavrin_core::job::CancelToken& cancel);

class UpdateCenter {
public:
    explicit UpdateCenter(UpdateLedger ledger) : ledger(std::move(ledger)) {}

    // Stamps the ledger with `now` and starts the check job, unless one is running.
    void start_check(kit::Kit kit, const jobs::JobRunner& runner, CheckOrigin origin, uint64_t now);
    // Takes the finished job's report; automatic checks speak only of a new prompt.
    std::optional<UpdateEvent> poll();
    UpdateEvent accept(UpdateReport report, bool manual);
    // Records the prompt's versions as dismissed and clears it; the caller saves the ledger.
    void dismiss_prompt();
    void mark_current(std::string_view key);
    const UpdateCheck* available(std::string_view code, std::string_view variant) const;
    // The last report's updates that no download has taken up yet.
    std::vector<UpdateCheck> pending_updates(const downloads::ModelDownloads& downloads) const;
    bool checking() const { return running_check && !running_check->first.done; }

    UpdateLedger ledger;
    UpdateReport last_report;
    std::optional<std::pair<jobs::JobHandle<UpdateReport>, CheckOrigin>> running_check;
    std::optional<UpdateReport> prompt;
};

}  // namespace kavrin_desktop::updates
