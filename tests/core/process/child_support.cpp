/*
 * Writes shell scripts to act as child programs and scans /proc for live members of a process
 * group, repeating the scan until the group is empty or its grace runs out.
 */
#include "tests/core/process/child_support.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace kavrin_test {

std::filesystem::path write_script(const TempDir& dir, const std::string& name, const std::string& body) {
    std::filesystem::path path = dir.write(name, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

namespace {

bool member_alive(pid_t group) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        // A process may exit between the listing and this open, and some entries are no process at
        // all; both give no usable line and are skipped.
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

}  // namespace

bool group_alive(pid_t group) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (member_alive(group)) {
        // The deadline is looked at only after a scan found a member, so an empty group returns at
        // once.
        if (std::chrono::steady_clock::now() > until) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace kavrin_test
