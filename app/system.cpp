#include "app/system.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kavrin_desktop::system {

namespace {

// Starts `argv` without a shell; a detached thread reaps it.
kavrin_core::Result<void> spawn(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) return kavrin_core::fail(kavrin_core::CoreError::io_errno(argv[0], rc));
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace

kavrin_core::Result<void> open(std::string_view target) {
    return spawn({"xdg-open", std::string(target)});
}

kavrin_core::Result<void> reveal(const std::filesystem::path& path) {
    std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    return spawn({"xdg-open", folder.string()});
}

}  // namespace kavrin_desktop::system
