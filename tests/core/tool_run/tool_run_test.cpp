// Page tools in their child process: a finished run puts its result in place, and a
// child that crashes, hangs, eats memory or is cancelled becomes an error that
// leaves nothing behind.
#include "core/tool_run/tool_run.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include <fmt/format.h>

#include "core/ops/page_tools.h"
#include "core/ops/tool_wire.h"
#include "tests/core/ops/pdf_fixture.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::tool_run {
namespace {

namespace fs = std::filesystem;
using error::PdfFault;

// Directory iteration has no fixed order, so the names are sorted to compare equal to a list
// written in the test. Dot files and folders are listed too, so a leftover work folder would show
// up; what lies inside subfolders is not.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Swaps only the program and keeps the default limits, which a test may then tighten. The fake
// picks its behaviour from the stem of the input file and otherwise runs the real child.
// KAVRIN_BIN_DIR must be set, as a path cannot be built from a null pointer.
ChildSetup fake_child() {
    ChildSetup setup = default_setup();
    setup.program = fs::path(std::getenv("KAVRIN_BIN_DIR")) / "fake_pdf_tool";
    return setup;
}

// Names that look like flags or hold a line break reach the child as they are.
TEST(ToolRun, TheChildWritesTheResultWhereTheRequestSays) {
    kavrin_test::TempDir dir;
    const fs::path input = dir.write("--pages 1\nx.pdf", kavrin_test::one_page_pdf("A1"));
    const fs::path second = dir.write("b.pdf", kavrin_test::one_page_pdf("B1"));
    std::vector<job::Progress> seen;
    std::mutex seen_mutex;
    const job::JobContext ctx = job::JobContext::make([&](job::Progress p) {
        // The lock lets the callback append from whichever thread reports progress.
        std::lock_guard lock(seen_mutex);
        seen.push_back(p);
    });

    // The input order is the page order of the result. Two one-page inputs give the count of 2
    // checked below.
    ops::ToolRequest merge{ops::Tool::Merge, {input, second}, dir / "merged --angle.pdf"};
    auto merged = run(merge, ctx);
    ASSERT_TRUE(merged) << merged.error().display();
    EXPECT_EQ(*merged, std::vector<fs::path>{dir / "merged --angle.pdf"});
    EXPECT_EQ(ops::page_count(dir / "merged --angle.pdf").value(), 2u);
    EXPECT_FALSE(seen.empty());

    ops::ToolRequest split{ops::Tool::Split, {dir / "merged --angle.pdf"}, dir / "parts"};
    split.split_each = false;
    // With split_each off, each part between commas becomes one file: "2" gives a file with page 2
    // alone, named with the suffix -2, and "1-2" gives a second file with both pages. Parts may
    // overlap and need not rise.
    split.pages = "2, 1-2";
    auto parts = run(split, job::JobContext::silent());
    ASSERT_TRUE(parts) << parts.error().display();
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[0], dir / "parts" / "merged --angle-2.pdf");
    EXPECT_EQ(ops::page_count((*parts)[1]).value(), 2u);

    // A pages text of nothing but a space is accepted, and the run succeeds.
    ops::ToolRequest rotate{ops::Tool::Rotate, {second}, dir / "turned.pdf", " ", true, 270};
    ASSERT_TRUE(run(rotate, job::JobContext::silent()));
    // Nothing of the child's own is left beside the results.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"--pages 1\nx.pdf", "b.pdf", "merged --angle.pdf",
                                                              "parts", "turned.pdf"}));
}

// The child's error comes back whole, naming the output the user knows, not the
// child's folder.
TEST(ToolRun, AToolErrorComesBackAsTheToolWordedIt) {
    kavrin_test::TempDir dir;
    const fs::path input = dir.write("one.pdf", kavrin_test::one_page_pdf("A1"));
    // Page 9 of a one-page file is outside the document, so the error must carry page 9 and count
    // 1 as fields and not only as text.
    ops::ToolRequest request{ops::Tool::Delete, {input}, dir / "out.pdf", "9"};
    auto got = run(request, job::JobContext::silent());
    ASSERT_FALSE(got);
    const auto* pdf = got.error().get_if<error::Pdf>();
    ASSERT_NE(pdf, nullptr) << got.error().display();
    EXPECT_EQ(pdf->fault, PdfFault::PageOutside);
    EXPECT_EQ(pdf->page, 9u);
    EXPECT_EQ(pdf->count, 1u);

    // The first 40 bytes keep the start of the PDF and lose the rest, so the tool must call the
    // input damaged.
    dir.write("cut.pdf", kavrin_test::one_page_pdf("A1").substr(0, 40));
    ops::ToolRequest compress{ops::Tool::Compress, {dir / "cut.pdf"}, dir / "out.pdf"};
    got = run(compress, job::JobContext::silent());
    ASSERT_FALSE(got);
    pdf = got.error().get_if<error::Pdf>();
    ASSERT_NE(pdf, nullptr) << got.error().display();
    EXPECT_EQ(pdf->fault, PdfFault::Damaged);
    EXPECT_EQ(got.error().display().find(".kavrin-tool"), std::string::npos) << got.error().display();
    // Two failed runs asked for out.pdf, and neither it nor a work folder may be there now.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"cut.pdf", "one.pdf"}));
}

