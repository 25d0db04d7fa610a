// Fake programs for child-process tests, and whether any live process is left in
// a process group.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace kavrin_test {

// An executable shell script `name` below `dir` running `body`.
std::filesystem::path write_script(const TempDir& dir, const std::string& name, const std::string& body);

// Whether a live process of the group is still there after a second's grace: a
// process sent SIGKILL on a loaded machine may take a moment to be scheduled and
// die. Zombies waiting for their reaper count as gone.
bool group_alive(pid_t group);

}  // namespace kavrin_test
