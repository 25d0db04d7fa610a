// Where a new PDF may go: a file the user made read-only is refused and left as it
// was, a link is written through and stays a link.
#include <gtest/gtest.h>

#include "tests/core/pdf/pdf_support.h"
#include "tests/support/as_nobody.h"
#include "tests/support/files.h"
#include "tests/support/planted_link.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kavrin_test::TempDir;
using kavrin_test::pdf::PagePlan;

TEST(PdfCreate, AReadOnlyTargetIsRefusedAndALinkWrittenThrough) {
    TempDir dir;
    kavrin_test::pdf::engine();  // bound here, before a child process uses it
    const fs::path locked = dir.write("locked.pdf", "protected");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const int status = kavrin_test::as_nobody(dir.path(), [&] {
        auto made = kavrin_test::pdf::make_pdf(locked, {PagePlan{}});
        return made ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "the read-only file was replaced";
    EXPECT_EQ(kavrin_test::read_file(locked), "protected");
    EXPECT_FALSE(fs::exists(dir / "locked.pdf.part"));

    dir.write("real/out.pdf", "old");
    fs::create_symlink("real/out.pdf", dir / "out.pdf");
    auto made = kavrin_test::pdf::make_pdf(dir / "out.pdf", {PagePlan{}, PagePlan{}});
    ASSERT_TRUE(made) << made.error().display();
    EXPECT_TRUE(fs::is_symlink(dir / "out.pdf"));
    EXPECT_EQ(kavrin_test::pdf::run({"qpdf", "--show-npages", (dir / "real" / "out.pdf").string()}).out, "2\n");
    EXPECT_FALSE(fs::exists(dir / "out.pdf.part"));
    EXPECT_FALSE(fs::exists(dir / "real" / "out.pdf.part"));
}

// A link left where the new PDF's temporary file goes is removed, not written through.
TEST(PdfCreate, APlantedLinkAtThePartFileIsNotWrittenThrough) {
    for (const auto& planted : kavrin_test::kPlantedLinks) {
        SCOPED_TRACE(planted.name);
        TempDir dir;
        const fs::path target = dir / "work" / "doc.pdf";
        kavrin_test::PlantedLink link(dir.path(), dir / "work" / "doc.pdf.part", planted.kind);
        auto made = kavrin_test::pdf::make_pdf(target, {PagePlan{}});
        ASSERT_TRUE(made) << made.error().display();
        link.expect_untouched();
        kavrin_test::expect_real_file(target);
        EXPECT_EQ(kavrin_test::pdf::run({"qpdf", "--show-npages", target.string()}).out, "1\n");
    }
}

}  // namespace
