// The result of probing one installed model for a newer version at its download source.
#pragma once

#include <cstdint>
#include <string>

#include "core/provenance/probe.h"

namespace kavrin_core::models {

std::string update_key(std::string_view code, std::string_view variant);

// At most this many models are probed at once.
inline constexpr size_t MAX_CONCURRENT_CHECKS = 6;

struct UpdateCheck {
    std::string code;
    std::string variant;
    std::string name;  // of the catalog entry at the time of the check
    uint64_t local_size = 0;
    provenance::RemoteVersion remote;  // all absent when the probe failed
    provenance::UpdateStatus status = provenance::UpdateStatus::Unknown;

    bool operator==(const UpdateCheck&) const = default;
    std::string key() const { return update_key(code, variant); }
};

}  // namespace kavrin_core::models
