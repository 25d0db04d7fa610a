#include <gtest/gtest.h>

#include "app/lib.h"
#include "headless.h"

namespace {

namespace fs = std::filesystem;
using kavrin_core::CoreError;

TEST(Startup, LaunchFilesKeepsExistingFilesInOrder) {
    kavrin_test::TempDir dir;
    const fs::path a = dir.write("a.pdf", "x");
    const fs::path b = dir.write("sub/b.txt", "x");
    const std::string relative_b = (dir.path() / "sub/../sub/b.txt").string();
    const std::vector<std::string> args{a.string(), (dir.path() / "missing.pdf").string(), relative_b, a.string()};
    EXPECT_EQ(kavrin_desktop::launch_files(args), (std::vector<fs::path>{fs::canonical(a), fs::canonical(b),
                                                                        fs::canonical(a)}));
    EXPECT_TRUE(kavrin_desktop::launch_files({}).empty());
}

TEST(Startup, FolderToastComesBeforeTheSettingsToast) {
    kavrin_test::Headless h;
    kavrin_core::config::StartupSettings loaded;
    loaded.error = CoreError::config("TOML parse error at line 1");
    loaded.kept_as = h.dir.path() / "config/settings.toml.bad";
    kavrin_desktop::add_startup_toasts(h.ctx(), CoreError::io("/no/such/folder", "permission denied"), loaded);
    ASSERT_EQ(h.ctx().toasts.size(), 2u);
    EXPECT_NE(h.ctx().toasts.items[0].text.find("/no/such/folder"), std::string::npos);
    EXPECT_EQ(h.ctx().toasts.items[1].text.rfind(loaded.error->display(), 0), 0u) << "no catalog prefix";
    EXPECT_NE(h.ctx().toasts.items[1].text.find("settings.toml.bad"), std::string::npos);
    for (const auto& t : h.ctx().toasts.items) EXPECT_EQ(t.level, 2);

    h.ctx().toasts.items.clear();
    kavrin_desktop::add_startup_toasts(h.ctx(), std::nullopt, kavrin_core::config::StartupSettings{});
    EXPECT_TRUE(h.ctx().toasts.empty());
}

}  // namespace
