#include "app/kit.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "tests/core/pdf/pdf_support.h"
#include "tests/core/process/child_support.h"
#include "tests/support/temp_dir.h"

namespace {

using kavrin_core::convert::Format;
using kavrin_desktop::kit::Kit;
namespace fs = std::filesystem;

Kit kit_in(const kavrin_test::TempDir& dir) {
    auto paths = kavrin_core::paths::AppPaths::rooted(dir / "data", dir / "config", dir / "cache")
                     .with_resources(kavrin_test::pdf::engine_dir().parent_path());
    return Kit{paths, kavrin_core::config::Settings::defaults(), {}};
}

TEST(KitConvert, ProducesDirectoryOnlyForPdfPageImages) {
    using kavrin_desktop::kit::produces_directory;
    EXPECT_TRUE(produces_directory("scan.PDF", Format::Png));
    EXPECT_TRUE(produces_directory("scan.pdf", Format::Jpg));
    EXPECT_TRUE(produces_directory("scan.pdf", Format::Tiff));
    EXPECT_FALSE(produces_directory("scan.pdf", Format::Docx));
    EXPECT_FALSE(produces_directory("page.png", Format::Jpg));
    EXPECT_FALSE(produces_directory("scan", Format::Png));
}

TEST(KitConvert, TargetsFollowTheConfiguredLibreOffice) {
    kavrin_test::TempDir dir;
    Kit kit = kit_in(dir);
    auto unknown = kit.targets("notes.xyz");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().display(), "conversion error: notes.xyz");

    const fs::path office = kavrin_test::write_script(dir, "office", "exit 0\n");
    kit.settings.tools.soffice_path = fmt::format(" {} ", office.string());
    EXPECT_EQ(kit.soffice(), office);
    auto with = kit.targets("letter.txt");
    ASSERT_TRUE(with) << with.error().display();
    EXPECT_EQ(with->size(), 5u);

    kavrin_test::ScopedEnv env;
    env.set("PATH", (dir / "empty").string());
    kit.settings.tools.soffice_path = (dir / "missing").string();
    if (!kit.soffice()) {
        auto without = kit.targets("letter.docx");
        ASSERT_TRUE(without);
        EXPECT_EQ(*without, std::vector<Format>{Format::Txt});
    }
    EXPECT_EQ(kit.needs_ocr("photo.png", Format::Txt), true);
    EXPECT_EQ(kit.needs_ocr("photo.png", Format::Pdf), false);
}

}  // namespace
