// Whether any live (not yet dead) process is left in a process group.
#pragma once

#include <sys/types.h>

namespace kavrin_test {

// Zombies waiting for their reaper count as gone.
bool group_alive(pid_t group);

}  // namespace kavrin_test
