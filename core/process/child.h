// Outside programs as child processes. A child is started from an argument vector
// (never through a shell) in a process group of its own, with standard input on
// /dev/null, so a time-out or a cancel can end it with everything it started.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/error.h"
#include "core/job.h"

namespace kavrin_core::process {

// A program and its arguments; the program is a path, not looked up on PATH.
struct Command {
    std::filesystem::path program;
    std::vector<std::string> args;
    // Output::Log: the file standard error is appended to (it must exist).
    std::filesystem::path error_log;
};

// What happens to the child's standard output and error. Log discards standard
// output and appends standard error to the command's `error_log`.
enum class Output { Capture, Discard, Log };

// A running child. Destroying one that is still running kills its group and reaps it.
class Child {
public:
    Child(Child&& other) noexcept;
    Child& operator=(Child&&) = delete;
    Child(const Child&) = delete;
    ~Child();

    // Starts `command`; the system error when it cannot start.
    static std::expected<Child, std::error_code> spawn(const Command& command, Output output);

    pid_t pid() const { return pid_; }
    // Whether the child has ended, without blocking; its exit code once it has
    // (-1 for a signal). An error when the system cannot tell.
    std::expected<bool, std::error_code> try_wait();
    int exit_code() const { return exit_code_; }
    // Waits up to `period`, reading whatever the pipes hold so a child writing much
    // never stalls on a full pipe; returns early once the child has ended.
    void pump(std::chrono::milliseconds period);
    // Kills the whole group and reaps the child.
    void kill();

    // Everything read so far.
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    Child() = default;
    void close_pipes();
    bool drain(int& fd, std::string& into);

    pid_t pid_ = -1;
    bool reaped_ = false;
    int exit_code_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int pid_fd_ = -1;  // readable once the child ends; -1 where the kernel has none
    std::string out_;
    std::string err_;
};

inline constexpr std::chrono::milliseconds kPollPeriod{100};

// Waits for `child`: looks at once, then every 100 ms. A set cancel token kills it
// (Cancelled); past `limit` it is killed with "{tool} timed out after {limit} s"
// (Conversion). Otherwise whether it exited with code 0. Cancellation is tested
// before the limit on every pass; the child is always reaped on return.
Result<bool> wait_with_timeout(Child& child, const job::JobContext& ctx, std::string_view tool,
                               std::chrono::seconds limit);

}  // namespace kavrin_core::process
