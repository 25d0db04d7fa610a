// A tool child that misbehaves as the stem of its last argument (the input) says, or
// else $KAVRIN_FAKE_TOOL (to try the program itself with it in the real child's place):
// "crash", "hang" or "hog" (allocates until the memory cap); anything else is the
// real child.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ops/tool_child_main.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const char* asked = std::getenv("KAVRIN_FAKE_TOOL");
    const std::string stem =
        asked ? asked : args.empty() ? "" : std::filesystem::path(args.back()).stem().string();
    if (stem == "crash") {
        std::puts("progress 1 3");
        std::fflush(stdout);
        std::raise(SIGSEGV);
    }
    if (stem == "hang")
        for (;;) ::pause();
    if (stem == "hog") {
        kavrin_core::ops::limit_child_memory(std::strtoull(args.at(1).c_str(), nullptr, 10));
        std::vector<char*> held;
        for (;;) {
            char* block = new char[1 << 24];
            std::memset(block, 1, 1 << 24);
            held.push_back(block);
        }
    }
    return kavrin_core::ops::tool_child_main(args);
}
