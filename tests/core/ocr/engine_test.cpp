/*
 * Exercises recognition from engine creation to whole page runs, using real Tesseract models and
 * small generated files. create only checks that the model files are there; Tesseract and the
 * models are loaded at the first recognition, so a bad model or folder name shows up then.
 * recognize_pages may spread a list over several instances, but hands the pages and any error over
 * in list order, with progress reports along the way. Further tests cover how an input is told to
 * be an image or a PDF, how large sheets are scaled down, and when an existing text layer is good
 * enough for the chosen languages.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <leptonica/allheaders.h>

#include <cstdlib>
#include <thread>

#include "core/ocr/engine.h"
#include "tests/core/ocr/ocr_pages.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/png.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::ocr {
namespace {

namespace fs = std::filesystem;
using kavrin_test::TempDir;
using kavrin_test::pdf::engine;

OcrOptions options_for(fs::path tessdata, std::vector<std::string> languages, std::uint32_t dpi = 300) {
    return OcrOptions{std::move(tessdata), std::move(languages), dpi, 3};
}

OcrEngine english(std::uint32_t dpi = 300) {
    auto e = OcrEngine::create(options_for(kavrin_test::ocr::DEBIAN_TESSDATA, {"eng"}, dpi));
    EXPECT_TRUE(e) << e.error().display();
    return std::move(*e);
}

TEST(OcrEngineCreate, ChecksEveryModelFileInOrder) {
    TempDir dir;
    // A single byte is enough, because create looks for the files without loading them.
    dir.write("eng.traineddata", "x");
    dir.write("script/Latin.traineddata", "x");
    // A folder with a model's name must not pass for the model, so the cases that ask for uzb
    // report it missing.
    fs::create_directories(dir / "uzb.traineddata");
    struct Case {
        std::string_view name;
        std::vector<std::string> languages;
        std::string missing;  // empty: created
    };
    for (const Case& c : std::initializer_list<Case>{
             {"present", {"eng"}, ""},
             {"first missing named", {"uzb", "eng"}, "uzb"},
             {"both missing, first named", {"rus", "kaa"}, "rus"},
             {"folder does not count", {"eng", "uzb"}, "uzb"},
             {"script subfolder", {"script/Latin", "eng"}, ""},
             {"script subfolder missing", {"script/Cyrillic"}, "script/Cyrillic"},
         }) {
        SCOPED_TRACE(c.name);
        auto e = OcrEngine::create(options_for(dir.path(), c.languages));
        if (c.missing.empty()) {
            EXPECT_TRUE(e);
        } else {
            ASSERT_FALSE(e);
            EXPECT_EQ(e.error().display(), "model " + c.missing + " is not installed");
        }
    }
}

TEST(OcrEngineCreate, NoLanguageFailsWithoutLookingAtTheFolder) {
    auto e = OcrEngine::create(options_for("/nonexistent/tessdata", {}));
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().display(), "ocr error: no OCR language selected");
}

// Four bytes per pixel, all 255, make opaque white. Casting the width first keeps the product from
// being computed in 32 bits.
pdf::RgbaImage white(std::uint32_t w, std::uint32_t h) {
    return pdf::RgbaImage{w, h, pdf::PixelBytes(static_cast<std::size_t>(w) * h * 4, 255)};
}

TEST(OcrEngineRecognize, BrokenModelFailsToStartAndTheNextCallTriesAgain) {
    TempDir dir;
    // The file exists, so create succeeds, but its contents are no model and the start has to
    // fail.
    dir.write("eng.traineddata", std::string(4096, 'z'));
    auto e = OcrEngine::create(options_for(dir.path(), {"eng"}));
    ASSERT_TRUE(e);
    // The second round shows that a failed start leaves the engine able to try again and report
    // the same error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto page = e->recognize(white(64, 64));
        ASSERT_FALSE(page);
        EXPECT_EQ(page.error().display(), "ocr error: TessInitError{-1}");
    }
    // Once a loadable model is in place the same engine starts.
    fs::copy_file(fs::path(kavrin_test::ocr::DEBIAN_TESSDATA) / "eng.traineddata", dir / "eng.traineddata",
                  fs::copy_options::overwrite_existing);
    auto page = e->recognize(white(64, 64));
    ASSERT_TRUE(page) << page.error().display();
    EXPECT_TRUE(page->words.empty());
}

TEST(OcrEngineRecognize, ModelFolderThatIsNotUtf8IsRefusedAtStart) {
    TempDir dir;
    const fs::path folder = dir / "models-\xFF";
    fs::create_directories(folder);
    // The link puts a loadable model behind the name, so the name of the folder is the only reason
    // left to refuse.
    fs::create_symlink(fs::path(kavrin_test::ocr::DEBIAN_TESSDATA) / "eng.traineddata", folder / "eng.traineddata");
    auto e = OcrEngine::create(options_for(folder, {"eng"}));
    ASSERT_TRUE(e);
    auto page = e->recognize(white(16, 16));
    ASSERT_FALSE(page);
    // The byte FF cannot occur in UTF-8. The message shows U+FFFD in its place, which keeps the
    // error text itself valid.
    EXPECT_EQ(page.error().display(),
              "ocr error: model directory " + (dir / "models-\uFFFD").string() + " is not valid UTF-8");
}

TEST(OcrEngineRecognize, MalformedImagesAreErrorsAndLeaveTheEngineUsable) {
    OcrEngine e = english();
    // A 10 x 10 image needs 400 bytes, and this one has 399. The other bad image has a width of
    // zero.
    pdf::RgbaImage short_buffer = white(10, 10);
    short_buffer.pixels.pop_back();
    for (const pdf::RgbaImage& bad : {pdf::RgbaImage{0, 10, {}}, short_buffer}) {
        auto page = e.recognize(bad);
        ASSERT_FALSE(page);
        EXPECT_TRUE(page.error().is<error::Ocr>()) << page.error().display();
    }
    EXPECT_TRUE(e.recognize(white(32, 32)));
}

// Tesseract's OpenMP threads spin between parallel regions: a recognition runs with one
// OpenMP thread whatever limit the program was started with. OpenMP comes with Tesseract,
// which is loaded at the first recognition, not at start (run in a fresh process).
TEST(OcrEngineRecognize, RunsWithOneOpenMpThreadLoadedAtTheFirstRecognition) {
    // Libraries loaded by earlier tests would spoil the result, so the first pass starts this
    // program again for this one test, and the variable sends the child past this branch.
    if (std::getenv("KAVRIN_OPENMP_CHILD") == nullptr) {
        std::string out;
        // The inherited test settings are removed, as a shard or filter could drop the only test
        // wanted. The limit of 8 makes sure that a 1 seen later was not simply inherited. The link
        // is resolved here because inside env /proc/self/exe would mean env itself.
        const int code = kavrin_test::run(
            {"env", "-u", "GTEST_SHARD_INDEX", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_STATUS_FILE", "-u",
             "GTEST_FILTER", "-u", "GTEST_OUTPUT", "OMP_THREAD_LIMIT=8", "KAVRIN_OPENMP_CHILD=1",
             fs::read_symlink("/proc/self/exe").string(),
             "--gtest_filter=OcrEngineRecognize.RunsWithOneOpenMpThreadLoadedAtTheFirstRecognition"},
            &out);
        EXPECT_EQ(code, 0) << out;
        // An exit code of 0 alone could also come from a filter that matched nothing.
        EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
        return;
    }
    // With RTLD_NOLOAD, dlopen returns a handle only for a library that is already in the process,
    // so null means not loaded yet.
    EXPECT_EQ(::dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD), nullptr) << "OpenMP was loaded at start";
    EXPECT_EQ(::dlopen(KAVRIN_TESSERACT_LIBRARY, RTLD_LAZY | RTLD_NOLOAD), nullptr) << "Tesseract was loaded at start";
    OcrEngine e = english();
    ASSERT_TRUE(e.recognize(white(64, 64)));
    void* openmp = ::dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(openmp, nullptr) << "Tesseract runs without OpenMP here";
    using Limit = int (*)();
    // The function is looked up by name so that the test program need not link OpenMP, which would
    // then be loaded at start.
    const auto limit = reinterpret_cast<Limit>(::dlsym(openmp, "omp_get_thread_limit"));
    ASSERT_NE(limit, nullptr);
    // The child was started with a limit of 8. libgomp reads that variable as it loads, so the
    // limit has to be lowered before the first recognition brings it in.
    EXPECT_EQ(limit(), 1);
    ::dlclose(openmp);
}

// Five small pages, each with one line naming it.
fs::path five_pages(const TempDir& dir) {
    std::vector<kavrin_test::ocr::LanguagePage> pages;
    for (std::string name : {"Page zero", "Page one", "Page two", "Page three", "Page four"})
        pages.push_back({"eng", {name}});
    fs::path path = dir / "five.pdf";
    auto made = kavrin_test::ocr::make_pdf(path, pages);
    EXPECT_TRUE(made) << made.error().display();
    return path;
}

// Collects the progress reports and pages of one run. The context and callback() both capture
// `this`, so a Recorder must stay where it is until the run has ended.
struct Recorder {
    std::vector<job::Progress> progress;
    std::vector<std::pair<std::size_t, std::string>> pages;
    job::JobContext ctx = job::JobContext::make([this](job::Progress p) { progress.push_back(std::move(p)); });
    PageCallback callback() {
        return [this](std::size_t index, OcrPage page) {
            std::string words;
            // Words are joined with single blanks, so that a page can be compared as "Page four"
            // whatever its line breaks.
            for (const OcrWord& w : page.words) words += (words.empty() ? "" : " ") + w.text;
            pages.emplace_back(index, words);
        };
    }
};

// Page runs over the five-page file.
class RecognizePages : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = OcrInput::open(engine(), five_pages(dir));
        ASSERT_TRUE(opened) << opened.error().display();
        input = std::move(*opened);
    }
    // The order matters at the end: `input` is destroyed first, and only then the folder holding
    // its file.
    TempDir dir;
    OcrInput input;
};

TEST_F(RecognizePages, HandsPagesOverInListOrderWithProgress) {
    OcrEngine e = english();
    Recorder r;
    // Indexes count from 0 and need not ascend; the pages must arrive in the order given here.
    std::vector<std::size_t> list{4, 1};
    ASSERT_TRUE(e.recognize_pages(engine(), input, list, r.ctx, r.callback()));
    using P = std::pair<std::size_t, std::string>;
    EXPECT_EQ(r.pages, (std::vector<P>{{4, "Page four"}, {1, "Page one"}}));
    // A page is announced before it is read, so its report carries the number already finished:
    // "1/2" comes with 0 and "2/2" with 1. A closing report repeats "2/2" with 2 finished.
    EXPECT_EQ(r.progress,
              (std::vector<job::Progress>{{"1/2", 0, 2, false}, {"2/2", 1, 2, false}, {"2/2", 2, 2, false}}));
}

TEST_F(RecognizePages, ThreadsSharingAnEngineRecogniseOneAfterTheOther) {
    OcrEngine e = english();
    // The vector has its full size from the start, so each thread writes its own element and no
    // lock is needed.
    std::vector<std::string> read(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < read.size(); ++t)
        threads.emplace_back([&, t] {
            auto page = e.recognize_page(engine(), input, t);
            // An error is stored as text, so a failed page shows up in the comparison with its
            // reason.
            read[t] = page ? page->text : page.error().display();
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(read, (std::vector<std::string>{"Page zero\n", "Page one\n", "Page two\n", "Page three\n"}));
}

TEST_F(RecognizePages, ALongRunUsesSeveralInstancesAndKeepsTheOrder) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: pages run one after the other";
    OcrEngine e = english();
    Recorder r;
    // The list is shuffled so that delivery by page number would be noticed. Delivery as pages
    // happen to finish could also break the order.
    std::vector<std::size_t> list{3, 0, 4, 2, 1};
    ASSERT_TRUE(e.recognize_pages(engine(), input, list, r.ctx, r.callback()));
    using P = std::pair<std::size_t, std::string>;
    EXPECT_EQ(r.pages, (std::vector<P>{{3, "Page three"}, {0, "Page zero"}, {4, "Page four"}, {2, "Page two"},
                                       {1, "Page one"}}));
    // One report before each of the five pages, with 0 to 4 finished, and the closing one.
    ASSERT_EQ(r.progress.size(), 6u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(r.progress[i].done, i);
    EXPECT_GT(e.started_instances(), 1u);
    // Measured when the first instance loaded its models (over 4 MiB of files).
    EXPECT_GT(e.instance_bytes(), 4u << 20) << e.instance_bytes();
    // A single recognition afterwards still works on the first instance.
    auto one = e.recognize_page(engine(), input, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->text, "Page one\n");
}

// The budget counts each instance with a page at work: 145 MiB instances (three
// languages) and 100 MiB pages (A4 at 300 dpi) leave one; 40 MiB ones two.
TEST(OcrInstances, CoresFourAndTheMemoryOfInstancesAtWorkBoundARun) {
    struct Case {
        std::size_t pages, cores;
        std::uintmax_t instance_mib, page_mib;
        std::size_t want;
    };
    // The smallest of pages, cores, four and what fits in memory wins, but never less than one,
    // even with no pages, no known cores or an instance of 1000 MiB. Three instances of 100 MiB
    // fit and a fourth does not, which puts the budget at 300 MiB or more and below 400: two at
    // 140 MiB come to 280, two at 245 would be 490. Sizes of zero leave memory out of the
    // reckoning.
    for (const Case& c : std::initializer_list<Case>{{1, 16, 10, 10, 1},
                                                     {0, 16, 10, 10, 1},
                                                     {3, 16, 10, 10, 3},
                                                     {40, 16, 10, 10, 4},
                                                     {40, 2, 10, 10, 2},
                                                     {40, 0, 10, 10, 1},
                                                     {40, 16, 40, 100, 2},
                                                     {40, 16, 145, 100, 1},
                                                     {40, 16, 100, 0, 3},
                                                     {40, 16, 1000, 0, 1},
                                                     {40, 16, 0, 0, 4}}) {
        SCOPED_TRACE(::testing::Message() << c.pages << " pages, " << c.cores << " cores, " << c.instance_mib
                                          << " + " << c.page_mib << " MiB");
        // Shifting by 20 turns MiB into the bytes that instances_for expects.
        EXPECT_EQ(instances_for(c.pages, c.cores, c.instance_mib << 20, c.page_mib << 20), c.want);
    }
}

TEST_F(RecognizePages, EmptyListOnlyReportsTheEnd) {
    OcrEngine e = english();
    Recorder r;
    ASSERT_TRUE(e.recognize_pages(engine(), input, {}, r.ctx, r.callback()));
    EXPECT_TRUE(r.pages.empty());
    // The closing report arrives even when there was nothing to do, so a listener still learns of
    // the end.
    EXPECT_EQ(r.progress, (std::vector<job::Progress>{{"0/0", 0, 0, false}}));
}

TEST_F(RecognizePages, CancelDuringPageOneStopsBeforePageTwo) {
    OcrEngine e = english();
    Recorder r;
    std::vector<std::size_t> list{0, 1, 2};
    auto ran = e.recognize_pages(engine(), input, list, r.ctx, [&](std::size_t index, OcrPage page) {
        // The cancel is raised while page one is being handed over. That page is still recorded,
        // the next one must not be, and the run ends as Cancelled instead of succeeding with fewer
        // pages.
        r.ctx.cancel.cancel();
        r.callback()(index, std::move(page));
    });
    ASSERT_FALSE(ran);
    EXPECT_TRUE(ran.error().is<error::Cancelled>());
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].first, 0u);
}

TEST_F(RecognizePages, PdfErrorsArriveAtTheirPosition) {
    {
        SCOPED_TRACE("page past the end");
        OcrEngine e = english();
        Recorder r;
        // Index 7 does not exist in a file of five pages. Page 2 stands before it in the list and
        // is delivered, page 3 stands after it and is not.
        std::vector<std::size_t> list{2, 7, 3};
        auto ran = e.recognize_pages(engine(), input, list, r.ctx, r.callback());
        ASSERT_FALSE(ran);
        EXPECT_EQ(ran.error().display(), "pdf error: page 7 out of range (0..5)");
        ASSERT_EQ(r.pages.size(), 1u);
        EXPECT_EQ(r.pages[0].first, 2u);
    }
    {
        SCOPED_TRACE("dpi 0");
        // A resolution of 0 passes creation and is refused only when a page is rendered, which
        // makes it a pdf error.
        OcrEngine e = english(0);
        Recorder r;
        std::vector<std::size_t> list{0};
        auto ran = e.recognize_pages(engine(), input, list, r.ctx, r.callback());
        ASSERT_FALSE(ran);
        EXPECT_EQ(ran.error().display(), "pdf error: invalid render scale 0");
    }
}

TEST(OcrInput, ImageByExtensionElsePdf) {
    // The last extension decides, in any letter case, so a.png.pdf is a PDF. A name like .png has
    // no extension for std::filesystem. Being an image here does not promise a decoder: .qoi
    // counts as one and is refused when its page is read.
    for (auto [name, image] : std::initializer_list<std::pair<const char*, bool>>{
             {"a.png", true}, {"a.JPG", true}, {"a.Tiff", true}, {"a.qoi", true}, {"a.ff", true},
             {"a.pdf", false}, {"a", false}, {".png", false}, {"a.png.pdf", false}, {"a.djvu", false}}) {
        EXPECT_EQ(OcrInput::is_image(name), image) << name;
    }
    auto missing = OcrInput::open(engine(), "/nonexistent/file.pdf");
    EXPECT_FALSE(missing);
    TempDir dir;
    auto image = OcrInput::open(engine(), dir / "scan.PNG");
    ASSERT_TRUE(image);  // not read until its page is asked for
    EXPECT_EQ(image->page_count(), 1u);
}

TEST(OcrEnginePageImage, BadImageFilesAreOcrErrorsNamingThePath) {
    TempDir dir;
    std::string png = kavrin_test::rgb_png(4, 3, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{1, 2, 3}; });
    struct Case {
        std::string_view name;
        fs::path file;
        std::string contents;  // not written when empty
        std::string_view message;
    };
    // The extension chooses the decoder and the contents must agree, so PNG bytes named .jpg are
    // an error. The last picture is a single pixel high, which shows that the length of one side
    // is limited and not just the area.
    for (const Case& c : std::initializer_list<Case>{
             {"missing", dir / "missing.png", "", "No such file or directory"},
             {"garbage", dir / "garbage.png", "not a picture at all", "the file is not a PNG image"},
             {"other format", dir / "png.jpg", png, "the file is not a JPEG image"},
             {"no decoder", dir / "picture.qoi", png, "no decoder for .qoi images"},
             {"no decoder avif", dir / "picture.AVIF", png, "no decoder for .AVIF images"},
             {"too wide", dir / "wide.png",
              kavrin_test::rgb_png(40000, 1, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{0, 0, 0}; }),
              "the image is 40000 x 1 pixels, larger than can be recognised"},
         }) {
        SCOPED_TRACE(c.name);
        // The missing case has no contents and stays unwritten, so opening it must fail.
        if (!c.contents.empty()) kavrin_test::write_file(c.file, c.contents);
        OcrEngine e = english();
        auto page = e.page_image(engine(), OcrInput{ImageFile{c.file}}, 0);
        ASSERT_FALSE(page);
        EXPECT_EQ(page.error().display(), "ocr error: " + c.file.string() + ": " + std::string(c.message));
    }
    kavrin_test::write_file(dir / "ok.png", png);
    OcrEngine e = english();
    // A picture is its own only page, and any index gives it: 3 returns the same pixels as 0.
    for (std::size_t index : {0, 3}) {
        auto page = e.page_image(engine(), OcrInput{ImageFile{dir / "ok.png"}}, index);
        ASSERT_TRUE(page) << page.error().display();
        EXPECT_EQ(page->width, 4u);
        EXPECT_EQ(page->height, 3u);
        // The PNG holds only red, green and blue; the fourth byte is added as 255, fully opaque.
        EXPECT_EQ((std::vector<std::uint8_t>(page->pixels.begin(), page->pixels.begin() + 4)),
                  (std::vector<std::uint8_t>{1, 2, 3, 255}));
    }
}

TEST(OcrPageImage, ASheetTooLargeAtTheResolutionIsReadAtTheFinestThatFits) {
    struct Case {
        const char* name;
        float width, height;  // points
        bool full_resolution;
    };
    TempDir dir;
    OcrEngine e = english(300);
    // A point is 1/72 inch, so at 300 dpi the A4 sheet is about 2479 x 3508 pixels and is kept at
    // full resolution. A0 would come to about 9933 x 14042 and the third sheet to 10200 x 13200,
    // and both have to be scaled down.
    for (const Case& c : std::initializer_list<Case>{{"A4", 595, 842, true},
                                                     {"A0", 2384, 3370, false},
                                                     {"34 x 44 in", 2448, 3168, false}}) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "sheet.pdf";
        ASSERT_TRUE(kavrin_test::pdf::make_pdf(file, {kavrin_test::pdf::PagePlan{c.width, c.height, {{72, 72, 40, "Sheet"}}}}));
        const OcrInput input{pdf::PdfDocument{file, std::nullopt, 1}};
        auto image = e.page_image(engine(), input, 0);
        ASSERT_TRUE(image) << image.error().display();
        // The scale is in pixels per point, so full resolution is 300 / 72, about 4.17.
        const float scale = e.page_image_scale(engine(), input, 0);
        if (c.full_resolution) {
            EXPECT_FLOAT_EQ(scale, 300.0f / 72.0f);
        } else {
            EXPECT_LT(scale, 300.0f / 72.0f);
        }
        EXPECT_GT(scale, 2.0f);  // still finer than 144 dpi
        // The image and its scale agree on the sheet's size, as a searchable page needs.
        EXPECT_NEAR(static_cast<float>(image->width) / scale, c.width, 1.0f);
        EXPECT_NEAR(static_cast<float>(image->height) / scale, c.height, 1.0f);
    }
}

TEST(TextLayerFits, JudgesTheLayerByItsLanguagesMarkers) {
    // Each word is followed by a blank, which does not count as a letter: "hello" 100 times gives
    // 500 letters.
    auto repeat = [](std::string_view word, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) (s += word) += ' ';
        return s;
    };
    const std::string plain = repeat("hello", 100);                      // 500 letters
    // A single marked word among more than 500 letters is enough for the layer to pass as Uzbek.
    const std::string apostrophe = plain + "o'zbek";                     // a plain apostrophe
    const std::string turned = plain + "o\u02BBzbek";                    // modifier letter turned comma
    // One letter fewer than 200 exempts the text from the marker check, while the Cyrillic case
    // below, with 250 letters, is already judged by it.
    const std::string short_text = repeat("abcde", 39) + "abcd";          // 199 letters
    const std::string capital_schwa = repeat("\u0430\u0431\u0432\u0433\u0434", 50) + "\u04D8";
    // Only 150 letters and used without a language, so the marker check cannot be what rejects it.
    const std::string garbled = repeat("\u00E9\u00E8\u00EA", 50);
    struct Case {
        std::string_view name;
        std::string_view text;
        std::vector<std::string> languages;
        bool fits;
    };
    // Only languages with known markers make demands: eng asks for none, and neither does UZB,
    // because the code is matched exactly and is not taken for uzb.
    for (const Case& c : std::initializer_list<Case>{
             {"english takes any usable text", plain, {"eng"}, true},
             {"no language, usable", plain, {}, true},
             {"uzb with plain apostrophe", apostrophe, {"uzb"}, true},
             {"uzb with turned comma", turned, {"eng", "uzb"}, true},
             {"uzb without any marker", plain, {"uzb"}, false},
             {"199 letters fit whatever the languages", short_text, {"uzb", "kaa_cyrl"}, true},
             {"capital schwa is lower-cased first", capital_schwa, {"kaa_cyrl"}, true},
             {"cyrillic without markers for uzb_cyrl", repeat("\u0430\u0431\u0432\u0433\u0434", 50), {"uzb_cyrl"}, false},
             {"codes compare case-sensitively", plain, {"UZB"}, true},
             {"garbled never fits", garbled, {}, false},
             {"empty never fits", "", {"eng"}, false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_layer_fits(c.text, c.languages), c.fits);
    }
}

}  // namespace
}  // namespace kavrin_core::ocr
