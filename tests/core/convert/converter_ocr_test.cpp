// The converter's recognition routes through Tesseract with Debian's English model.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/convert/converter.h"
#include "core/convert/page_text.h"
#include "core/ops/images_to_pdf.h"
#include "core/picture/encode.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core::convert;
using kavrin_core::job::JobContext;
using kavrin_test::pdf::PagePlan;
namespace fs = std::filesystem;

constexpr const char* kTessdata = "/usr/share/tesseract-ocr/5/tessdata";

// Holds one OCR engine per test, and builds its scans by drawing a PDF, rendering it and saving
// the pixels, so that no picture has to be stored with the tests.
class ConverterOcr : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the model the test is skipped, not failed. A skip or a fatal failure in SetUp
        // keeps the test body from running, so the bodies can rely on ocr_ being filled.
        if (!fs::exists(fs::path(kTessdata) / "eng.traineddata")) GTEST_SKIP() << "no English model";
        auto engine = kavrin_core::ocr::OcrEngine::create({kTessdata, {"eng"}, 150, 3});
        ASSERT_TRUE(engine) << engine.error().display();
        ocr_.emplace(std::move(*engine));
    }

    // A page of large text rendered to a PNG file: an image with no text layer.
    fs::path text_image(const std::string& name) {
        PagePlan page;
        page.texts.push_back({60, 700, 28, "The quick brown fox"});
        page.texts.push_back({60, 650, 28, "jumps over the lazy dog"});
        const fs::path pdf = dir_ / (name + ".pdf");
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(kavrin_test::pdf::make_pdf(pdf, {page}));
        auto doc = kavrin_test::pdf::engine().open(pdf, std::nullopt);
        // PDF lengths are in points, 72 to the inch, so 150 / 72 renders at 150 dpi: 28 pt letters
        // come out about 58 pixels high.
        auto image = kavrin_test::pdf::engine().render(*doc, 0, 150.0f / 72.0f);
        auto png = kavrin_core::picture::encode_png(image->width, image->height, image->pixels);
        return dir_.write(name + ".png", *png);
    }

    // The converter gets a pointer to the fixture's engine, so it must not outlive the fixture.
    Converter with_ocr() const { return Converter{std::nullopt, kavrin_test::pdf::engine(), &*ocr_}; }

    kavrin_test::TempDir dir_;
    std::optional<kavrin_core::ocr::OcrEngine> ocr_;
};

TEST_F(ConverterOcr, AnImageBecomesTextOrDocx) {
    const fs::path png = text_image("scan");
    auto txt = with_ocr().convert(png, Format::Txt, dir_ / "scan.txt", JobContext::silent());
    ASSERT_TRUE(txt) << txt.error().display();
    const std::string text = kavrin_test::read_file(*txt);
    EXPECT_NE(text.find("quick brown fox"), std::string::npos) << text;
    EXPECT_NE(text.find("lazy dog"), std::string::npos) << text;

    auto docx = with_ocr().convert(png, Format::Docx, dir_ / "scan.docx", JobContext::silent());
    ASSERT_TRUE(docx) << docx.error().display();
    const std::string bytes = kavrin_test::read_file(*docx);
    // The view borrows from bytes, which therefore has to stay alive through the call.
    auto lines = docx_lines({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, *docx);
    ASSERT_TRUE(lines);
    EXPECT_NE(std::find(lines->begin(), lines->end(), "The quick brown fox"), lines->end());
}

TEST_F(ConverterOcr, OnlyPagesWithoutUsableTextAreRecognised) {
    const fs::path scan = dir_ / "scan-only.pdf";
    const fs::path images[] = {text_image("page")};
    ASSERT_TRUE(kavrin_core::ops::images_to_pdf(images, scan, JobContext::silent()));
    // The PDF was made from a picture, so its page has no text layer to read.
    EXPECT_EQ(with_ocr().needs_ocr(scan, Format::Txt), true);

    auto recognised = with_ocr().pdf_pages_text(scan, JobContext::silent());
    ASSERT_TRUE(recognised) << recognised.error().display();
    ASSERT_EQ(recognised->size(), 1u);
    EXPECT_NE((*recognised)[0].find("lazy dog"), std::string::npos) << (*recognised)[0];

    // The counterpart without an engine: the call succeeds but the words are missing, which shows
    // that they came from recognition above.
    auto bare = Converter{std::nullopt, kavrin_test::pdf::engine()}.pdf_pages_text(scan, JobContext::silent());
    ASSERT_TRUE(bare);
    EXPECT_EQ((*bare)[0].find("lazy dog"), std::string::npos);

    // A page with a text layer keeps it exactly as read.
    const fs::path typed = dir_ / "typed.pdf";
    PagePlan page;
    page.texts.push_back({72, 700, 12, "Typed words stay"});
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(typed, {page}));
    // Read straight from the PDF engine, as the wanted text. Recognition could alter spacing or
    // letters, so exact equality shows that the layer was used.
    auto layer = kavrin_test::pdf::engine().page_text(*kavrin_test::pdf::engine().open(typed, std::nullopt), 0);
    auto kept = with_ocr().pdf_pages_text(typed, JobContext::silent());
    ASSERT_TRUE(kept && layer);
    EXPECT_EQ((*kept)[0], *layer);
}

}  // namespace
