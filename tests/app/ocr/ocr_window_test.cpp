// The real program under its own X server: a scanned PDF made in the run opened
// from the recent list of the OCR page, recognised with the Debian English model,
// and read back from a screenshot of the page blocks beside the preview (kept in
// the binary folder as ocr-window.png, the start panel before it as ocr-window-start.png).
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/icons.h"
#include "app/route.h"
#include "app/widgets/widgets.h"
#include "core/ops/images_to_pdf.h"
#include "tests/app/home/own_display.h"
#include "tests/app/shell/child_process.h"
#include "tests/app/shell/headless.h"
#include "tests/core/ocr/ocr_pages.h"

namespace {

namespace fs = std::filesystem;
namespace route = kavrin_desktop::route;
using namespace std::chrono_literals;
using kavrin_test::output_of;

// Where the item `id` of `window` is, found by moving the pointer down the column at
// `x` (the window's middle when absent), then along the row at each height.
std::optional<ImVec2> locate(kavrin_test::Headless& h, const char* window, ImGuiID id, float max_y) {
    h.frame();
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    if (!w) return std::nullopt;
    const ImRect rect = w->Rect();
    for (float y = rect.Min.y + 2; y < std::min(rect.Max.y, max_y); y += 4) {
        for (float x = rect.Min.x + 6; x < rect.Max.x; x += 24) {
            h.move_to(ImVec2(x, y));
            if (GImGui->HoveredIdPreviousFrame == id || GImGui->HoveredId == id) return ImVec2(x, y);
        }
    }
    return std::nullopt;
}

// A child window of the frame whose name ends in `name` and its id.
std::string child_named(std::string_view name) {
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view n(w->Name); w->Active && n.substr(n.rfind('/') + 1).starts_with(name)) return w->Name;
    return {};
}

// Two pages of English set in a PDF, rendered and put back into a PDF as pictures.
bool make_scan(kavrin_test::Headless& h, const fs::path& scan) {
    const auto& english = kavrin_test::ocr::language_pages().front();
    const fs::path typed = h.dir.path() / "typed.pdf";
    if (!kavrin_test::ocr::make_pdf(typed, {english, english})) return false;
    auto engine = h.ctx().kit().pdf();
    if (!engine) return false;
    auto doc = engine->open(typed, std::nullopt);
    if (!doc) return false;
    std::vector<fs::path> pictures;
    for (std::size_t page = 0; page < 2; ++page) {
        auto image = engine->render(*doc, page, 2.0f);
        if (!image) return false;
        pictures.push_back(h.dir.path() / ("page" + std::to_string(page) + ".png"));
        if (!kavrin_test::ocr::write_image(pictures.back(), *image, IFF_PNG)) return false;
    }
    return kavrin_core::ops::images_to_pdf(pictures, scan, kavrin_core::job::JobContext::silent()).has_value();
}

fs::file_time_type modified(const fs::path& file) {
    std::error_code ec;
    const auto t = fs::last_write_time(file, ec);
    return ec ? fs::file_time_type::min() : t;
}

