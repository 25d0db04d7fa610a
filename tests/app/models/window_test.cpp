// The real program under its own X server: a recognition model downloaded from the
// models page, served by the fake model host.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "app/icons.h"
#include "app/widgets/widgets.h"
#include "tests/app/home/own_display.h"
#include "tests/app/shell/child_process.h"
#include "tests/app/shell/headless.h"
#include "tests/fakes/model_host.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_test::output_of;

constexpr int kNotches = 6;
const ImVec2 kWheelAt(700, 500);

TEST(ModelsWindow, DownloadsARecommendedModel) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
    kavrin_test::FakeModelHost host;
    host.put("/best/eng.traineddata", {kavrin_test::FakeModelHost::debian_model("eng"), "\"e\""});
    const std::string settings = fmt::format(
        "ui_language = \"en\"\n[models]\ncatalog_url = \"\"\n"
        "[[models.sources]]\nname = \"best\"\nvariant = \"best\"\nurl_template = \"{}\"\n"
        "[[models.sources]]\nname = \"fast\"\nvariant = \"fast\"\nurl_template = \"{}\"\n",
        host.url("/best/{code}.traineddata"), host.url("/fast/{code}.traineddata"));
    const std::string download =
        kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kDownloadSimple, "Download");

    // Where the welcome's button to the models page and then the recommended English
    // row's download button sit, from the same frames drawn headless.
    std::optional<ImVec2> welcome, button;
    {
        kavrin_test::Headless h(/*onboarded=*/false);
        h.ctx().settings.models.catalog_url = "";
        // The program finds Debian's Uzbek models installed, which leaves English alone
        // among the recommended languages; here nothing is installed.
        h.ctx().recommended_ocr = {"eng"};
        h.frame();
        welcome = h.find_item("##welcome", kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kScan,
                                                                                "Choose recognition languages").c_str());
        ASSERT_TRUE(welcome);
        h.click(*welcome);
        // The snapshot job loads the catalog on the page's first frame.
        h.frame();
        std::this_thread::sleep_for(300ms);
        h.frame();
        h.frame();
        ImGuiWindow* page = kavrin_test::Headless::page_window();
        ASSERT_NE(page, nullptr);
        // The recommended rows lie below the first screenful: scroll down by wheel notches.
        for (int i = 0; i < kNotches; ++i) {
            ImGui::GetIO().MousePos = kWheelAt;
            ImGui::GetIO().MouseWheel = -1.0f;
            h.frame();
        }
        h.frame();
        const ImGuiID id =
            ImHashStr(download.c_str(), 0, ImHashStr("eng", 0, ImHashStr("recommended", 0, page->ID)));
        button = h.find_id(page->Name, id);
    }
    ASSERT_TRUE(button);

    kavrin_test::OwnDisplay display("1600x1000x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.name().c_str(), 1);
    kavrin_test::TempDir home;
    home.write(".config/kavrin-desktop/settings.toml", settings);
    home.write(".local/share/kavrin-desktop/resources/pdfium/libpdfium.so", "engine");
    const kavrin_test::ProgramWindow app(home.path());
    ASSERT_GT(app.pid(), 0);
    const std::string& window = app.window;
    ASSERT_FALSE(window.empty()) << "no window appeared";

    const fs::path ui_state = home.path() / ".config/kavrin-desktop/ui_state.toml";
    ASSERT_TRUE(kavrin_test::click_until(window, static_cast<int>(welcome->x), static_cast<int>(welcome->y),
                                         [&] { return fs::exists(ui_state); }, 10s))
        << "the welcome did not close";
    std::this_thread::sleep_for(1s);
    output_of({"xdotool", "mousemove", "--window", window, std::to_string(static_cast<int>(kWheelAt.x)),
               std::to_string(static_cast<int>(kWheelAt.y))});
    for (int i = 0; i < kNotches; ++i) {
        output_of({"xdotool", "click", "5"});
        std::this_thread::sleep_for(150ms);
    }
    std::this_thread::sleep_for(500ms);
    if (const char* keep = std::getenv("KAVRIN_KEEP_SHOT"))
        output_of({"import", "-window", window, std::string(keep) + ".scrolled.png"});

    kavrin_test::click_until(window, static_cast<int>(button->x), static_cast<int>(button->y),
                             [&] { return host.gets("/best/eng.traineddata") > 0; });
    const fs::path model = home.path() / ".local/share/kavrin-desktop/tessdata/best/eng.traineddata";
    for (int i = 0; i < 1200 && !fs::exists(model); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(model)) << "the model did not arrive";
    EXPECT_EQ(fs::file_size(model), kavrin_test::FakeModelHost::debian_model("eng").size());
    std::this_thread::sleep_for(1500ms);
    if (const char* keep = std::getenv("KAVRIN_KEEP_SHOT")) output_of({"import", "-window", window, keep});
}

}  // namespace
