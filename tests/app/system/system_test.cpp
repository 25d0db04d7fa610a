// The desktop hand-overs with recording stand-ins for xdg-open, gdbus and lp
// first on PATH: each writes the arguments it got, NUL-separated, to a file of
// its own in the record folder.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/context.h"
#include "app/system.h"
#include "core/pdf/pdfium.h"
#include "core/secrets/memory_store.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace system = kavrin_desktop::system;
using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// Prepends a private bin folder to PATH and collects what the fake tools record. A tool that a
// test did not fake still resolves to the real one on the machine, so tests that need a tool to be
// missing narrow PATH to bin_ alone.
class FakeTools : public ::testing::Test {
protected:
    void SetUp() override {
        // getenv returns null for an unset variable, and a std::string must not be built from
        // null.
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        bin_ = dir_.path() / "bin";
        record_ = dir_.path() / "record";
        fs::create_directories(bin_);
        fs::create_directories(record_);
        env_.set("KAVRIN_RECORD", record_.string());
        env_.set("PATH", bin_.string() + ":" + old_path_);
        work_ = dir_.path() / "work";
        fs::create_directories(work_);
        // Relative paths in the tests resolve against work_, and anything a shell might create by
        // accident lands there too. The old folder is remembered because dir_ goes away after
        // TearDown, which would leave the process in a deleted directory.
        old_cwd_ = fs::current_path();
        fs::current_path(work_);
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
    }

    // A stand-in named `name` that records its arguments, writes `complaint` to
    // stderr and exits with `code`.
    void fake(const std::string& name, int code = 0, const std::string& complaint = "") {
        const fs::path script = bin_ / name;
        // The record is written under a name with a leading dot and then renamed, so calls()
        // cannot read a half-written one. The process id in $$ gives each call its own file. mv is
        // named by its full path because PATH may hold nothing but bin_. The complaint sits inside
        // single quotes, so it must not contain one itself.
        std::ofstream(script) << "#!/bin/sh\n"
                              << (complaint.empty() ? "" : "echo '" + complaint + "' >&2\n")
                              << "printf '%s\\0' \"$@\" > \"$KAVRIN_RECORD/." << name << ".$$\"\n"
                              << "/bin/mv \"$KAVRIN_RECORD/." << name << ".$$\" \"$KAVRIN_RECORD/" << name << ".$$\"\n"
                              << "exit " << code << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    // Every recorded call of `name` so far.
    std::vector<Args> calls(const std::string& name) const {
        // Records come in directory order, which is unspecified, so the result says nothing about
        // which of several calls came first.
        std::vector<Args> out;
        for (const auto& e : fs::directory_iterator(record_)) {
            // A match at position 0 is a prefix test. It skips the records of other tools and the
            // dot-led files that are still being written.
            if (e.path().filename().string().rfind(name + ".", 0) != 0) continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            Args args;
            std::string all = s.str(), arg;
            for (char c : all) {
                // Each NUL ends one argument, so empty arguments survive, such as the last one
                // handed to gdbus.
                if (c == '\0') {
                    args.push_back(arg);
                    arg.clear();
                } else {
                    arg += c;
                }
            }
            out.push_back(args);
        }
        return out;
    }
    // Waits until `name` was called `count` times (or five seconds passed).
    std::vector<Args> await(const std::string& name, std::size_t count = 1) const {
        // 250 rounds of 20 ms make up the five seconds. On a timeout the records found so far are
        // returned, and the caller's comparison fails instead of the test hanging.
        for (int i = 0; i < 250 && calls(name).size() < count; ++i) std::this_thread::sleep_for(20ms);
        return calls(name);
    }
    // Gives stray children time to show up before checking they did not.
    static void settle() { std::this_thread::sleep_for(300ms); }

    kavrin_test::TempDir dir_;
    fs::path bin_, record_, work_, old_cwd_;
    std::string old_path_;
    kavrin_test::ScopedEnv env_;  // puts PATH and KAVRIN_RECORD back after the test
};

// Characters a shell would act on reach the opener untouched, and nothing runs them.
TEST_F(FakeTools, OpenHandsThePathOverAsOneArgument) {
    fake("xdg-open");
    // The name holds spaces, both kinds of quote, two command substitutions, a semicolon and a
    // wildcard. The original PATH folders are still searched here, so a shell that parsed it could
    // find touch and would create pwned or pwned2 in the current folder, work_.
    const std::string tricky = (work_ / "my files/it's \"a\" $(touch pwned); `touch pwned2` *.pdf").string();
    ASSERT_TRUE(system::open(tricky));
    EXPECT_EQ(await("xdg-open"), (std::vector<Args>{{tricky}}));
    settle();
    EXPECT_FALSE(fs::exists(work_ / "pwned"));
    EXPECT_FALSE(fs::exists(work_ / "pwned2"));
}

TEST_F(FakeTools, OpenWithoutTheOpenerIsAnIoError) {
    // Nothing was faked, so bin_ is empty and the lookup of xdg-open has to fail.
    setenv("PATH", bin_.c_str(), 1);
    auto r = system::open("/tmp/a.pdf");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is<kavrin_core::error::Io>());
}

