// Measurements tests and benchmarks compare with each other: the fastest of a few runs,
// so that a moment of load on the machine does not decide, and the peak memory a piece
// of work adds, taken in a child process of its own.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kavrin_test {

// Kilobytes of a "Vm…:" line of this process's /proc/self/status ("VmHWM:", "VmRSS:").
inline long status_kib(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kib = -1;
    const std::size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, n) == 0) kib = std::strtol(line + n, nullptr, 10);
    }
    std::fclose(f);
    return kib;
}

template <class Run>
std::chrono::steady_clock::duration fastest_of(int rounds, Run&& run) {
    auto least = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        least = std::min(least, std::chrono::steady_clock::now() - start);
    }
    return least;
}

// Bytes of peak resident memory `work` added in a forked child; -1 when it returned false
// or the child could not run.
template <class Work>
long peak_memory_added(Work&& work) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (child == 0) {
        close(fds[0]);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const bool ok = work();
        getrusage(RUSAGE_SELF, &after);
        const long grown = ok ? (after.ru_maxrss - before.ru_maxrss) * 1024 : -1;
        (void)!write(fds[1], &grown, sizeof grown);
        _exit(0);
    }
    close(fds[1]);
    long grown = -1;
    if (read(fds[0], &grown, sizeof grown) != sizeof grown) grown = -1;
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return grown;
}

}  // namespace kavrin_test
