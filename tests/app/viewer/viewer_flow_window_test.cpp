// The real program under an X server of its own, driven by xdotool: it opens a
// PDF made in the run, a thumbnail is clicked, a word is searched (thumbnails and
// the highlight on screenshots kept as viewer-flow-*.png), and the Edit menu's
// Split leads to the tools route, where ranges are typed and the split is started;
// its outputs pass qpdf's check and hold the pages pdftotext expects. Where to
// click comes from the same frames drawn headless at 1240 × 820.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "app/screens/viewer/screen.h"
#include "tests/app/home/own_display.h"
#include "tests/app/shell/child_process.h"
#include "tests/app/shell/headless.h"
#include "tests/app/viewer/screen_support.h"

namespace {

namespace fs = std::filesystem;
namespace sv = kavrin_desktop::screens::viewer;
using namespace std::chrono_literals;
using kavrin_desktop::route::Route;
using kavrin_test::output_of;

// The current hit's accent at alpha 115 over the white page.
constexpr const char* kHighlight = "rgb(157,185,246)";
// The current thumbnail's frame.
constexpr const char* kAccent = "rgb(37,99,235)";
constexpr std::size_t kThumb = 3;
const char* const kRanges = "1-3, 5";
constexpr int kNotches = 12;
const ImVec2 kWheelAt(700, 500);

struct Spots {
    ImVec2 thumb, search, edit, split, ranges, pages, start;
};

bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

// The same steps headless, with the real engine, noting where each control sits.
std::optional<Spots> spots_of(const fs::path& pdf) {
    kavrin_test::Headless h;
    h.ctx().paths = h.ctx().paths.with_resources(kavrin_test::pdf::engine_dir().parent_path());
    kavrin_test::ItemProbe probe(kavrin_desktop::text::Context::current());
    auto centre = [&](ImGuiID id) -> std::optional<ImVec2> {
        auto r = probe.rect(id);
        return r ? std::optional(r->GetCenter()) : std::nullopt;
    };
    auto frame = [&] { h.frame(); };
    h.ctx().open_document(pdf);
    h.frame();
    auto& viewer = dynamic_cast<sv::ViewerScreen&>(h.app->screen(Route::Viewer));
    if (!wait_for([&] {
            h.frame();
            return viewer.document.has_value();
        })) {
        ADD_FAILURE() << "not opened: " << (viewer.path ? viewer.path->string() : "no path") << " "
                      << (viewer.open_job && viewer.open_job->result && !viewer.open_job->result->has_value()
                              ? viewer.open_job->result->error().text()
                              : "");
        return std::nullopt;
    }
    h.idle();
    Spots s{};
    auto thumb = centre(sv::thumb_probe_id(kThumb));
    if (!thumb) { ADD_FAILURE() << "step 1"; return std::nullopt; }
    s.thumb = *thumb;
    probe.click(sv::thumb_probe_id(kThumb), frame);
    auto search = centre(sv::probe_id("viewer.search"));
    if (!search) { ADD_FAILURE() << "step 2"; return std::nullopt; }
    s.search = *search;
    probe.click(sv::probe_id("viewer.search"), frame);
    h.frame();  // the field takes the focus it asked for
    ImGui::GetIO().AddInputCharactersUTF8("kavrin");
    h.frame();
    ImGui::GetIO().KeyMap[ImGuiKey_Enter] = 257;
    ImGui::GetIO().KeysDown[257] = true;
    h.frame();
    ImGui::GetIO().KeysDown[257] = false;
    if (!wait_for([&] {
            h.frame();
            return !viewer.search.job && !viewer.search.hits.empty();
        }))
        { ADD_FAILURE() << "step 3"; return std::nullopt; }
    h.idle();
    auto edit = centre(sv::probe_id("viewer.action_edit"));
    if (!edit) { ADD_FAILURE() << "step 4"; return std::nullopt; }
    s.edit = *edit;
    probe.click(sv::probe_id("viewer.action_edit"), frame);
    h.frame();
    auto split = centre(sv::probe_id("tools.split"));
    if (!split) { ADD_FAILURE() << "step 5"; return std::nullopt; }
    s.split = *split;
    probe.click(sv::probe_id("tools.split"), frame);
    h.idle();
    // The options lie below the first screenful: the page is scrolled to its end.
    for (int i = 0; i < kNotches; ++i) {
        ImGui::GetIO().MousePos = kWheelAt;
        ImGui::GetIO().MouseWheel = -1.0f;
        h.frame();
    }
    h.idle();
    ImGuiWindow* page = kavrin_test::Headless::page_window();
    if (!page) { ADD_FAILURE() << "step 6"; return std::nullopt; }
    const std::string name = page->Name;
    // Split cuts every page apart until the ranges are chosen.
    auto ranges = h.find_id(name.c_str(), page->GetID(h.ctx().t("tools.split_ranges").c_str()));
    if (!ranges) { ADD_FAILURE() << "no ranges choice"; return std::nullopt; }
    s.ranges = *ranges;
    h.click(*ranges);
    h.idle();
    auto pages = h.find_id(name.c_str(), page->GetID("##pages"));
    auto start = h.find_id(name.c_str(), page->GetID("Start##primary"));
    if (!pages || !start) { ADD_FAILURE() << "no ranges field or start button"; return std::nullopt; }
    s.pages = *pages;
    s.start = *start;
    return s;
}

long pixels(const fs::path& shot, const char* colour, const std::string& crop = "") {
    std::vector<std::string> argv{"convert", shot.string()};
    if (!crop.empty()) argv.insert(argv.end(), {"-crop", crop, "+repage"});
    argv.insert(argv.end(), {"-fuzz", "3%", "-fill", "black", "+opaque", colour, "-fill", "white", "-opaque", colour,
                             "-format", "%[fx:mean*w*h]", "info:"});
    return std::atol(output_of(argv).c_str());
}

// Pixels darker than mid-grey in a part of the picture.
long dark(const fs::path& shot, const std::string& crop) {
    return std::atol(output_of({"convert", shot.string(), "-crop", crop, "+repage", "-colorspace", "gray", "-threshold",
                                "50%", "-negate", "-format", "%[fx:mean*w*h]", "info:"})
                         .c_str());
}

std::string text_of(const fs::path& pdf) { return kavrin_test::pdf::run({"pdftotext", pdf.string(), "-"}).out; }

TEST(ViewerFlowWindow, ThumbnailsSearchAndSplitThroughTheEditMenu) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
    for (const char* tool : {"xdotool", "import", "convert", "qpdf", "pdftotext"})
        if (!kavrin_test::on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    kavrin_test::TempDir home;
    home.write(".config/kavrin-desktop/settings.toml", "ui_language = \"en\"\n");
    home.write(".config/kavrin-desktop/ui_state.toml", "onboarded = true\n");
    const fs::path pdf = kavrin_test::viewer::ten_pages(home);
    ASSERT_FALSE(pdf.empty());
    const auto at = spots_of(pdf);
    ASSERT_TRUE(at) << "the headless run found every control";

    kavrin_test::OwnDisplay display("1240x820x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.name().c_str(), 1);
    const fs::path bin = std::getenv("KAVRIN_BIN_DIR");
    const kavrin_test::ProgramWindow app(home.path(), {pdf.string()});
    ASSERT_GT(app.pid(), 0);
    const std::string& window = app.window;
    ASSERT_FALSE(window.empty()) << "no window appeared";
    auto shot = [&](const std::string& name) {
        const fs::path to = bin / ("viewer-flow-" + name + ".png");
        output_of({"import", "-window", window, to.string()});
        return to;
    };
    auto click = [&](ImVec2 p) { kavrin_test::click_window(window, static_cast<int>(p.x), static_cast<int>(p.y)); };
    // The thumbnails column: left of the page column, below the toolbar.
    const std::string column = "180x640+95+130";

    // The thumbnails arrive as white pages with their text; the clicked one gets the accent frame.
    fs::path picture;
    EXPECT_TRUE(wait_for([&] {
        picture = shot("thumbnails");
        return pixels(picture, "rgb(255,255,255)", column) > 20000 && dark(picture, column) > 100;
    })) << "no thumbnails in " << picture;
    const std::string around = fmt::format("180x150+95+{}", static_cast<int>(at->thumb.y) - 75);
    EXPECT_EQ(pixels(picture, kAccent, around), 0) << "page 4 is not the current one yet";
    EXPECT_TRUE(kavrin_test::click_until(window, static_cast<int>(at->thumb.x), static_cast<int>(at->thumb.y), [&] {
        return pixels(shot("thumbnail-clicked"), kAccent, around) > 300;
    })) << "the clicked thumbnail has no accent frame";

    // Find in document: the toggle focuses the field, Enter searches.
    click(at->search);
    std::this_thread::sleep_for(500ms);
    output_of({"xdotool", "type", "--delay", "60", "kavrin"});
    // Held across frames: the toolkit samples key states once a frame.
    output_of({"xdotool", "keydown", "Return"});
    std::this_thread::sleep_for(150ms);
    output_of({"xdotool", "keyup", "Return"});
    EXPECT_TRUE(wait_for([&] { return pixels(shot("search"), kHighlight) > 600; }, 60s))
        << "no highlight on the page";

    // Edit ▸ Split: the tools route with the document; ranges typed, Start.
    const fs::path folder = home.path() / "report_split";
    click(at->edit);
    std::this_thread::sleep_for(500ms);
    click(at->split);
    std::this_thread::sleep_for(1500ms);
    output_of({"xdotool", "mousemove", "--window", window, std::to_string(static_cast<int>(kWheelAt.x)),
               std::to_string(static_cast<int>(kWheelAt.y))});
    for (int i = 0; i < kNotches; ++i) {
        output_of({"xdotool", "click", "5"});
        std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(500ms);
    shot("tools");
    click(at->ranges);
    std::this_thread::sleep_for(500ms);
    click(at->pages);
    std::this_thread::sleep_for(300ms);
    output_of({"xdotool", "type", "--delay", "60", kRanges});
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(kavrin_test::click_until(window, static_cast<int>(at->start.x), static_cast<int>(at->start.y),
                                         [&] { return fs::exists(folder / "report-5.pdf"); }));
    std::this_thread::sleep_for(500ms);
    shot("split-done");

    ASSERT_TRUE(fs::exists(folder / "report-1-3.pdf"));
    ASSERT_TRUE(fs::exists(folder / "report-5.pdf"));
    for (const char* name : {"report-1-3.pdf", "report-5.pdf"})
        EXPECT_EQ(kavrin_test::pdf::run({"qpdf", "--check", (folder / name).string()}).status, 0) << name;
    const std::string first = text_of(folder / "report-1-3.pdf");
    for (const char* page : {"Page 1", "Page 2", "Page 3"}) EXPECT_NE(first.find(page), std::string::npos) << page;
    EXPECT_EQ(first.find("Page 4"), std::string::npos);
    const std::string fifth = text_of(folder / "report-5.pdf");
    EXPECT_NE(fifth.find("Page 5"), std::string::npos);
    EXPECT_EQ(fifth.find("Page 4"), std::string::npos);
}

}  // namespace
