// Real recognition with Debian's models: pages set in Noto Sans, read back from the
// PDF and from image files of the rendered pages.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "core/ocr/engine.h"
#include "tests/core/ocr/ocr_pages.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::ocr {
namespace {

namespace fs = std::filesystem;
using kavrin_test::TempDir;
using kavrin_test::pdf::engine;
using kavrin_test::ocr::LanguagePage;

// Turns the points of drawn_words into pixels of a page at 300 dpi: the left margin of 54 points
// lands at pixel 225.
constexpr float SCALE = 300.0f / 72.0f;
// Allowed on each edge separately, and equal to 1.44 points.
constexpr float BOX_SLACK = 6;  // pixels at 300 dpi

// Loads a single language per engine. The check is an EXPECT because gtest's ASSERT macros need a
// function returning void.
OcrEngine engine_for(const std::string& code) {
    auto e = OcrEngine::create(OcrOptions{kavrin_test::ocr::DEBIAN_TESSDATA, {code}, 300, 3});
    EXPECT_TRUE(e) << e.error().display();
    return std::move(*e);
}

// The Uzbek model writes the turned comma of oʻ and gʻ as a plain apostrophe.
std::string plain_apostrophes(std::string word) {
    // The marks take two or three bytes in UTF-8, hence the replacement by mark.size(). The inner
    // loop ends because the apostrophe put in contains none of the marks. Callers pass both sides
    // of a comparison through here, so either spelling matches.
    for (std::string_view mark : {"\u02BB", "\u2018", "\u2019"})
        for (std::size_t at; (at = word.find(mark)) != std::string::npos;) word.replace(at, mark.size(), "'");
    return word;
}

// Share of the expected words found exactly, each recognised word used once.
double share_found(const std::vector<std::string>& expected, const std::vector<OcrWord>& words) {
    // A multiset keeps repeats apart: if a word is expected twice but read once, it counts once.
    // Surplus recognised words do not lower the share.
    std::multiset<std::string> seen;
    for (const OcrWord& w : words) seen.insert(plain_apostrophes(w.text));
    std::size_t found = 0;
    for (const std::string& w : expected) {
        auto it = seen.find(plain_apostrophes(w));
        if (it != seen.end()) {
            ++found;
            seen.erase(it);
        }
    }
    // The expected list must not be empty, or this divides zero by zero. The English page has 24
    // words, so a share of 0.9 takes 22 of them.
    return static_cast<double>(found) / static_cast<double>(expected.size());
}

// Every recognised word lies inside the ink where it was drawn, give or take a few
// pixels, and nearly all of them fit its box that closely on every edge (Tesseract now
// and then cuts a word's box short of a hooked letter, or gives it the line's height).
void expect_boxes_on_drawn_words(const LanguagePage& lang, const std::vector<OcrWord>& words) {
    const std::vector<kavrin_test::ocr::DrawnWord> drawn = kavrin_test::ocr::drawn_words(lang);
    std::size_t matched = 0, close = 0;
    for (const OcrWord& w : words) {
        // A word may occur more than once on a page, so among the drawn words with the same text
        // the one with the closest box is taken.
        const kavrin_test::ocr::DrawnWord* nearest = nullptr;
        float best = 1e9f;
        for (const kavrin_test::ocr::DrawnWord& d : drawn) {
            if (plain_apostrophes(d.text) != plain_apostrophes(w.text)) continue;
            // The distance is that of the worst edge, not a sum or an average. Edges off by 2, 1,
            // 7 and 3 pixels give 7, which is matched but not close.
            float off = std::max({std::abs(d.left * SCALE - w.left), std::abs(d.top * SCALE - w.top),
                                  std::abs(d.right * SCALE - (w.left + w.width)),
                                  std::abs(d.bottom * SCALE - (w.top + w.height))});
            if (off < best) best = off, nearest = &d;
        }
        if (!nearest) continue;  // misread: the word count judges those
        ++matched;
        close += best <= BOX_SLACK;
        // Left and right are held to the word's own ink, but top and bottom to the ink band of its
        // line, so a box as tall as the whole line still passes here and merely fails to count as
        // close.
        EXPECT_GE(w.left, nearest->left * SCALE - BOX_SLACK) << w.text;
        EXPECT_GE(w.top, nearest->line_top * SCALE - BOX_SLACK) << w.text;
        EXPECT_LE(w.left + w.width, nearest->right * SCALE + BOX_SLACK) << w.text;
        EXPECT_LE(w.top + w.height, nearest->line_bottom * SCALE + BOX_SLACK) << w.text;
    }
    // Ratios in whole numbers: of 24 drawn words at least 22 must match (220 >= 216), and of those
    // 22 at least 18 must be close (180 >= 176).
    EXPECT_GE(matched * 10, drawn.size() * 9);
    EXPECT_GE(close * 10, matched * 8);
}

// The tests share one PDF, made once for the suite, and read it without changing it. Files they
// add go into the same directory, so each needs a name of its own.
class Recognition : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        pdf_path_ = *dir_ / "languages.pdf";
        // No height is given, so every page has its natural one.
        auto made = kavrin_test::ocr::make_pdf(pdf_path_, kavrin_test::ocr::language_pages());
        ASSERT_TRUE(made) << made.error().display();
    }
    static void TearDownTestSuite() {
        // Held by pointer so that the directory's life ends with the suite and not at static
        // destruction.
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir* dir_;
    static fs::path pdf_path_;
};
TempDir* Recognition::dir_ = nullptr;
fs::path Recognition::pdf_path_;