TEST(Addresses, OnlyWebAndMailAddressesAreOpenable) {
    struct Case {
        std::string_view address;
        bool ok;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"https://example.org/download?x=1#a", true},
             {"http://example.org", true},
             {"HTTPS://Example.org/", true},
             {"https://user@example.org:8443/p", true},
             {"mailto:help@example.org", true},
             {"MAILTO:help@example.org?subject=Hi", true},
             {"https://", false},
             {"https:///etc/passwd", false},
             {"http://:80/", false},
             {"mailto:", false},
             {"file:///etc/passwd", false},
             {"/home/user/doc.pdf", false},
             {"doc.pdf", false},
             {"--help", false},
             {"javascript:alert(1)", false},
             {"smb://server/share", false},
             {"ftp://example.org/f", false},
             {"https://example.org/\nfile:///etc/passwd", false},
             {"https://example.org/\x7f", false},
             {"", false},
         }) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(system::openable_address(c.address), c.ok);
    }
}

TEST_F(FakeTools, RefusedAddressesStartNothingAndBecomeAnErrorToast) {
    fake("xdg-open");
    auto paths = kavrin_core::paths::AppPaths::rooted(dir_.path() / "d", dir_.path() / "c", dir_.path() / "k");
    kavrin_desktop::context::AppCtx ctx(paths, kavrin_core::config::Settings::defaults(),
                                        kavrin_desktop::jobs::JobRunner([] {}),
                                        kavrin_core::secrets::MemoryStore::shared());
    // The toast text is compared literally below, so the language must be fixed.
    ctx.i18n.locale = kavrin_desktop::i18n::Locale::En;
    ctx.open_url("file:///etc/passwd");
    ASSERT_EQ(ctx.toasts.items.size(), 1u);
    EXPECT_EQ(ctx.toasts.items.front().level, kavrin_desktop::widgets::toast::kError);
    EXPECT_EQ(ctx.toasts.items.front().text,
              "Error: only web and mail addresses can be opened: file:///etc/passwd");

    // A permitted address follows to show that the fake opener does record calls. The total of one
    // after settling then proves that the refused address started nothing.
    ctx.open_url("https://example.org/get");
    EXPECT_EQ(await("xdg-open"), (std::vector<Args>{{"https://example.org/get"}}));
    settle();
    EXPECT_EQ(calls("xdg-open").size(), 1u);
    EXPECT_EQ(ctx.toasts.items.size(), 1u);
}

TEST(FileUri, EncodesEverythingButPlainCharacters) {
    // Slashes, dots and letters stay, while a space becomes %20 and the parentheses %28 and %29.
    EXPECT_EQ(system::file_uri("/home/u/My Files/scan (1).pdf"), "file:///home/u/My%20Files/scan%20%281%29.pdf");
    // Encoding works byte by byte: ǒ is the two UTF-8 bytes C7 92 and becomes %C7%92. The
    // apostrophe must be encoded as well, since the URI is later placed between single quotes for
    // gdbus.
    EXPECT_EQ(system::file_uri("/t/o'k\\\"],ǒ.pdf"), "file:///t/o%27k%5C%22%5D%2C%C7%92.pdf");
}

const Args kShowItems{"call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
                      "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems"};

// Builds the full argument list expected for one file. ShowItems takes an array of URIs, written
// as ['...'] in the text form gdbus parses, and a startup id, which is left empty.
Args show_items(const std::string& uri) {
    Args a = kShowItems;
    a.push_back("--timeout");
    a.push_back("5");
    a.push_back("['" + uri + "']");
    a.push_back("");
    return a;
}