TEST(OcrWindow, RecognisesAScannedPdfBesideItsPreview) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
    kavrin_test::TempDir home;
    const fs::path scan = home.path() / "Scans" / "letter.pdf";
    fs::create_directories(scan.parent_path());

    // The file, and where the Tools entry, the OCR tab and the recent file sit, from the
    // same frames drawn headless.
    std::optional<ImVec2> tools, tab, recent, start;
    {
        kavrin_test::Headless h;
        ASSERT_TRUE(make_scan(h, scan));
        h.ctx().ui.recent = {scan};
        // As the program will have it: English chosen and installed.
        h.ctx().settings.ocr = {{"eng"}, "best", 150};
        fs::create_directories(h.ctx().paths.tessdata() / "best");
        fs::copy_file(fs::path(kavrin_test::ocr::DEBIAN_TESSDATA) / "eng.traineddata",
                      h.ctx().paths.tessdata() / "best" / "eng.traineddata");
        h.frame();
        const auto section = static_cast<int>(route::Section::Tools);
        tools = locate(h, "##rail", kavrin_test::Headless::indexed_id("##rail", section, "##rail_item"), 1e9f);
        ASSERT_TRUE(tools);
        h.click(*tools);
        const std::string tab_text = kavrin_desktop::widgets::glyph_label(route::icon(route::Route::Ocr),
                                                                          h.ctx().t(route::tab_key(route::Route::Ocr)));
        tab = locate(h, "##central", kavrin_test::Headless::indexed_id("##central", 1, tab_text), 90);
        ASSERT_TRUE(tab);
        h.click(*tab);
        h.frame();
        const std::string empty = child_named("ocr-empty_");
        ASSERT_FALSE(empty.empty());
        recent = locate(h, empty.c_str(), kavrin_test::Headless::indexed_id(empty.c_str(), 0, "##recent"), 1e9f);
        ASSERT_TRUE(recent);
        h.click(*recent);
        std::string card;
        for (int i = 0; i < 2000 && card.empty(); ++i) {
            std::this_thread::sleep_for(5ms);
            h.frame();
            card = child_named("ocr-start-card_");
        }
        ASSERT_FALSE(card.empty()) << "no start panel";
        for (int i = 0; i < 3; ++i) h.frame();
        const std::string label =
            kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kPlay, h.ctx().t("ocr_start.start")) + "##primary";
        start = locate(h, card.c_str(), ImGui::FindWindowByName(card.c_str())->GetID(label.c_str()), 1e9f);
        ASSERT_TRUE(start);
    }

    kavrin_test::OwnDisplay display("1600x1000x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.name().c_str(), 1);
    home.write(".config/kavrin-desktop/settings.toml",
               "ui_language = \"en\"\n[ocr]\nlanguages = [\"eng\"]\nvariant = \"best\"\ndpi = 150\n");
    home.write(".config/kavrin-desktop/ui_state.toml", "onboarded = true\nrecent = [\"" + scan.string() + "\"]\n");
    home.write(".local/share/kavrin-desktop/resources/pdfium/libpdfium.so", "engine");
    const fs::path model = home.path() / ".local/share/kavrin-desktop/tessdata/best/eng.traineddata";
    fs::create_directories(model.parent_path());
    fs::copy_file(fs::path(kavrin_test::ocr::DEBIAN_TESSDATA) / "eng.traineddata", model);
    const kavrin_test::ProgramWindow app(home.path());
    ASSERT_GT(app.pid(), 0);
    const std::string& window = app.window;
    ASSERT_FALSE(window.empty()) << "no window appeared";

    // Opening the recent file writes the recent list again.
    const fs::path ui_state = home.path() / ".config/kavrin-desktop/ui_state.toml";
    const auto before = modified(ui_state);
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        kavrin_test::click_window(window, static_cast<int>(tools->x), static_cast<int>(tools->y));
        std::this_thread::sleep_for(700ms);
        kavrin_test::click_window(window, static_cast<int>(tab->x), static_cast<int>(tab->y));
        std::this_thread::sleep_for(700ms);
        opened = kavrin_test::click_until(window, static_cast<int>(recent->x), static_cast<int>(recent->y),
                                          [&] { return modified(ui_state) != before; }, 10s);
    }
    ASSERT_TRUE(opened) << "the recent file was not opened";

    // The start panel, kept for a look; starting confirms the languages into settings.toml.
    std::this_thread::sleep_for(1500ms);
    output_of({"import", "-window", window, (fs::path(std::getenv("KAVRIN_BIN_DIR")) / "ocr-window-start.png").string()});
    const fs::path settings = home.path() / ".config/kavrin-desktop/settings.toml";
    const auto unstarted = modified(settings);
    ASSERT_TRUE(kavrin_test::click_until(window, static_cast<int>(start->x), static_cast<int>(start->y),
                                         [&] { return modified(settings) != unstarted; }))
        << "recognition did not start";

    // The recognised words show in the page blocks: read back from screenshots.
    const auto words = kavrin_test::ocr::words_of(kavrin_test::ocr::language_pages().front());
    const fs::path shot = fs::path(std::getenv("KAVRIN_BIN_DIR")) / "ocr-window.png";
    std::string seen;
    for (int i = 0; i < 60; ++i) {
        std::this_thread::sleep_for(1s);
        fs::remove(shot);
        output_of({"import", "-window", window, shot.string()});
        seen = output_of({"tesseract", shot.string(), "-", "-l", "eng"});
        std::size_t found = 0;
        for (std::size_t w = 0; w < 8 && w < words.size(); ++w) found += seen.find(words[w]) != std::string::npos;
        if (found >= 6 && seen.find("2 recognized") != std::string::npos) break;
    }
    std::size_t found = 0;
    for (std::size_t w = 0; w < 8 && w < words.size(); ++w) found += seen.find(words[w]) != std::string::npos;
    EXPECT_GE(found, 6u) << seen;
    EXPECT_NE(seen.find("2 recognized"), std::string::npos) << "the status bar counts both pages:\n" << seen;
    EXPECT_EQ(output_of({"identify", "-format", "%wx%h", shot.string()}), "1240x820");
}

}  // namespace
