// Damaged inputs: a page tool refuses them with an error and never takes the
// program down. The mutation run here is brief; tool_fuzz_main runs it for hours.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>

#include "core/ops/page_tools.h"
#include "tests/core/ops/pdf_fixture.h"
#include "tests/core/ops/tool_fuzz.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::ops {
namespace {

namespace fs = std::filesystem;
namespace fuzz = kavrin_test::ops_fuzz;

// Its trailer's /Info is the page tree's root, whose one kid says nothing of itself.
constexpr std::string_view kInfoIsThePageTree =
    "\n1 0 obj<</Pages 3 0 R\n3 0 obj<</Kids[5 0 R]>>>>\n5 0 obj<<3 0 R>>\ntrailer<</Info 3 0 R/Root 1 0 R>>";

// The form's /DR is a page-tree node, and the page's one annotation is a /Type/Page
// object that refers to it.
constexpr std::string_view kFormResourcesAreThePageTree =
    "\n1 0 obj<</AcroForm<</DR 2 0 R>>/Pages 5 0 R\n5 0 obj<</Kids[9 0 R]>>\n9 0 obj<</Annots[3 0 R]>>>>\n"
    "2 0 obj<</Type/Pages>>\n3 0 obj<<2 0 R/Type/Page>>\ntrailer<</Root 1 0 R>>";

// The form's resources and one of its fields are the page tree, the page's annotations
// hold the page itself, and one field's parent is the page tree; beside them a sound
// field with a value.
std::string form_reaching_into_the_page_tree() {
    return kavrin_test::handwritten_pdf(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 2 0 R] /DR 2 0 R >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 3 0 R] >>",
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (sound) /V (kept) /Rect [10 10 100 30] /P 3 0 R >>",
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (orphan) /Rect [10 40 100 60] /P 3 0 R /Parent 2 0 R >>"});
}

// The names of the output's form fields, and whether qpdf finds it sound.
std::set<std::string> field_names(const fs::path& file) {
    QPDF pdf;
    pdf.processFile(file.c_str());
    std::set<std::string> names;
    for (QPDFFormFieldObjectHelper field : QPDFAcroFormDocumentHelper(pdf).getFormFields())
        names.insert(field.getFullyQualifiedName());
    return names;
}

// Merge and Split copy what the form and the annotations can keep, as the other
// tools work on such a file, and leave out only what reaches into the page tree.
TEST(DamagedInputs, MergeAndSplitKeepWhatAFormCanKeep) {
    ASSERT_EQ(kFormResourcesAreThePageTree.size(), 169u);
    struct Case {
        const char* name;
        std::string bytes;
        std::set<std::string> fields;  // in the output
    };
    const std::vector<Case> cases{
        {"form resources and an annotation that are the page tree", std::string(kFormResourcesAreThePageTree), {}},
        {"a field in the page tree beside a sound one", form_reaching_into_the_page_tree(), {"orphan", "sound"}},
    };
    kavrin_test::TempDir dir;
    const fs::path good = dir.write("good.pdf", kavrin_test::one_page_pdf("G1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = dir.write("form.pdf", c.bytes);
        const std::vector<PageRange> first{{0, 0}};
        fs::remove_all(dir / "parts");
        auto parts = split(input, first, dir / "parts", job::JobContext::silent());
        ASSERT_TRUE(parts) << parts.error().display();
        ASSERT_EQ(parts->size(), 1u);
        const std::vector<fs::path> inputs{good, input};
        auto merged = merge(inputs, dir / "merged.pdf", job::JobContext::silent());
        ASSERT_TRUE(merged) << merged.error().display();
        for (const fs::path& out : {parts->front(), dir / "merged.pdf"}) {
            SCOPED_TRACE(out.filename().string());
            const auto got = kavrin_test::inspect(out);
            EXPECT_TRUE(got.valid) << got.check_output;
            EXPECT_EQ(got.texts.size(), out == parts->front() ? 1u : 2u);
            EXPECT_EQ(field_names(out), c.fields);
        }
    }
}

TEST(DamagedInputs, SplitRefusesDocumentInformationThatIsThePageTree) {
    kavrin_test::TempDir dir;
    const fs::path input = dir.write("info.pdf", kInfoIsThePageTree);
    ASSERT_EQ(page_count(input).value(), 1u);
    const std::vector<PageRange> first{{0, 0}};
    auto got = split(input, first, dir / "parts", job::JobContext::silent());
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is<error::Pdf>());
    EXPECT_NE(got.error().display().find("damaged"), std::string::npos) << got.error().display();
    EXPECT_FALSE(fs::exists(dir / "parts"));
}

