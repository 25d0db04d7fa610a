// The text engine in a real window under an X server of the test's own: keys
// typed with xdotool reach a StoryEdit through the window's callbacks, Ctrl+Z
// is consumed before it, the glyph atlas stays bounded while new sizes keep
// coming, and a screenshot (text-engine.png in the binary folder) shows text.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "../home/own_display.h"
#include "../shell/child_process.h"
#include "state_file.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_test::output_of;
using kavrin_test::read_state;

TEST(TextWindow, TypingReachesTheStoryEditAndTheAtlasStaysBounded) {
    if (!kavrin_test::on_path("xdotool") || !kavrin_test::on_path("import")) GTEST_SKIP() << "needs xdotool and import";
    kavrin_test::OwnDisplay display("1024x800x24");
    if (display.name().empty()) GTEST_SKIP() << "needs Xvfb";
    kavrin_test::TempDir dir;
    const fs::path state = dir.path() / "state";
    const auto env = kavrin_test::program_env(dir.path(), display.name());
    const fs::path demo = fs::path(std::getenv("KAVRIN_BIN_DIR")) / "text_window_demo";
    kavrin_test::Program program(kavrin_test::start({demo.string(), state.string()}, env));
    ASSERT_GT(program.pid(), 0);
    auto xdotool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        std::vector<std::string> argv{"env", "DISPLAY=" + display.name()};
        argv.insert(argv.end(), args.begin(), args.end());
        return output_of(argv);
    };
    std::string window;
    for (int i = 0; i < 200 && window.empty(); ++i) {
        std::this_thread::sleep_for(100ms);
        std::istringstream(xdotool({"search", "--pid", std::to_string(program.pid())})) >> window;
    }
    ASSERT_FALSE(window.empty()) << "no window";
    for (int i = 0; i < 600 && read_state(state)["frame"].empty(); ++i) std::this_thread::sleep_for(100ms);
    xdotool({"windowfocus", "--sync", window});
    xdotool({"type", "--delay", "30", "Salom"});
    xdotool({"key", "ctrl+z"});
    xdotool({"type", "--delay", "30", "!"});
    std::map<std::string, std::string> s;
    // Waited for, not timed: a loaded machine draws the frames more slowly.
    for (int i = 0; i < 400; ++i) {
        std::this_thread::sleep_for(100ms);
        s = read_state(state);
        if (s["text"] == "Matn: Salom!" && std::atoi(s["frame"].c_str()) > 150) break;
    }
    EXPECT_EQ(s["text"], "Matn: Salom!");  // Ctrl+Z went to the consumer, not the edit's undo
    EXPECT_EQ(s["consumed"], "1");
    EXPECT_GT(std::atoi(s["frame"].c_str()), 150);
    EXPECT_LE(std::atoi(s["live"].c_str()), 5);
    EXPECT_LE(std::atoi(s["max_pages"].c_str()), 6);

    const fs::path shot = fs::path(std::getenv("KAVRIN_BIN_DIR")) / "text-engine.png";
    fs::remove(shot);
    output_of({"env", "DISPLAY=" + display.name(), "import", "-window", window, shot.string()});
    ASSERT_TRUE(fs::exists(shot));
    // Dark text on white: a fair share of the window is ink.
    const double ink = std::atof(output_of({"convert", shot.string(), "-colorspace", "gray", "-threshold", "50%",
                                            "-negate", "-format", "%[fx:mean]", "info:"})
                                     .c_str());
    EXPECT_GT(ink, 0.01);
    EXPECT_LT(ink, 0.5);

    // The emoji row is drawn in colour (they were boxes in the text's grey): a fair share of
    // its pixels are strongly saturated.
    float x = 0, y = 0, w = 0, h = 0;
    char comma = 0;
    std::istringstream(s["emoji"]) >> x >> comma >> y >> comma >> w >> comma >> h;
    ASSERT_GT(w * h, 100.0f) << s["emoji"];
    const std::string crop = std::to_string(static_cast<int>(w)) + "x" + std::to_string(static_cast<int>(h)) + "+" +
                             std::to_string(static_cast<int>(x)) + "+" + std::to_string(static_cast<int>(y));
    const double saturated = std::atof(output_of({"convert", shot.string(), "-crop", crop, "+repage", "-colorspace",
                                                  "HSL", "-channel", "G", "-separate", "-threshold", "50%",
                                                  "-format", "%[fx:mean]", "info:"})
                                           .c_str());
    EXPECT_GT(saturated, 0.1) << crop;
}

}  // namespace
