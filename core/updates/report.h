// The result of one update check: the application release on offer, the model checks,
// and whether any update source answered.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/models/update_check.h"
#include "core/release/manifest.h"

namespace kavrin_core::updates {

struct UpdateReport {
    std::optional<release::AppRelease> app;
    std::vector<models::UpdateCheck> models;
    bool reached = false;

    bool operator==(const UpdateReport&) const = default;

    // A release on offer, or a model with an update available.
    bool has_updates() const;
    // The same report with only the models that have an update available.
    UpdateReport outstanding() const;
    std::vector<std::reference_wrapper<const models::UpdateCheck>> available() const;
};

// What identifies the remote version of a check: its linked SHA-256, else its ETag.
std::optional<std::string> remote_id(const models::UpdateCheck& check);

}  // namespace kavrin_core::updates
