/*
 * Checks how LibreOffice is found, how its command line is built, and how a run behaves when it
 * succeeds, fails, hangs, is cancelled or overlaps another. The run tests start no real
 * LibreOffice: Fake writes a shell script that logs its arguments and process id, then does
 * whatever the test asks. Each test calls soffice_convert or run_soffice and afterwards reads
 * those logs, the output file and the redirected temporary and cache folders. Fake must therefore
 * be built before the call, since it sets the environment the run depends on.
 */
#include "core/convert/soffice.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "tests/core/process/child_support.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core::convert;
using kavrin_core::job::JobContext;
using kavrin_core::job::Progress;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

TEST(FileUrl, PercentEncodesBytesAfterThreeSlashes) {
    struct Case {
        const char* path;
        const char* url;
    };
    // Encoding works on bytes, so the two UTF-8 bytes C3 B6 become %C3%B6. Backslashes turn into
    // slashes and the colon of a drive letter stays as it is. The doubled slash before srv
    // shrinks, which keeps the count after file: at three. Letters, digits and - . _ ~ pass
    // unchanged, while + ; and % are escaped.
    const Case cases[] = {
        {"/tmp/kavrin-1/profile", "file:///tmp/kavrin-1/profile"},
        {"/tmp/Test User/\xC3\xB6/profile", "file:///tmp/Test%20User/%C3%B6/profile"},
        {R"(C:\Users\Test User\AppData\Local\Temp\X\profile)",
         "file:///C:/Users/Test%20User/AppData/Local/Temp/X/profile"},
        {"//srv/a+b;c%d~e_f.g-h", "file:///srv/a%2Bb%3Bc%25d~e_f.g-h"},
    };
    for (const Case& c : cases) EXPECT_EQ(file_url(c.path), c.url) << c.path;
}

TEST(SofficeCommand, ArgumentsInTheirFixedOrder) {
    // The profile comes first and the input last. The script in Fake relies on this order: it
    // takes the profile from its first argument and the input from the one after the output
    // folder.
    const auto plain = soffice_command("/usr/bin/soffice", "/in/a b.docx", "pdf", {}, "/t/out", "/t/profile");
    EXPECT_EQ(plain.program, "/usr/bin/soffice");
    EXPECT_EQ(plain.args, (Args{"-env:UserInstallation=file:///t/profile", "--headless", "--norestore",
                                "--nolockcheck", "--convert-to", "pdf", "--outdir", "/t/out", "/in/a b.docx"}));
    const std::string extra[] = {std::string(kPdfImport)};
    // Extra arguments land before --convert-to, so the import filter is set ahead of the target.
    // The filter name has blanks in it and still has to be one argument.
    const auto import = soffice_command("soffice", "/in/x.pdf", *soffice_filter(Format::Docx), extra, "/o", "/p");
    EXPECT_EQ(import.args, (Args{"-env:UserInstallation=file:///p", "--headless", "--norestore", "--nolockcheck",
                                 "--infilter=writer_pdf_import", "--convert-to", "docx:MS Word 2007 XML", "--outdir",
                                 "/o", "/in/x.pdf"}));
    EXPECT_EQ(soffice_filter(Format::Txt), "txt:Text (encoded):UTF8");
    EXPECT_EQ(soffice_filter(Format::Doc), "doc:MS Word 97");
    // An image format has no filter, and soffice_convert refuses such a target.
    EXPECT_EQ(soffice_filter(Format::Tiff), std::nullopt);
}

TEST(FindSoffice, ConfiguredPathThenPathFoldersInOrder) {
    kavrin_test::TempDir dir;
    const fs::path configured = kavrin_test::write_script(dir, "mine/office", "exit 0\n");
    // The folder one holds both soffice.exe and libreoffice, and the checks below expect the first
    // of these, so the names have an order within a folder too.
    const fs::path first_exe = kavrin_test::write_script(dir, "one/soffice.exe", "exit 0\n");
    kavrin_test::write_script(dir, "one/libreoffice", "exit 0\n");
    kavrin_test::write_script(dir, "two/soffice", "exit 0\n");
    fs::create_directories(dir / "one/soffice");  // a folder by that name is no program
    kavrin_test::ScopedEnv env;
    // The leading colon makes an empty entry at the front of PATH, which must not end or divert
    // the search.
    env.set("PATH", ":" + (dir / "one").string() + ":" + (dir / "two").string());
    // Blanks around a configured path are trimmed. A configured folder, a missing path or a text
    // of blanks alone counts as no setting, and the search goes on through PATH.
    EXPECT_EQ(find_soffice("  " + configured.string() + "\t"), configured);
    EXPECT_EQ(find_soffice((dir / "mine").string()), first_exe);
    EXPECT_EQ(find_soffice((dir / "missing").string()), first_exe);
    EXPECT_EQ(find_soffice(std::nullopt), first_exe);
    EXPECT_EQ(find_soffice("   "), first_exe);
    // With the folders swapped, two/soffice wins over one/soffice.exe, so the folder order decides
    // between folders.
    env.set("PATH", (dir / "two").string() + ":" + (dir / "one").string());
    EXPECT_EQ(find_soffice(std::nullopt), dir / "two/soffice");
    // Without PATH the install places remain.
    env.set("PATH", std::nullopt);
    // What is found now depends on the machine, so nothing at all is accepted, but a hit has to be
    // one of the listed places.
    const auto fallback = find_soffice(std::nullopt);
    if (fallback) {
        const auto places = platform_soffice_locations();
        EXPECT_NE(std::find(places.begin(), places.end(), *fallback), places.end());
    }
}

