// Frame cost of the home route with the real fonts and no renderer, and the
// CPU the real window takes while nobody touches it.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "headless_app.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The home route as the first start shows it: no recent files, the PDF engine banner up.
void BM_HomeFrame(benchmark::State& state) {
    kavrin_bench::HeadlessApp app("kavrin-bench-shell");
    for (auto _ : state) app.frame();
}
BENCHMARK(BM_HomeFrame)->Unit(benchmark::kMicrosecond);

// CPU seconds (user + system) of a process so far.
double cpu_seconds(pid_t pid) {
    const std::string content = kavrin_test::read_file("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(content.substr(content.rfind(')') + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoul(field);
        if (i == 15) stime = std::stoul(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The window started, given 3 s to settle, then watched for `range(0)` seconds.
void BM_IdleWindowCpu(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (xvfb-run)");
        return;
    }
    const kavrin_test::TempDir home_dir;
    const fs::path home = home_dir.path();
    fs::create_directories(home / ".config/kavrin-desktop");
    std::ofstream(home / ".config/kavrin-desktop/ui_state.toml") << "onboarded = true\n";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view v(*e);
        if (!v.starts_with("HOME=") && !v.starts_with("XDG_")) env.emplace_back(v);
    }
    env.push_back(std::string("HOME=").append(home.string()));
    env.push_back("KAVRIN_SECRET_STORE=memory");
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    const char* bin = std::getenv("KAVRIN_BIN_DIR");
    std::string program = (bin ? fs::path(bin) : fs::read_symlink("/proc/self/exe").parent_path()) / "kavrin-desktop";
    char* argv[] = {program.data(), nullptr};
    for (auto _ : state) {
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0) {
            state.SkipWithError("cannot start kavrin-desktop");
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double before = cpu_seconds(pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(state.range(0)));
        const double used = cpu_seconds(pid) - before;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        state.counters["cpu_percent"] = used / wall * 100.0;
        state.SetIterationTime(wall);
    }
}
BENCHMARK(BM_IdleWindowCpu)->Arg(5)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
