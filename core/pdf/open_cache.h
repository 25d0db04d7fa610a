// Inside the engine module: what `create` needs of the document cache.
#pragma once

#include <filesystem>
#include <mutex>

namespace kavrin_core::pdf {

// The lock of the cache, which serialises all engine use.
std::mutex& open_lock();
// Closes every cached document of `path`; the caller holds open_lock().
void forget_documents_at(const std::filesystem::path& path);

}  // namespace kavrin_core::pdf
