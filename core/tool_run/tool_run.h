// Every page tool runs in a child process (kavrin-pdf-tool beside the program): a
// crash, a runaway or a cancel there ends that process and becomes an error here,
// while the program and its open documents go on. The child writes into a folder of
// its own beside the output, and only a finished result is moved into place; what a
// failed run made goes with that folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/error.h"
#include "core/job.h"
#include "core/ops/tool_request.h"

namespace kavrin_core::tool_run {

struct ChildSetup {
    std::filesystem::path program;
    // Past this the child is ended as a runaway.
    std::chrono::seconds deadline{20 * 60};
    // The child's address space; 0 for none.
    std::uint64_t memory_bytes = 0;
};

// The child beside the running program; 20 minutes; three quarters of the memory
// (at least 1 GiB).
ChildSetup default_setup();

// Runs `request` in a child; the files written, at the places the request names. A
// crash is a Pdf error with fault ToolCrashed, an allocation past the memory cap
// ToolOutOfMemory, the deadline ToolTimedOut; a cancel ends the child (Cancelled).
Result<std::vector<std::filesystem::path>> run(const ops::ToolRequest& request, const job::JobContext& ctx,
                                               const ChildSetup& setup = default_setup());

}  // namespace kavrin_core::tool_run
