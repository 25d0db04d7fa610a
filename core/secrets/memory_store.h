// Secrets held in memory only: gone when the last handle is released.
#pragma once

#include <map>
#include <mutex>

#include "core/secrets/secret_store.h"

namespace kavrin_core::secrets {

class MemoryStore final : public SecretStore {
public:
    // A handle to a new, empty store; every call makes another.
    static SharedStore shared();

    Result<std::optional<std::string>> get(std::string_view key) const override;
    Result<void> set(std::string_view key, std::string_view value) const override;
    Result<void> remove(std::string_view key) const override;

private:
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace kavrin_core::secrets
