// Printing from the editor screen with stand-ins for lp and xdg-open alone on
// PATH: the PDF in the cache's print folder, one job for repeated presses, the
// opener when lp fails, and the error when neither can take the file.
#include "tests/app/screens/editor/support.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <signal.h>

#include <sstream>
#include <thread>

#include "app/editor/shortcuts.h"
#include "app/icons.h"
#include "tests/app/screens/editor/chrome_support.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_test::editor_screen;
namespace shortcuts = kavrin_desktop::editor::shortcuts;
using namespace std::chrono_literals;

class EditorPrintTest : public ::testing::Test, public Rig {
protected:
    void SetUp() override {
        (void)kavrin_test::pdf::engine();
        bin_ = dir() / "bin";
        fs::create_directories(bin_);
        env_.set("PATH", bin_.string());
    }

    // A stand-in that appends its arguments, one per line, to bin/<name>.log and exits with `code`.
    void fake(const std::string& name, int code = 0) {
        const fs::path script = bin_ / name;
        kavrin_test::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + (bin_ / (name + ".log")).string() +
                                            "\"\nexit " + std::to_string(code) + "\n");
        fs::permissions(script, fs::perms::owner_all);
    }
    std::vector<std::string> calls(const std::string& name) {
        std::vector<std::string> out;
        std::istringstream in(kavrin_test::read_file(bin_ / (name + ".log")));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // Waits for the print job and, for the opener, which is not waited for, its record.
    bool printed(const std::string& by, std::size_t count) {
        return until([&] { return !screen.print_job && calls(by).size() >= count; });
    }
    void open_doc(const std::string& name, doc::DocFormat format, std::string_view text) {
        ASSERT_TRUE(open(write_document(paragraphs({text}), dir() / name, format)));
        ASSERT_NE(screen.body.rich(), nullptr);
    }
    static std::string pdf_text(const fs::path& file) {
        if (kavrin_test::run({"/usr/bin/qpdf", "--check", file.string()}) != 0) return "(qpdf --check failed)";
        std::string out;
        if (kavrin_test::run({"/usr/bin/pdftotext", file.string(), "-"}, &out) != 0) return "(pdftotext failed)";
        return out;
    }
    fs::path print_file(const std::string& stem) { return ctx().paths.cache / "print" / (stem + ".pdf"); }

    kavrin_test::ScopedEnv env_;
    fs::path bin_;
};

TEST_F(EditorPrintTest, CtrlPExportsToThePrintFolderAndHandsItToLpOnce) {
    if (!fs::exists("/usr/bin/qpdf") || !fs::exists("/usr/bin/pdftotext")) GTEST_SKIP() << "poppler/qpdf missing";
    fake("lp");
    // A plain body is not printed.
    kavrin_test::write_file(dir() / "notes.txt", "matn");
    ASSERT_TRUE(open(dir() / "notes.txt"));
    key(GLFW_KEY_P, shortcuts::kCmd);
    EXPECT_FALSE(screen.print_job);

    open_doc("report.docx", doc::DocFormat::Docx, "Birinchi hisobot");
    key(GLFW_KEY_P, shortcuts::kCmd);
    ASSERT_TRUE(screen.print_job);
    screen.print(ctx());  // a second press while it runs
    key(GLFW_KEY_P, shortcuts::kCmd);
    ASSERT_TRUE(printed("lp", 1));
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(calls("lp"), std::vector<std::string>{print_file("report").string()});
    EXPECT_NE(pdf_text(print_file("report")).find("Birinchi hisobot"), std::string::npos);
    EXPECT_TRUE(toasts().empty());

    // Another document of the same stem writes the same file.
    open_doc("report.odt", doc::DocFormat::Odt, "Ikkinchi hisobot");
    screen.print(ctx());
    ASSERT_TRUE(printed("lp", 2));
    EXPECT_EQ(calls("lp").back(), print_file("report").string());
    EXPECT_NE(pdf_text(print_file("report")).find("Ikkinchi hisobot"), std::string::npos);

    // Without a path the stem is "document".
    screen.path.reset();
    screen.print(ctx());
    ASSERT_TRUE(printed("lp", 3));
    EXPECT_EQ(calls("lp").back(), print_file("document").string());
}

TEST_F(EditorPrintTest, APrintStartedBeforeOpeningAnotherDocumentPrintsThePreviousOne) {
    if (!fs::exists("/usr/bin/pdftotext")) GTEST_SKIP() << "pdftotext missing";
    fake("lp");
    open_doc("first.docx", doc::DocFormat::Docx, "Avvalgi hujjat");
    screen.print(ctx());
    kavrin_test::write_file(dir() / "second.txt", "keyingi");
    screen.open(dir() / "second.txt", ctx());
    ASSERT_TRUE(printed("lp", 1));
    EXPECT_EQ(calls("lp"), std::vector<std::string>{print_file("first").string()});
    EXPECT_NE(pdf_text(print_file("first")).find("Avvalgi hujjat"), std::string::npos);
    ASSERT_TRUE(until([&] { return !screen.open_job; }));
    EXPECT_EQ(screen.body.plain()->text, "keyingi");
}

