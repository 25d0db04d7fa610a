// Start-up of the desktop program.
#pragma once

#include <span>
#include <string>

namespace kavrin_desktop {

// Runs the program with its command-line arguments (file paths only).
// Returns the process exit code.
int run(std::span<const std::string> args);

}  // namespace kavrin_desktop
