// The real program started on a file under an X server of the test's own, with
// its window found by xdotool; stopped when the session ends.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../home/own_display.h"
#include "child_process.h"
#include "tests/support/temp_dir.h"

namespace kavrin_test {

struct WindowSession {
    OwnDisplay& display;
    TempDir& home;
    std::string window;
    std::unique_ptr<Program> program;

    WindowSession(OwnDisplay& d, TempDir& h, const std::filesystem::path& file) : display(d), home(h) {
        using namespace std::chrono_literals;
        program = std::make_unique<Program>(
            start({program_path().string(), file.string()}, program_env(home.path(), display.name())));
        for (int i = 0; i < 200 && window.empty(); ++i) {
            std::this_thread::sleep_for(100ms);
            std::istringstream(x({"xdotool", "search", "--pid", std::to_string(program->pid())})) >> window;
        }
        wait_drawn(window, display.name());
    }
    ~WindowSession() {
        if (program && program->pid() > 0) kill(program->pid(), SIGTERM);
    }
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    std::string x(std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"env", "DISPLAY=" + display.name()});
        return output_of(argv);
    }

    // Pixels within `fuzz` of the colour in a screenshot of the window; the shot is
    // kept beside the tests as "<prefix>-<name>.png" for a look afterwards.
    long count(const char* colour, const std::string& prefix, const std::string& name, const char* fuzz) {
        const std::filesystem::path shot = home.path() / (name + ".png");
        x({"import", "-window", window, shot.string()});
        const std::string out = output_of({"convert", shot.string(), "-fuzz", fuzz, "-fill", "black", "+opaque", colour,
                                           "-fill", "white", "-opaque", colour, "-format", "%[fx:mean*w*h]", "info:"});
        std::error_code ec;
        std::filesystem::copy_file(shot,
                                   std::filesystem::path(std::getenv("KAVRIN_BIN_DIR")) / (prefix + "-" + name + ".png"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        return std::atol(out.c_str());
    }
};

}  // namespace kavrin_test
