/*
 * Starts a program directly from an argument vector and collects its exit status and, if asked,
 * its output. `run` makes the pipes and spawns the child, then one reader thread per captured
 * stream drains its pipe while `wait_until` watches the clock. The threads are joined before `run`
 * returns, so the caller's strings are complete and no longer written to.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace kavrin_test {

namespace {

// Waits for the child until `deadline`; false when it had to be killed. A pidfd wakes the
// wait the moment the child ends, so timed callers (benchmarks) see no polling delay.
bool wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
    // Gives -1 where the kernel offers no pidfd; the loop below then falls back to short sleeps.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // The child is looked at before the clock, so one that has already ended is reaped with its
    // real status even when the time is up.
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            if (pidfd >= 0) ::close(pidfd);
            return false;
        }
        if (pidfd >= 0) {
            pollfd ready{pidfd, POLLIN, 0};
            ::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    return true;
}

}  // namespace

int run(const std::vector<std::string>& args, std::string* out, std::chrono::seconds limit, std::string* err) {
    if (args.empty()) return -1;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // One pipe per captured stream: {read end, write end}.
    struct Capture {
        std::string* into;
        int fd;  // 1 or 2 in the child
        int ends[2] = {-1, -1};
    };
    std::array<Capture, 2> captures{Capture{out, 1}, Capture{err, 2}};
    for (Capture& c : captures) {
        // Close-on-exec keeps these descriptors out of the child; the copies dup2 puts on 1 and 2
        // stay open there. If the second pipe fails, the first is closed below, and ends still at
        // -1 are skipped.
        if (c.into && ::pipe2(c.ends, O_CLOEXEC) != 0) {
            for (Capture& open : captures) {
                for (int& e : open.ends) {
                    if (e >= 0) ::close(e);
                }
            }
            return -1;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const Capture& c : captures) {
        if (c.into) posix_spawn_file_actions_adddup2(&actions, c.ends[1], c.fd);
        else posix_spawn_file_actions_addopen(&actions, c.fd, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    // Passing environ hands the child the variables set in this process. The result is an error
    // number, not -1 with errno.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    for (Capture& c : captures) {
        // The parent must drop its write ends, or the readers would never see end of file and the
        // joins below would hang.
        if (c.into) ::close(c.ends[1]);
    }
    if (rc != 0) {
        for (Capture& c : captures) {
            if (c.into) ::close(c.ends[0]);
        }
        return -1;
    }
    // The output is drained beside the wait so a child that writes much never blocks on a full pipe.
    std::vector<std::thread> readers;
    for (Capture& c : captures) {
        if (!c.into) continue;
        readers.emplace_back([fd = c.ends[0], into = c.into] {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0) into->append(buffer, static_cast<size_t>(n));
            ::close(fd);
        });
    }
    int status = 0;
    const bool killed = !wait_until(pid, std::chrono::steady_clock::now() + limit, status);
    for (std::thread& r : readers) r.join();
    if (killed) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool on_path(std::string_view tool) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // For "/usr/bin:/bin" the pieces start at 0 and 9; start then becomes 14, past the size of 13,
    // and the loop ends. An empty piece leaves the bare tool name, looked up in the current
    // folder.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / tool;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace kavrin_test