// Each way the desktop can answer, and what the user then sees. The stand-ins
// complain on stderr as gdbus does; none of it may reach the program's own.
TEST_F(FakeTools, RevealTriesTheFileManagerThenTheFolderThenReportsAnIoError) {
    struct Case {
        const char* name;
        std::optional<int> gdbus, xdg_open;  // exit codes; none: not on PATH
        bool ok;
    };
    const fs::path file = work_ / "My Files" / "scan 'x'.pdf";
    // Only the part below work_ is written in encoded form, so this expectation holds as long as
    // the temporary folder's own path consists of plain characters.
    const Args asked = show_items("file://" + (work_ / "My%20Files/scan%20%27x%27.pdf").string());
    const Args folder{(work_ / "My Files").string()};
    for (const Case& c : std::initializer_list<Case>{
             {"file manager answers", 0, 0, true},
             {"no file manager service", 1, 0, true},
             {"no gdbus", std::nullopt, 0, true},
             {"folder cannot be opened either", 1, 4, false},
             {"no helper at all", std::nullopt, std::nullopt, false},
         }) {
        SCOPED_TRACE(c.name);
        // Scripts and records of the previous case are removed, or a helper meant to be missing
        // would still be found and old calls would be counted again.
        fs::remove_all(bin_);
        fs::remove_all(record_);
        fs::create_directories(bin_);
        fs::create_directories(record_);
        setenv("PATH", bin_.c_str(), 1);
        if (c.gdbus) fake("gdbus", *c.gdbus, "Error: GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown");
        if (c.xdg_open) fake("xdg-open", *c.xdg_open, "xdg-open: no method available");

        // The capture redirects the stderr descriptor itself, so output from child processes that
        // inherit it is caught too. It is collected before the ASSERT below, which may leave the
        // test early.
        testing::internal::CaptureStderr();
        auto r = system::reveal(file);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "");
        ASSERT_EQ(bool(r), c.ok) << (r ? "" : r.error().display());
        if (!c.ok) {
            EXPECT_TRUE(r.error().is<kavrin_core::error::Io>());
        }
        // reveal waits for the helpers, so their records are there at once.
        EXPECT_EQ(calls("gdbus"), c.gdbus ? std::vector<Args>{asked} : std::vector<Args>{});
        // The folder is the second attempt, made when gdbus is missing or fails. An empty optional
        // compares unequal to 0, so "no gdbus" counts as a failure here. With exit codes 1 and 4
        // the opener still has a record, because the script writes it before exiting.
        const bool folder_opened = c.xdg_open && c.gdbus != 0;
        EXPECT_EQ(calls("xdg-open"), folder_opened ? std::vector<Args>{folder} : std::vector<Args>{});
    }
}

TEST_F(FakeTools, RevealOfARelativePathOpensItsAbsoluteFolder) {
    setenv("PATH", bin_.c_str(), 1);
    fake("xdg-open");
    // No gdbus is on PATH, so this goes straight to the folder. Neither rel nor the file exists,
    // which shows that making the path absolute does not depend on either being there.
    ASSERT_TRUE(system::reveal("rel/doc.pdf"));
    EXPECT_EQ(calls("xdg-open"), (std::vector<Args>{{(work_ / "rel").string()}}));
}