// Each case gets its own folder and an input named after the misbehaviour: "hang.pdf" has the stem
// "hang", which the fake child acts on. The run must end with the expected error, and only the
// input may remain.
TEST(ToolRun, AChildThatCrashesHangsEatsMemoryOrIsCancelledLeavesNothing) {
    struct Case {
        const char* input;
        PdfFault fault;  // None: cancelled
        std::function<void(ChildSetup&)> setup;
    };
    // "hang" comes twice, once ended by a deadline of one second and once by the cancelling
    // thread. For "hog" the cap is 512 << 20 bytes; the fake takes blocks of 16 MiB and fills
    // them, so no more than 32 could fit before it fails.
    for (const Case& c : std::initializer_list<Case>{
             {"crash", PdfFault::ToolCrashed, [](ChildSetup&) {}},
             {"hang", PdfFault::ToolTimedOut, [](ChildSetup& s) { s.deadline = std::chrono::seconds(1); }},
             {"hog", PdfFault::ToolOutOfMemory, [](ChildSetup& s) { s.memory_bytes = std::uint64_t{512} << 20; }},
             {"hang", PdfFault::None, [](ChildSetup&) {}}}) {
        SCOPED_TRACE(c.input);
        kavrin_test::TempDir dir;
        const fs::path input = dir.write(fmt::format("{}.pdf", c.input), kavrin_test::one_page_pdf("A1"));
        ChildSetup setup = fake_child();
        c.setup(setup);
        job::JobContext ctx = job::JobContext::silent();
        // Declared after the folder and the context, so it is destroyed before them: its
        // destructor asks for a stop and joins while both still exist. Declared earlier, the
        // thread could go on using them after their end.
        std::jthread canceller;
        if (c.fault == PdfFault::None)
            canceller = std::jthread([&](std::stop_token stop) {
                // The child is up once its work folder is there.
                while (!stop.stop_requested() && names_in(dir.path()).size() < 2)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // Two names in the folder mean the input and one entry made by the run. A stop
                // request also ends the wait, so the join cannot hang if that entry never appears;
                // the run has returned by then and the cancel changes nothing.
                ctx.cancel.cancel();
            });
        ops::ToolRequest request{ops::Tool::Split, {input}, dir / "parts"};
        const auto start = std::chrono::steady_clock::now();
        auto got = run(request, ctx, setup);
        ASSERT_FALSE(got);
        if (c.fault == PdfFault::None) {
            EXPECT_TRUE(got.error().is<error::Cancelled>()) << got.error().display();
        } else {
            const auto* pdf = got.error().get_if<error::Pdf>();
            ASSERT_NE(pdf, nullptr) << got.error().display();
            EXPECT_EQ(pdf->fault, c.fault) << got.error().display();
        }
        // The hanging child never exits by itself, so coming back in this time shows that the run
        // ended it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        // Neither the requested "parts" folder nor anything the child was given to work in may
        // remain.
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{input.filename().string()});
    }
}

// The program path points into the fresh folder, where no such file exists. Failing to start must
// clean up just as a failing child does; which kind of error comes back is left open here.
TEST(ToolRun, AMissingChildProgramIsAnError) {
    kavrin_test::TempDir dir;
    const fs::path input = dir.write("one.pdf", kavrin_test::one_page_pdf("A1"));
    ChildSetup setup = default_setup();
    setup.program = dir / "no-such-program";
    auto got = run({ops::Tool::Compress, {input}, dir / "out.pdf"}, job::JobContext::silent(), setup);
    ASSERT_FALSE(got);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"one.pdf"});
}

// What a child says of its failure reaches the program as it was said: each kind of
// error with its fields, a too-large output still too large, not a conversion failure.
TEST(ToolRun, AChildsOutcomeCrossesTheWireWhole) {
    // The space, line break and leading dashes would break a format that splits on lines or words,
    // so the path tests the quoting of the wire as well.
    const fs::path odd = "/tmp/a b\n--c/out.pdf";
    const std::vector<CoreError> errors{
        CoreError::pdf_fault(PdfFault::PageOutside, odd, "page 9 of 1"),
        CoreError::io(odd, std::error_code(ENOSPC, std::system_category())),
        CoreError::io(odd, "the disk said no"),
        CoreError::cancelled(),
        CoreError::config("bad setting"),
        CoreError::conversion("not a PDF"),
        CoreError::document_too_large("the merged file would pass 2 GiB"),
        CoreError::other("something else"),
    };
    for (const CoreError& error : errors) {
        SCOPED_TRACE(error.display());
        // The decoded value has two layers: the outer one says whether the bytes could be read,
        // the inner one is the outcome itself. Here the first must hold and the second must be a
        // failure.
        const auto back = ops::decode_outcome(ops::encode_outcome(std::unexpected(error)));
        ASSERT_TRUE(back && !*back);
        EXPECT_EQ(back->error().display(), error.display());
        // Equal display texts don't prove equal kinds, so the conversion type and its too_large
        // flag are compared apart from the text.
        const auto* was = error.get_if<error::Conversion>();
        const auto* is = back->error().get_if<error::Conversion>();
        ASSERT_EQ(was != nullptr, is != nullptr);
        if (was) {
            EXPECT_EQ(is->too_large, was->too_large) << "too large told as a conversion failure";
        }
        if (const auto* io = error.get_if<error::Io>()) {
            EXPECT_EQ(back->error().get_if<error::Io>()->path, io->path);
            EXPECT_EQ(back->error().get_if<error::Io>()->source.code, io->source.code);
        }
    }
    // The success side of the same trip: one star takes off the decoding layer, the second reaches
    // the list of paths.
    const ops::ToolOutcome written{std::vector<fs::path>{odd, "/tmp/x.pdf"}};
    const auto back = ops::decode_outcome(ops::encode_outcome(written));
    ASSERT_TRUE(back && *back);
    EXPECT_EQ(**back, *written);
}

