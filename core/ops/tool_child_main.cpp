/*
 * Turns a command line into one tool run and reports it on standard output. The memory limit is
 * applied before the request is parsed, so parsing runs under it too. Progress lines and the
 * outcome go through the same unbuffered write_all, which keeps them in order on the stream.
 */
#include "core/ops/tool_child_main.h"

#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <new>

#include <fmt/format.h>

#include "core/ops/tool_request.h"
#include "core/ops/tool_wire.h"

namespace kavrin_core::ops {

namespace {

void write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Runs when no memory is left, so it uses bare system calls: formatting might allocate, and a
// normal exit would run cleanup handlers.
[[noreturn]] void out_of_memory() {
    constexpr std::string_view kSaid = "page tool: out of memory\n";
    (void)!::write(STDERR_FILENO, kSaid.data(), kSaid.size());
    ::_exit(kChildOutOfMemory);
}

}  // namespace

void limit_child_memory(std::uint64_t bytes) {
    std::set_new_handler(out_of_memory);
#if !defined(__SANITIZE_ADDRESS__)
    // The handler above is installed even without a cap.
    if (bytes == 0) return;
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &limit);
#endif
}

int tool_child_main(std::span<const std::string> args) {
    if (args.size() < 2 || args[0] != "--memory") return kChildBadRequest;
    std::uint64_t memory = 0;
    const std::string& value = args[1];
    if (std::from_chars(value.data(), value.data() + value.size(), memory).ec != std::errc()) return kChildBadRequest;
    limit_child_memory(memory);
    auto request = parse_request(args.subspan(2));
    if (!request) {
        std::fprintf(stderr, "page tool: %s\n", request.error().display().c_str());
        return kChildBadRequest;
    }
    // Progress goes to the program a line at a time; the message stays here.
    const job::JobContext ctx = job::JobContext::make(
        [](job::Progress progress) { write_all(fmt::format("progress {} {}\n", progress.done, progress.total)); });
    // A tool that fails still exits with 0: its error travels inside the encoded outcome.
    const std::string outcome = encode_outcome(run_tool(*request, ctx));
    write_all(fmt::format("outcome {}\n", outcome.size()));
    write_all(outcome);
    return 0;
}

}  // namespace kavrin_core::ops
