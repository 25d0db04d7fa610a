// The real program under its own X server: a provider picked on the settings page and
// "Save settings" clicked end up in settings.toml.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/icons.h"
#include "app/widgets/widgets.h"
#include "tests/app/home/own_display.h"
#include "tests/app/shell/child_process.h"
#include "tests/app/shell/headless.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_test::output_of;

// Enough notches to reach the page's end whatever the cards above hold, so the points
// found headless hold in the program too (its OCR card may list installed models).
constexpr int kNotches = 40;
// The headless pass and the real pointer both scroll from this one point, so the wheel lands over
// the same part of the page in each.
const ImVec2 kWheelAt(700, 500);

// A file that cannot be opened reads as "", so a caller polling for text simply finds no match
// yet.
std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SettingsWindow, SaveWritesTheChangedProvider) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";

    // The rail's settings entry, then (at the page's end) the "local" provider and the
    // save button, from the same frames drawn headless.
    std::optional<ImVec2> rail, local, save;
    {
        // Only the three points outlive this block; the headless app is gone before the real
        // program starts.
        kavrin_test::Headless h;
        h.frame();
        rail = h.find_id("##rail", kavrin_test::Headless::indexed_id("##rail", 5, "##rail_item"));
        ASSERT_TRUE(rail);
        h.click(*rail);
        h.frame();
        std::this_thread::sleep_for(300ms);
        h.frame();
        auto to_end = [&] {
            for (int i = 0; i < kNotches; ++i) {
                // ImGui clears the wheel at the end of a frame, so each notch has to be set again
                // before the next one is drawn.
                ImGui::GetIO().MousePos = kWheelAt;
                ImGui::GetIO().MouseWheel = -1.0f;
                h.frame();
            }
            h.frame();
        };
        to_end();
        ImGuiWindow* page = kavrin_test::Headless::page_window();
        ASSERT_NE(page, nullptr);
        // Rebuilds the id as ImGui makes it, the label hashed with the page's ID as seed. An extra
        // PushID around the item would change the id and the lookup would find nothing.
        local = h.find_id(page->Name, ImHashStr(h.ctx().t("ai.provider_local").c_str(), 0, page->ID));
        ASSERT_TRUE(local);
        h.click(*local);
        ASSERT_EQ(h.ctx().settings.ai.provider, "local");
        // The save button is located with the provider already picked, the same order the real
        // program goes through below.
        to_end();
        const std::string label =
            kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kFloppyDisk, h.ctx().t("settings.save"));
        // The "##primary" suffix is not drawn but does count in the hash, so it must match the
        // widget's own.
        save = h.find_id(page->Name, ImHashStr((label + "##primary").c_str(), 0, page->ID));
    }
    ASSERT_TRUE(save);

    kavrin_test::OwnDisplay display("1600x1000x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    // Must come before the program starts, since program_env copies this process's environment. As
    // `display` is declared before `app`, the program is stopped before its X server goes away.
    setenv("DISPLAY", display.name().c_str(), 1);
    kavrin_test::TempDir home;
    home.write(".config/kavrin-desktop/ui_state.toml", "onboarded = true\n");
    home.write(".config/kavrin-desktop/settings.toml", "ui_language = \"en\"\n");
    home.write(".local/share/kavrin-desktop/pdfium/libpdfium.so", "engine");
    const kavrin_test::ProgramWindow app(home.path());
    ASSERT_GT(app.pid(), 0);
    const std::string& window = app.window;
    ASSERT_FALSE(window.empty()) << "no window appeared";

    // click_window ends one pixel below the point it is given, so the click lands at y + 1.
    auto click = [&](ImVec2 at) { kavrin_test::click_window(window, static_cast<int>(at.x), static_cast<int>(at.y)); };
    auto to_end = [&] {
        output_of({"xdotool", "mousemove", "--window", window, std::to_string(static_cast<int>(kWheelAt.x)),
                   std::to_string(static_cast<int>(kWheelAt.y))});
        for (int i = 0; i < kNotches; ++i) {
            // X reports a wheel notch down as a click of button 5, delivered wherever the pointer
            // is.
            output_of({"xdotool", "click", "5"});
            std::this_thread::sleep_for(30ms);
        }
        std::this_thread::sleep_for(500ms);
    };
    click(*rail);
    std::this_thread::sleep_for(1s);
    to_end();
    click(*local);
    std::this_thread::sleep_for(500ms);
    to_end();
    const fs::path settings = home.path() / ".config/kavrin-desktop/settings.toml";
    // Picking a provider alone must not write it; this makes the later match the work of the save
    // button.
    EXPECT_EQ(read(settings).find("provider = \"local\""), std::string::npos);
    click(*save);
    // Polls for at least 30 s (600 waits of 50 ms) and stops at the first match.
    for (int i = 0; i < 600 && read(settings).find("provider = \"local\"") == std::string::npos; ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(read(settings).find("provider = \"local\""), std::string::npos) << read(settings);
    // Saving must also keep the seeded key that the page did not change.
    EXPECT_NE(read(settings).find("ui_language = \"en\""), std::string::npos);
    std::this_thread::sleep_for(500ms);
    if (const char* keep = std::getenv("KAVRIN_KEEP_SHOT")) output_of({"import", "-window", window, keep});
}

}  // namespace
