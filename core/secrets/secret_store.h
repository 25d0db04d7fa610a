// Secrets (the account session, AI provider keys) live in a secret store, never
// in the settings file: the system's credential store in normal use, or memory.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace kavrin_core::secrets {

// Thread-safe: used from the UI thread and from job threads.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The value stored under `key`, or nothing when none is.
    virtual Result<std::optional<std::string>> get(std::string_view key) const = 0;
    // Stores `value`, replacing any earlier one.
    virtual Result<void> set(std::string_view key, std::string_view value) const = 0;
    // Removes the value; removing a key that holds nothing succeeds.
    virtual Result<void> remove(std::string_view key) const = 0;
};

// The shared handle: copies share the store, which goes with the last copy.
using SharedStore = std::shared_ptr<const SecretStore>;

// A new memory store when KAVRIN_SECRET_STORE is exactly "memory" or the program
// runs from a folder named "deps"; otherwise the system's credential store.
SharedStore system_store();

}  // namespace kavrin_core::secrets
