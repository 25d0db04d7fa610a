/*
 * Starts a program with posix_spawn, gathers what it writes and reaps it, while the caller stays
 * able to cancel or time out. After spawn, the caller alternates try_wait, which looks without
 * blocking, and pump, which sleeps while emptying the pipes; wait_with_timeout is that loop with a
 * cancel token and a limit added. The end comes through try_wait or kill, and both set reaped_ and
 * close the descriptors. Once reaped_ is set, pid_ is neither signalled nor waited for again,
 * because the system may give the number to another process.
 */
#include "core/process/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include <fmt/format.h>

extern char** environ;

namespace kavrin_core::process {

namespace {

// The two ends of a pipe, closed unless handed on.
struct Pipe {
    // -1 marks an end that is not open or has been handed on, which the destructor then leaves
    // alone.
    int read = -1, write = -1;
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
    bool open() {
        int fds[2];
        // O_CLOEXEC keeps these descriptors out of started programs. The copies dup2 makes on 1
        // and 2 do not carry the flag, so only those reach the child.
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
};

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

// Taking pid_ and the descriptors leaves -1 behind, so the destructor of the moved-from object
// neither kills the child nor closes its pipes.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      reaped_(other.reaped_),
      exit_code_(other.exit_code_),
      out_fd_(std::exchange(other.out_fd_, -1)),
      err_fd_(std::exchange(other.err_fd_, -1)),
      pid_fd_(std::exchange(other.pid_fd_, -1)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)) {}

Child::~Child() {
    if (pid_ > 0 && !reaped_) kill();
    close_pipes();
}

// The parent's copies of the write ends close when `out` and `err` go out of scope here. Were they
// kept open, reading would never report the end of output, since that needs every write end
// closed.
std::expected<Child, std::error_code> Child::spawn(const Command& command, Output output) {
    std::string program = command.program.string();
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (const std::string& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    Pipe out, err;
    SpawnSetup setup;
    // The attributes set below take effect only with their flag given here. Process group 0 means
    // a new group numbered like the child's pid, which is what lets kill() address the group as
    // -pid_.
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&setup.attr, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    // Signal masks are inherited, so signals blocked in the calling thread would otherwise stay
    // blocked in the child.
    posix_spawnattr_setsigmask(&setup.attr, &none);
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec; the default action lets a child that writes to
    // a closed pipe end as usual.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    if (output == Output::Capture) {
        if (!out.open() || !err.open()) return std::unexpected(std::error_code(errno, std::system_category()));
        posix_spawn_file_actions_adddup2(&setup.actions, out.write, 1);
        posix_spawn_file_actions_adddup2(&setup.actions, err.write, 2);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    }
    const std::string error_log = command.error_log.string();
    if (output == Output::Discard) posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    if (output == Output::Log)
        posix_spawn_file_actions_addopen(&setup.actions, 2, error_log.c_str(), O_WRONLY | O_APPEND, 0);

    Child child;
    // posix_spawn returns the error number itself, so rc is used here and not errno.
    if (int rc = posix_spawn(&child.pid_, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ); rc != 0)
        return std::unexpected(std::error_code(rc, std::system_category()));
    // The call gives -1 where it is not supported; pump then waits on the pipes alone, or just
    // sleeps.
    child.pid_fd_ = static_cast<int>(::syscall(SYS_pidfd_open, child.pid_, 0));
    if (output == Output::Capture) {
        // The read ends now belong to the Child. They must not block, because drain reads until
        // the pipe is empty and would otherwise hang there while the child runs on.
        child.out_fd_ = std::exchange(out.read, -1);
        child.err_fd_ = std::exchange(err.read, -1);
        ::fcntl(child.out_fd_, F_SETFL, O_NONBLOCK);
        ::fcntl(child.err_fd_, F_SETFL, O_NONBLOCK);
    }
    return child;
}

std::expected<bool, std::error_code> Child::try_wait() {
    if (reaped_) return true;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    if (got == 0) return false;
    reaped_ = true;
    // A child that calls exit(3) gives 3; one ended by a signal has no exit code and gives -1.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // What the child wrote before it ended is all in the pipes by now.
    drain(out_fd_, out_);
    drain(err_fd_, err_);
    // Closed even without an end of output: a process the child left behind may still hold the
    // write ends.
    close_pipes();
    return true;
}

bool Child::drain(int& fd, std::string& into) {
    if (fd < 0) return false;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {  // end of output: nothing more will come on this pipe
            ::close(fd);
            // With -1 pump leaves this pipe out of its poll; a pipe at its end counts as ready, so
            // polling it again would spin.
            fd = -1;
        }
        return n != 0;
    }
}

void Child::pump(std::chrono::milliseconds period) {
    // The wait ends early when output arrives or the child ends (its pidfd turns
    // readable), so a short run costs no polling delay; otherwise after `period`.
    const auto until = std::chrono::steady_clock::now() + period;
    for (;;) {
        // Worked out anew on each pass, so output that keeps arriving cannot stretch the wait past
        // `until`.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd fds[3];
        nfds_t count = 0;
        // The pidfd goes in first, so whenever there is one it is fds[0], as the test after poll
        // expects.
        if (pid_fd_ >= 0) fds[count++] = {pid_fd_, POLLIN, 0};
        if (out_fd_ >= 0) fds[count++] = {out_fd_, POLLIN, 0};
        if (err_fd_ >= 0) fds[count++] = {err_fd_, POLLIN, 0};
        if (count == 0) {
            std::this_thread::sleep_for(left);
            return;
        }
        // Both a time-out and an interrupted poll go back to the deadline test, which decides
        // whether to return.
        if (::poll(fds, count, static_cast<int>(left.count())) <= 0) continue;
        // Output still in the pipes is not lost by returning here: try_wait drains them after
        // reaping.
        if (pid_fd_ >= 0 && fds[0].revents != 0) return;
        drain(out_fd_, out_);
        drain(err_fd_, err_);
    }
}

void Child::kill() {
    if (pid_ <= 0 || reaped_) return;
    ::kill(-pid_, SIGKILL);  // the whole group: what the program started dies with it
    int status = 0;
    // This wait may block, but SIGKILL cannot be caught or ignored; only an interruption by a
    // signal repeats it.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    exit_code_ = -1;
    close_pipes();
}

void Child::close_pipes() {
    if (pid_fd_ >= 0) ::close(std::exchange(pid_fd_, -1));
    if (out_fd_ >= 0) ::close(std::exchange(out_fd_, -1));
    if (err_fd_ >= 0) ::close(std::exchange(err_fd_, -1));
}

Result<bool> wait_with_timeout(Child& child, const job::JobContext& ctx, std::string_view tool,
                               std::chrono::seconds limit) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Looking before the cancel and limit tests means a child that has already ended is
        // reported by its exit code, even if the token was set meanwhile.
        auto ended = child.try_wait();
        if (!ended) return fail(CoreError::conversion(ended.error().message()));
        if (*ended) return child.exit_code() == 0;
        if (ctx.cancel.is_cancelled()) {
            child.kill();
            return fail(CoreError::cancelled());
        }
        if (std::chrono::steady_clock::now() - start > limit) {
            child.kill();
            return fail(CoreError::conversion(fmt::format("{} timed out after {} s", tool, limit.count())));
        }
        child.pump(kPollPeriod);
    }
}

}  // namespace kavrin_core::process