// A split stopped before its first part (cancelled as the work starts) leaves no
// folder it made; one that was there stays.
TEST(DamagedInputs, ASplitThatFailsOnItsFirstPartLeavesNoFolderItMade) {
    kavrin_test::TempDir dir;
    const fs::path input = dir.write("one.pdf", kavrin_test::one_page_pdf("L1"));
    const std::vector<PageRange> ranges{{0, 0}, {0, 0}};
    job::JobContext cancelled = job::JobContext::silent();
    cancelled.cancel.cancel();
    auto got = split(input, ranges, dir / "made" / "parts", cancelled);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is<error::Cancelled>());
    EXPECT_FALSE(fs::exists(dir / "made"));

    fs::create_directory(dir / "there");
    ASSERT_FALSE(split(input, ranges, dir / "there", cancelled));
    EXPECT_TRUE(fs::is_directory(dir / "there"));
}

// A split that fails on its third part removes the two it wrote, and the folder when
// the run made it.
TEST(DamagedInputs, ASplitThatFailsOnALaterPartLeavesNothingItMade) {
    kavrin_test::TempDir dir;
    const fs::path input = dir / "four.pdf";
    kavrin_test::write_fixture(input, {.pages = 4});
    const std::vector<PageRange> each{{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    job::JobContext stopped = job::JobContext::silent();
    stopped.sink = std::make_shared<const std::function<void(job::Progress)>>([&](job::Progress p) {
        if (p.done == 2) stopped.cancel.cancel();
    });
    auto got = split(input, each, dir / "made" / "parts", stopped);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is<error::Cancelled>()) << got.error().display();
    EXPECT_FALSE(fs::exists(dir / "made"));

    // The third part cannot take its place: a folder of that name is there already.
    fs::create_directories(dir / "there" / "four-3.pdf");
    got = split(input, each, dir / "there", job::JobContext::silent());
    ASSERT_FALSE(got);
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(dir / "there")) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"four-3.pdf"});
}

TEST(DamagedInputs, NoMutatedInputCrashesOrHangsATool) {
    kavrin_test::TempDir dir;
    const fs::path good = dir.write("good.pdf", kavrin_test::one_page_pdf("G1"));
    const std::vector<std::string> seeds = fuzz::seeds();
    constexpr std::uint64_t kSeed = 1;
    std::vector<std::string> failures;
    for (std::uint64_t i = 0; i < 150; ++i) {
        const fs::path work = dir / fmt::format("run{}", i);
        fs::create_directories(work);
        const fs::path input = dir.write(work / "in.pdf", fuzz::mutant(seeds, kSeed, i));
        const fuzz::Outcome outcome = fuzz::run_tools(input, good, work);
        if (outcome.kind != fuzz::Outcome::Fine)
            failures.push_back(fmt::format("input {} (tool_fuzz_main --seed {} --only {}): {}", i, kSeed, i, outcome.detail));
        fs::remove_all(work);
    }
    EXPECT_TRUE(failures.empty()) << fmt::format("{}", fmt::join(failures, "\n"));
}

// A few of them as the program runs the tools, in their child process: the run there
// gives the same answers, through the child's output, as in the program itself.
TEST(DamagedInputs, NoMutatedInputCrashesOrHangsAToolChild) {
    kavrin_test::TempDir dir;
    const fs::path good = dir.write("good.pdf", kavrin_test::one_page_pdf("G1"));
    const std::vector<std::string> seeds = fuzz::seeds();
    std::vector<std::string> failures;
    for (std::uint64_t i = 0; i < 12; ++i) {
        const fs::path work = dir / fmt::format("run{}", i);
        fs::create_directories(work);
        const fs::path input = dir.write(work / "in.pdf", fuzz::mutant(seeds, 2, i));
        const fuzz::Outcome outcome = fuzz::run_tools_in_child(input, good, work);
        if (outcome.kind != fuzz::Outcome::Fine)
            failures.push_back(fmt::format("input {} (tool_fuzz_main --seed 2 --only {} --child 1): {}", i, i, outcome.detail));
        fs::remove_all(work);
    }
    EXPECT_TRUE(failures.empty()) << fmt::format("{}", fmt::join(failures, "\n"));
}

}  // namespace
}  // namespace kavrin_core::ops
