#include "app/kit.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/context.h"
#include "core/pdf/pdfium.h"
#include "tests/support/dirs.h"
#include "tests/support/temp_dir.h"

namespace kavrin_desktop::kit {
namespace {

namespace fs = std::filesystem;
using kavrin_core::paths::AppPaths;
using kavrin_test::TempDir;

fs::path engine_library() { return kavrin_test::bin_dir() / "resources" / "pdfium" / kavrin_core::pdf::PDFIUM_LIBRARY; }

Kit kit_in(const TempDir& dir) {
    return Kit{AppPaths::rooted(dir / "data", dir / "config", dir / "cache"), kavrin_core::config::Settings::defaults(), {}};
}

TEST(Kit, PdfiumDirPrefersTheInstallationsCopy) {
    TempDir dir;
    const Kit kit = kit_in(dir);
    EXPECT_EQ(Kit::pdfium_dir(kit.paths), std::nullopt);
    fs::create_directories(kit.paths.bundled_pdfium() / kavrin_core::pdf::PDFIUM_LIBRARY);  // a folder of that name
    EXPECT_EQ(Kit::pdfium_dir(kit.paths), std::nullopt);
    dir.write("data/pdfium/libpdfium.so", "x");
    EXPECT_EQ(Kit::pdfium_dir(kit.paths), kit.paths.pdfium());
    fs::remove(kit.paths.bundled_pdfium() / kavrin_core::pdf::PDFIUM_LIBRARY);
    dir.write("data/resources/pdfium/libpdfium.so", "x");
    EXPECT_EQ(Kit::pdfium_dir(kit.paths), kit.paths.bundled_pdfium());
}

TEST(Kit, PdfBindsOnceAndRetriesAfterAFailure) {
    ASSERT_TRUE(fs::exists(engine_library()));
    TempDir dir;
    const Kit kit = kit_in(dir);
    auto missing = kit.pdf();
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().display().find("cannot load pdfium from " + kit.paths.pdfium().string()), std::string::npos);

    // The engine arrives (as a download would put it); the next call binds it.
    fs::create_directories(kit.paths.pdfium());
    fs::copy_file(engine_library(), kit.paths.pdfium() / kavrin_core::pdf::PDFIUM_LIBRARY);
    std::vector<std::thread> jobs;
    std::atomic<int> bound{0};
    for (int i = 0; i < 4; ++i) {
        jobs.emplace_back([copy = kit, &bound] {
            if (copy.pdf()) ++bound;
        });
    }
    for (auto& j : jobs) j.join();
    EXPECT_EQ(bound, 4);
    const kavrin_core::pdf::Pdfium* engine = kavrin_core::pdf::PDFIUM.get();
    ASSERT_NE(engine, nullptr);

    // Bound for good: removing the file changes nothing.
    fs::remove(kit.paths.pdfium() / kavrin_core::pdf::PDFIUM_LIBRARY);
    EXPECT_TRUE(kit.pdf());
    EXPECT_EQ(kavrin_core::pdf::PDFIUM.get(), engine);
}

TEST(Kit, ModelsShareTheProgramsDownloadTable) {
    TempDir dir;
    context::AppCtx ctx(AppPaths::rooted(dir / "data", dir / "config", dir / "cache"),
                        kavrin_core::config::Settings::defaults(), jobs::JobRunner([] {}), nullptr);
    const Kit a = ctx.kit();
    const Kit b = ctx.kit();
    const auto models = a.models();
    EXPECT_TRUE(models.downloads().shares(b.models().downloads()));
    EXPECT_TRUE(models.downloads().shares(ctx.registry));
    EXPECT_EQ(models.root(), ctx.paths.tessdata());
    EXPECT_EQ(models.resources_pdfium(), ctx.paths.bundled_pdfium());
    EXPECT_EQ(models.settings(), ctx.settings.models);
    // A kit keeps the settings it was made with.
    ctx.settings.models.sources.clear();
    EXPECT_EQ(a.settings.models.sources.size(), 2u);
    EXPECT_TRUE(a.translator());
}

TEST(Kit, ReadTextWantsUtf8) {
    TempDir dir;
    EXPECT_EQ(read_text(dir.write("a.txt", "O\xCA\xBBzbek")), "O\xCA\xBBzbek");
    for (const fs::path& bad : {dir.write("b.txt", "\xFF\xFE"), dir / "missing.txt"}) {
        auto r = read_text(bad);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().get_if<kavrin_core::error::Io>()->path, bad);
    }
}

}  // namespace
}  // namespace kavrin_desktop::kit
