// The real program under its own X server, aimed at the fake host: an automatic check at
// start offers 0.2.0 and one model, "Skip these updates" writes data/updates.toml, and the
// next start shows no prompt for the same versions.
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/provenance/digest.h"
#include "tests/app/home/own_display.h"
#include "tests/app/shell/child_process.h"
#include "tests/app/shell/headless.h"
#include "tests/app/shell/x_window.h"
#include "tests/fakes/model_host.h"
#include "tests/support/dirs.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_core::provenance::UpdateStatus;
using kavrin_test::output_of;
using kavrin_test::pixel;
using kavrin_test::ProgramWindow;
using kavrin_test::read_file;
using Head = kavrin_test::FakeModelHost::HeadAnswer;

// Polls `pred` about ten times a second until it holds or `limit` runs out. steady_clock keeps the
// deadline where it is if the wall clock is changed meanwhile.
template <class Pred>
bool wait_until(Pred pred, std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(100ms);
    }
    // One last try after the deadline: it counts a condition that came true during the final
    // sleep, and it runs `pred` at least once even with a limit of zero.
    return pred();
}

// Both runs share `home`, so the ledger written by the first is what the second one reads. The
// host, the display and the folder are declared before the program windows and are therefore
// destroyed after them.
TEST(UpdatesWindow, DismissIsRemembered) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
    const std::string model = kavrin_test::FakeModelHost::debian_model("eng");
    // Where "Skip these updates" sits, from the same prompt drawn headless.
    std::optional<ImVec2> skip;
    {
        kavrin_test::Headless h;
        kavrin_desktop::updates::UpdateReport prompt;
        prompt.app = kavrin_core::release::AppRelease{"0.2.0", "https://example.invalid/download", std::nullopt};
        prompt.models = {{"eng", "best", "English", model.size(), {4242, std::string(64, 'f'), "e"},
                          UpdateStatus::UpdateAvailable}};
        h.ctx().updates.prompt = prompt;
        // One headless frame lays the prompt out, which gives find_item a position to look up. The
        // real program is then clicked at the same coordinates, so both must place the dialog
        // alike.
        h.frame();
        skip = h.find_item("##updates", "Skip these updates");
    }
    ASSERT_TRUE(skip);

    kavrin_test::FakeModelHost host;
    host.set_manifest({R"({"version":"0.2.0","assets":{"windows-x64":{"url":"https://d/k.exe"}}})", 200, {}});
    // HEAD on the model URL answers 302 with the digest in x-linked-etag, and the blob it points
    // to gives the size 4242. One check therefore costs two HEAD requests, the number waited for
    // below.
    host.put_head("/best/eng.traineddata",
                  Head{302, {{"x-linked-etag", "\"" + std::string(64, 'F') + "\""}, {"Location", "/blob/eng"}}});
    host.put_head("/blob/eng", Head{200, {{"content-length", "4242"}, {"ETag", "\"e\""}}});

    kavrin_test::OwnDisplay display("1600x1000x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    // Set before the program and `import` start, since X clients find their server through
    // DISPLAY.
    setenv("DISPLAY", display.name().c_str(), 1);
    kavrin_test::TempDir home;
    home.write(".config/kavrin-desktop/ui_state.toml", "onboarded = true\n");
    // With an interval of 0 the second start checks again, although the first check was moments
    // ago.
    home.write(".config/kavrin-desktop/settings.toml",
               "ui_language = \"en\"\n[updates]\ncheck_interval_hours = 0\nmanifest_url = \"" +
                   host.url("/desktop/latest.json") + "\"\ndownload_page = \"https://example.invalid/download\"\n" +
                   "[[models.sources]]\nname = \"fake\"\nvariant = \"best\"\nurl_template = \"" +
                   host.url("/best/{code}.traineddata") + "\"\n");
    home.write(".local/share/kavrin-desktop/tessdata/best/eng.traineddata", model);
    const fs::path ledger = home.path() / ".local/share/kavrin-desktop/updates.toml";
    const auto env = kavrin_test::program_env(home.path());
    const fs::path shot = home.path() / "shot.png";
    const ImVec2 corner(1200, 790);  // the page, dimmed while a modal is open

    std::string open_corner;
    {
        const ProgramWindow app(env, {});
        ASSERT_GT(app.pid(), 0);
        const std::string& window = app.window;
        ASSERT_FALSE(window.empty()) << "no window appeared";
        ASSERT_TRUE(wait_until([&] { return host.heads() >= 2; })) << "no check at start";
        ASSERT_TRUE(wait_until([&] { return read_file(ledger).find("last_check") != std::string::npos; }));
        // The dialog: its button is drawn where the headless frame put it.
        ASSERT_TRUE(wait_until([&] {
            std::string colours;
            output_of({"import", "-window", window, shot.string()});
            colours = output_of({"identify", "-format", "%k", shot.string()});
            // More than 16 colours rules out a window that is still blank, and a button pixel
            // unlike the dimmed corner shows that the dialog is painted.
            return std::atoi(colours.c_str()) > 16 && pixel(window, shot, *skip) != pixel(window, shot, corner);
        }));
        // The corner's colour while the dialog is open. It is kept outside the block because it is
        // compared after the click and again in the second run.
        open_corner = pixel(window, shot, corner);
        if (const char* keep = std::getenv("KAVRIN_KEEP_SHOT")) fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);

        kavrin_test::click_until(window, static_cast<int>(skip->x), static_cast<int>(skip->y),
                                 [&] { return read_file(ledger).find("dismissed_app") != std::string::npos; });
        const std::string text = read_file(ledger);
        EXPECT_EQ(kavrin_core::updates::UpdateLedger::load(ledger).dismissed_app, "0.2.0") << text;
        // The host sent the digest as 64 capital F; the ledger must hold it in lower case.
        EXPECT_NE(text.find(std::string(64, 'f')), std::string::npos) << text;
        EXPECT_TRUE(wait_until([&] { return pixel(window, shot, corner) != open_corner; }, 30s)) << "the dialog stayed";
    }

    // The next start checks again and stays quiet about the same versions.
    const size_t heads = host.heads();
    const ProgramWindow again(env, {});
    ASSERT_GT(again.pid(), 0);
    const std::string& window = again.window;
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(wait_until([&] { return host.heads() >= heads + 2; }));
    // Leaves time for a prompt to appear after the last request; without it the next check could
    // pass before a dialog had been drawn.
    std::this_thread::sleep_for(2s);
    EXPECT_NE(pixel(window, shot, corner), open_corner) << "a prompt came back";
    EXPECT_NE(read_file(ledger).find("dismissed_app"), std::string::npos);
}

}  // namespace