TEST_F(EditorPrintTest, WhenLpFailsTheOpenerShowsThePdfAndWhenBothFailAnErrorSaysSo) {
    fake("lp", 1);
    fake("xdg-open");
    open_doc("report.docx", doc::DocFormat::Docx, "Hisobot");
    screen.print(ctx());
    ASSERT_TRUE(printed("xdg-open", 1));
    EXPECT_EQ(calls("lp").size(), 1u);
    EXPECT_EQ(calls("xdg-open"), std::vector<std::string>{print_file("report").string()});
    EXPECT_TRUE(toasts().empty());

    fs::remove(bin_ / "xdg-open");
    screen.print(ctx());
    ASSERT_TRUE(printed("lp", 2));
    for (int i = 0; i < 5; ++i) frame();
    ASSERT_EQ(ctx().toasts.items.size(), 1u);
    EXPECT_EQ(ctx().toasts.items[0].level, kavrin_desktop::widgets::toast::kError);
    EXPECT_EQ(toasts()[0], ctx().t("common.error") + ": no application is registered to print " +
                               print_file("report").string());
}

// An lp that never ends by itself: it records its id, then sleeps far longer than any test.
void hung_lp(const fs::path& bin, const fs::path& pid_file) {
    kavrin_test::write_file(bin / "lp", "#!/bin/sh\necho $$ > \"" + pid_file.string() + "\"\nexec /bin/sleep 3600\n");
    fs::permissions(bin / "lp", fs::perms::owner_all);
}

// Stops a stand-in the code under test left running, so a failing test ends.
void stop_if_running(const fs::path& pid_file) {
    if (!fs::exists(pid_file)) return;
    const pid_t pid = std::stoi(kavrin_test::read_file(pid_file));
    if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
}

TEST_F(EditorPrintTest, AHungLpLeavesTheWindowLiveAndIsStoppedAtItsLimit) {
    const fs::path pid_file = bin_ / "lp.pid";
    hung_lp(bin_, pid_file);
    fake("xdg-open");
    open_doc("report.docx", doc::DocFormat::Docx, "Hisobot");
    screen.lp_limit = 1500ms;
    screen.print(ctx());

    // Frames go on while lp hangs, each one short, and the print shows as under way; the
    // job ends at the limit, long before lp would.
    auto slowest = std::chrono::steady_clock::duration::zero();
    int frames_while_hung = 0;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (screen.print_job && std::chrono::steady_clock::now() < end) {
        const auto before = std::chrono::steady_clock::now();
        frame();
        slowest = std::max(slowest, std::chrono::steady_clock::now() - before);
        if (fs::exists(pid_file) && screen.print_job) ++frames_while_hung;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_LT(slowest, 500ms) << "a frame waited for lp";
    EXPECT_GT(frames_while_hung, 10);
    const bool ended = !screen.print_job;
    stop_if_running(pid_file);
    ASSERT_TRUE(ended) << "lp was not stopped at its limit";

    // lp was stopped, and the PDF went to the opener instead.
    ASSERT_TRUE(fs::exists(pid_file));
    const pid_t lp = std::stoi(kavrin_test::read_file(pid_file));
    EXPECT_NE(::kill(lp, 0), 0) << "lp still runs";
    ASSERT_TRUE(printed("xdg-open", 1));
    EXPECT_EQ(calls("xdg-open"), std::vector<std::string>{print_file("report").string()});
    EXPECT_TRUE(toasts().empty());
}

// The control beside the print's spinner stops a hung lp at once: nothing is opened in its
// place, no error is shown, and the PDF made for it is gone.
TEST_F(EditorPrintTest, CancellingAPrintEndsLpAtOnceAndLeavesNothingBehind) {
    const fs::path pid_file = bin_ / "lp.pid";
    hung_lp(bin_, pid_file);
    fake("xdg-open");
    open_doc("report.docx", doc::DocFormat::Docx, "Hisobot");
    kavrin_test::ItemProbe probe{kavrin_desktop::text::Context::current()};
    screen.print(ctx());
    ASSERT_TRUE(until([&] { return fs::exists(pid_file) && !kavrin_test::read_file(pid_file).empty(); }));
    const pid_t lp = std::stoi(kavrin_test::read_file(pid_file));
    frame();
    ImGuiWindow* card = kavrin_test::editor_chrome::card();
    ASSERT_TRUE(card);
    const auto asked = std::chrono::steady_clock::now();
    const bool clicked = probe.click(
        kavrin_test::editor_chrome::tool_id(card, kavrin_desktop::icons::kX, ctx().t("editor.print_cancel")),
        [&] { frame(); });
    const bool ended = until([&] { return !screen.print_job; }, 5s);
    const auto took = std::chrono::steady_clock::now() - asked;
    const bool lp_gone = ::kill(lp, 0) != 0;
    stop_if_running(pid_file);
    ASSERT_TRUE(clicked) << "a cancel control is shown while the print runs";
    ASSERT_TRUE(ended);
    EXPECT_LT(took, 1s);
    EXPECT_TRUE(lp_gone) << "lp still runs";
    EXPECT_FALSE(fs::exists(print_file("report")));
    EXPECT_TRUE(calls("xdg-open").empty()) << "a cancelled print opens nothing";
    for (const auto& toast : ctx().toasts.items) EXPECT_NE(toast.level, kavrin_desktop::widgets::toast::kError);
}

TEST_F(EditorPrintTest, AFolderThatCannotBeMadeIsReported) {
    fake("lp");
    open_doc("report.docx", doc::DocFormat::Docx, "Hisobot");
    // A file where the print folder should be.
    kavrin_test::write_file(ctx().paths.cache / "print", "not a folder");
    screen.print(ctx());
    ASSERT_TRUE(until([&] { return !screen.print_job; }));
    ASSERT_EQ(ctx().toasts.items.size(), 1u);
    EXPECT_NE(toasts()[0].find((ctx().paths.cache / "print").string()), std::string::npos) << toasts()[0];
    EXPECT_TRUE(calls("lp").empty());
}

}  // namespace
