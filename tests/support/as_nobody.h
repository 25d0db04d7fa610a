// Permission checks that root would pass: the attempt runs as an ordinary user.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace kavrin_test {

// Runs `attempt` (returning an exit status, 0 for success) as the unprivileged user 65534:
// `folder` and everything below it are given to that user, then a forked child drops to it
// and exits with the attempt's status (125: the user could not be changed, -1: the child
// did not exit). Without root the attempt runs here and the folder keeps its owner.
template <class Attempt>
int as_nobody(const std::filesystem::path& folder, Attempt attempt) {
    if (::geteuid() != 0) return attempt();
    constexpr uid_t nobody = 65534;
    if (::lchown(folder.c_str(), nobody, nobody) != 0) return 125;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (::lchown(entry.path().c_str(), nobody, nobody) != 0) return 125;
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(125);
        ::_exit(attempt());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace kavrin_test
