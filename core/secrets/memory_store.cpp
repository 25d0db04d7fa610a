/*
 * Keeps secrets in a map behind one mutex, which each operation holds until it returns; values go
 * in and come out as copies, so callers keep no reference into the map.
 */
#include "core/secrets/memory_store.h"

namespace kavrin_core::secrets {

SharedStore MemoryStore::shared() { return std::make_shared<const MemoryStore>(); }

Result<std::optional<std::string>> MemoryStore::get(std::string_view key) const {
    std::lock_guard lock(mutex_);
    // The map's transparent comparator lets find take the view without building a string.
    auto it = values_.find(key);
    if (it == values_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
}

Result<void> MemoryStore::set(std::string_view key, std::string_view value) const {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::string(key), std::string(value));
    return {};
}

Result<void> MemoryStore::remove(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    return {};
}

}  // namespace kavrin_core::secrets
