/*
 * Runs real shell scripts as children and checks what the parent gets back: both output streams,
 * the exit code, or the error for a cancel or a timeout. The hanging script leaves its pid in a
 * file, from which the test learns the process group and then looks for survivors. A last test
 * covers the temporary folder's permissions and removal.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core/process/child.h"
#include "core/process/temp_folder.h"
#include "tests/core/process/child_support.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::process {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The script writes its pid some time after the spawn, so the file is polled, 200 times 10 ms or
// about two seconds. 0 means no pid came, and callers assert against it.
pid_t read_pid(const fs::path& file) {
    for (int i = 0; i < 200; ++i) {
        std::ifstream in(file);
        pid_t pid = 0;
        if (in >> pid && pid > 0) return pid;
        std::this_thread::sleep_for(10ms);
    }
    return 0;
}

TEST(Child, CapturesLargeOutputOnBothPipesWithoutStalling) {
    kavrin_test::TempDir dir;
    // Both amounts are far beyond what a pipe holds by default, so a parent that drained one pipe
    // to its end before the other, or only after the exit, could stall. `cat` ends only when
    // standard input is at its end.
    fs::path big = kavrin_test::write_script(dir, "big.sh", "head -c 3000000 /dev/zero\nhead -c 900000 /dev/zero >&2\ncat\nexit 3\n");
    auto child = Child::spawn({big, {}}, Output::Capture);
    ASSERT_TRUE(child);
    auto ok = wait_with_timeout(*child, job::JobContext::silent(), "Big", 60s);
    ASSERT_TRUE(ok);
    // The outer result says the wait went well; the inner false stands for the non-zero exit.
    EXPECT_FALSE(*ok);
    EXPECT_EQ(child->exit_code(), 3);
    EXPECT_EQ(child->out().size(), 3000000u);  // and `cat` read an empty standard input
    EXPECT_EQ(child->err().size(), 900000u);
}

TEST(Child, ArgumentsReachTheProgramUntouched) {
    kavrin_test::TempDir dir;
    fs::path echo = kavrin_test::write_script(dir, "args.sh", "for a in \"$@\"; do printf '[%s]' \"$a\"; done\n");
    // A shell in between would split, expand or run these; the brackets printed by the script show
    // where each argument starts and ends.
    auto child = Child::spawn({echo, {"-e", "n; size; $(dump)", "a b", "*"}}, Output::Capture);
    ASSERT_TRUE(child);
    ASSERT_TRUE(wait_with_timeout(*child, job::JobContext::silent(), "Args", 60s).value());
    EXPECT_EQ(child->out(), "[-e][n; size; $(dump)][a b][*]");
}

TEST(Child, MissingProgramIsASystemError) {
    auto child = Child::spawn({"/nonexistent/tool", {}}, Output::Discard);
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error(), std::errc::no_such_file_or_directory);
}

TEST(Child, CancelAndTimeOutKillTheWholeGroup) {
    kavrin_test::TempDir dir;
    fs::path pid_file = dir / "pid";
    // The shell's own pid serves as the group id, so the child has to lead a group. Killing the
    // shell alone would leave two sleeps running for a minute.
    fs::path hang = kavrin_test::write_script(dir, "hang.sh", "echo $$ > \"" + pid_file.string() + "\"\nsleep 60 &\nsleep 60 &\nwait\n");

    {
        auto child = Child::spawn({hang, {}}, Output::Discard);
        ASSERT_TRUE(child);
        job::JobContext ctx = job::JobContext::silent();
        std::thread canceller([&] {
            std::this_thread::sleep_for(300ms);
            ctx.cancel.cancel();
        });
        auto got = wait_with_timeout(*child, ctx, "Hang", 60s);
        // Joined before the assertions: a failing ASSERT returns early, and destroying a thread
        // still joinable ends the program.
        canceller.join();
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().is<error::Cancelled>());
        pid_t group = read_pid(pid_file);
        ASSERT_GT(group, 0);
        EXPECT_FALSE(kavrin_test::group_alive(group));
    }
    // Otherwise the second run could read the first run's pid, whose group is already dead, and
    // pass for nothing.
    fs::remove(pid_file);
    {
        auto child = Child::spawn({hang, {}}, Output::Capture);
        ASSERT_TRUE(child);
        auto start = std::chrono::steady_clock::now();
        auto got = wait_with_timeout(*child, job::JobContext::silent(), "Hang", 1s);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().display(), "conversion error: Hang timed out after 1 s");
        // The sleeps inherit the captured pipes, so a wait for end of output without killing them
        // would last 60 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        pid_t group = read_pid(pid_file);
        ASSERT_GT(group, 0);
        EXPECT_FALSE(kavrin_test::group_alive(group));
    }
}

TEST(Child, ACancelSetBeforehandStillSeesAFinishedChildFirst) {
    kavrin_test::TempDir dir;
    fs::path quick = kavrin_test::write_script(dir, "quick.sh", "exit 0\n");
    auto child = Child::spawn({quick, {}}, Output::Discard);
    ASSERT_TRUE(child);
    // Gives the script time to exit before the wait starts, so the exit and the cancel are both
    // there to be seen.
    std::this_thread::sleep_for(200ms);
    job::JobContext ctx = job::JobContext::silent();
    ctx.cancel.cancel();
    auto got = wait_with_timeout(*child, ctx, "Quick", 60s);
    ASSERT_TRUE(got);
    EXPECT_TRUE(*got);
}

TEST(TempFolder, IsPrivateAndRemovedWithItsContent) {
    fs::path kept;
    {
        auto folder = TempFolder::create();
        ASSERT_TRUE(folder);
        kept = folder->path();
        EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_all);
        // With a file inside, the folder goes only if its removal is recursive.
        kavrin_test::write_file(kept / "page.tiff", "x");
    }
    EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
}  // namespace kavrin_core::process
