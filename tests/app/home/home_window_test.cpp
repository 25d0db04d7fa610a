// The real program under the X server with the interface in Uzbek: the home
// screen in the light and the dark look, checked on screenshots of its window
// (kept in the binary folder as home-uz-light.png and home-uz-dark.png).
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "../shell/child_process.h"
#include "tests/support/temp_dir.h"
#include "own_display.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_test::output_of;

double number(const std::string& text) { return std::atof(text.c_str()); }

// Pixels of the text translation card's blue, #2563EB (#3B73ED while the pointer is over it).
double blue_pixels(const fs::path& shot) {
    double blue = 0;
    for (const char* colour : {"#2563EB", "#3B73ED"}) {
        blue += number(output_of({"convert", shot.string(), "-fill", "black", "+opaque", colour, "-fill", "white",
                                  "-opaque", colour, "-format", "%[fx:mean*w*h]", "info:"}));
    }
    return blue;
}

constexpr double kCardPixels = 30'000;

// Shows the home screen in Uzbek with three recent files and returns the window's screenshot.
fs::path screenshot(bool dark) {
    kavrin_test::TempDir home;
    const fs::path docs = home.path() / "Hujjatlar";
    home.write("Hujjatlar/hisobot.pdf", "%PDF-1.4\n%%EOF\n");
    home.write("Hujjatlar/Bankka xat.docx", std::string(150'000, 'x'));
    fs::last_write_time(docs / "hisobot.pdf", fs::file_time_type::clock::now() - 5min);
    fs::last_write_time(docs / "Bankka xat.docx", fs::file_time_type::clock::now() - 72h);
    home.write(".config/kavrin-desktop/settings.toml", "ui_language = \"uz\"\n");
    std::ostringstream state;
    state << "dark_mode = " << (dark ? "true" : "false") << "\nonboarded = true\nrecent = [\""
          << (docs / "hisobot.pdf").string() << "\", \"" << (docs / "Bankka xat.docx").string() << "\", \""
          << (docs / "yo'q.txt").string() << "\"]\n";
    home.write(".config/kavrin-desktop/ui_state.toml", state.str());
    home.write(".local/share/kavrin-desktop/pdfium/libpdfium.so", "engine");

    const kavrin_test::ProgramWindow app(home.path());
    if (app.pid() <= 0) return {};
    const std::string& window = app.window;
    if (window.empty()) return {};
    // A loaded machine may take a while to draw the page: pictures are taken until the card shows,
    // then once more after a pause, so that the page has settled.
    const fs::path shot = fs::path(std::getenv("KAVRIN_BIN_DIR")) / (dark ? "home-uz-dark.png" : "home-uz-light.png");
    for (int i = 0; i < 120; ++i) {
        fs::remove(shot);
        output_of({"import", "-window", window, shot.string()});
        if (fs::exists(shot) && blue_pixels(shot) > kCardPixels) break;
        std::this_thread::sleep_for(250ms);
    }
    std::this_thread::sleep_for(500ms);
    fs::remove(shot);
    output_of({"import", "-window", window, shot.string()});
    return shot;
}

TEST(HomeWindow, UzbekLightAndDark) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
    kavrin_test::OwnDisplay display("1240x820x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.name().c_str(), 1);
    double brightness[2] = {0, 0};
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const fs::path shot = screenshot(dark);
        ASSERT_FALSE(shot.empty()) << "no window appeared";
        ASSERT_TRUE(fs::exists(shot));
        EXPECT_EQ(output_of({"identify", "-format", "%wx%h", shot.string()}), "1240x820");
        // The text translation card keeps its blue in both looks.
        EXPECT_GT(blue_pixels(shot), kCardPixels) << "blue pixels";
        brightness[dark] = number(output_of({"convert", shot.string(), "-colorspace", "Gray", "-format",
                                             "%[fx:mean]", "info:"}));
        if (!dark) {
            // Uzbek texts of the page, read back by OCR: the drop zone's title and a heading.
            const std::string text = output_of({"tesseract", shot.string(), "-", "-l", "uzb"});
            if (!text.empty()) {
                for (const char* want : {"Boshlash uchun faylni", "Tezkor amallar"}) {
                    EXPECT_NE(text.find(want), std::string::npos) << want << " in:\n" << text;
                }
            }
        }
    }
    EXPECT_GT(brightness[0], 0.75);
    EXPECT_LT(brightness[1], 0.35);
}

}  // namespace
