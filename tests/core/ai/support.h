// Shared by the AI tests: settings pointing at a fake and a secret store that records
// what was asked of it.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/config/settings.h"
#include "core/secrets/secret_store.h"

namespace kavrin_test {

class RecordingStore final : public kavrin_core::secrets::SecretStore {
public:
    std::map<std::string, std::string, std::less<>> values;
    std::optional<std::string> failure;  // every get fails with this Config text
    mutable std::vector<std::string> asked;

    kavrin_core::Result<std::optional<std::string>> get(std::string_view key) const override {
        std::lock_guard lock(mutex_);
        asked.emplace_back(key);
        if (failure) return kavrin_core::fail(kavrin_core::CoreError::config(*failure));
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    kavrin_core::Result<void> set(std::string_view key, std::string_view value) const override {
        std::lock_guard lock(mutex_);
        const_cast<RecordingStore*>(this)->values.insert_or_assign(std::string(key), std::string(value));
        return {};
    }
    kavrin_core::Result<void> remove(std::string_view key) const override {
        std::lock_guard lock(mutex_);
        auto& map = const_cast<RecordingStore*>(this)->values;
        if (auto it = map.find(key); it != map.end()) map.erase(it);
        return {};
    }

private:
    mutable std::mutex mutex_;
};

// The built-in [ai] section with both addresses at `base`.
inline kavrin_core::config::AiSettings ai_settings(std::string provider, const std::string& base) {
    kavrin_core::config::AiSettings s = kavrin_core::config::Settings::defaults().ai;
    s.provider = std::move(provider);
    s.base_url = base;
    s.local_base_url = base;
    return s;
}

}  // namespace kavrin_test
