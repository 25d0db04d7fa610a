// The real program under its own X server with the local AI provider pointed at the
// fake: a letter is generated on the writing assistant and a question about a text
// file is answered on the document questions screen. Screenshots of both screens are
// kept in the binary folder (ai-writer.png, ai-ask.png).
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../home/own_display.h"
#include "../shell/child_process.h"
#include "tests/fakes/ai_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_test::output_of;

class Xdo {
public:
    explicit Xdo(std::string window) : window_(std::move(window)) {}
    void click(int x, int y) const {
        output_of({"xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(200ms);
        output_of({"xdotool", "click", "1"});
        std::this_thread::sleep_for(1000ms);
    }
    // Typed into the window that has the keyboard focus.
    static void type(const std::string& text) { output_of({"xdotool", "type", "--delay", "30", text}); }
    // Held across frames: the toolkit samples key states once a frame, so a press and
    // release that a loaded program reads in one frame would be lost.
    static void key(const std::string& key) {
        output_of({"xdotool", "keydown", key});
        std::this_thread::sleep_for(200ms);
        output_of({"xdotool", "keyup", key});
        std::this_thread::sleep_for(300ms);
    }
    void shot(const fs::path& to) const { output_of({"import", "-window", window_, to.string()}); }

private:
    std::string window_;
};

bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

std::string window_of(pid_t pid, const std::string& name) {
    std::istringstream ids(
        output_of({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name", name}));
    std::string window;
    ids >> window;
    return window;
}

// A visible window of the program other than `main` and larger than a marker window.
std::string other_window(pid_t pid, const std::string& main) {
    std::istringstream ids(output_of({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}));
    for (std::string id; ids >> id;) {
        if (id == main) continue;
        if (output_of({"xdotool", "getwindowgeometry", id}).find("Geometry: 1x1") == std::string::npos) return id;
    }
    return {};
}

std::string user_message(const kavrin_test::AiServer& fake) {
    const auto body = nlohmann::json::parse(fake.requests().back().body);
    return body["messages"].back()["content"].get<std::string>();
}

}  // namespace

TEST(AiWindow, GeneratesALetterAndAnswersAQuestion) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
    kavrin_test::OwnDisplay display("1240x820x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.name().c_str(), 1);

    kavrin_test::AiServer fake;
    fake.set_text("Hurmatli Bank rahbari!\n\nXat matni.\n\nHurmat bilan, Direktor");
    // With the PDF engine in place no notice sits above the page: the positions below count on that.
    kavrin_test::TempDir home;
    home.write(".config/kavrin-desktop/settings.toml",
               "ui_language = \"en\"\n[ai]\nprovider = \"local\"\nlocal_base_url = \"" + fake.url() + "\"\n");
    home.write(".config/kavrin-desktop/ui_state.toml", "onboarded = true\n");
    home.write(".local/share/kavrin-desktop/pdfium/libpdfium.so", "engine");
    home.write("yigilish.txt", "Keyingi yig'ilish 12-may kuni soat 10:00 da bo'ladi.\n");

    const fs::path bin = std::getenv("KAVRIN_BIN_DIR");
    kavrin_test::Program app(
        kavrin_test::start({(bin / "kavrin-desktop").string()}, kavrin_test::program_env(home.path())));
    ASSERT_GT(app.pid(), 0);
    std::string main;
    ASSERT_TRUE(wait_for([&] { return !(main = window_of(app.pid(), "^Kavrin Desktop$")).empty(); }));
    const Xdo x(main);
    kavrin_test::wait_drawn(main);

    // Writing assistant: the "Write a document" quick action, the official letter, Next, Generate
    // (the action row stays at the page's bottom, the cards and fields scroll above it).
    // A loaded machine may drop a click made before the page is drawn: the steps are gone
    // through again until the request arrives; each lands where the screen then is.
    for (int attempt = 0; attempt < 4 && fake.request_count() == 0; ++attempt) {
        x.click(1010, 532);
        x.click(968, 472);
        x.click(1057, 753);
        x.click(1057, 753);
        wait_for([&] { return fake.request_count() > 0; }, 30s);
    }
    const bool generated = fake.request_count() > 0;
    std::this_thread::sleep_for(1000ms);  // the answer drawn
    x.shot(bin / "ai-writer.png");
    ASSERT_TRUE(generated) << "the letter was asked for";
    EXPECT_NE(user_message(fake).find("\nSignatory (position, full name): "), std::string::npos) << user_message(fake);
    const size_t letters = fake.request_count();

    // Document questions: the tab, the file through the open dialog, Next, a question sent with Enter.
    fake.set_text("12-may kuni soat 10:00 da.");
    std::string dialog;
    for (int attempt = 0; attempt < 4 && dialog.empty(); ++attempt) {
        x.click(165, 26);
        x.click(663, 346);
        wait_for([&] { return !(dialog = other_window(app.pid(), main)).empty(); }, 30s);
    }
    ASSERT_FALSE(dialog.empty()) << "the open dialog appeared";
    // The path goes into the dialog's location entry (Ctrl+L selects what it holds), again
    // while the dialog stays open: a slow dialog may miss keys typed before it is ready.
    for (int attempt = 0; attempt < 4 && !other_window(app.pid(), main).empty(); ++attempt) {
        output_of({"xdotool", "mousemove", "--window", dialog, "40", "40"});
        output_of({"xdotool", "windowfocus", dialog});
        std::this_thread::sleep_for(1000ms);
        x.key("ctrl+l");
        std::this_thread::sleep_for(500ms);
        x.type((home.path() / "yigilish.txt").string());
        x.key("Return");
        wait_for([&] { return other_window(app.pid(), main).empty(); }, 30s);
    }
    ASSERT_TRUE(other_window(app.pid(), main).empty()) << "the dialog took the file";
    std::this_thread::sleep_for(1000ms);
    for (int attempt = 0; attempt < 4 && fake.request_count() == letters; ++attempt) {
        x.click(1063, 516);
        x.click(500, 348);
        x.key("ctrl+a");
        x.key("BackSpace");
        x.type("  Yig'ilish qachon?");
        x.key("Return");
        wait_for([&] { return fake.request_count() > letters; }, 30s);
    }
    const bool asked_one = fake.request_count() == letters + 1;
    std::this_thread::sleep_for(1000ms);  // the answer drawn
    x.shot(bin / "ai-ask.png");
    ASSERT_TRUE(asked_one) << "the question was asked";
    const std::string asked = user_message(fake);
    EXPECT_NE(asked.find("Keyingi yig'ilish 12-may kuni"), std::string::npos) << asked;
    EXPECT_TRUE(asked.ends_with("Question:   Yig'ilish qachon?")) << asked;
}
