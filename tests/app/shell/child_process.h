// Starting the real program and the X tools around it from window tests:
// argument vectors only, every child reaped, none left running.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/process.h"

extern char** environ;

namespace kavrin_test {

// This process's environment (window tests point DISPLAY at their own server).
inline std::vector<std::string> own_env() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return env;
}

// The environment of the program: a home of its own, no XDG overrides, the memory secret store.
inline std::vector<std::string> program_env(const std::filesystem::path& home) {
    std::vector<std::string> env;
    for (const std::string& v : own_env()) {
        if (v.starts_with("HOME=") || v.starts_with("XDG_CONFIG_HOME=") || v.starts_with("XDG_DATA_HOME=") ||
            v.starts_with("XDG_CACHE_HOME=") || v.starts_with("KAVRIN_SECRET_STORE=")) {
            continue;
        }
        env.push_back(v);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("KAVRIN_SECRET_STORE=memory");
    return env;
}

// The same, shown on X display `display` rather than this process's own.
inline std::vector<std::string> program_env(const std::filesystem::path& home, const std::string& display) {
    std::vector<std::string> env;
    for (const std::string& v : program_env(home))
        if (!v.starts_with("DISPLAY=")) env.push_back(v);
    env.push_back("DISPLAY=" + display);
    return env;
}

inline std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts `argv` with `env`. The child's id, or -1.
inline pid_t start(std::vector<std::string> argv, std::vector<std::string> env) {
    auto args = c_strings(argv);
    auto envp = c_strings(env);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data());
    return rc == 0 ? pid : -1;
}

// Waits up to `limit` for the child; its exit code (128 + the signal when a signal ended it),
// or -1 when it still runs.
inline int wait_for(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return -1;
}

// Runs a tool to its end (at most a minute) and returns its standard output.
inline std::string output_of(const std::vector<std::string>& argv) {
    std::string out;
    run(argv, &out, std::chrono::seconds(60));
    return out;
}

// A started program, stopped and reaped when the test is done with it.
class Program {
public:
    explicit Program(pid_t pid) : pid_(pid) {}
    ~Program() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        if (wait_for(pid_, std::chrono::seconds(5)) < 0) {
            kill(pid_, SIGKILL);
            wait_for(pid_, std::chrono::seconds(5));
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    // Its exit code once it ended within `limit` (it is then reaped and left alone), else -1.
    int wait(std::chrono::milliseconds limit) {
        const int code = wait_for(pid_, limit);
        if (code >= 0) pid_ = -1;
        return code;
    }

private:
    pid_t pid_;
};

// The id of the first window of process `pid`, waited for up to a minute (a loaded machine
// starts the program slowly); "" if none came.
inline std::string window_of(int pid) {
    std::string window;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (window.empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::istringstream ids(output_of({"xdotool", "search", "--pid", std::to_string(pid)}));
        ids >> window;
    }
    return window;
}

// Waits until `window` (on `display`, else this process's own) shows a drawn frame (a
// window not yet painted has one or two colours), at most a minute: clicks made before
// the first frame are lost.
inline bool wait_drawn(const std::string& window, const std::string& display = {}) {
    if (window.empty() || !on_path("import") || !on_path("identify")) return false;
    char name[] = "/tmp/kavrin-first-frame-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return false;
    close(fd);
    const std::string shot = std::string(name) + ".png";
    bool drawn = false;
    std::vector<std::string> import{"import", "-window", window, shot};
    if (!display.empty()) import.insert(import.begin(), {"env", "DISPLAY=" + display});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!drawn && std::chrono::steady_clock::now() < until) {
        output_of(import);
        drawn = std::atoi(output_of({"identify", "-format", "%k", shot}).c_str()) > 16;
        if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::filesystem::remove(name);
    std::filesystem::remove(shot);
    return drawn;
}

// The program under test, in the build's bin folder.
inline std::filesystem::path program_path() {
    return std::filesystem::path(std::getenv("KAVRIN_BIN_DIR")) / "kavrin-desktop";
}

// The program under test started with `args` and its first window ("" when it did not
// start or no window came); stopped and reaped like any Program.
class ProgramWindow : public Program {
public:
    // In the environment of a program for `home`.
    explicit ProgramWindow(const std::filesystem::path& home, std::vector<std::string> args = {})
        : ProgramWindow(program_env(home), std::move(args)) {}
    ProgramWindow(std::vector<std::string> env, std::vector<std::string> args)
        : ProgramWindow(display_in(env), env, std::move(args)) {}

    const std::string window;

private:
    ProgramWindow(const std::string& display, std::vector<std::string>& env, std::vector<std::string> args)
        : Program(start(with_program(std::move(args)), std::move(env))),
          window(pid() > 0 ? window_of(pid()) : std::string()) {
        wait_drawn(window, display);
    }
    static std::string display_in(const std::vector<std::string>& env) {
        for (const std::string& v : env)
            if (v.starts_with("DISPLAY=")) return v.substr(8);
        return {};
    }
    static std::vector<std::string> with_program(std::vector<std::string> args) {
        args.insert(args.begin(), program_path().string());
        return args;
    }
};

// Moves the pointer onto (x, y) of the window, then one pixel down so the program sees
// it hover, and clicks there.
inline void click_window(const std::string& window, int x, int y) {
    output_of({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    output_of({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y + 1)});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    output_of({"xdotool", "click", "1"});
}

// Clicks (x, y) until `done` holds: up to five clicks, each given `wait` to show its
// effect (a loaded machine may take seconds to draw it), since a busy machine may drop one. Whether `done` held in the end.
template <class Done>
bool click_until(const std::string& window, int x, int y, Done done,
                 std::chrono::milliseconds wait = std::chrono::milliseconds(10000)) {
    for (int attempt = 0; attempt < 5 && !done(); ++attempt) {
        click_window(window, x, y);
        for (auto waited = std::chrono::milliseconds(0); waited < wait && !done(); waited += std::chrono::milliseconds(50))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

}  // namespace kavrin_test
