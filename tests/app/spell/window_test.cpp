// The real program under its own X server: a dictionary installed from the spelling
// panel on the models page, served by the fake host.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/icons.h"
#include "app/widgets/widgets.h"
#include "tests/app/home/own_display.h"
#include "tests/app/shell/child_process.h"
#include "tests/app/shell/headless.h"
#include "tests/app/spell/host.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_test::output_of;

TEST(SpellWindow, InstallsADictionaryFromThePanel) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
    kavrin_test::SpellHost host;
    // The headless program and the real one both get this text. It holds the fake host's
    // addresses, so host must live until the download has ended.
    const std::string overlay = *kavrin_core::file_io::read_file(host.dir / "data/tessdata/catalog.toml");
    const std::string install = kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kDownloadSimple, "Install");

    // Where the welcome's button to the models page and then the English row's install
    // button sit, from the same frames drawn headless.
    std::optional<ImVec2> welcome, button;
    {
        // Started as not yet onboarded, so that it shows the welcome just as the real program does
        // on its first run.
        kavrin_test::Headless h(/*onboarded=*/false);
        h.dir.write("data/tessdata/catalog.toml", overlay);
        h.ctx().settings.models.catalog_url = "";
        // Built after the overlay is written and the settings are changed, so that the center
        // works from both.
        h.ctx().spell = kavrin_desktop::spell::SpellCenter(h.ctx().kit(), h.ctx().jobs);
        h.frame();
        welcome = h.find_item("##welcome", kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kScan,
                                                                                "Choose recognition languages").c_str());
        ASSERT_TRUE(welcome);
        h.click(*welcome);
        h.frame();
        h.frame();
        ImGuiWindow* page = kavrin_test::Headless::page_window();
        ASSERT_NE(page, nullptr);
        // The same id chain as in the panel tests, hashed by hand: the page's id seeds "en", and
        // that seeds the button label.
        const ImGuiID id = ImHashStr(install.c_str(), 0, ImHashStr("en", 0, page->ID));
        button = h.find_id(page->Name, id);
    }
    ASSERT_TRUE(button);

    kavrin_test::OwnDisplay display("1600x1000x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    // Must come before the program starts, because a child process inherits the environment of
    // that moment. The final 1 replaces a value that is already set.
    setenv("DISPLAY", display.name().c_str(), 1);
    kavrin_test::TempDir home;
    // The UI language matches the headless run. Other labels would have other widths and move the
    // buttons away from the measured points.
    home.write(".config/kavrin-desktop/settings.toml",
               "ui_language = \"en\"\n[models]\ncatalog_url = \"\"\n[spelling]\nenabled = true\nlanguage = \"en\"\n");
    home.write(".local/share/kavrin-desktop/tessdata/catalog.toml", overlay);
    home.write(".local/share/kavrin-desktop/resources/pdfium/libpdfium.so", "engine");
    const kavrin_test::ProgramWindow app(home.path());
    ASSERT_GT(app.pid(), 0);
    const std::string& window = app.window;
    ASSERT_FALSE(window.empty()) << "no window appeared";

    // The appearance of this file is the sign that the welcome has been closed.
    const fs::path ui_state = home.path() / ".config/kavrin-desktop/ui_state.toml";
    ASSERT_TRUE(kavrin_test::click_until(window, static_cast<int>(welcome->x), static_cast<int>(welcome->y),
                                         [&] { return fs::exists(ui_state); }, 10s))
        << "the welcome did not close";
    std::this_thread::sleep_for(500ms);

    // Clicking stops at the first request for the .aff file. The result isn't checked here, since
    // the wait for the .dic file below decides.
    kavrin_test::click_until(window, static_cast<int>(button->x), static_cast<int>(button->y),
                             [&] { return host.host.gets("/en.aff") > 0; });
    const fs::path dic = home.path() / ".local/share/kavrin-desktop/spelling/en/en.dic";
    // At most 1200 rounds of 50 ms, so about a minute.
    for (int i = 0; i < 1200 && !fs::exists(dic); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(dic)) << "the dictionary did not arrive";
    EXPECT_TRUE(fs::exists(home.path() / ".local/share/kavrin-desktop/spelling/en/en.dic.meta.json"));
    // One request shows that repeated clicks did not start a second download.
    EXPECT_EQ(host.host.gets("/en.dic"), 1u);
    std::this_thread::sleep_for(1500ms);
    // When the variable is set, its value is the file that ImageMagick's import writes a picture
    // of the window to.
    if (const char* keep = std::getenv("KAVRIN_KEEP_SHOT")) output_of({"import", "-window", window, keep});
}

}  // namespace