// A stand-in for LibreOffice: records its arguments one per line, then runs `tail`
// with OUT the --outdir folder, IN the input and PROFILE the profile folder. The cache
// folder, where the kept profile lives, is the fake's own.
struct Fake {
    kavrin_test::TempDir dir;
    kavrin_test::ScopedEnv env;
    fs::path program;

    explicit Fake(const std::string& tail) {
        // The folder has to exist before a run, both as a place for temporary files and because
        // fs::is_empty throws for a path that is not there.
        fs::create_directories(dir / "tmp");
        env.set("TMPDIR", (dir / "tmp").string());
        env.set("XDG_CACHE_HOME", (dir / "cache").string());
        // Both logs are appended to, so they gather the records of several runs. The blank in the
        // script's name checks that the program path stays in one piece. Stripping the prefix from
        // the first argument leaves PROFILE as the path part of the URL, still percent-encoded,
        // and the loop shifts until --outdir is first, which puts the folder in $2 and the input
        // in $3.
        program = kavrin_test::write_script(
            dir, "fake soffice",
            "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + (dir / "args").string() + "'; done\n"
            "echo $$ >> '" + (dir / "pids").string() + "'\n"
            "PROFILE=\"${1#-env:UserInstallation=file://}\"\n"
            "while [ \"$1\" != --outdir ]; do shift; done\nOUT=\"$2\"; IN=\"$3\"\n" + tail);
    }
    fs::path kept_profile() const { return dir / "cache/kavrin-desktop/libreoffice/profile"; }
    // The profile folder of every run so far, in order.
    std::vector<std::string> profiles() const {
        // The prefix is 22 characters long, so what remains is the file URL. Compare it with
        // file_url of a path, not with the path itself.
        std::vector<std::string> out;
        std::istringstream lines(kavrin_test::read_file(dir / "args"));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("-env:UserInstallation=")) out.push_back(line.substr(22));
        return out;
    }
    // Each start of the script writes one line with its process id, so the newlines count the
    // runs, retries included.
    int runs() const {
        const std::string all = pids();
        return static_cast<int>(std::count(all.begin(), all.end(), '\n'));
    }
    std::string pids() const { return kavrin_test::read_file(dir / "pids"); }
    bool temp_empty() const { return fs::is_empty(dir / "tmp"); }
};

// The input is never created and the script never logs a start, so the refusal must rest on the
// target format alone.
TEST(RunSoffice, ImageTargetsAreRefusedBeforeAnythingStarts) {
    Fake fake("exit 0\n");
    auto done = soffice_convert(fake.program, fake.dir / "a.docx", Format::Png, fake.dir / "a.png",
                                JobContext::silent());
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().display(), "conversion error: LibreOffice cannot produce png");
    EXPECT_EQ(fake.runs(), 0);
    EXPECT_TRUE(fake.temp_empty());
}

TEST(RunSoffice, OddFileNamesArriveUnchangedAndTheResultIsMoved) {
    // The script names its result result.pdf, which does not match the input's name, so the run
    // has to take the file it finds in the output folder.
    Fake fake("cp \"$IN\" \"$OUT/result.pdf\"\n");
    const fs::path input = fake.dir.write("-x \"q\" ; $(touch pwned) 'it'.docx", "content");
    // The older file shows that a finished conversion replaces what is already at the output path.
    const fs::path output = fake.dir.write("out.pdf", "older");
    std::vector<Progress> seen;
    auto ctx = JobContext::make([&](Progress p) { seen.push_back(p); });
    auto done = soffice_convert(fake.program, input, Format::Pdf, output, ctx);
    ASSERT_TRUE(done) << done.error().display();
    EXPECT_EQ(*done, output);
    EXPECT_EQ(kavrin_test::read_file(output), "content");
    EXPECT_FALSE(fs::exists(fake.dir / "pwned"));
    const std::string args = kavrin_test::read_file(fake.dir / "args");
    // The newlines around the arguments make this match whole arguments. The output folder must
    // lie below the redirected temporary folder, not beside the final file.
    EXPECT_NE(args.find("\n--convert-to\npdf\n--outdir\n" + (fake.dir / "tmp").string() + "/"), std::string::npos)
        << args;
    EXPECT_TRUE(args.ends_with("\n" + input.string() + "\n")) << args;
    EXPECT_EQ(seen, (std::vector<Progress>{{"LibreOffice", 0, 1, false}, {"LibreOffice", 1, 1, false}}));
    EXPECT_TRUE(fake.temp_empty());
}

