// The real program under an X server of its own, driven like a user: a Word file
// made in the run converted to PDF on the convert route, and a PDF split by typed
// ranges on the tools route, both reached from the home screen's tiles and fed
// through the file dialog. Click positions come from the same screens drawn
// headless at the window's size.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "app/icons.h"
#include "app/screens/convert/flow.h"
#include "app/screens/tools/flow.h"
#include "core/document/docx/writer.h"
#include "tests/app/home/own_display.h"
#include "tests/app/home/panel.h"
#include "tests/app/home/scripted_chooser.h"
#include "tests/app/shell/child_process.h"
#include "tests/app/shell/headless.h"
#include "tests/app/shell/x_window.h"
#include "tests/core/ops/pdf_fixture.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace task = kavrin_desktop::screens::task;
using namespace std::chrono_literals;
using kavrin_desktop::route::Route;
using kavrin_test::Headless;
using kavrin_test::output_of;

constexpr const char* kWordText = "Quarterly letter from Nukus";
constexpr int kConvertTile = 3;  // the quick actions: open, translate, OCR, convert, merge, ...
constexpr int kMergeTile = 4;

// A one-paragraph Word file written by our own writer.
void write_docx(const fs::path& file) {
    namespace kd = kavrin_core::document;
    const auto bytes = kavrin_core::document::docx::write(kd::Document::from_paragraphs({kd::Paragraph::plain(kWordText)}));
    ASSERT_TRUE(bytes) << bytes.error().display();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                static_cast<std::streamsize>(bytes->size()));
}

std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ImGuiID page_id(const std::string& label) {
    const ImGuiWindow* page = Headless::page_window();
    return page ? ImHashStr(label.c_str(), 0, page->ID) : 0;
}

std::optional<ImVec2> find_on_page(Headless& h, ImGuiID id) {
    const ImGuiWindow* page = Headless::page_window();
    if (!page) return std::nullopt;
    return h.find_id(page->Name, id);
}

std::optional<ImVec2> tile(Headless& h, int index) {
    const ImGuiWindow* page = Headless::page_window();
    if (!page) return std::nullopt;
    return h.find_id(page->Name, ImHashStr("##tile", 0, kavrin_test::Panel::child(page->ID, index)));
}

// Frames until the screen's lookup of conversion targets has ended.
void until_looked_up(Headless& h) {
    auto* screen = dynamic_cast<task::TaskScreen<kavrin_desktop::screens::convert::ConvertFlow>*>(
        &h.app->screen(Route::Convert));
    for (int i = 0; i < 500 && screen && !(screen->flow.targets_job && screen->flow.targets_job->done); ++i) {
        std::this_thread::sleep_for(10ms);
        h.frame();
    }
    h.frame();
    h.frame();
}

struct ConvertPoints {
    ImVec2 tile, choose, start;
};
struct ToolsPoints {
    ImVec2 tile, split, choose, ranges, field, start;
    // Inside the split button's frame, which fills once the mode is picked: the
    // points found lie within the first rows and columns of the item's hover area,
    // which reaches half the item spacing beyond the frame.
    ImVec2 split_fill() const { return ImVec2(split.x + 6, split.y + 6); }
};

// Keeps the point found; false when nothing was.
bool found(std::optional<ImVec2> at, ImVec2& into) {
    if (at) into = *at;
    return at.has_value();
}
// Keeps the point found and clicks there.
bool press(Headless& h, std::optional<ImVec2> at, ImVec2& into) {
    if (!found(at, into)) return false;
    h.click(into);
    return true;
}

// Where the convert tile, the file button and the convert button sit.
std::optional<ConvertPoints> convert_points(const fs::path& word) {
    // The real engine, as the program has: the lookup asks it about PDF targets.
    Headless h;
    h.ctx().paths = h.ctx().paths.with_resources(kavrin_test::pdf::engine_dir().parent_path());
    kavrin_test::Script script;
    script.answer({word});
    h.frame();
    ConvertPoints p{};
    if (!press(h, tile(h, kConvertTile), p.tile) || h.app->route() != Route::Convert) return std::nullopt;
    h.frame();  // the convert page is drawn from the frame after the click
    if (!press(h, find_on_page(h, page_id(h.ctx().t("files.choose_many") + "##primary")), p.choose))
        return std::nullopt;
    until_looked_up(h);
    if (!found(find_on_page(h, page_id(h.ctx().t("convert.start") + "##primary")), p.start)) return std::nullopt;
    return p;
}

