// Binding the engine library: runs in a process of its own, since the bound
// engine stays for the life of the process.
#include <gtest/gtest.h>

#include "core/pdf/engine.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core::pdf;
using kavrin_test::TempDir;

TEST(PdfBinding, FailsWithBothCausesThenBindsFromTheEngineFolder) {
    TempDir dir;
    auto empty = dir / "empty";
    std::filesystem::create_directories(empty);
    ASSERT_EQ(kavrin_test::pdf::run({"qpdf", "--empty", (dir / "none.pdf").string()}).status, 0);

    // Nothing bound yet: operations say so.
    auto early = PdfEngine(empty).open(dir / "none.pdf", std::nullopt);
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error().display(), "pdf error: pdfium is not initialised");

    // An empty folder and no system library: one error naming the folder and both failures.
    auto failed = PdfEngine::bind(empty);
    ASSERT_FALSE(failed);
    std::string text = failed.error().display();
    std::string head = "pdf error: cannot load pdfium from " + empty.string() + ": ";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    auto sys = text.find("; system library: ");
    ASSERT_NE(sys, std::string::npos) << text;
    EXPECT_NE(text.substr(head.size(), sys - head.size()).find((empty / "libpdfium.so").string()), std::string::npos);
    EXPECT_NE(text.find("libpdfium.so", sys), std::string::npos) << text;
    EXPECT_EQ(PDFIUM.get(), nullptr);

    // A later binding from the engine folder makes the same call work.
    auto bound = PdfEngine::bind(kavrin_test::pdf::engine_dir());
    ASSERT_TRUE(bound) << bound.error().display();
    auto doc = bound->open(dir / "none.pdf", std::nullopt);
    ASSERT_TRUE(doc) << doc.error().display();
    EXPECT_EQ(doc->pages, 0);
    // Once bound, the folder is not looked at again.
    EXPECT_TRUE(PdfEngine::bind(empty));
}

}  // namespace
