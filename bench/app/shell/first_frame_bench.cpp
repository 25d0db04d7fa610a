// Start-up as a person sees it: the program is started on an X server of its own
// and the screen is read every few milliseconds until the window shows its
// background, then the home page (its text-translation card's blue). Times are
// from the start of the program.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/app/home/own_display.h"
#include "tests/app/shell/child_process.h"
#include "tests/support/temp_dir.h"


namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Seen {
    double background = -1;  // seconds until the window's area is not black
    double page = -1;        // seconds until the home page is drawn
};

// Counts pixels of the card's blue (#2563EB) and pixels that are not black.
void count(XImage* image, long& blue, long& lit) {
    blue = lit = 0;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (r == 0x25 && g == 0x63 && b == 0xEB) ++blue;
            if (r > 8 || g > 8 || b > 8) ++lit;
        }
    }
}

// The program `name` in the binary folder, started with `home` as its home.
Seen watch_start(const std::string& display, const fs::path& home, const char* name = "kavrin-desktop") {
    std::vector<std::string> env;
    for (std::string& v : kavrin_test::program_env(home)) {
        if (!v.starts_with("DISPLAY=")) env.push_back(std::move(v));
    }
    env.push_back("DISPLAY=" + display);
    std::vector<char*> envp = kavrin_test::c_strings(env);
    const char* bin = std::getenv("KAVRIN_BIN_DIR");
    std::string program = (bin ? fs::path(bin) : fs::read_symlink("/proc/self/exe").parent_path()) / name;
    char* argv[] = {program.data(), nullptr};

    Seen seen;
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return seen;
    const Window root = DefaultRootWindow(x);
    pid_t pid = -1;
    const auto start = Clock::now();
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0) {
        XCloseDisplay(x);
        return seen;
    }
    const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    while (elapsed() < 10.0 && seen.page < 0) {
        // A small patch inside the text-translation card (the window sits at the
        // screen's corner): reading the whole screen would take longer than a frame.
        XImage* image = XGetImage(x, root, 900, 200, 64, 32, AllPlanes, ZPixmap);
        const double at = elapsed();
        if (image) {
            long blue = 0, lit = 0;
            count(image, blue, lit);
            XDestroyImage(image);
            if (seen.background < 0 && lit > 1'000) seen.background = at;
            if (blue > 1'000) seen.page = at;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(x);
    return seen;
}

// Best of the iterations: the counters first_background_ms and first_page_ms, and the
// first frame of a bare window (a GLFW window cleared to the card's blue) beside them,
// bare_window_ms, with page_over_bare, how many times longer the home page takes.
void BM_FirstFrame(benchmark::State& state) {
    kavrin_test::OwnDisplay display("1240x820x24");
    if (display.name().empty()) return state.SkipWithError("Xvfb did not start");
    const kavrin_test::TempDir home_dir;
    const fs::path home = home_dir.path();
    fs::create_directories(home / ".config/kavrin-desktop");
    std::ofstream(home / ".config/kavrin-desktop/ui_state.toml") << "onboarded = true\n";
    double background = 1e9, page = 1e9;
    int missed = 0;
    for (auto _ : state) {
        const Seen seen = watch_start(display.name(), home);
        if (seen.page < 0) {
            ++missed;
            continue;
        }
        if (seen.background >= 0) background = std::min(background, seen.background);
        page = std::min(page, seen.page);
    }
    if (page > 1e8) return state.SkipWithError("the home page was never drawn within 10 s");
    double bare = 1e9;
    for (int i = 0; i < 5; ++i) {
        const Seen seen = watch_start(display.name(), home, "bare_window");
        if (seen.page >= 0) bare = std::min(bare, seen.page);
    }
    if (bare < 1e8) {
        state.counters["bare_window_ms"] = bare * 1000;
        state.counters["page_over_bare"] = page / bare;
    }
    state.counters["first_background_ms"] = background * 1000;
    state.counters["first_page_ms"] = page * 1000;
    state.counters["starts_not_seen"] = missed;
}
BENCHMARK(BM_FirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