TEST_F(Recognition, EachLanguagePageReadsBackWithItsModel) {
    auto input = OcrInput::open(engine(), pdf_path_);
    ASSERT_TRUE(input) << input.error().display();
    const auto& pages = kavrin_test::ocr::language_pages();
    // Stops here on a mismatch, since the loop uses one index for both the file's pages and the
    // expected ones.
    ASSERT_EQ(input->page_count(), pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Names the language in any failure below, including those raised inside the helpers.
        SCOPED_TRACE(pages[i].code);
        OcrEngine e = engine_for(pages[i].code);
        auto page = e.recognize_page(engine(), *input, i);
        ASSERT_TRUE(page) << page.error().display();
        EXPECT_GE(share_found(kavrin_test::ocr::words_of(pages[i]), page->words), 0.9) << page->text;
        EXPECT_GT(page->confidence, 50);
        // Needs the lang page that was drawn at this index, because the boxes are computed again
        // from its text.
        expect_boxes_on_drawn_words(pages[i], page->words);
        for (const OcrWord& w : page->words) {
            EXPECT_FALSE(w.text.empty());
            EXPECT_GE(w.conf, 0);
        }
    }
}

// Each page is rendered once, saved in every format and read back by the same engine, so
// differences come from the file format and how it is loaded. No dpi is passed to write_image, so
// it sets no resolution on these files.
TEST_F(Recognition, ImageFilesAgreeWithThePdf) {
    auto input = OcrInput::open(engine(), pdf_path_);
    ASSERT_TRUE(input);
    const auto& pages = kavrin_test::ocr::language_pages();
    struct Format {
        const char* ext;
        int iff;
    };
    const std::vector<Format> formats = {{"png", IFF_PNG},       {"jpg", IFF_JFIF_JPEG}, {"tif", IFF_TIFF_ZIP},
                                         {"bmp", IFF_BMP},       {"gif", IFF_GIF},       {"webp", IFF_WEBP}};
    // English and Russian pages in every format; the PDF's own reading is the reference.
    for (std::size_t i : {std::size_t{0}, std::size_t{3}}) {
        OcrEngine e = engine_for(pages[i].code);
        auto reference = e.recognize_page(engine(), *input, i);
        ASSERT_TRUE(reference);
        auto rendered = e.page_image(engine(), *input, i);
        ASSERT_TRUE(rendered);
        for (const Format& f : formats) {
            SCOPED_TRACE(pages[i].code + "." + f.ext);
            fs::path file = *dir_ / (pages[i].code + "." + f.ext);
            ASSERT_TRUE(kavrin_test::ocr::write_image(file, *rendered, f.iff));
            auto image_input = OcrInput::open(engine(), file);
            ASSERT_TRUE(image_input);
            auto page = e.recognize_page(engine(), *image_input, 0);
            ASSERT_TRUE(page) << page.error().display();
            EXPECT_GE(share_found(kavrin_test::ocr::words_of(pages[i]), page->words), 0.9) << page->text;
            // The loop below pairs words by position, so unequal counts must end the test before
            // it indexes past the shorter list.
            ASSERT_EQ(page->words.size(), reference->words.size()) << page->text;
            for (std::size_t k = 0; k < page->words.size(); ++k) {
                // Three pixels leave room for small shifts, such as those from lossy compression.
                // Widths and heights are not compared.
                EXPECT_NEAR(page->words[k].left, reference->words[k].left, 3);
                EXPECT_NEAR(page->words[k].top, reference->words[k].top, 3);
            }
        }
    }
}

