// Looking at the real program's window from window tests through the X tools.
#pragma once

#include <filesystem>
#include <string>

#include <imgui.h>

#include "tests/app/shell/child_process.h"

namespace kavrin_test {

// The colour of one pixel of a picture of the window, as ImageMagick writes it.
inline std::string pixel(const std::string& window, const std::filesystem::path& shot, ImVec2 at) {
    output_of({"import", "-window", window, shot.string()});
    return output_of({"convert", shot.string(), "-crop",
                      "1x1+" + std::to_string(static_cast<int>(at.x)) + "+" + std::to_string(static_cast<int>(at.y)),
                      "-format", "%[pixel:p{0,0}]", "info:-"});
}

}  // namespace kavrin_test
