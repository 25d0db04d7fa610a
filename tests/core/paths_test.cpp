/*
 * Checks where the application's folders lie and how they are made. An AppPaths value comes from
 * discover, which reads the environment, from rooted, which takes three folders as given, or from
 * temp_fallback, which builds a tree for one user under TMPDIR. The first two are compared as
 * plain paths, while ensure and temp_fallback are judged by what they leave on disk, permission
 * bits included. Environment changes go through a ScopedEnv and files into a TempDir, both made
 * inside the test that uses them.
 */
#include "core/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

using namespace kavrin_core;
using paths::AppPaths;
using kavrin_test::ScopedEnv;
using kavrin_test::TempDir;
namespace fs = std::filesystem;

TEST(AppPaths, DiscoverMapsXdgFoldersUnderTheHome) {
    TempDir tmp;
    // Nothing creates this folder, so the check after the loop can tell whether a discover call
    // made it.
    const std::string home = (tmp / "home").string();
    const std::string xdg = (tmp / "xdg").string();
    struct Case {
        const char* name;
        std::optional<std::string> data, config, cache;
        std::string want_data, want_config, want_cache;
    };
    // An empty or relative XDG value counts as unset: "rel/config" gives home +
    // "/.config/kavrin-desktop", not a folder under the working directory.
    const Case cases[] = {
        {"unset", std::nullopt, std::nullopt, std::nullopt,
         home + "/.local/share/kavrin-desktop", home + "/.config/kavrin-desktop", home + "/.cache/kavrin-desktop"},
        {"absolute", xdg + "/d", xdg + "/c", xdg + "/k",
         xdg + "/d/kavrin-desktop", xdg + "/c/kavrin-desktop", xdg + "/k/kavrin-desktop"},
        {"empty and relative are ignored", "", "rel/config", "./cache",
         home + "/.local/share/kavrin-desktop", home + "/.config/kavrin-desktop", home + "/.cache/kavrin-desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv env;
        // All four variables are set in every round, nullopt meaning unset, so neither the
        // caller's environment nor the previous case can decide the result.
        env.set("HOME", home).set("XDG_DATA_HOME", c.data).set("XDG_CONFIG_HOME", c.config).set("XDG_CACHE_HOME", c.cache);
        auto p = AppPaths::discover();
        ASSERT_TRUE(p.has_value()) << p.error().display();
        EXPECT_EQ(p->data, c.want_data);
        EXPECT_EQ(p->config, c.want_config);
        EXPECT_EQ(p->cache, c.want_cache);
        EXPECT_EQ(p->settings_file(), fs::path(c.want_config) / "settings.toml");
    }
    EXPECT_FALSE(fs::exists(home)) << "discover must not touch the disk";
}

TEST(AppPaths, ResourcesComeFromTheVariableOrBesideTheExecutable) {
    TempDir tmp;
    ScopedEnv env;
    // This variable is taken as written, even when relative, unlike the XDG ones.
    env.set("HOME", tmp.path().string()).set("KAVRIN_RESOURCES", "rel/res");
    auto p = AppPaths::discover();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->resources, "rel/res");
    EXPECT_EQ(p->bundled_pdfium(), "rel/res/pdfium");

    env.set("KAVRIN_RESOURCES", std::nullopt);
    auto beside = AppPaths::discover();
    ASSERT_TRUE(beside.has_value());
    EXPECT_EQ(beside->resources, fs::read_symlink("/proc/self/exe").parent_path() / "resources");

    struct Case { const char* exe; const char* want; };
    // A folder named exactly "MacOS" inside "Contents" is replaced by "Resources"; with "macos"
    // the ordinary rule applies and "resources" goes beside the program. A bare "program" has an
    // empty parent, which leaves a relative path.
    for (const Case& c : {Case{"/opt/Some.app/Contents/MacOS/program", "/opt/Some.app/Contents/Resources"},
                          Case{"/opt/Some.app/Contents/macos/program", "/opt/Some.app/Contents/macos/resources"},
                          Case{"/usr/lib/kavrin/kavrin-desktop", "/usr/lib/kavrin/resources"},
                          Case{"program", "resources"}}) {
        SCOPED_TRACE(c.exe);
        EXPECT_EQ(paths::resources_beside(c.exe), fs::path(c.want));
    }
}

