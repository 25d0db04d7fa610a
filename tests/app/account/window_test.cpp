// The real program under the X server signs in through a stand-in browser: a click on
// "Sign in" ends with the account's avatar in the top bar.
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "../home/own_display.h"
#include "../shell/child_process.h"
#include "tests/fakes/account_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_test::output_of;
using kavrin_test::Program;
using kavrin_test::start;

// Pixels of the avatar colour of user 7 in the top right corner of the screenshot.
int avatar_pixels(const fs::path& shot) {
    const std::string histogram =
        output_of({"convert", shot.string(), "-crop", "120x60+1120+0", "-format", "%c", "histogram:info:-"});
    std::istringstream lines(histogram);
    std::string line;
    int count = 0;
    while (std::getline(lines, line))
        if (line.find("#4F46E5") != std::string::npos) count += std::atoi(line.c_str());
    return count;
}

TEST(AccountWindow, SignInThroughTheBrowserShowsTheAvatar) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
    kavrin_test::OwnDisplay display("1240x820x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.name().c_str(), 1);

    kavrin_test::AccountServer fake;
    kavrin_test::TempDir home;
    home.write(".config/kavrin-desktop/ui_state.toml", "onboarded = true\n");
    home.write(".config/kavrin-desktop/settings.toml",
               "ui_language = \"en\"\n[account]\napi_base_url = \"" + fake.url() + "\"\nlogin_page = \"" +
                   fake.url("/{locale}/desktop-login") + "\"\n");
    // The stand-in browser is the program's xdg-open.
    const fs::path bin = fs::path(std::getenv("KAVRIN_BIN_DIR"));
    fs::create_directories(home.path() / "bin");
    fs::create_symlink(bin / "account_test_browser", home.path() / "bin" / "xdg-open");
    auto env = kavrin_test::program_env(home.path());
    for (auto& v : env)
        if (v.starts_with("PATH=")) v = "PATH=" + (home.path() / "bin").string() + ":" + v.substr(5);

    Program program(start({(bin / "kavrin-desktop").string()}, env));
    ASSERT_GT(program.pid(), 0);
    std::string window;
    for (int i = 0; i < 200 && window.empty(); ++i) {
        std::this_thread::sleep_for(100ms);
        std::istringstream ids(output_of({"xdotool", "search", "--pid", std::to_string(program.pid())}));
        ids >> window;
    }
    ASSERT_FALSE(window.empty()) << "no window appeared";
    std::this_thread::sleep_for(1500ms);

    // The sign-in button ends at the top bar's right end.
    output_of({"xdotool", "mousemove", "--window", window, "1200", "27"});
    std::this_thread::sleep_for(300ms);
    output_of({"xdotool", "mousemove", "--window", window, "1201", "27"});
    std::this_thread::sleep_for(300ms);
    output_of({"xdotool", "click", "1"});

    const fs::path shot = home.path() / "signed_in.png";
    int pixels = 0;
    for (int i = 0; i < 60 && pixels < 200; ++i) {
        std::this_thread::sleep_for(250ms);
        output_of({"xdotool", "mousemove", "--window", window, "600", "400"});
        output_of({"import", "-window", "root", shot.string()});
        pixels = avatar_pixels(shot);
    }
    EXPECT_GE(pixels, 200) << "no avatar in the top bar";
    EXPECT_EQ(fake.accepted_exchanges(), 1);
    if (const char* keep = std::getenv("KAVRIN_KEEP_SHOT")) fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
}

}  // namespace
