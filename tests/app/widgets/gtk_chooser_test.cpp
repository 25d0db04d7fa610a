// GTK's file chooser of this program under the X server: a path typed into the
// open dialog comes back and Escape cancels it; the filters' patterns match
// their extension in any letter case.
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "../home/own_display.h"
#include "app/widgets/file_picker.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace file_picker = kavrin_desktop::widgets::file_picker;
using namespace std::chrono_literals;

using Args = std::vector<std::string>;

// Runs xdotool with `args` and returns its standard output.
std::string xdotool(Args args) {
    args.insert(args.begin(), "xdotool");
    std::string out;
    kavrin_test::run(args, &out, 60s);
    return out;
}

// Waits for this process's dialog window, points at it and runs each of `steps` (xdotool
// arguments such as {"key", "Escape"}) on it.
std::thread type_into_dialog(std::vector<Args> steps) {
    return std::thread([steps = std::move(steps)] {
        std::string window;
        for (int i = 0; i < 100 && window.empty(); ++i) {
            std::this_thread::sleep_for(100ms);
            std::istringstream ids(xdotool({"search", "--onlyvisible", "--pid", std::to_string(getpid())}));
            ids >> window;
        }
        if (window.empty()) return;
        std::this_thread::sleep_for(700ms);
        xdotool({"mousemove", "--window", window, "40", "40"});
        xdotool({"windowfocus", window});
        std::this_thread::sleep_for(300ms);
        for (const Args& step : steps) {
            xdotool(step);
            std::this_thread::sleep_for(250ms);
        }
    });
}

class GtkDialog : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
        if (!kavrin_test::on_path("xdotool")) GTEST_SKIP() << "needs xdotool";
        ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", display_.name().c_str(), 1);
        // GTK's own dialog, not a portal, and no session bus: one started for this X server
        // would end the process when the server goes.
        setenv("GTK_USE_PORTAL", "0", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GIO_USE_VFS", "local", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_.path() / "no-bus").string()).c_str(), 1);
    }
    kavrin_test::OwnDisplay display_{"1024x768x24"};
    kavrin_test::TempDir dir_;
};

TEST_F(GtkDialog, TypedPathComesBackAndEscapeCancels) {
    auto chooser = file_picker::gtk_chooser();
    const fs::path file = dir_.write("Scan 1.PDF", "%PDF-1.4\n");
    file_picker::Dialog dialog;
    dialog.filters.push_back({"PDF documents", {"pdf"}});
    dialog.start = dir_.path();

    std::thread typist = type_into_dialog({{"type", "--delay", "30", file.string()}, {"key", "Return"}});
    const auto chosen = chooser->open(dialog, false);
    typist.join();
    EXPECT_EQ(chosen, std::vector<fs::path>{file});

    std::thread escape = type_into_dialog({{"key", "Escape"}});
    EXPECT_TRUE(chooser->open(dialog, true).empty());
    escape.join();

    // The dialogs leave the program's C locale alone (numbers keep their dot).
    EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C");
}

TEST(GtkFilter, PatternsMatchEitherCase) {
    GtkFileFilter* filter = gtk_file_filter_new();
    g_object_ref_sink(filter);
    for (const char* ext : {"pdf", "jp2"}) gtk_file_filter_add_pattern(filter, file_picker::glob(ext).c_str());
    struct Case {
        const char* name;
        bool shown;
    };
    for (const Case& c : std::initializer_list<Case>{{"scan.pdf", true},
                                                     {"SCAN.PDF", true},
                                                     {"Scan.Pdf", true},
                                                     {"map.JP2", true},
                                                     {"notes.txt", false},
                                                     {"pdf", false},
                                                     {"a.pdf.txt", false}}) {
        GtkFileFilterInfo info{};
        info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
        info.display_name = c.name;
        EXPECT_EQ(gtk_file_filter_filter(filter, &info) != FALSE, c.shown) << c.name;
    }
    g_object_unref(filter);
}

}  // namespace
