// The real program under its own X server: the text translation screen reached
// from the home card, a typed text translated through the loopback service after
// the pause, and screenshots of both panes and of the history popup (kept as
// text-translate.png and text-translate-history.png in the binary folder).
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "../home/own_display.h"
#include "../shell/child_process.h"
#include "tests/fakes/translate_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_test::output_of;

// The bounding box "WxH+X+Y" of the pixels of `colour` on the shot.
std::string box_of(const fs::path& shot, const char* colour) {
    return output_of({"convert", shot.string(), "-fill", "black", "+opaque", colour, "-fill", "white", "-opaque",
                      colour, "-trim", "-format", "%@", "info:"});
}

void click(const std::string& window, int x, int y) {
    output_of({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(150ms);
    output_of({"xdotool", "click", "1"});
    std::this_thread::sleep_for(300ms);
}

TEST(TextTranslateWindow, TypedTextIsTranslatedAfterThePause) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
    kavrin_test::OwnDisplay display("1240x820x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.name().c_str(), 1);

    kavrin_test::TranslateServer server;
    kavrin_test::TempDir home;
    home.write(".config/kavrin-desktop/settings.toml",
               "ui_language = \"en\"\n[translate]\nbase_url = \"" + server.base_url() + "\"\n");
    home.write(".config/kavrin-desktop/ui_state.toml", "onboarded = true\n");
    home.write(".local/share/kavrin-desktop/pdfium/libpdfium.so", "engine");

    const fs::path bin = std::getenv("KAVRIN_BIN_DIR");
    const kavrin_test::ProgramWindow app(home.path());
    ASSERT_GT(app.pid(), 0);
    const std::string& window = app.window;
    ASSERT_FALSE(window.empty()) << "no window appeared";

    // The home page's text translation card is the large blue area.
    const fs::path shot = bin / "text-translate.png";
    std::string card;
    for (int i = 0; i < 120 && card.empty(); ++i) {
        fs::remove(shot);
        output_of({"import", "-window", window, shot.string()});
        int w = 0, h = 0, x = 0, y = 0;
        const std::string box = box_of(shot, "#2563EB");
        if (std::sscanf(box.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y) == 4 && w > 200 && h > 60) {
            card = box;
            click(window, x + w - 100, y + h / 2);  // the card is the right end of the blue
        } else {
            std::this_thread::sleep_for(250ms);
        }
    }
    ASSERT_FALSE(card.empty()) << "the home card did not show";

    // The input pane is the left half below the bars.
    std::this_thread::sleep_for(500ms);
    click(window, 400, 400);
    output_of({"xdotool", "type", "--delay", "30", "good morning"});
    for (int i = 0; i < 600 && server.texts().empty(); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_EQ(server.texts(), (std::vector<std::string>{"good morning"})) << "one request after the pause";

    std::this_thread::sleep_for(1500ms);
    fs::remove(shot);
    output_of({"import", "-window", window, shot.string()});
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_EQ(server.texts().size(), 1u) << "nothing more is sent for the same text";
    const std::string text = output_of({"tesseract", shot.string(), "-", "-l", "eng"});
    if (!text.empty()) {
        EXPECT_NE(text.find("good morning"), std::string::npos) << text;
        EXPECT_NE(text.find("GOOD MORNING"), std::string::npos) << text;
    }

    // The history button opens at the left end of the output pane's bar.
    click(window, 730, 780);
    std::this_thread::sleep_for(500ms);
    const fs::path popup = bin / "text-translate-history.png";
    fs::remove(popup);
    output_of({"import", "-window", window, popup.string()});
    const std::string listed = output_of({"tesseract", popup.string(), "-", "-l", "eng"});
    if (!listed.empty()) {
        EXPECT_NE(listed.find("Detect language"), std::string::npos) << listed;
    }
}

}  // namespace
