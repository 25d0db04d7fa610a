// What the program remembers of update checks between runs (data/updates.toml): when the
// last check started, and which offered versions the user dismissed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/updates/report.h"

namespace kavrin_core::updates {

struct UpdateLedger {
    std::optional<uint64_t> last_check;  // Unix seconds
    std::optional<std::string> dismissed_app;
    std::map<std::string, std::string> dismissed_models;  // model key -> remote version id

    bool operator==(const UpdateLedger&) const = default;

    // The ledger in the file; the default ledger for a missing or unreadable file.
    static UpdateLedger load(const std::filesystem::path& path);
    // Writes the whole file at once, so a crash leaves the old ledger or the new one.
    Result<void> save(const std::filesystem::path& path) const;
    // Records the report's release and its models' remote versions as dismissed.
    void dismiss(const UpdateReport& report);
    // The outstanding part of the report without what was dismissed.
    UpdateReport pending(const UpdateReport& report) const;
};

}  // namespace kavrin_core::updates
