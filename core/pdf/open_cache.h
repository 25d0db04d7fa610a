// Inside the engine module: what `create` needs of the document cache.
#pragma once

#include <filesystem>

namespace kavrin_core::pdf {

// Leaves every cached document of `path` out of the cache; one in use is closed when
// its walk ends.
void forget_documents_at(const std::filesystem::path& path);

}  // namespace kavrin_core::pdf
