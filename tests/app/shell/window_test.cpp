// The real program under the X server: its window, a hand-over from a second
// start, and a click on the theme switch reaching the UI state file.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "../home/own_display.h"
#include "app/app.h"
#include "app/icons.h"
#include "app/widgets/widgets.h"
#include "child_process.h"
#include "x_window.h"
#include "core/provenance/digest.h"
#include "core/provenance/provenance.h"
#include "headless.h"
#include "tests/fakes/model_host.h"
#include "tests/support/dirs.h"
#include "tests/support/hostile_toml.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tgz.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_test::output_of;
using kavrin_test::pixel;
using kavrin_test::Program;
using kavrin_test::ProgramWindow;
using kavrin_test::read_file;
using kavrin_test::start;

// An X server of this test's own (the pointer is moved and clicked, which must reach no
// other window) and a home folder where the program is past its welcome.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
        display_.emplace("1600x1000x24");
        ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", display_->name().c_str(), 1);
        home.write(".config/kavrin-desktop/ui_state.toml", "onboarded = true\n");
    }

    kavrin_test::TempDir home;

private:
    std::optional<kavrin_test::OwnDisplay> display_;
};

TEST_F(Window, OpensHandsOverAndSwitchesTheme) {
    const auto env = kavrin_test::program_env(home.path());

    const ProgramWindow first(env, {});
    ASSERT_GT(first.pid(), 0);
    const std::string& window = first.window;
    ASSERT_FALSE(window.empty()) << "no window appeared";
    std::this_thread::sleep_for(500ms);

    EXPECT_NE(output_of({"xprop", "-id", window, "WM_CLASS"}).find("\"kavrin-desktop\", \"kavrin-desktop\""),
              std::string::npos);
    EXPECT_NE(output_of({"xdotool", "getwindowgeometry", window}).find("1240x820"), std::string::npos);
    EXPECT_NE(output_of({"xprop", "-id", window, "WM_NAME"}).find("Kavrin Desktop"), std::string::npos);

    // Not a blank picture: the rail, the page and the banner give many colours. A loaded
    // machine may take a while to draw the first frame, so the picture is taken until it shows.
    const fs::path shot = home.path() / "shot.png";
    std::string colours;
    for (int i = 0; i < 60 && std::atoi(colours.c_str()) <= 16; ++i) {
        if (i > 0) std::this_thread::sleep_for(500ms);
        output_of({"import", "-window", "root", shot.string()});
        colours = output_of({"identify", "-format", "%k", shot.string()});
    }
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_GT(std::atoi(colours.c_str()), 16) << colours;

    // A second start hands its file over and ends at once, without a window.
    const fs::path doc = home.write("letter.txt", "salom");
    Program second(start({kavrin_test::program_path().string(), doc.string()}, env));
    ASSERT_GT(second.pid(), 0);
    EXPECT_EQ(second.wait(15s), 0);

    // A click on the light/dark switch writes dark_mode at once.
    const ImVec2 sw = kavrin_desktop::app::KavrinApp::theme_switch_centre(820);
    kavrin_test::click_window(window, static_cast<int>(sw.x), static_cast<int>(sw.y));
    const fs::path state = home.path() / ".config/kavrin-desktop/ui_state.toml";
    bool dark = false;
    for (int i = 0; i < 200 && !dark; ++i) {
        std::this_thread::sleep_for(50ms);
        dark = read_file(state).find("dark_mode = true") != std::string::npos;
    }
    EXPECT_TRUE(dark) << read_file(state);
    EXPECT_EQ(kavrin_test::wait_for(first.pid(), 0ms), -1) << "the first instance still runs";
}

