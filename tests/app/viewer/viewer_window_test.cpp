// The real program under an X server of its own opens a 40-page PDF from the
// command line and scrolls it with the wheel, then a PNG and a DjVu file: the
// pages' own colours show up in screenshots once their textures arrive. The
// page column is looked at right of the thumbnails, which show whole pages.
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "../shell/window_session.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/png.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_test::output_of;

struct Session : kavrin_test::WindowSession {
    using WindowSession::WindowSession;
    long count(const char* colour, const std::string& name, const char* fuzz = "3%") {
        return WindowSession::count(colour, "viewer", name, fuzz);
    }
    // The same right of the thumbnails column.
    long count_in_pages(const char* colour, const std::string& name) {
        count(colour, name);
        const fs::path shot = home.path() / (name + ".png");
        return std::atol(output_of({"convert", shot.string(), "-crop", "2000x2000+" + std::to_string(kPagesLeft) + "+0",
                                    "+repage", "-fuzz", "3%", "-fill", "black", "+opaque", colour, "-fill", "white",
                                    "-opaque", colour, "-format", "%[fx:mean*w*h]", "info:"})
                             .c_str());
    }
    static constexpr int kPagesLeft = 300;
    // Waits until the colour shows (textures arrive from the render thread).
    long shown(const char* colour, const std::string& name, const char* fuzz = "3%") {
        long n = 0;
        for (int i = 0; i < 100 && n < 100; ++i) {
            n = count(colour, name, fuzz);
            if (n < 100) std::this_thread::sleep_for(300ms);
        }
        return n;
    }
};

TEST(ViewerWindow, OpensAndScrollsPdfThenShowsAnImageAndADjvu) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
    if (!kavrin_test::on_path("xdotool") || !kavrin_test::on_path("import") || !kavrin_test::on_path("convert"))
        GTEST_SKIP() << "needs xdotool and ImageMagick";
    kavrin_test::OwnDisplay display("1400x900x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    kavrin_test::TempDir home;
    home.write(".config/kavrin-desktop/ui_state.toml", "onboarded = true\n");

    // Forty pages, each with a blue rectangle near its foot: the first screen shows
    // only the top of page 1, so blue appears once the strip has scrolled.
    std::vector<kavrin_test::pdf::PagePlan> pages(40);
    for (auto& p : pages) p.with_drawing = true;
    const fs::path pdf = home.path() / "forty.pdf";
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(pdf, pages));
    {
        Session s(display, home, pdf);
        ASSERT_FALSE(s.window.empty()) << "no window appeared";
        EXPECT_EQ(s.count_in_pages("rgb(0,0,255)", "pdf-top"), 0);
        EXPECT_GT(s.shown("rgb(0,0,255)", "pdf-thumbnails"), 100) << "the thumbnails show whole pages";
        s.x({"xdotool", "mousemove", "--window", s.window, "700", "450"});
        for (int i = 0; i < 12; ++i) s.x({"xdotool", "click", "5"});
        EXPECT_GT(s.shown("rgb(0,0,255)", "pdf-scrolled"), 1000) << "the scrolled page was not drawn";
    }
    {
        auto red = kavrin_test::rgb_png(1000, 800, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{220, 30, 30}; });
        Session s(display, home, home.write("red.png", red));
        ASSERT_FALSE(s.window.empty());
        EXPECT_GT(s.shown("rgb(220,30,30)", "png"), 100000);
    }
    if (kavrin_test::on_path("c44")) {
        const fs::path ppm = home.write("grey.ppm", "P6\n400 300\n255\n" + std::string(400 * 300 * 3, '\x50'));
        const fs::path djvu = home.path() / "grey.djvu";
        ASSERT_EQ(kavrin_test::run({"c44", "-dpi", "100", ppm.string(), djvu.string()}), 0);
        Session s(display, home, djvu);
        ASSERT_FALSE(s.window.empty());
        EXPECT_GT(s.shown("rgb(80,80,80)", "djvu", "6%"), 100000);
    }
}

}  // namespace