// A child that cannot write its result (each file may hold 64 bytes here) reports the
// path the user asked for, never its own work folder, and leaves nothing behind.
TEST(ToolRun, AWriteErrorNamesTheUsersPath) {
    kavrin_test::TempDir dir;
    // Both inputs are written before the limit drops, since it holds for this process too and
    // would cut them short.
    const fs::path input = dir.write("one.pdf", kavrin_test::one_page_pdf("A1"));
    const fs::path second = dir.write("two.pdf", kavrin_test::one_page_pdf("B1"));
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Past the limit a write fails with EFBIG rather than ending the writer.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit goes down. The hard limit stays, so the process may raise the soft one
    // again afterwards. The child inherits both the limit and the ignored signal.
    rlimit small = before;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto got = run({ops::Tool::Merge, {input, second}, dir / "merged.pdf"}, job::JobContext::silent());
    ::setrlimit(RLIMIT_FSIZE, &before);
    // Limit and handler belong to the whole process, so they are put back before the next ASSERT,
    // which could leave the test and let later tests run under 64 bytes.
    std::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(got);
    const std::string said = got.error().display();
    EXPECT_EQ(said.find(".kavrin-tool"), std::string::npos) << said;
    EXPECT_NE(said.find((dir / "merged.pdf").string()), std::string::npos) << said;
    // The kind of error is not fixed here, only that its text names the user's path; if it is an
    // Io error, its path field must agree.
    if (const auto* io = got.error().get_if<error::Io>()) {
        EXPECT_EQ(io->path, dir / "merged.pdf");
    }
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"one.pdf", "two.pdf"}));
}

}  // namespace
}  // namespace kavrin_core::tool_run

namespace kavrin_core::tool_run {
namespace {

// A write the file system refuses (a file-size limit here; a full disk takes the same
// path) is reported as the failed write it is, at the user's path, whichever tool
// and wherever in the file it stops; without the limit the same runs succeed.
TEST(ToolRun, AFailedWriteSaysItFailedToWrite) {
    kavrin_test::TempDir dir;
    const fs::path input = dir.write("one.pdf", kavrin_test::one_page_pdf("A1"));
    const fs::path second = dir.write("two.pdf", kavrin_test::one_page_pdf("B1"));
    struct Case {
        const char* name;
        ops::ToolRequest request;
    };
    const std::vector<Case> cases = {
        {"merge", {ops::Tool::Merge, {input, second}, dir / "merged.pdf"}},
        {"rotate", {ops::Tool::Rotate, {second}, dir / "turned.pdf", "", true, 90}},
    };
    for (const Case& c : cases) {
        // The two limits stop the write at different depths of the file. Both must stay below the
        // size of the output, or the run would succeed and the test fail.
        for (const rlim_t limit : {rlim_t{64}, rlim_t{600}}) {
            SCOPED_TRACE(fmt::format("{}, {} bytes", c.name, limit));
            rlimit before{};
            ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
            const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = before;
            small.rlim_cur = limit;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
            auto got = run(c.request, job::JobContext::silent());
            ::setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, old_handler);
            ASSERT_FALSE(got);
            const std::string said = got.error().display();
            const auto* io = got.error().get_if<error::Io>();
            ASSERT_NE(io, nullptr) << said;
            EXPECT_EQ(io->path, c.request.output) << said;
            // The system's own text for EFBIG shows that the true cause came through, and not just
            // some write error.
            EXPECT_NE(said.find(std::strerror(EFBIG)), std::string::npos) << said;
            // A half-written output must not be taken for a broken PDF.
            EXPECT_EQ(said.find("damaged"), std::string::npos) << said;
            EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"one.pdf", "two.pdf"}));
        }
        // The same request without the limit must succeed, which proves that the limit alone
        // caused the failures above.
        auto sound = run(c.request, job::JobContext::silent());
        ASSERT_TRUE(sound) << sound.error().display();
        EXPECT_EQ(*sound, std::vector<fs::path>{c.request.output});
        // The next case expects only the two inputs in the folder, so this result has to go first.
        fs::remove(c.request.output);
    }
}

}  // namespace
}  // namespace kavrin_core::tool_run
