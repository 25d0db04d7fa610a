/*
 * Tests the app's start: which files named on the command line are kept, which folders it falls
 * back to, what toasts a bad folder or settings file gives, and how large the first window is. The
 * first two tests work on real files below a TempDir. The toast test runs three times on one
 * headless context, so it clears the toast list in between. The window test feeds a table of sizes
 * to one function and opens no window.
 */
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "app/lib.h"
#include "app/window.h"
#include "headless.h"

namespace {

namespace fs = std::filesystem;
using kavrin_core::CoreError;

TEST(Startup, LaunchFilesKeepsExistingFilesInOrder) {
    kavrin_test::TempDir dir;
    const fs::path a = dir.write("a.pdf", "x");
    const fs::path b = dir.write("sub/b.txt", "x");
    const std::string relative_b = (dir.path() / "sub/../sub/b.txt").string();
    // Four arguments give three files: the missing one is dropped, the path through `sub/..` comes
    // back canonical, and the repeated `a.pdf` stays, so duplicates are kept.
    const std::vector<std::string> args{a.string(), (dir.path() / "missing.pdf").string(), relative_b, a.string()};
    EXPECT_EQ(kavrin_desktop::launch_files(args), (std::vector<fs::path>{fs::canonical(a), fs::canonical(b),
                                                                        fs::canonical(a)}));
    EXPECT_TRUE(kavrin_desktop::launch_files({}).empty());
}

TEST(Startup, FallbackFoldersNeverUseAFolderSomeoneElsePlanted) {
    kavrin_test::TempDir tmp;
    kavrin_test::ScopedEnv env;
    // Set after `tmp` is made, so `tmp` itself lies in the ordinary temp folder and the fallback
    // folders land inside it.
    env.set("TMPDIR", tmp.path().string());
    // A link where this user's private folder belongs, pointing at someone else's folder.
    fs::create_directories(tmp.path() / "elsewhere");
    fs::create_directory_symlink(tmp.path() / "elsewhere",
                                 tmp.path() / ("kavrin-desktop-" + std::to_string(::getuid())));
    const auto first = kavrin_desktop::fallback_folders();
    const auto second = kavrin_desktop::fallback_folders();
    const fs::path root = first.data.parent_path();
    EXPECT_EQ(root.parent_path(), tmp.path());
    EXPECT_TRUE(root.filename().string().starts_with("kavrin-desktop-")) << root;
    // is_symlink looks at the path itself while status follows links, so both checks are needed: a
    // link to an owner-only folder would pass the permission test.
    EXPECT_FALSE(fs::is_symlink(root));
    EXPECT_EQ(fs::status(root).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_NE(second.data, first.data) << "a new folder for each run";
    EXPECT_TRUE(fs::is_empty(tmp.path() / "elsewhere"));
}

TEST(Startup, FolderToastComesBeforeTheSettingsToast) {
    kavrin_test::Headless h;
    kavrin_core::config::StartupSettings loaded;
    loaded.error = CoreError::config("TOML parse error at line 1");
    loaded.kept_as = h.dir.path() / "config/settings.toml.bad";
    kavrin_desktop::add_startup_toasts(h.ctx(), CoreError::io("/no/such/folder", "permission denied"), loaded);
    ASSERT_EQ(h.ctx().toasts.size(), 2u);
    EXPECT_NE(h.ctx().toasts.items[0].text.find("/no/such/folder"), std::string::npos);
    // rfind limited to position 0 matches at the very start or not at all, so 0 means the toast
    // begins with the error text.
    EXPECT_EQ(h.ctx().toasts.items[1].text.rfind(loaded.error->display(), 0), 0u) << "no catalog prefix";
    EXPECT_NE(h.ctx().toasts.items[1].text.find("settings.toml.bad"), std::string::npos);
    for (const auto& t : h.ctx().toasts.items) EXPECT_EQ(t.level, 2);

    // The copy failed: the toast names no kept file.
    h.ctx().toasts.items.clear();
    loaded.kept_as.reset();
    kavrin_desktop::add_startup_toasts(h.ctx(), std::nullopt, loaded);
    ASSERT_EQ(h.ctx().toasts.size(), 1u);
    EXPECT_EQ(h.ctx().toasts.items[0].text, loaded.error->display());

    h.ctx().toasts.items.clear();
    kavrin_desktop::add_startup_toasts(h.ctx(), std::nullopt, kavrin_core::config::StartupSettings{});
    EXPECT_TRUE(h.ctx().toasts.empty());
}

}  // namespace

namespace {

// The asked size where the work area holds it; else what the area less the decorations
// holds, the minimum never above it.
TEST(Startup, TheFirstWindowFitsTheWorkArea) {
    using kavrin_desktop::window::Fitted;
    using kavrin_desktop::window::Size;
    // `frame` is the width and height the decorations take; `want` holds the size first, then the
    // minimum.
    struct Case {
        const char* name;
        std::optional<Size> area;
        Size frame;
        Fitted want;
    };
    const kavrin_desktop::window::Options options;  // 1240 x 820, at least 960 x 640
    // With a title bar, 960 - 2 = 958 and 700 - 30 = 670: the minimum width falls to 958, while
    // its height of 640 still fits. For 800 x 560 less 20 the area is below the minimum both ways,
    // so size and minimum are both 800 x 540.
    for (const Case& c : std::initializer_list<Case>{
             {"unknown area", std::nullopt, {0, 0}, {{1240, 820}, {960, 640}}},
             {"large screen", Size{1920, 1080}, {2, 30}, {{1240, 820}, {960, 640}}},
             {"960 x 700, no decorations", Size{960, 700}, {0, 0}, {{960, 700}, {960, 640}}},
             {"960 x 700 with a title bar", Size{960, 700}, {2, 30}, {{958, 670}, {958, 640}}},
             {"smaller than the minimum", Size{800, 560}, {0, 20}, {{800, 540}, {800, 540}}},
             {"exactly the asked size", Size{1240, 820}, {0, 0}, {{1240, 820}, {960, 640}}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kavrin_desktop::window::fit_to_work_area(options, c.area, c.frame), c.want);
    }
}

}  // namespace
