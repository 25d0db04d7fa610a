/*
 * Makes a single pass over /proc and compares each process's group with the one asked for. There
 * is no waiting, so the answer holds for the moment of the scan, and a process still dying counts
 * as alive.
 */
#include "tests/core/process/group.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kavrin_test {

bool group_alive(pid_t group) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        // pid (comm) state ppid pgrp ...; comm may hold spaces, so read after its ')'.
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        long ppid = 0, pgrp = 0;
        rest >> state >> ppid >> pgrp;
        if (pgrp == group && state != 'Z' && state != 'X') return true;
    }
    return false;
}

}  // namespace kavrin_test
