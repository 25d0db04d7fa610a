// Looking at the real program's window from window tests through the X tools.
#pragma once

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include <imgui.h>

#include "tests/app/shell/child_process.h"

namespace kavrin_test {

// The id of the first window of process `pid`, waited for up to twenty seconds; "" if none came.
inline std::string window_of(int pid) {
    std::string window;
    for (int i = 0; i < 200 && window.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::istringstream ids(output_of({"xdotool", "search", "--pid", std::to_string(pid)}));
        ids >> window;
    }
    return window;
}

// The colour of one pixel of a picture of the window, as ImageMagick writes it.
inline std::string pixel(const std::string& window, const std::filesystem::path& shot, ImVec2 at) {
    output_of({"import", "-window", window, shot.string()});
    return output_of({"convert", shot.string(), "-crop",
                      "1x1+" + std::to_string(static_cast<int>(at.x)) + "+" + std::to_string(static_cast<int>(at.y)),
                      "-format", "%[pixel:p{0,0}]", "info:-"});
}

}  // namespace kavrin_test
