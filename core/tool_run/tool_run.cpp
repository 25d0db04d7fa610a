/*
 * Runs a page tool in a child process and puts its result in place. The request is copied with its
 * output redirected into a temporary folder beside the target; the child is then polled, its
 * standard output giving first progress and then an outcome. Only after a successful outcome is
 * the result moved to the target. Paths in results and in file errors are rewritten from the
 * temporary folder to the one the caller knows, and the folder is removed when the run returns,
 * whichever way it ends.
 */
#include "core/tool_run/tool_run.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "core/atomic_file.h"
#include "core/ops/tool_child_main.h"
#include "core/ops/tool_wire.h"
#include "core/process/child.h"

namespace kavrin_core::tool_run {

namespace fs = std::filesystem;
using error::PdfFault;

namespace {

// The run's own folder beside the output, made exclusively; removed with all it holds.
class WorkFolder {
public:
    static Result<WorkFolder> make(const fs::path& beside, const fs::path& target) {
        // mkdtemp replaces the six X characters in this string itself, so afterwards it holds the
        // real path. Being beside the output lets the result be moved by a rename.
        std::string pattern = (beside / ".kavrin-tool-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return fail(CoreError::io_errno(target, errno));
        return WorkFolder(fs::path(pattern));
    }
    // The source is left with an empty path, so its destructor removes nothing and the folder has
    // one owner.
    WorkFolder(WorkFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    WorkFolder& operator=(WorkFolder&&) = delete;
    ~WorkFolder() {
        // The overload with an error code reports failure there instead of throwing, which a
        // destructor must not do.
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    explicit WorkFolder(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
};

// `path` with the work folder's place taken by the folder the user sees.
fs::path shown(const fs::path& path, const fs::path& work, const fs::path& folder) {
    // With work folder "/d/.kavrin-tool-ab12CD" and folder "/d", the path
    // "/d/.kavrin-tool-ab12CD/out.pdf" becomes "/d/out.pdf"; a path that does not start with the
    // work folder is returned as it is.
    const std::string text = path.string(), from = work.string();
    if (!text.starts_with(from)) return path;
    return fs::path(folder.string() + text.substr(from.size()));
}

std::string shown_text(std::string text, const fs::path& work, const fs::path& folder) {
    const std::string from = work.string(), to = folder.string();
    // The search goes on behind the inserted text, so a replacement is not scanned again and the
    // loop ends.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Pdf and Io errors are rebuilt with the visible paths and keep their other details; any other
// kind passes through unchanged.
CoreError shown_error(const CoreError& error, const fs::path& work, const fs::path& folder) {
    if (const auto* pdf = error.get_if<error::Pdf>())
        return error::Pdf{shown_text(pdf->text, work, folder), pdf->fault, shown(pdf->file, work, folder), pdf->page,
                          pdf->count, pdf->item};
    if (const auto* io = error.get_if<error::Io>())
        return error::Io{shown(io->path, work, folder), io->source};
    return error;
}

CoreError child_fault(PdfFault fault, std::string text) { return CoreError::pdf_fault(fault, {}, std::move(text)); }

// Reads the child's standard output as it comes: progress lines, then the outcome.
class OutputReader {
public:
    // Reports the progress lines complete so far.
    void progress(const std::string& out, const job::JobContext& ctx) {
        for (;;) {
            // What follows the outcome line is a payload, not lines, so reading stops here and
            // leaves `at_` at its start for `outcome`. A line without its newline is also left for
            // the next call.
            if (std::string_view(out).substr(at_).starts_with("outcome ")) return;
            const std::size_t end = out.find('\n', at_);
            if (end == std::string::npos) return;
            const std::string_view line = std::string_view(out).substr(at_, end - at_);
            at_ = end + 1;
            std::uint64_t done = 0, total = 0;
            if (!line.starts_with("progress ")) continue;
            // "progress " is 9 characters long. For "progress 3 10" the first number ends at the
            // space, and the second is read from one past it, as from_chars does not skip spaces.
            const char* p = line.data() + 9;
            const char* stop = line.data() + line.size();
            auto [mid, ec] = std::from_chars(p, stop, done);
            if (ec != std::errc() || mid == stop) continue;
            if (std::from_chars(mid + 1, stop, total).ec != std::errc()) continue;
            ctx.report(done, total, {});
        }
    }
    // The outcome after the progress lines; none when it is not there whole.
    std::optional<ops::ToolOutcome> outcome(const std::string& out) const {
        const std::size_t start = out.find("outcome ", at_);
        if (start == std::string::npos) return std::nullopt;
        const std::size_t newline = out.find('\n', start);
        if (newline == std::string::npos) return std::nullopt;
        std::size_t size = 0;
        if (std::from_chars(out.data() + start + 8, out.data() + newline, size).ec != std::errc()) return std::nullopt;
        // The payload must be exactly as long as announced: in "outcome 5\nabcde" the newline is
        // at index 9 and 15 - 9 - 1 = 5. Output cut short or with extra bytes gives no outcome.
        if (out.size() - newline - 1 != size) return std::nullopt;
        return ops::decode_outcome(std::string_view(out).substr(newline + 1));
    }

private:
    std::size_t at_ = 0;
};

// Waits for the child, passing its progress on; the outcome it wrote, or the error
// of a child that was ended or ended without one.
Result<ops::ToolOutcome> wait_for(process::Child& child, const job::JobContext& ctx, const ChildSetup& setup) {
    const auto start = std::chrono::steady_clock::now();
    OutputReader reader;
    for (;;) {
        auto ended = child.try_wait();
        if (!ended) return fail(child_fault(PdfFault::ToolCrashed, ended.error().message()));
        // Read before the test for the end, so progress already captured from a child that has
        // ended is still reported.
        reader.progress(child.out(), ctx);
        if (*ended) break;
        if (ctx.cancel.is_cancelled()) {
            child.kill();
            return fail(CoreError::cancelled());
        }
        if (std::chrono::steady_clock::now() - start > setup.deadline) {
            child.kill();
            return fail(child_fault(PdfFault::ToolTimedOut,
                                    fmt::format("the page tool was stopped after {} s", setup.deadline.count())));
        }
        child.pump(process::kPollPeriod);
    }
    if (!child.err().empty()) std::fprintf(stderr, "PDF tool child: %s", child.err().c_str());
    if (child.exit_code() == ops::kChildOutOfMemory)
        return fail(child_fault(PdfFault::ToolOutOfMemory, "the page tool ran out of memory"));
    // Exit code 0 alone is not success: without a whole, decodable outcome the run falls through
    // to ToolCrashed below. A negative code is worded as a crash.
    if (child.exit_code() == 0)
        if (auto outcome = reader.outcome(child.out())) return *outcome;
    return fail(child_fault(PdfFault::ToolCrashed,
                            child.exit_code() < 0 ? "the page tool crashed"
                                                  : fmt::format("the page tool ended with code {}", child.exit_code())));
}

// Moves the finished result from the work folder to `target`: a file as every save
// replaces one, a split's folder only where nothing is yet.
Result<void> publish(const fs::path& staged, const fs::path& target, ops::Tool tool) {
    if (tool != ops::Tool::Split) return atomic_file::move(staged, target);
    // RENAME_NOREPLACE makes the existence test and the move one step, so a target that appears
    // meanwhile is not overwritten but gives an error.
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
        return fail(CoreError::io_errno(target, errno));
    return {};
}

}  // namespace

ChildSetup default_setup() {
    ChildSetup setup;
    std::error_code ec;
    // This link names the running program's own file. If it cannot be read, the bare tool name is
    // used without a folder.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    setup.program = (ec ? fs::path("kavrin-pdf-tool") : self.parent_path() / "kavrin-pdf-tool");
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    const std::uint64_t physical =
        pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) : 0;
    // Dividing before multiplying keeps the product in range: 16 GiB gives 12 GiB. When the system
    // does not tell its memory, `physical` is 0 and the lower bound applies.
    setup.memory_bytes = std::max<std::uint64_t>(physical / 4 * 3, std::uint64_t{1} << 30);
    return setup;
}

Result<std::vector<fs::path>> run(const ops::ToolRequest& request, const job::JobContext& ctx,
                                  const ChildSetup& setup) {
    // A job cancelled beforehand ends here, before a folder or a process is made.
    KV_CHECK(ctx.cancel.check());
    const fs::path& target = request.output;
    fs::path folder = target.parent_path();
    // A bare file name has no parent path, and the work folder then goes into the current folder.
    if (folder.empty()) folder = ".";
    WorkFolder work = KV_TRY(WorkFolder::make(folder, target));
    ops::ToolRequest staged = request;
    // The file name stays the same, so swapping the folder part alone turns a staged path into the
    // final one.
    staged.output = work.path() / target.filename();

    process::Command command{setup.program, {"--memory", fmt::format("{}", setup.memory_bytes)}, {}};
    for (std::string& arg : ops::request_arguments(staged)) command.args.push_back(std::move(arg));
    auto child = process::Child::spawn(command, process::Output::Capture);
    if (!child) return fail(CoreError::tool_unavailable(setup.program.string(), child.error().message()));
    ops::ToolOutcome outcome = KV_TRY(wait_for(*child, ctx, setup));
    if (!outcome) return fail(shown_error(outcome.error(), work.path(), folder));

    // This must come before the return, because the destructor of `work` deletes whatever is still
    // in the work folder.
    KV_CHECK(publish(staged.output, target, request.tool));
    std::vector<fs::path> written;
    for (const fs::path& path : *outcome) written.push_back(shown(path, work.path(), folder));
    return written;
}

}  // namespace kavrin_core::tool_run
