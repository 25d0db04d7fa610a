// Outside tools run by tests and benchmarks: an argument vector, never a shell;
// standard error discarded unless asked for; bounded in time.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin_test {

inline constexpr std::chrono::seconds kToolLimit{180};

// Runs `args` (the program looked up on PATH) to its end. Its exit status, or -1 when it
// could not start, a signal ended it, or it ran past `limit` (it is then killed and reaped).
// `out` receives its standard output and `err` its standard error when given, else
// they are discarded.
int run(const std::vector<std::string>& args, std::string* out = nullptr,
        std::chrono::seconds limit = kToolLimit, std::string* err = nullptr);

// Whether an executable `tool` is in one of the PATH folders.
bool on_path(std::string_view tool);

}  // namespace kavrin_test
