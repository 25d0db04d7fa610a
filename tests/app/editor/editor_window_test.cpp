// The real program under an X server of its own opens text files in the
// editor route: UTF-8, windows-1251 and CSV. Typed Cyrillic reaches the body,
// Ctrl+F finds it, and a match far down the file is scrolled into view (its
// highlight colour shows in a screenshot).
#include <fcntl.h>
#include <spawn.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "../shell/window_session.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_test::output_of;

// The current match's amber over the white page.
constexpr const char* kAmber = "rgb(248,188,87)";

struct Session : kavrin_test::WindowSession {
    Session(kavrin_test::OwnDisplay& d, kavrin_test::TempDir& h, const fs::path& file) : WindowSession(d, h, file) {
        x({"xdotool", "windowfocus", "--sync", window});
    }
    // xdotool types a character outside the keyboard map through a remapped
    // key, and a busy program may read the key after the next remapping, so a
    // character can get lost: callers retry.
    void type(const std::string& word) { x({"xdotool", "type", "--delay", "150", word}); }
    // xclip serves the file's text as the clipboard from a child of its own until
    // the display ends; its output goes nowhere, so no pipe waits on it.
    void own_clipboard(const fs::path& text) {
        std::vector<std::string> argv{"xclip", "-selection", "clipboard", "-i", text.string()};
        std::vector<std::string> env = kavrin_test::program_env(home.path(), display.name());
        auto args = kavrin_test::c_strings(argv);
        auto envp = kavrin_test::c_strings(env);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int rc = posix_spawnp(&pid, args[0], &quiet, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&quiet);
        ASSERT_EQ(rc, 0) << "xclip did not start";
        ASSERT_EQ(kavrin_test::wait_for(pid, 30s), 0) << "xclip did not take the clipboard";
    }
    void chord(const std::string& modifier, const std::string& key) {
        // Held across frames: the toolkit samples key states once a frame.
        x({"xdotool", "keydown", modifier, "keydown", key});
        std::this_thread::sleep_for(150ms);
        x({"xdotool", "keyup", key, "keyup", modifier});
    }
    // Opens the find bar and pastes the word into it. A word typed through
    // xdotool goes through remapped keys for characters outside the keyboard
    // map, and a busy program can read such a key after the next remapping; the
    // clipboard hands the whole word over at once.
    void find(const std::string& word) {
        own_clipboard(home.write("clipboard.txt", word));
        chord("ctrl", "f");
        std::this_thread::sleep_for(400ms);
        chord("ctrl", "a");
        chord("ctrl", "v");
    }
    // Finds the word and waits for its highlight; the find is asked again only
    // when the bar's keys did not arrive.
    long find_shown(const std::string& word, const std::string& name, const std::function<void()>& before = {}) {
        long lit = 0;
        for (int attempt = 0; attempt < 3 && lit == 0; ++attempt) {
            if (before) before();
            find(word);
            // A loaded machine may draw the highlight a while after the keys arrive.
            for (auto until = std::chrono::steady_clock::now() + 15s;
                 lit == 0 && std::chrono::steady_clock::now() < until;) {
                lit = count(kAmber, name);
                if (lit == 0) std::this_thread::sleep_for(200ms);
            }
        }
        return lit;
    }
    // Pixels of the colour in a screenshot of the window.
    long count(const char* colour, const std::string& name) {
        return WindowSession::count(colour, "editor", name, "2%");
    }
};

TEST(EditorWindow, OpensTextFilesTypesFindsAndScrolls) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
    if (!kavrin_test::on_path("xdotool") || !kavrin_test::on_path("import") || !kavrin_test::on_path("convert") ||
        !kavrin_test::on_path("xclip"))
        GTEST_SKIP() << "needs xdotool, xclip and ImageMagick";
    kavrin_test::OwnDisplay display("1400x900x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    kavrin_test::TempDir home;
    home.write(".config/kavrin-desktop/ui_state.toml", "onboarded = true\n");

    // UTF-8, 300 lines, the word far below the first screen.
    std::string utf8;
    for (int i = 0; i < 300; ++i) utf8 += i == 280 ? "Бу ерда Самарканд бор\n" : "qator " + std::to_string(i) + "\n";
    {
        Session s(display, home, home.write("long.txt", utf8));
        ASSERT_FALSE(s.window.empty()) << "no window appeared";
        EXPECT_EQ(s.count(kAmber, "before"), 0);
        EXPECT_GT(s.find_shown("самарканд", "found"), 100) << "the match was not scrolled into view";

        s.x({"xdotool", "key", "Escape"});
        std::this_thread::sleep_for(400ms);
        EXPECT_EQ(s.count(kAmber, "closed"), 0) << "Escape left the highlights";
    }
    // Typed Cyrillic reaches the body, and Ctrl+F then finds it.
    {
        Session s(display, home, home.write("short.txt", "Salom\n"));
        ASSERT_FALSE(s.window.empty());
        const long lit = s.find_shown("ёлка", "typed", [&] {
            s.x({"xdotool", "key", "Escape"});
            s.x({"xdotool", "mousemove", "--window", s.window, "700", "500", "click", "1"});
            std::this_thread::sleep_for(300ms);
            s.chord("ctrl", "End");
            s.type(" Ёлка");
            std::this_thread::sleep_for(300ms);
        });
        EXPECT_GT(lit, 100) << "the typed word was not found";
    }
    // windows-1251: decoded by detection, so a Cyrillic search finds the word.
    {
        const std::string cp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! \xDD\xF2\xEE \xF2\xE5\xEA\xF1\xF2 "
                                   "\xE2 \xEA\xEE\xE4\xE8\xF0\xEE\xE2\xEA\xE5 Windows.\n";
        Session s(display, home, home.write("legacy.txt", cp1251 + cp1251 + cp1251));
        ASSERT_FALSE(s.window.empty());
        EXPECT_GT(s.find_shown("кодировке", "cp1251"), 100);
    }
    // A CSV opens as text (the preview is the toolbar's choice).
    {
        Session s(display, home, home.write("table.csv", "name,city\n\"Ali, Vali\",Toshkent\nОльга,Москва\n"));
        ASSERT_FALSE(s.window.empty());
        EXPECT_GT(s.find_shown("москва", "csv"), 100);
    }
}

}  // namespace
