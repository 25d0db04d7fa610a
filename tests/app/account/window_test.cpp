// The real program under the X server signs in through a stand-in browser: a click on
// "Sign in" ends with the account's avatar in the top bar, and the profile page shows it.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "../home/own_display.h"
#include "../shell/child_process.h"
#include "../shell/headless.h"
#include "app/route.h"
#include "core/account/client.h"
#include "app/widgets/widgets.h"
#include "tests/fakes/account_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_test::output_of;

// Pixels of the avatar colour of user 7 in a part ("WxH+X+Y") of the screenshot.
int avatar_pixels(const fs::path& shot, const std::string& crop) {
    const std::string histogram =
        output_of({"convert", shot.string(), "-crop", crop, "-format", "%c", "histogram:info:-"});
    std::istringstream lines(histogram);
    std::string line;
    int count = 0;
    while (std::getline(lines, line))
        if (line.find("#4F46E5") != std::string::npos) count += std::atoi(line.c_str());
    return count;
}

// The program under its own X server with the fake account service, signed in through the
// stand-in browser (its xdg-open) once the avatar shows in the top bar's right corner.
struct SignedIn {
    kavrin_test::OwnDisplay display{"1240x820x24"};
    kavrin_test::AccountServer fake;
    kavrin_test::TempDir home;
    std::unique_ptr<kavrin_test::ProgramWindow> program;
    std::string window;
    int corner_pixels = 0;

    void start_and_sign_in() {
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", display.name().c_str(), 1);
        home.write(".config/kavrin-desktop/ui_state.toml", "onboarded = true\n");
        // An engine in place keeps the PDF banner from pushing the top bar down.
        home.write(".local/share/kavrin-desktop/pdfium/libpdfium.so", "engine");
        home.write(".config/kavrin-desktop/settings.toml",
                   "ui_language = \"en\"\n[account]\napi_base_url = \"" + fake.url() + "\"\nlogin_page = \"" +
                       fake.url("/{locale}/desktop-login") + "\"\n");
        const fs::path bin = fs::path(std::getenv("KAVRIN_BIN_DIR"));
        fs::create_directories(home.path() / "bin");
        fs::create_symlink(bin / "account_test_browser", home.path() / "bin" / "xdg-open");
        auto env = kavrin_test::program_env(home.path());
        for (auto& v : env)
            if (v.starts_with("PATH=")) v = "PATH=" + (home.path() / "bin").string() + ":" + v.substr(5);

        program = std::make_unique<kavrin_test::ProgramWindow>(env, std::vector<std::string>{});
        ASSERT_GT(program->pid(), 0);
        window = program->window;
        ASSERT_FALSE(window.empty()) << "no window appeared";

        // The sign-in button ends at the top bar's right end.
        output_of({"xdotool", "mousemove", "--window", window, "1200", "27"});
        std::this_thread::sleep_for(300ms);
        output_of({"xdotool", "mousemove", "--window", window, "1201", "27"});
        std::this_thread::sleep_for(300ms);
        output_of({"xdotool", "click", "1"});

        const fs::path shot = home.path() / "signed_in.png";
        // A loaded machine may take long over the exchange: the wait is for the avatar, not a time.
        for (auto until = std::chrono::steady_clock::now() + 90s;
             corner_pixels < 200 && std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(250ms);
            output_of({"xdotool", "mousemove", "--window", window, "600", "400"});
            output_of({"import", "-window", "root", shot.string()});
            corner_pixels = avatar_pixels(shot, "120x60+1120+0");
        }
    }
    void click(ImVec2 at) {
        kavrin_test::click_window(window, static_cast<int>(at.x), static_cast<int>(at.y));
    }
    void keep(const fs::path& shot, const char* suffix) const {
        if (const char* keep = std::getenv("KAVRIN_KEEP_SHOT"))
            fs::copy_file(shot, std::string(keep) + suffix, fs::copy_options::overwrite_existing);
    }
};

TEST(AccountWindow, SignInThroughTheBrowserShowsTheAvatar) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
    SignedIn s;
    s.start_and_sign_in();
    EXPECT_GE(s.corner_pixels, 200) << "no avatar in the top bar";
    EXPECT_EQ(s.fake.accepted_exchanges(), 1);
    s.keep(s.home.path() / "signed_in.png", "");
}

TEST(AccountWindow, ProfilePageShowsTheSignedInAccount) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
    // The rail's settings entry and the profile tab, from the same frames drawn headless.
    std::optional<ImVec2> rail, tab;
    {
        kavrin_test::Headless h;
        h.frame();
        rail = h.find_id("##rail", kavrin_test::Headless::indexed_id("##rail", 5, "##rail_item"));
        ASSERT_TRUE(rail);
        h.click(*rail);
        const std::string label = kavrin_desktop::widgets::glyph_label(
            kavrin_desktop::route::icon(kavrin_desktop::route::Route::Profile), h.ctx().t("tab.profile"));
        tab = h.find_id("##central", kavrin_test::Headless::indexed_id("##central", 2, label));
    }
    ASSERT_TRUE(tab);

    SignedIn s;
    s.start_and_sign_in();
    ASSERT_GE(s.corner_pixels, 200) << "the sign-in did not end";
    // The page's header draws the account's avatar, 76 across, below the top bar. Both clicks
    // are made again when a loaded machine dropped one; each lands on the same place.
    const fs::path shot = s.home.path() / "profile.png";
    int pixels = 0;
    for (int attempt = 0; attempt < 3 && pixels < 2000; ++attempt) {
        s.click(*rail);
        std::this_thread::sleep_for(500ms);
        s.click(*tab);
        for (auto until = std::chrono::steady_clock::now() + 30s;
             pixels < 2000 && std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(250ms);
            output_of({"import", "-window", "root", shot.string()});
            pixels = avatar_pixels(shot, "1150x700+90+120");
        }
    }
    EXPECT_GE(pixels, 2000) << "no profile header";
    EXPECT_FALSE(s.fake.calls(kavrin_core::account::GET_USAGE).empty()) << "the page did not sync";
    s.keep(shot, ".profile.png");
}

}  // namespace