// The context reveals on a job and shows one error toast when nothing could show the file.
TEST_F(FakeTools, AFailedRevealBecomesOneErrorToast) {
    setenv("PATH", bin_.c_str(), 1);
    fake("gdbus", 1);
    fake("xdg-open", 3);
    auto paths = kavrin_core::paths::AppPaths::rooted(dir_.path() / "d", dir_.path() / "c", dir_.path() / "k");
    kavrin_desktop::context::AppCtx ctx(paths, kavrin_core::config::Settings::defaults(),
                                        kavrin_desktop::jobs::JobRunner([] {}),
                                        kavrin_core::secrets::MemoryStore::shared());
    ctx.i18n.locale = kavrin_desktop::i18n::Locale::En;
    ctx.reveal_path(work_ / "a" / "doc.pdf");
    // The result of the job reaches the toasts through poll_background, so the loop has to keep
    // polling. It gives up after 500 rounds of 10 ms, about five seconds.
    for (int i = 0; i < 500 && ctx.toasts.items.empty(); ++i) {
        ctx.poll_background();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(ctx.toasts.items.size(), 1u);
    EXPECT_EQ(ctx.toasts.items.front().level, kavrin_desktop::widgets::toast::kError);
    // The message carries the folder and the exit code of xdg-open, 3, not the 1 from gdbus that
    // came before it.
    EXPECT_EQ(ctx.toasts.items.front().text, "Error: io error at " + (work_ / "a").string() +
                                                 ": no file manager could show this folder (xdg-open ended with code 3)");
    // Another poll must not report the same finished job a second time.
    ctx.poll_background();
    EXPECT_EQ(ctx.toasts.items.size(), 1u);
}

TEST_F(FakeTools, PrintHandsTheAbsolutePathToLp) {
    fake("lp");
    // The space and the $1 must arrive unchanged in a single argument.
    ASSERT_TRUE(kavrin_desktop::print::print_pdf("sub/report $1.pdf"));
    // print_pdf waits for lp, so the record is there at once.
    EXPECT_EQ(calls("lp"), (std::vector<Args>{{(work_ / "sub/report $1.pdf").string()}}));
}

TEST_F(FakeTools, PrintFallsBackToTheOpener) {
    fake("lp", 1);
    fake("xdg-open");
    ASSERT_TRUE(kavrin_desktop::print::print_pdf("out/report.pdf"));
    EXPECT_EQ(calls("lp").size(), 1u);
    // Unlike lp, the opener is not waited for, so its record may turn up later.
    EXPECT_EQ(await("xdg-open"), (std::vector<Args>{{(work_ / "out/report.pdf").string()}}));
}

TEST_F(FakeTools, PrintFailures) {
    // Turns success into "ok", so an unexpected success appears as a readable mismatch instead of
    // an access to an error that is not there.
    auto message = [](const kavrin_core::Result<void>& r) { return r ? std::string("ok") : r.error().display(); };
    // lp fails and no opener exists.
    fake("lp", 1);
    setenv("PATH", bin_.c_str(), 1);
    EXPECT_EQ(message(kavrin_desktop::print::print_pdf("a.pdf")), "no application is registered to print a.pdf");
    // This folder does not exist, so lp cannot be found either. The outcome matches a failing lp
    // without an opener, and the message names the path as it was passed, not the absolute one.
    setenv("PATH", (dir_.path() / "none").c_str(), 1);
    EXPECT_EQ(message(kavrin_desktop::print::print_pdf("x/b.pdf")), "no application is registered to print x/b.pdf");
    // An empty path already fails when it is made absolute, which is why the error differs from
    // the one about a missing application.
    auto empty = kavrin_desktop::print::print_pdf("");
    ASSERT_FALSE(empty);
    EXPECT_TRUE(empty.error().is<kavrin_core::error::Io>());
    EXPECT_NE(empty.error().display().find("cannot make an empty path absolute"), std::string::npos);
}

TEST(OsLanguage, FromTheLocaleVariablesInOrder) {
    struct Case {
        const char *language, *lc_all, *lc_messages, *lang;
        std::optional<std::string> want;
    };
    // The first usable variable wins, in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
    // "kaa-Latn:ru" is cut at the colon and then at the hyphen, leaving kaa, and "RU_ru.UTF-8"
    // becomes ru in lower case. An empty value is passed over. ":ru" has an empty first entry, so
    // the search moves on to LANG and yields uz, not ru. C and POSIX name no language.
    for (const Case& c : std::initializer_list<Case>{
             {nullptr, nullptr, nullptr, "uz_UZ.UTF-8", "uz"},
             {nullptr, nullptr, nullptr, "uz_UZ.UTF-8@cyrillic", "uz"},
             {"kaa-Latn:ru", nullptr, nullptr, "en_US.UTF-8", "kaa"},
             {"", "RU_ru.UTF-8", "en_US", "en_US", "ru"},
             {nullptr, "", "EN_us", "ru_RU", "en"},
             {nullptr, nullptr, nullptr, "de", "de"},
             {nullptr, nullptr, nullptr, "C.UTF-8", std::nullopt},
             {nullptr, nullptr, nullptr, "POSIX", std::nullopt},
             {":ru", nullptr, nullptr, "uz_UZ", "uz"},
             {nullptr, nullptr, nullptr, nullptr, std::nullopt},
         }) {
        SCOPED_TRACE(c.lang ? c.lang : "(unset)");
        kavrin_test::ScopedEnv env;
        // Null unsets the variable while "" sets it to an empty value; the cases need both states.
        auto put = [&env](const char* name, const char* value) {
            env.set(name, value ? std::optional<std::string>(value) : std::nullopt);
        };
        put("LANGUAGE", c.language);
        put("LC_ALL", c.lc_all);
        put("LC_MESSAGES", c.lc_messages);
        put("LANG", c.lang);
        EXPECT_EQ(system::os_language(), c.want);
    }
}

TEST(PdfiumInstalled, OnlyARegularFileCounts) {
    kavrin_test::TempDir dir;
    EXPECT_FALSE(system::pdfium_installed(dir.path()));
    // A folder bearing the library's name must not pass for the library.
    fs::create_directories(dir.path() / "folder" / kavrin_core::pdf::PDFIUM_LIBRARY);
    EXPECT_FALSE(system::pdfium_installed(dir.path() / "folder"));
    // The content is no real library, so the check cannot depend on loading it.
    dir.write(fs::path("lib") / kavrin_core::pdf::PDFIUM_LIBRARY, "engine");
    EXPECT_TRUE(system::pdfium_installed(dir.path() / "lib"));
}

}  // namespace