TEST(AppPaths, RootedAndWellKnownPaths) {
    auto p = AppPaths::rooted("/d", "/c", "/k");
    EXPECT_EQ(p.resources, "/d/resources");
    EXPECT_EQ(p.prompts(), "/c/prompts");
    EXPECT_EQ(p.update_ledger(), "/d/updates.toml");
    EXPECT_EQ(p.tessdata(), "/d/tessdata");
    EXPECT_EQ(p.pdfium(), "/d/pdfium");
    EXPECT_EQ(p.spelling(), "/d/spelling");
    // with_resources gives back a changed copy, so p still has the folder derived from its data
    // folder.
    auto q = p.with_resources("/r");
    EXPECT_EQ(q.resources, "/r");
    EXPECT_EQ(p.resources, "/d/resources");
}

TEST(AppPaths, EnsureCreatesFoldersInOrderAndNamesTheOneThatFailed) {
    TempDir tmp;
    auto p = AppPaths::rooted(tmp / "data", tmp / "config", tmp / "cache");
    ASSERT_TRUE(p.ensure().has_value());
    for (const fs::path& f : {p.data, p.config, p.cache, p.tessdata(), p.pdfium(), p.prompts()})
        EXPECT_TRUE(fs::is_directory(f)) << f;
    EXPECT_FALSE(fs::exists(p.spelling()));
    EXPECT_TRUE(p.ensure().has_value());

    // Other local users must not read the history, settings or recent files: every folder made
    // is private, missing parents too; one already there keeps the mode its owner gave it.
    auto nested = AppPaths::rooted(tmp / "home" / "share" / "app", tmp / "conf", tmp / "shared-cache");
    // Made beforehand with mode 0750, which differs from the 0700 of new folders, so a reset by
    // ensure would show.
    fs::create_directory(nested.cache);
    fs::permissions(nested.cache, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    ASSERT_TRUE(nested.ensure().has_value());
    for (const fs::path& f : {tmp / "home", tmp / "home" / "share", nested.data, nested.config, nested.tessdata(),
                              nested.pdfium(), nested.prompts()})
        EXPECT_EQ(fs::status(f).permissions() & fs::perms::mask, fs::perms::owner_all) << f;
    EXPECT_EQ(fs::status(nested.cache).permissions() & fs::perms::mask,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

    TempDir blocked;
    // The plain file makes the second step fail. Data comes before config and is there afterwards;
    // cache and tessdata come later and must be absent.
    kavrin_test::write_file(blocked / "config", "a file where the folder should be");
    auto q = AppPaths::rooted(blocked / "data", blocked / "config", blocked / "cache");
    auto r = q.ensure();
    ASSERT_FALSE(r.has_value());
    auto* io = r.error().get_if<error::Io>();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->path, q.config);
    EXPECT_TRUE(fs::is_directory(q.data));
    EXPECT_FALSE(fs::exists(q.cache));
    EXPECT_FALSE(fs::exists(q.tessdata()));
}

TEST(AppPaths, TempFallbackIsPrivateToThisUser) {
    TempDir tmp;
    ScopedEnv env;
    env.set("TMPDIR", tmp.path().string());
    // The user id is part of the name, so users who share one TMPDIR get different folders.
    const fs::path root = tmp / ("kavrin-desktop-" + std::to_string(::getuid()));

    auto made = AppPaths::temp_fallback();
    ASSERT_TRUE(made.has_value()) << made.error().display();
    EXPECT_EQ(made->config, root / "config");
    EXPECT_EQ(made->resources, root / "data" / "resources");
    struct stat st {};
    // lstat looks at the entry itself, where stat would follow a link; the mask 0777 drops the
    // file type bits.
    ASSERT_EQ(::lstat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::permissions(root, fs::perms::all);  // ours but too open: tightened again
    ASSERT_TRUE(AppPaths::temp_fallback().has_value());
    ASSERT_EQ(::lstat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::remove_all(root);
    fs::create_directory(tmp / "elsewhere");
    fs::create_directory_symlink(tmp / "elsewhere", root);
    EXPECT_TRUE(AppPaths::temp_fallback().error().is<error::Io>()) << "a planted link is refused";
    // Removes the link and leaves the folder it points to.
    fs::remove(root);

    if (::geteuid() == 0) {  // only root can hand the folder to someone else
        fs::create_directory(root);
        ASSERT_EQ(::chown(root.c_str(), ::getuid() + 1, ::getgid()), 0);
        auto theirs = AppPaths::temp_fallback();
        ASSERT_FALSE(theirs.has_value());
        EXPECT_NE(theirs.error().display().find("another user"), std::string::npos);
    }
}