TEST(RunSoffice, NothingMadeGivesTheLogAfterOneRetry) {
    // Exit status 0 without a file still counts as a failure. The text on stderr becomes the end
    // of the error message.
    Fake fake("echo 'Error: source file could not be loaded' >&2\nexit 0\n");
    const fs::path input = fake.dir.write("in.odt", "x");
    std::vector<Progress> seen;
    auto ctx = JobContext::make([&](Progress p) { seen.push_back(p); });
    auto done = soffice_convert(fake.program, input, Format::Docx, fake.dir / "out.docx", ctx);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().display(), "conversion error: LibreOffice could not convert " + input.string() +
                                          " to docx: Error: source file could not be loaded");
    EXPECT_EQ(fake.runs(), 2);
    // The retry is silent: the start is reported once for two runs, and 1 of 1 never comes because
    // nothing was finished.
    EXPECT_EQ(seen, (std::vector<Progress>{{"LibreOffice", 0, 1, false}}));
    EXPECT_FALSE(fs::exists(fake.dir / "out.docx"));
    EXPECT_TRUE(fake.temp_empty());
}

TEST(RunSoffice, AFileWithAFailureStatusIsDiscarded) {
    // A file together with status 3 fails at once, with one run and no retry. In the tests that
    // expect a second run, the first one left no file at all. The script prints nothing, so the
    // message ends after the colon.
    Fake fake("echo partial > \"$OUT/in.pdf\"\nexit 3\n");
    const fs::path input = fake.dir.write("in.odt", "x");
    auto done = soffice_convert(fake.program, input, Format::Pdf, fake.dir / "out.pdf", JobContext::silent());
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().display(),
              "conversion error: LibreOffice could not convert " + input.string() + " to pdf: ");
    EXPECT_EQ(fake.runs(), 1);
    EXPECT_FALSE(fs::exists(fake.dir / "out.pdf"));
}

TEST(RunSoffice, AMissingProgramIsUnavailable) {
    Fake fake("exit 0\n");
    // The input does not exist either, but the error is about the program, and it carries the path
    // that was tried.
    auto done = soffice_convert(fake.dir / "no-such-soffice", fake.dir / "a.odt", Format::Pdf, fake.dir / "a.pdf",
                                JobContext::silent());
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().display().starts_with("external tool LibreOffice is not available: " +
                                                   (fake.dir / "no-such-soffice").string() + ": "))
        << done.error().display();
    EXPECT_TRUE(fake.temp_empty());
}

// Like the real launcher: a child of its own does the work while the script waits.
constexpr const char* kSleeper = "sleep 30 &\nwait\n";

TEST(RunSoffice, CancelKillsTheWholeGroupPromptly) {
    Fake fake(kSleeper);
    const fs::path input = fake.dir.write("in.odt", "x");
    auto ctx = JobContext::silent();
    // Written by the cancelling thread and read by the test thread, hence atomic. The time is
    // taken just before the cancel, so the 250 ms below cover the whole way from the request to
    // the return.
    std::atomic<std::chrono::steady_clock::time_point> cancelled_at{};
    std::thread canceller([&] {
        // The pause gives the script time to start and log its process id, which the checks below
        // read.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        cancelled_at = std::chrono::steady_clock::now();
        ctx.cancel.cancel();
    });
    auto done = soffice_convert(fake.program, input, Format::Pdf, fake.dir / "out.pdf", ctx);
    const auto returned = std::chrono::steady_clock::now();
    // The join comes before the first ASSERT because a failed ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the whole program.
    canceller.join();
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().is<kavrin_core::error::Cancelled>());
    EXPECT_LT(returned - cancelled_at.load(), std::chrono::milliseconds(250));
    ASSERT_EQ(fake.runs(), 1);
    // The script's process id serves as the group id, so this also covers the sleep it started in
    // the background. It holds only if the run makes the script the leader of a group of its own.
    EXPECT_FALSE(kavrin_test::group_alive(std::stoi(fake.pids())));
    EXPECT_TRUE(fake.temp_empty());
}

