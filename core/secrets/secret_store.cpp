#include "core/secrets/secret_store.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/secrets/memory_store.h"
#include "core/secrets/os_keychain.h"

namespace kavrin_core::secrets {

namespace {

// Development builds run from a folder named "deps" and keep their secrets
// out of the user's credential store.
bool runs_from_deps_folder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return !ec && exe.parent_path().filename() == "deps";
}

}  // namespace

SharedStore system_store() {
    const char* choice = std::getenv("KAVRIN_SECRET_STORE");
    if (choice && std::string_view(choice) == "memory") return MemoryStore::shared();
    if (runs_from_deps_folder()) return MemoryStore::shared();
    return std::make_shared<const OsKeychain>();
}

}  // namespace kavrin_core::secrets
