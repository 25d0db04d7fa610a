// The real program under an X server of its own edits a DOCX that pandoc made
// in the test: a click into the body, typed text made bold with Ctrl+B,
// Ctrl+S back into the file, Ctrl+Shift+S to an ODT through the GTK save
// dialog, and Ctrl+P handed to a stand-in lp. Outside tools read what it
// wrote. Where to click comes from the same screen drawn headless at the
// window's size. The screenshots are kept beside the binaries for a look.
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/editor/story.h"
#include "app/route.h"
#include "app/screens/editor/screen.h"
#include "core/document/io/io.h"
#include "tests/app/shell/headless.h"
#include "tests/app/shell/window_session.h"
#include "tests/support/files.h"
#include "tests/support/item_probe.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace ed = kavrin_desktop::screens::editor;
using namespace std::chrono_literals;
using kavrin_test::output_of;

// Where the program will draw, in a 1240 x 820 window: a point in the first
// paragraph of `docx`, and the first button of the lossy prompt.
struct Spots {
    ImVec2 line;
    ImVec2 save_anyway;
};

std::optional<Spots> spots(const fs::path& docx, std::optional<ed::Prompt> asked = std::nullopt) {
    kavrin_test::Headless h;
    h.ctx().navigate(kavrin_desktop::route::Route::Editor, {docx});
    auto& screen = dynamic_cast<ed::EditorScreen&>(h.app->screen(kavrin_desktop::route::Route::Editor));
    for (int i = 0; i < 400 && (screen.open_job || !screen.body.rich()); ++i) {
        h.frame();
        std::this_thread::sleep_for(10ms);
    }
    kavrin_test::ItemProbe probe(kavrin_desktop::text::Context::current());
    for (int i = 0; i < 10; ++i) h.frame();
    const ed::RichEditor* rich = screen.body.rich();
    if (rich == nullptr) return std::nullopt;
    const auto r = probe.rect(kavrin_desktop::editor::story::widget_id(rich->id, rich->stories().front()));
    if (!r) return std::nullopt;
    Spots out{ImVec2(r->Min.x + 30.0f, r->Min.y + 8.0f), {}};

    screen.prompt = asked ? *asked : ed::Prompt(ed::Prompt::Lossy{ed::SaveFormat::Document{kavrin_core::document::DocFormat::Odt}, "x.odt"});
    for (int i = 0; i < 4; ++i) h.frame();
    char name[32];
    std::snprintf(name, sizeof name, "##Popup_%08x", ImHashStr("prompt", 0, screen.id));
    const ImGuiWindow* popup = ImGui::FindWindowByName(name);
    if (popup == nullptr) return std::nullopt;
    // The button row closes the window (18 px of padding under 36 px high buttons) and
    // the primary button opens it, so the point holds whatever the texts' language.
    out.save_anyway = ImVec2(popup->Pos.x + 20.0f + 30.0f, popup->Pos.y + popup->Size.y - 18.0f - 18.0f);
    return out;
}

struct Session : kavrin_test::WindowSession {
    using WindowSession::WindowSession;

    void chord(const std::vector<std::string>& modifiers, const std::string& key) {
        std::vector<std::string> down{"xdotool"}, up{"xdotool"};
        for (const auto& m : modifiers) down.insert(down.end(), {"keydown", m});
        down.insert(down.end(), {"keydown", key});
        up.insert(up.end(), {"keyup", key});
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) up.insert(up.end(), {"keyup", *it});
        // Held across frames: the toolkit samples key states once a frame.
        x(down);
        std::this_thread::sleep_for(150ms);
        x(up);
        std::this_thread::sleep_for(300ms);
    }
    long shot(const std::string& name, const char* colour = "rgb(255,255,255)") {
        return count(colour, "editor-screen", name, "2%");
    }
    // The window of another program's dialog on the display, once it shows.
    std::string dialog_window() {
        for (int i = 0; i < 100; ++i) {
            std::istringstream ids(x({"xdotool", "search", "--onlyvisible", "--name", "."}));
            for (std::string id; ids >> id;)
                if (id != window && !x({"xdotool", "getwindowname", id}).empty()) return id;
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }
};

// Waits up to `seconds` for `done`.
bool wait_for(const std::function<bool()>& done, int seconds = 20) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

