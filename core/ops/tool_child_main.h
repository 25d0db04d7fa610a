// The body of a page-tool child process: the request from the command line, the
// outcome on standard output. The program runs every page tool this way, so a crash,
// a runaway or a cancel there ends that process and not the program.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kavrin_core::ops {

// What a tool child's exit code means besides 0 (the outcome was written).
inline constexpr int kChildBadRequest = 70;
inline constexpr int kChildOutOfMemory = 71;

// Caps the process's address space at `bytes` (0: no cap; none under AddressSanitizer,
// whose shadow memory needs the room) and makes an allocation that fails end the
// process with kChildOutOfMemory.
void limit_child_memory(std::uint64_t bytes);

// Arguments: "--memory <bytes>" and then the request's arguments. Standard output gets
// "progress <done> <total>" lines while the tool runs and then "outcome <size>"
// followed by that many bytes.
int tool_child_main(std::span<const std::string> args);

}  // namespace kavrin_core::ops