// Tesseract's OpenMP threads spin between parallel regions; the program runs with one
// OpenMP thread per recognition whatever limit it was started with. The limit is set in
// the program before OpenMP loads, and OpenMP loads with Tesseract at the first
// recognition (OcrEngineRecognize.RunsWithOneOpenMpThreadLoadedAtTheFirstRecognition
// checks the limit then): the shown window has loaded neither, nor GTK, which only the
// file dialogs use. The network, keychain, PDF-tool, spelling and picture libraries (with
// the dozens they bring) load at their first use too, so the home page waits for none (the
// update check, which would use the network at once, was just made).
TEST_F(Window, RunsWithOneOpenMpThread) {
    home.write(".local/share/kavrin-desktop/updates.toml",
               "last_check = " + std::to_string(kavrin_core::provenance::unix_now()) + "\n");
    std::vector<std::string> env;
    for (const std::string& v : kavrin_test::program_env(home.path()))
        if (!v.starts_with("OMP_THREAD_LIMIT=")) env.push_back(v);
    env.push_back("OMP_THREAD_LIMIT=8");
    const ProgramWindow program(env, {});
    ASSERT_GT(program.pid(), 0);
    ASSERT_FALSE(program.window.empty()) << "no window appeared";
    const std::string maps = read_file(fs::path("/proc") / std::to_string(program.pid()) / "maps");
    ASSERT_NE(maps.find("libglfw"), std::string::npos) << maps;
    EXPECT_EQ(maps.find("/libgomp"), std::string::npos) << "OpenMP was loaded at start";
    EXPECT_EQ(maps.find("/libtesseract"), std::string::npos) << "Tesseract was loaded at start";
    EXPECT_EQ(maps.find("/libgtk-3"), std::string::npos) << "GTK was loaded before the first file dialog";
    for (const char* library : {"/libcurl", "/libsecret-1", "/libqpdf", "/libhunspell", "/liblept",
                                "/libtiff", "/libarchive"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " was loaded at start";
}

// The title comes with the first colour and the icon after the first frame: both reach
// the window.
TEST_F(Window, ShowsItsTitleAndIcon) {
    const ProgramWindow program(home.path());
    ASSERT_GT(program.pid(), 0);
    ASSERT_FALSE(program.window.empty()) << "no window appeared";
    std::string icon;
    for (int i = 0; i < 200; ++i) {
        // Its width and height, which lead the property.
        icon = output_of({"xprop", "-id", program.window, "-len", "16", "-f", "_NET_WM_ICON", "32c", "=$0, $1\\n",
                          "_NET_WM_ICON"});
        if (icon.find("=512, 512") != std::string::npos) break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(icon.find("=512, 512"), std::string::npos) << icon;
    const std::string name = output_of({"xprop", "-id", program.window, "WM_NAME"});
    EXPECT_NE(name.find("\"Kavrin Desktop\""), std::string::npos) << name;
}

// A screen smaller than the default size: the first window fits it whole.
TEST(WindowSize, TheFirstWindowFitsASmallScreen) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
    kavrin_test::OwnDisplay display("960x700x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.name().c_str(), 1);
    kavrin_test::TempDir home;
    home.write(".config/kavrin-desktop/ui_state.toml", "onboarded = true\n");
    const ProgramWindow program(kavrin_test::program_env(home.path()), {});
    ASSERT_GT(program.pid(), 0);
    ASSERT_FALSE(program.window.empty()) << "no window appeared";
    // "  Position: 0,0 (screen: 0)\n  Geometry: 960x700\n"
    const std::string geometry = output_of({"xdotool", "getwindowgeometry", program.window});
    int x = -1, y = -1, w = 0, h = 0;
    const auto at = geometry.find("Position:");
    const auto size = geometry.find("Geometry:");
    ASSERT_NE(at, std::string::npos) << geometry;
    ASSERT_NE(size, std::string::npos) << geometry;
    ASSERT_EQ(std::sscanf(geometry.c_str() + at, "Position: %d,%d", &x, &y), 2) << geometry;
    ASSERT_EQ(std::sscanf(geometry.c_str() + size, "Geometry: %dx%d", &w, &h), 2) << geometry;
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + w, 960) << geometry;
    EXPECT_LE(y + h, 700) << geometry;
    EXPECT_GE(w, 900) << "as large as the screen allows";
}

TEST(WindowBanner, DownloadsTheEngine) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
    // Where the download button sits, from the same frame drawn headless.
    std::optional<ImVec2> button;
    {
        kavrin_test::Headless h(/*onboarded=*/true, /*pdf_engine=*/false);
        h.frame();
        button = h.find_item("##pdf_banner",
                             kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kDownloadSimple, "Download").c_str());
    }
    ASSERT_TRUE(button);

    kavrin_test::FakeModelHost host;
    const std::string archive = kavrin_test::tgz(
        {{"lib/libpdfium.so", read_file(kavrin_test::bin_dir() / "resources" / "pdfium" / "libpdfium.so")}});
    host.put("/rel/pdfium-linux-x64.tgz", {archive, "\"1\""});
    kavrin_core::provenance::Sha256 sha;
    sha.update(archive);

    kavrin_test::OwnDisplay display("1600x1000x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.name().c_str(), 1);
    kavrin_test::TempDir home;
    home.write(".config/kavrin-desktop/ui_state.toml", "onboarded = true\n");
    home.write(".config/kavrin-desktop/settings.toml",
               "ui_language = \"en\"\n[models]\npdfium_release_url = \"" + host.url("/rel") +
                   "\"\npdfium_sha256 = \"" + kavrin_core::provenance::hex_digest(std::move(sha)) + "\"\n");
    fs::create_directories(home.path() / "resources");  // an installation without the engine
    auto env = kavrin_test::program_env(home.path());
    env.push_back("KAVRIN_RESOURCES=" + (home.path() / "resources").string());
    const ProgramWindow app(env, {});
    ASSERT_GT(app.pid(), 0);
    const std::string& window = app.window;
    ASSERT_FALSE(window.empty()) << "no window appeared";

    // A loaded machine may take a while to draw the first frame: wait until the picture shows it.
    const fs::path shot = home.path() / "shot.png";
    std::string colours;
    for (int i = 0; i < 60 && std::atoi(colours.c_str()) <= 16; ++i) {
        std::this_thread::sleep_for(500ms);
        output_of({"import", "-window", window, shot.string()});
        colours = output_of({"identify", "-format", "%k", shot.string()});
    }
    const std::string before = pixel(window, shot, *button);
    // Clicked again while no request came, in case the program was too busy to see it.
    kavrin_test::click_until(window, static_cast<int>(button->x), static_cast<int>(button->y),
                             [&] { return host.request_count() > 0; });

    const fs::path library = home.path() / ".local/share/kavrin-desktop/pdfium/libpdfium.so";
    for (int i = 0; i < 600 && !fs::exists(library); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(library)) << "the engine did not arrive";
    EXPECT_EQ(host.gets("/rel/pdfium-linux-x64.tgz"), 1u);
    // The banner goes: where the button was, the page shows through.
    std::string after = before;
    for (int i = 0; i < 240 && after == before; ++i) {
        std::this_thread::sleep_for(250ms);
        after = pixel(window, shot, *button);
    }
    EXPECT_NE(after, before);
    if (const char* keep = std::getenv("KAVRIN_KEEP_SHOT")) fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
}

// A settings file nested fifty thousand levels deep: the program starts with the defaults,
// says so in an error toast and keeps the file beside as settings.toml.bad.
TEST_F(Window, DeepSettingsStartWithDefaultsAndAToast) {
    const std::string deep = "ui_language = \"ru\"\na" + kavrin_test::repeated(".a", 50'000) + " = 1\n";
    const fs::path settings = home.write(".config/kavrin-desktop/settings.toml", deep);

    const ProgramWindow app(home.path());
    ASSERT_GT(app.pid(), 0);
    const std::string& window = app.window;
    ASSERT_FALSE(window.empty()) << "no window appeared";
    EXPECT_EQ(read_file(settings.string() + ".bad"), deep);

    // The toast's warning sign, a thin outline in the error red (#DC2626), at the lower right;
    // the home page has no red of its own.
    const fs::path shot = home.path() / "shot.png";
    double red = 0;
    for (int i = 0; i < 300 && red < 15; ++i) {
        if (i > 0) std::this_thread::sleep_for(100ms);
        output_of({"import", "-window", window, shot.string()});
        red = std::atof(output_of({"convert", shot.string(), "-gravity", "SouthEast", "-crop", "480x260+0+0", "+repage",
                                   "-fuzz", "10%", "-fill", "black", "+opaque", "#DC2626", "-fill", "white", "-opaque",
                                   "#DC2626", "-format", "%[fx:mean*w*h]", "info:"})
                            .c_str());
    }
    EXPECT_GE(red, 15) << "no error toast";
    EXPECT_EQ(kavrin_test::wait_for(app.pid(), 0ms), -1) << "the program still runs";
}

}  // namespace