TEST(EditorScreenWindow, EditsADocxSavesItAsOdtAndPrints) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
    for (const char* tool : {"xdotool", "import", "convert", "pandoc", "soffice", "qpdf", "pdftotext"})
        if (!kavrin_test::on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    kavrin_test::TempDir home;
    home.write(".config/kavrin-desktop/ui_state.toml", "onboarded = true\n");
    const fs::path md = home.write("hisobot.md", "Yillik hisobot matni.\n\nIkkinchi xatboshi.\n");
    const fs::path docx = home.path() / "hisobot.docx";
    ASSERT_EQ(kavrin_test::run({"pandoc", md.string(), "-o", docx.string()}), 0);

    const std::optional<Spots> at = spots(docx);
    ASSERT_TRUE(at) << "the headless screen drew no paragraph or prompt";
    const ImVec2* line = &at->line;

    // lp stand-in: records the file it was given.
    const fs::path bin = home.path() / "bin";
    const fs::path record = home.path() / "lp.log";
    home.write("bin/lp", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record.string() + "'\n");
    fs::permissions(bin / "lp", fs::perms::owner_all);
    kavrin_test::ScopedEnv env;
    env.set("PATH", bin.string() + ":" + std::getenv("PATH"));

    kavrin_test::OwnDisplay display("1400x900x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    Session s(display, home, docx);
    ASSERT_FALSE(s.window.empty()) << "no window appeared";
    s.x({"xdotool", "windowfocus", "--sync", s.window});
    std::this_thread::sleep_for(1000ms);
    EXPECT_GT(s.shot("opened"), 100000) << "no page drawn";

    // Into the first line, to its end; Ctrl+B, then the bold word; Ctrl+S.
    const std::string px = std::to_string(static_cast<int>(line->x));
    const std::string py = std::to_string(static_cast<int>(line->y));
    s.x({"xdotool", "mousemove", "--window", s.window, px, py, "click", "1"});
    std::this_thread::sleep_for(400ms);
    s.x({"xdotool", "key", "End"});
    s.x({"xdotool", "type", "--delay", "120", " "});
    s.chord({"ctrl"}, "b");
    s.x({"xdotool", "type", "--delay", "150", "qalin"});
    std::this_thread::sleep_for(400ms);
    s.shot("typed");
    const std::string before = kavrin_test::read_file(docx);
    s.chord({"ctrl"}, "s");
    ASSERT_TRUE(wait_for([&] { return kavrin_test::read_file(docx) != before; })) << "Ctrl+S wrote nothing";
    std::this_thread::sleep_for(500ms);
    std::string markdown;
    ASSERT_EQ(kavrin_test::run({"pandoc", "-f", "docx", "-t", "markdown", docx.string()}, &markdown), 0);
    EXPECT_NE(markdown.find("Yillik hisobot matni. **qalin**"), std::string::npos) << markdown;

    // Save as: the GTK dialog, a full name typed into it.
    s.chord({"ctrl", "shift"}, "s");
    const std::string dialog = s.dialog_window();
    ASSERT_FALSE(dialog.empty()) << "no save dialog appeared";
    std::this_thread::sleep_for(800ms);
    s.x({"import", "-window", "root", (home.path() / "dialog.png").string()});
    std::error_code ec;
    fs::copy_file(home.path() / "dialog.png", fs::path(std::getenv("KAVRIN_BIN_DIR")) / "editor-screen-dialog.png",
                  fs::copy_options::overwrite_existing, ec);
    const fs::path odt = home.path() / "nusxa.odt";
    s.x({"xdotool", "windowfocus", "--sync", dialog});
    s.x({"xdotool", "key", "ctrl+a"});
    s.x({"xdotool", "type", "--delay", "60", odt.string()});
    std::this_thread::sleep_for(500ms);
    s.x({"xdotool", "key", "Return"});
    // The converted package's own parts do not all fit ODT: the lossy prompt, then Save anyway.
    std::this_thread::sleep_for(1500ms);
    s.shot("lossy-prompt");
    s.x({"xdotool", "windowfocus", "--sync", s.window});
    s.x({"xdotool", "mousemove", "--window", s.window, std::to_string(static_cast<int>(at->save_anyway.x)),
         std::to_string(static_cast<int>(at->save_anyway.y)), "click", "1"});
    ASSERT_TRUE(wait_for([&] { return fs::exists(odt); })) << "no ODT written";
    std::this_thread::sleep_for(1000ms);
    auto text = kavrin_test::soffice_convert(odt, "txt:Text (encoded):UTF8", home.path() / "txt",
                                             home.path() / "profile");
    ASSERT_TRUE(text) << text.error();
    EXPECT_NE(kavrin_test::read_file(*text).find("Yillik hisobot matni. qalin"), std::string::npos)
        << kavrin_test::read_file(*text);

    // Print: the PDF of the document now named nusxa goes to lp.
    s.x({"xdotool", "windowfocus", "--sync", s.window});
    s.chord({"ctrl"}, "p");
    ASSERT_TRUE(wait_for([&] { return fs::exists(record); })) << "lp was not called";
    std::istringstream calls(kavrin_test::read_file(record));
    std::string printed;
    std::getline(calls, printed);
    EXPECT_EQ(fs::path(printed).filename(), "nusxa.pdf");
    EXPECT_EQ(kavrin_test::run({"qpdf", "--check", printed}), 0);
    std::string pdf_text;
    ASSERT_EQ(kavrin_test::run({"pdftotext", printed, "-"}, &pdf_text), 0);
    EXPECT_NE(pdf_text.find("qalin"), std::string::npos) << pdf_text;
    s.shot("printed");
    EXPECT_EQ(kill(s.program->pid(), 0), 0) << "the program ended";
}

// Open shared/doc.docx; meanwhile someone moves it away and puts a link to another of the
// user's files at its name; type and press Ctrl+S: nothing is written through the link and
// the program asks; Overwrite then puts the document at the name itself, the other file as
// it was.
TEST(EditorScreenWindow, ASaveOverAFileReplacedByALinkAsksAndNeverWritesThroughIt) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
    for (const char* tool : {"xdotool", "import", "convert"})
        if (!kavrin_test::on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    kavrin_test::TempDir home;
    home.write(".config/kavrin-desktop/ui_state.toml", "onboarded = true\n");
    const fs::path secret = home.write("other/private.txt", "private");
    fs::permissions(secret, fs::perms(0600));
    fs::create_directories(home.path() / "shared");
    const fs::path docx = home.path() / "shared" / "doc.docx";
    ASSERT_TRUE(kavrin_core::document::save(
        kavrin_core::document::Document::from_paragraphs({kavrin_core::document::Paragraph::plain("Hujjat matni")}), docx,
        kavrin_core::document::DocFormat::Docx));
    const std::optional<Spots> at =
        spots(docx, ed::Prompt::Changed{kavrin_core::atomic_file::Drift::Replaced, docx,
                                        ed::SaveFormat::Document{kavrin_core::document::DocFormat::Docx}});
    ASSERT_TRUE(at) << "the headless screen drew no paragraph or prompt";

    kavrin_test::OwnDisplay display("1400x900x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    Session s(display, home, docx);
    ASSERT_FALSE(s.window.empty()) << "no window appeared";
    s.x({"xdotool", "windowfocus", "--sync", s.window});
    std::this_thread::sleep_for(1000ms);
    s.x({"xdotool", "mousemove", "--window", s.window, std::to_string(static_cast<int>(at->line.x)),
         std::to_string(static_cast<int>(at->line.y)), "click", "1"});
    std::this_thread::sleep_for(400ms);
    s.x({"xdotool", "key", "End"});
    s.x({"xdotool", "type", "--delay", "120", " yangi"});
    std::this_thread::sleep_for(400ms);

    fs::rename(docx, home.path() / "shared" / "moved.docx");
    fs::create_symlink("../other/private.txt", docx);
    s.chord({"ctrl"}, "s");
    std::this_thread::sleep_for(2000ms);
    s.shot("replaced-asked");
    EXPECT_EQ(kavrin_test::read_file(secret), "private");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(docx))) << "nothing replaced before the answer";

    s.x({"xdotool", "windowfocus", "--sync", s.window});
    s.x({"xdotool", "mousemove", "--window", s.window, std::to_string(static_cast<int>(at->save_anyway.x)),
         std::to_string(static_cast<int>(at->save_anyway.y)), "click", "1"});
    ASSERT_TRUE(wait_for([&] { return fs::is_regular_file(fs::symlink_status(docx)); })) << "Overwrite wrote nothing";
    std::this_thread::sleep_for(500ms);
    s.shot("replaced-overwritten");
    EXPECT_EQ(kavrin_test::read_file(secret), "private");
    EXPECT_EQ(fs::status(secret).permissions() & fs::perms::mask, fs::perms(0600));
    auto back = kavrin_core::document::read_path(docx, kavrin_core::document::DocFormat::Docx);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_NE(back->plain_text().find("yangi"), std::string::npos) << back->plain_text();
    EXPECT_EQ(kill(s.program->pid(), 0), 0) << "the program ended";
}

}  // namespace
