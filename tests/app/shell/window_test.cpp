// The real program under the X server: its window, a hand-over from a second
// start, and a click on the theme switch reaching the UI state file.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "../home/own_display.h"
#include "app/app.h"
#include "temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The environment of the program: a home of its own, no XDG overrides, the memory secret store.
std::vector<std::string> child_env(const fs::path& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view v(*e);
        if (v.starts_with("HOME=") || v.starts_with("XDG_CONFIG_HOME=") || v.starts_with("XDG_DATA_HOME=") ||
            v.starts_with("XDG_CACHE_HOME=") || v.starts_with("KAVRIN_SECRET_STORE=")) {
            continue;
        }
        env.emplace_back(v);
    }
    env.push_back(std::string("HOME=").append(home.string()));
    env.push_back("KAVRIN_SECRET_STORE=memory");
    return env;
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

pid_t start(std::vector<std::string> argv, std::vector<std::string> env, bool capture, int* out_fd = nullptr) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (capture) {
        EXPECT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
    }
    auto args = c_strings(argv);
    auto envp = c_strings(env);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (capture) {
        close(fds[1]);
        if (out_fd) *out_fd = fds[0];
    }
    return rc == 0 ? pid : -1;
}

// Waits up to `limit` for the process; its exit code, or -1 when it did not end.
int wait_for(pid_t pid, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(20ms);
    }
    return -1;
}

// Runs a tool and returns its standard output.
std::string output_of(std::vector<std::string> argv) {
    int fd = -1;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    pid_t pid = start(std::move(argv), env, true, &fd);
    if (pid < 0) return {};
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fd);
    wait_for(pid, 10s);
    return out;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Program {
public:
    explicit Program(pid_t pid) : pid_(pid) {}
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            if (wait_for(pid_, 5s) < 0) {
                kill(pid_, SIGKILL);
                wait_for(pid_, 5s);
            }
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

TEST(Window, OpensHandsOverAndSwitchesTheme) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
    // A server of its own: the pointer is moved and clicked, which must reach no other window.
    kavrin_test::OwnDisplay display("1600x1000x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.name().c_str(), 1);
    kavrin_test::TempDir home;
    home.write(".config/kavrin-desktop/ui_state.toml", "onboarded = true\n");
    const fs::path program = fs::path(std::getenv("KAVRIN_BIN_DIR")) / "kavrin-desktop";
    const auto env = child_env(home.path());

    Program first(start({program.string()}, env, false));
    ASSERT_GT(first.pid(), 0);
    std::string window;
    for (int i = 0; i < 200 && window.empty(); ++i) {
        std::this_thread::sleep_for(100ms);
        std::istringstream ids(output_of({"xdotool", "search", "--pid", std::to_string(first.pid())}));
        ids >> window;
    }
    ASSERT_FALSE(window.empty()) << "no window appeared";
    std::this_thread::sleep_for(500ms);

    EXPECT_NE(output_of({"xprop", "-id", window, "WM_CLASS"}).find("\"kavrin-desktop\", \"kavrin-desktop\""),
              std::string::npos);
    EXPECT_NE(output_of({"xdotool", "getwindowgeometry", window}).find("1240x820"), std::string::npos);
    EXPECT_NE(output_of({"xprop", "-id", window, "WM_NAME"}).find("Kavrin Desktop"), std::string::npos);

    // Not a blank picture: the rail, the page and the banner give many colours. A loaded
    // machine may take a while to draw the first frame, so the picture is taken until it shows.
    const fs::path shot = home.path() / "shot.png";
    std::string colours;
    for (int i = 0; i < 60 && std::atoi(colours.c_str()) <= 16; ++i) {
        if (i > 0) std::this_thread::sleep_for(500ms);
        output_of({"import", "-window", "root", shot.string()});
        colours = output_of({"identify", "-format", "%k", shot.string()});
    }
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_GT(std::atoi(colours.c_str()), 16) << colours;

    // A second start hands its file over and ends at once, without a window.
    const fs::path doc = home.write("letter.txt", "salom");
    Program second(start({program.string(), doc.string()}, env, false));
    ASSERT_GT(second.pid(), 0);
    EXPECT_EQ(second.wait(15s), 0);

    // A click on the light/dark switch writes dark_mode at once.
    const ImVec2 sw = kavrin_desktop::app::KavrinApp::theme_switch_centre(820);
    const std::string x = std::to_string(static_cast<int>(sw.x)), y = std::to_string(static_cast<int>(sw.y));
    output_of({"xdotool", "mousemove", "--window", window, x, y});
    std::this_thread::sleep_for(300ms);
    output_of({"xdotool", "mousemove", "--window", window, x, std::to_string(static_cast<int>(sw.y) + 1)});
    std::this_thread::sleep_for(300ms);
    output_of({"xdotool", "click", "1"});
    const fs::path state = home.path() / ".config/kavrin-desktop/ui_state.toml";
    bool dark = false;
    for (int i = 0; i < 200 && !dark; ++i) {
        std::this_thread::sleep_for(50ms);
        dark = read_file(state).find("dark_mode = true") != std::string::npos;
    }
    EXPECT_TRUE(dark) << read_file(state);
    EXPECT_EQ(wait_for(first.pid(), 0ms), -1) << "the first instance still runs";
}

}  // namespace