// Ink kept only in the alpha channel of a black picture reads as black on white, and
// the searchable PDF shows it so, as the tesseract program does.
TEST_F(Recognition, TransparentBackgroundReadsAsInkOnWhite) {
    OcrEngine e = engine_for("eng");
    auto rendered = e.page_image(engine(), OcrInput{pdf::PdfDocument{pdf_path_, std::nullopt, 4}}, 0);
    ASSERT_TRUE(rendered);
    pdf::RgbaImage ink = *rendered;
    for (std::size_t i = 0; i < ink.pixels.size(); i += 4) {
        // Darkness becomes opacity, read from the green channel: white paper at 255 turns into
        // alpha 0, black ink at 0 into 255, and a grey edge of 100 into 155. This must come before
        // the next line, which clears that channel.
        ink.pixels[i + 3] = static_cast<std::uint8_t>(255 - ink.pixels[i + 1]);
        ink.pixels[i] = ink.pixels[i + 1] = ink.pixels[i + 2] = 0;
    }
    const fs::path png = *dir_ / "transparent.png";
    // The clear pixels make write_image mark the picture as having alpha, without which the file
    // would be plain black.
    ASSERT_TRUE(kavrin_test::ocr::write_image(png, ink, IFF_PNG));
    auto page = e.recognize_page(engine(), OcrInput{ImageFile{png}}, 0);
    ASSERT_TRUE(page) << page.error().display();
    EXPECT_GE(share_found(kavrin_test::ocr::words_of(kavrin_test::ocr::language_pages()[0]), page->words), 0.9)
        << page->text;

    const fs::path out = *dir_ / "transparent.pdf";
    ASSERT_TRUE(e.searchable_pdf(engine(), png, out, job::JobContext::silent()));
    auto doc = engine().open(out, std::nullopt);
    ASSERT_TRUE(doc);
    auto shown = engine().render(*doc, 0, 0.5f);
    ASSERT_TRUE(shown);
    std::size_t white = 0;
    // One channel is enough to tell paper from ink here. If the alpha were ignored, the page would
    // come out black and this count would stay near zero.
    for (std::size_t i = 0; i < shown->pixels.size(); i += 4) white += shown->pixels[i] > 200;
    // The buffer holds four bytes per pixel, so this asks for more than nine tenths white: for
    // 1000 pixels, 901 or more.
    EXPECT_GT(white * 4 * 10, shown->pixels.size() * 9) << "the page image is mostly white paper";
}

TEST_F(Recognition, WholeFileGivesEveryPageInOrder) {
    OcrEngine e = engine_for("eng");
    // Declared before the context because its callback writes here by reference.
    std::vector<job::Progress> progress;
    auto ctx = job::JobContext::make([&](job::Progress p) { progress.push_back(std::move(p)); });
    auto pages = e.recognize_pdf(engine(), pdf_path_, ctx);
    ASSERT_TRUE(pages) << pages.error().display();
    ASSERT_EQ(pages->size(), 4u);
    // The English model reads all four pages, so only the text of the English one is checked.
    EXPECT_NE((*pages)[0].text.find("quick brown fox"), std::string::npos);
    // Four pages are expected to give five reports, the last of them showing all four done.
    ASSERT_EQ(progress.size(), 5u);
    EXPECT_EQ(progress.back(), (job::Progress{"4/4", 4, 4, false}));

    fs::path png = *dir_ / "single.png";
    auto first = e.page_image(engine(), OcrInput{pdf::PdfDocument{pdf_path_, std::nullopt, 4}}, 0);
    ASSERT_TRUE(first);
    ASSERT_TRUE(kavrin_test::ocr::write_image(png, *first, IFF_PNG));
    // An image file goes through the same call as a PDF and counts as a single page.
    auto single = e.recognize_pdf(engine(), png, job::JobContext::silent());
    ASSERT_TRUE(single);
    EXPECT_EQ(single->size(), 1u);
}

}  // namespace
}  // namespace kavrin_core::ocr
