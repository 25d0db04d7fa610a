// The text engine in a real window under an X server of the test's own: keys
// typed with xdotool reach a StoryEdit through the window's callbacks, Ctrl+Z
// is consumed before it, the glyph atlas stays bounded while new sizes keep
// coming, and a screenshot (text-engine.png in the binary folder) shows text,
// emoji in colour, a flag as one picture and shaped Hindi.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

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

struct Box {
    float x = 0, y = 0, w = 0, h = 0;
};
Box box_of(const std::string& state) {
    Box b;
    char comma = 0;
    std::istringstream(state) >> b.x >> comma >> b.y >> comma >> b.w >> comma >> b.h;
    return b;
}
struct Pixel {
    float x, y;
    int r, g, b;
};
// The screenshot's pixels inside the box, placed from its top-left corner.
std::vector<Pixel> pixels_of(const fs::path& shot, const Box& box) {
    const std::string crop = std::to_string(static_cast<int>(box.w)) + "x" + std::to_string(static_cast<int>(box.h)) +
                             "+" + std::to_string(static_cast<int>(box.x)) + "+" + std::to_string(static_cast<int>(box.y));
    std::istringstream lines(output_of({"convert", shot.string(), "-crop", crop, "+repage", "-depth", "8", "txt:-"}));
    std::vector<Pixel> out;
    for (std::string line; std::getline(lines, line);) {
        Pixel p{};
        int x = 0, y = 0;
        if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &x, &y, &p.r, &p.g, &p.b) == 5) {
            p.x = static_cast<float>(x);
            p.y = static_cast<float>(y);
            out.push_back(p);
        }
    }
    return out;
}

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

    // 🇺🇿 is one flag (it was two regional letters, twice as wide): blue above, green below.
    const Box flag = box_of(s["flag"]);
    ASSERT_GT(flag.w * flag.h, 100.0f) << s["flag"];
    EXPECT_LT(flag.w, 1.6f * 40.0f);
    const auto pixels = pixels_of(shot, flag);
    int blue = 0, green = 0, upper = 0, lower = 0;
    for (const Pixel& p : pixels) {
        if (p.y < flag.h / 3) {
            ++upper;
            blue += p.b > p.r + 60 && p.b > p.g + 10;
        } else if (p.y > 2 * flag.h / 3) {
            ++lower;
            green += p.g > p.r + 60 && p.g > p.b + 20;
        }
    }
    EXPECT_GT(blue, upper / 5) << "no blue stripe at the top";
    EXPECT_GT(green, lower / 5) << "no green stripe at the bottom";
    // The shaped Hindi is drawn from the glyph pages: ink in its box.
    const Box hindi = box_of(s["hindi"]);
    ASSERT_GT(hindi.w * hindi.h, 100.0f) << s["hindi"];
    int dark = 0;
    const auto hindi_pixels = pixels_of(shot, hindi);
    for (const Pixel& p : hindi_pixels) dark += p.r + p.g + p.b < 300;
    EXPECT_GT(dark, static_cast<int>(hindi_pixels.size()) / 20);
}

}  // namespace