TEST(RunSoffice, TheTimeLimitKillsTheWholeGroup) {
    Fake fake(kSleeper);
    const fs::path input = fake.dir.write("in.odt", "x");
    const auto start = std::chrono::steady_clock::now();
    // run_soffice takes the time limit as an argument, so one second is enough here. The script
    // would sleep for 30, and the bound of 5 leaves room for a slow machine.
    auto done = run_soffice(fake.program, input, Format::Pdf, {}, fake.dir / "out.pdf", JobContext::silent(),
                            std::chrono::seconds(1));
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().display(), "conversion error: LibreOffice timed out after 1 s");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_EQ(fake.runs(), 1);
    EXPECT_FALSE(kavrin_test::group_alive(std::stoi(fake.pids())));
    EXPECT_TRUE(fake.temp_empty());
}

// LibreOffice's first start in a new profile costs more than a conversion: one private
// profile in the cache folder serves conversions one after another and keeps what
// LibreOffice wrote there.
TEST(RunSoffice, ConversionsOneAfterAnotherShareTheKeptProfile) {
    // Each run leaves a file named after its process id in the profile. Finding two of them
    // afterwards shows that the second run got the same folder with its contents intact.
    Fake fake("touch \"$PROFILE/runs-$$\"\ncp \"$IN\" \"$OUT/result.pdf\"\n");
    const fs::path input = fake.dir.write("in.odt", "content");
    for (int i = 0; i < 2; ++i) {
        auto done = soffice_convert(fake.program, input, Format::Pdf, fake.dir / "out.pdf", JobContext::silent());
        ASSERT_TRUE(done) << done.error().display();
    }
    const std::string kept = file_url(fake.kept_profile());
    EXPECT_EQ(fake.profiles(), (std::vector<std::string>{kept, kept}));
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(fake.kept_profile())) left += entry.path().filename().string().starts_with("runs-");
    EXPECT_EQ(left, 2u);
    // The profile and the folder above it must both be open to their owner alone; the mask 0777
    // drops the file type bits before the comparison.
    for (const fs::path& folder : {fake.kept_profile(), fake.kept_profile().parent_path()}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_TRUE(fake.temp_empty());
}

// While one conversion runs in the kept profile, a second one at the same time gets a
// profile of its own, which goes with its temporary folder.
TEST(RunSoffice, AConcurrentConversionGetsItsOwnProfile) {
    // The one-second sleep keeps the first run busy in the kept profile while the second one
    // starts.
    Fake fake("sleep 1\ncp \"$IN\" \"$OUT/result.pdf\"\n");
    const fs::path input = fake.dir.write("in.odt", "content");
    std::vector<bool> ok(2);
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < 2; ++i)
        runs.emplace_back([&, i] {
            ok[i] = soffice_convert(fake.program, input, Format::Pdf, fake.dir / ("out" + std::to_string(i) + ".pdf"),
                                    JobContext::silent())
                        .has_value();
        });
    for (std::thread& t : runs) t.join();
    EXPECT_EQ(ok, (std::vector<bool>{true, true}));
    std::vector<std::string> profiles = fake.profiles();
    ASSERT_EQ(profiles.size(), 2u);
    std::sort(profiles.begin(), profiles.end());
    const std::string kept = file_url(fake.kept_profile());
    // Either thread may win the kept profile, so the check counts it instead of expecting an
    // order. One match out of two means the other run had a different folder.
    EXPECT_EQ(std::count(profiles.begin(), profiles.end(), kept), 1) << profiles[0] << " " << profiles[1];
    EXPECT_TRUE(fake.temp_empty());
}

// A kept profile that LibreOffice cannot start in is made anew once, as for a first start.
TEST(RunSoffice, ABrokenKeptProfileIsResetAndTheRunRetried) {
    // The script fails for as long as the file broken is in its profile, so a plain retry in the
    // same folder would fail again. The second run can only succeed once the folder has been
    // emptied or replaced.
    Fake fake("[ -e \"$PROFILE/broken\" ] && exit 1\ncp \"$IN\" \"$OUT/result.pdf\"\n");
    fs::create_directories(fake.kept_profile());
    kavrin_test::write_file(fake.kept_profile() / "broken", "");
    const fs::path input = fake.dir.write("in.odt", "content");
    auto done = soffice_convert(fake.program, input, Format::Pdf, fake.dir / "out.pdf", JobContext::silent());
    ASSERT_TRUE(done) << done.error().display();
    // One run failed in the old profile and one succeeded in the new one; the caller sees only the
    // success.
    EXPECT_EQ(fake.runs(), 2);
    EXPECT_FALSE(fs::exists(fake.kept_profile() / "broken"));
    EXPECT_EQ(kavrin_test::read_file(fake.dir / "out.pdf"), "content");
}

}  // namespace