// Where the merge tile, the split mode, the file button, the ranges choice, the
// ranges field and the start button sit.
std::optional<ToolsPoints> tools_points(const fs::path& pdf) {
    using kavrin_desktop::context::ToolKind;
    using kavrin_desktop::screens::tools::ToolsFlow;
    Headless h;
    kavrin_test::Script script;
    script.answer({pdf});
    h.frame();
    ToolsPoints p{};
    if (!press(h, tile(h, kMergeTile), p.tile) || h.app->route() != Route::Tools) return std::nullopt;
    h.frame();
    const ImGuiWindow* page = Headless::page_window();
    if (!page) return std::nullopt;
    const std::string split =
        fmt::format("{}  {}", kavrin_desktop::screens::tools::mode_icon(ToolKind::Split), h.ctx().t("tools.split"));
    const ImGuiID split_id = ImHashStr(split.c_str(), 0, kavrin_test::Panel::child(page->ID, 1));
    auto& screen = dynamic_cast<task::TaskScreen<ToolsFlow>&>(h.app->screen(Route::Tools));
    if (!press(h, h.find_id(page->Name, split_id), p.split) || screen.flow.mode != ToolKind::Split)
        return std::nullopt;
    if (!press(h, find_on_page(h, page_id(h.ctx().t("files.choose_one") + "##primary")), p.choose) ||
        screen.files.size() != 1)
        return std::nullopt;
    if (!press(h, find_on_page(h, page_id(h.ctx().t("tools.split_ranges"))), p.ranges) ||
        !found(find_on_page(h, page_id("##pages")), p.field) ||
        !found(find_on_page(h, page_id(h.ctx().t("wizard.start") + "##primary")), p.start))
        return std::nullopt;
    return p;
}

// The program started on no file in a home of its own, with its window.
struct Session {
    kavrin_test::TempDir& home;
    kavrin_test::ProgramWindow program;
    const std::string& window = program.window;
    std::string prefix;

    Session(kavrin_test::TempDir& h, std::string name) : home(h), program(h.path()), prefix(std::move(name)) {}

    void click(ImVec2 at) { kavrin_test::click_window(window, static_cast<int>(at.x), static_cast<int>(at.y)); }
    template <class Done>
    bool click_until(ImVec2 at, Done done, std::chrono::milliseconds wait = 10000ms) {
        return kavrin_test::click_until(window, static_cast<int>(at.x), static_cast<int>(at.y), done, wait);
    }

    // A picture of the window kept beside the tests as "task-<prefix>-<name>.png".
    fs::path shot(const std::string& name) {
        const fs::path file = fs::path(std::getenv("KAVRIN_BIN_DIR")) / fmt::format("task-{}-{}.png", prefix, name);
        output_of({"import", "-window", window, file.string()});
        return file;
    }
    // Pixels of the accent blue in a picture of the window: the home screen's
    // translation card holds tens of thousands, a task page a few buttons' worth.
    long accent(const std::string& name) {
        const fs::path file = shot(name);
        return std::atol(output_of({"convert", file.string(), "-fuzz", "2%", "-fill", "black", "+opaque", "#2563EB",
                                    "-fill", "white", "-opaque", "#2563EB", "-format", "%[fx:mean*w*h]", "info:"})
                             .c_str());
    }
    // Clicks a home screen tile until the page it opens shows.
    bool leave_home(ImVec2 tile) {
        return click_until(tile, [&] { return accent("route") < 20000; });
    }
    // The colour at a point with the pointer out of the way.
    std::string colour_at(ImVec2 at) {
        output_of({"xdotool", "mousemove", "--window", window, "1230", "810"});
        std::this_thread::sleep_for(300ms);
        return kavrin_test::pixel(window, home.path() / "probe.png", at);
    }
    // Clicks `at` until the point `watch` changes colour.
    bool click_changing(ImVec2 at, ImVec2 watch) {
        const std::string before = colour_at(watch);
        return click_until(at, [&] { return colour_at(watch) != before; });
    }

    // A file dialog of the program other than its main window, "" while none shows.
    std::string dialog() {
        std::istringstream ids(
            output_of({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program.pid())}));
        std::string id, last;
        while (ids >> id)
            if (id != window) last = id;
        return last;
    }
    // Opens the dialog with the button at `at` and answers it with `file` typed
    // into its location field.
    bool choose(ImVec2 at, const fs::path& file) {
        if (!click_until(at, [&] { return !dialog().empty(); })) return false;
        const std::string d = dialog();
        std::this_thread::sleep_for(1s);
        output_of({"xdotool", "windowfocus", "--sync", d});
        output_of({"xdotool", "key", "--window", d, "ctrl+l"});
        std::this_thread::sleep_for(500ms);
        output_of({"xdotool", "type", "--delay", "40", file.string()});
        std::this_thread::sleep_for(500ms);
        output_of({"xdotool", "key", "Return"});
        // The dialog closes once it has handed the file over.
        for (int i = 0; i < 600 && !dialog().empty(); ++i) std::this_thread::sleep_for(100ms);
        return dialog().empty();
    }
};

class TaskWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
        for (const char* tool : {"xdotool", "import", "convert", "qpdf", "pdftotext"})
            if (!kavrin_test::on_path(tool)) GTEST_SKIP() << "needs " << tool;
        home.write(".config/kavrin-desktop/ui_state.toml", "onboarded = true\n");
        home.write(".config/kavrin-desktop/settings.toml", "ui_language = \"en\"\n");
        display = std::make_unique<kavrin_test::OwnDisplay>("1600x1000x24");
        ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", display->name().c_str(), 1);
    }

    kavrin_test::TempDir home;
    std::unique_ptr<kavrin_test::OwnDisplay> display;
};

TEST_F(TaskWindow, ConvertsAWordFileToPdf) {
    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "needs LibreOffice";
    fs::create_directories(home.path() / "Letters");
    const fs::path word = home.path() / "Letters/letter.docx";
    write_docx(word);
    const auto points = convert_points(word);
    ASSERT_TRUE(points) << "the convert page was not laid out as expected";

    Session run(home, "convert");
    ASSERT_FALSE(run.window.empty()) << "no window appeared";
    ASSERT_TRUE(run.leave_home(points->tile)) << "the convert tile did not open the convert page";
    ASSERT_TRUE(run.choose(points->choose, word)) << "the file dialog did not hand the Word file over";
    std::this_thread::sleep_for(1500ms);  // the target lookup
    run.shot("chosen");
    // Step 3 opens below the button once the job starts.
    const bool started = run.click_changing(points->start, ImVec2(points->start.x + 40, points->start.y + 90));
    ASSERT_TRUE(started) << "the conversion did not start: see " << run.shot("not-started");
    const fs::path pdf = home.path() / "Letters/letter.pdf";
    for (int i = 0; i < 900 && !fs::exists(pdf); ++i) std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(1500ms);
    run.shot("done");
    ASSERT_TRUE(fs::exists(pdf)) << "no PDF was written";

    const auto seen = kavrin_test::inspect(pdf);
    EXPECT_TRUE(seen.valid) << seen.check_output;
    ASSERT_EQ(seen.texts.size(), 1u);
    EXPECT_NE(seen.texts.front().find(kWordText), std::string::npos) << seen.texts.front();
}

TEST_F(TaskWindow, SplitsAPdfByTypedRanges) {
    kavrin_test::Fixture f;
    f.pages = 10;
    const fs::path report = home.path() / "report.pdf";
    kavrin_test::write_fixture(report, f);
    const auto points = tools_points(report);
    ASSERT_TRUE(points) << "the tools page was not laid out as expected";

    Session run(home, "tools");
    ASSERT_FALSE(run.window.empty()) << "no window appeared";
    ASSERT_TRUE(run.leave_home(points->tile)) << "the merge tile did not open the tools page";
    ASSERT_TRUE(run.click_changing(points->split, points->split_fill())) << "the split mode was not picked";
    ASSERT_TRUE(run.choose(points->choose, report)) << "the file dialog did not hand the PDF over";
    ASSERT_TRUE(run.click_changing(points->ranges, points->field)) << "the ranges field did not show";
    run.click(points->field);
    output_of({"xdotool", "windowfocus", "--sync", run.window});
    output_of({"xdotool", "type", "--delay", "80", "1-3, 5"});
    std::this_thread::sleep_for(500ms);
    run.shot("typed");
    const fs::path folder = home.path() / "report_split";
    ASSERT_TRUE(run.click_until(points->start, [&] { return fs::exists(folder / "report-5.pdf"); }, 30s))
        << "the split did not write its files: see " << run.shot("not-split");
    std::this_thread::sleep_for(1s);
    run.shot("done");

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"report-1-3.pdf", "report-5.pdf"}));
    const auto first = kavrin_test::inspect(folder / "report-1-3.pdf");
    EXPECT_TRUE(first.valid) << first.check_output;
    EXPECT_EQ(first.texts, kavrin_test::labels("P", 1, 3));
    const auto second = kavrin_test::inspect(folder / "report-5.pdf");
    EXPECT_TRUE(second.valid) << second.check_output;
    EXPECT_EQ(second.texts, kavrin_test::labels("P", 5, 5));
}

}  // namespace
