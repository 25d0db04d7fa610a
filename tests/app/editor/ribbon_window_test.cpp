// The ribbon in a real window under an X server of the test's own: every tab
// in English, Uzbek and Russian at 1240 px and at 1100 px (the compact
// layout). Each screenshot (ribbon-<lang>-<width>-<tab>.png in the binary
// folder, kept for a look) has ink, the selected tab's accent, and no
// character the fonts lack.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../home/own_display.h"
#include "../shell/child_process.h"
#include "../text/state_file.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_test::output_of;
using kavrin_test::read_state;

double measure(const fs::path& shot, std::vector<std::string> ops) {
    std::vector<std::string> argv{"convert", shot.string()};
    argv.insert(argv.end(), ops.begin(), ops.end());
    argv.insert(argv.end(), {"-format", "%[fx:mean]", "info:"});
    return std::atof(output_of(argv).c_str());
}

TEST(RibbonWindow, EveryTabDrawsInEachLanguageAtBothWidths) {
    for (const char* tool : {"xdotool", "import", "convert"})
        if (!kavrin_test::on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    kavrin_test::OwnDisplay display("1300x400x24");
    if (display.name().empty()) GTEST_SKIP() << "needs Xvfb";
    kavrin_test::TempDir dir;
    const fs::path bin_dir(std::getenv("KAVRIN_BIN_DIR"));
    const auto env = kavrin_test::program_env(dir.path(), display.name());
    auto xdotool = [&](std::vector<std::string> args) {
        std::vector<std::string> argv{"env", "DISPLAY=" + display.name(), "xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return output_of(argv);
    };

    for (const char* lang : {"en", "uz", "ru"}) {
        for (const int width : {1240, 1100}) {
            const std::string run = fmt::format("{}-{}", lang, width);
            SCOPED_TRACE(run);
            const fs::path state = dir.path() / run;
            const fs::path go = state.string() + ".go";
            std::ofstream(go) << 0;
            kavrin_test::Program program(kavrin_test::start(
                {(bin_dir / "ribbon_window_demo").string(), state.string(), lang, std::to_string(width)}, env));
            ASSERT_GT(program.pid(), 0);
            std::string window;
            for (int i = 0; i < 200 && window.empty(); ++i) {
                std::this_thread::sleep_for(100ms);
                std::istringstream(xdotool({"search", "--pid", std::to_string(program.pid())})) >> window;
            }
            ASSERT_FALSE(window.empty()) << "no window";
            for (int tab = 0; tab < 6; ++tab) {
                SCOPED_TRACE(tab);
                if (tab > 0) std::ofstream(go, std::ios::trunc) << tab;
                std::map<std::string, std::string> s;
                for (int i = 0; i < 150 && s["tab"] != std::to_string(tab); ++i) {
                    std::this_thread::sleep_for(100ms);
                    s = read_state(state);
                }
                ASSERT_EQ(s["tab"], std::to_string(tab)) << "the demo never drew the tab";
                EXPECT_EQ(s["missing"], "") << "drawn as boxes";
                EXPECT_EQ(s["boxes"], "0") << "toolkit glyphs drawn as its fallback";
                // The ribbon ends well inside the window.
                EXPECT_LT(std::atof(s["bottom"].c_str()), 330.0) << "the ribbon ran out of the window";
                const fs::path shot = bin_dir / fmt::format("ribbon-{}-{}.png", run, tab);
                fs::remove(shot);
                output_of({"env", "DISPLAY=" + display.name(), "import", "-window", window, shot.string()});
                ASSERT_TRUE(fs::exists(shot));
                // Dark ink on the light look: labels and icons, not a blank or a black window.
                const double ink = measure(shot, {"-colorspace", "gray", "-threshold", "50%", "-negate"});
                EXPECT_GT(ink, 0.002) << shot;
                EXPECT_LT(ink, 0.3) << shot;
                // The selected tab's label and underline in the accent colour.
                const double accent = measure(shot, {"-fuzz", "12%", "-fill", "black", "+opaque", "rgb(37,99,235)",
                                                     "-fill", "white", "-opaque", "rgb(37,99,235)"});
                EXPECT_GT(accent * width * 360, 80.0) << shot;
            }
        }
    }
}

}  // namespace
