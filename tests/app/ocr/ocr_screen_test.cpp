// The OCR screen: its page rules as tables, and the screen's open and recognition
// jobs driven headless with real Tesseract on pages made in the run.
#include "app/screens/ocr/screen.h"

#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "../shell/headless.h"
#include "app/icons.h"
#include "app/screens/ocr/panes.h"
#include "core/ocr/engine.h"
#include "core/ops/images_to_pdf.h"
#include "tests/fakes/translate_server.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "core/secrets/memory_store.h"
#include "tests/core/ocr/ocr_pages.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/item_probe.h"
#include "tests/support/png.h"
#include "tests/support/temp_dir.h"

namespace {

namespace so = kavrin_desktop::screens::ocr;
namespace od = kavrin_desktop::ocr_document;
namespace fs = std::filesystem;
using kavrin_test::TempDir;

// Builds the list 0 to n-1, the expected value when a rule must cover every page; range(0) gives
// an empty list.
std::vector<std::size_t> range(std::size_t n) {
    std::vector<std::size_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = i;
    return out;
}

// The second argument lists pages whose text layer does not fit the language, the third is an
// optional answer on redoing layers. With layers on 2 and 5 and page 5 misfitting, no answer
// redoes 5 and keeps 2, false keeps both, and true takes all ten pages.
TEST(OcrRules, NeededPagesSkipFittingTextLayersUnlessRedone) {
    od::OcrDocument doc(10);
    doc.receive_text_layer(2, "layer two");
    doc.receive_text_layer(5, "layer five");
    const std::vector<std::size_t> none;
    EXPECT_EQ(so::needed_pages(doc.pages(), none, std::nullopt), (std::vector<std::size_t>{0, 1, 3, 4, 6, 7, 8, 9}));
    EXPECT_EQ(so::needed_pages(doc.pages(), none, true), range(10));
    const std::vector<std::size_t> five{5};
    EXPECT_EQ(so::needed_pages(doc.pages(), five, std::nullopt), (std::vector<std::size_t>{0, 1, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(so::needed_pages(doc.pages(), five, false), (std::vector<std::size_t>{0, 1, 3, 4, 6, 7, 8, 9}));

    // With a layer on each of the three pages and redoing refused, nothing is left to recognise,
    // so the result is an empty list.
    od::OcrDocument layered(3);
    for (std::size_t i = 0; i < 3; ++i) layered.receive_text_layer(i, "text");
    EXPECT_TRUE(so::needed_pages(layered.pages(), none, false).empty());
    // A page recognised with OCR data is no kept layer: it is always covered.
    layered.receive(1, kavrin_core::ocr::OcrPage{});
    EXPECT_EQ(so::needed_pages(layered.pages(), none, false), (std::vector<std::size_t>{1}));
}

TEST(OcrRules, MismatchCacheHoldsForTheExactLanguageList) {
    // 200 Latin letters with none of the Uzbek Cyrillic marker letters.
    const std::string latin(200, 'a');
    // Three kinds of layer go in: none at all, one of 200 letters and one of only five.
    std::vector<std::optional<std::string>> layers{std::nullopt, latin, std::string("short")};
    so::MismatchCache cache;
    const std::vector<std::string> uzb_cyrl{"uzb_cyrl"};
    const auto first = cache.get(layers, uzb_cyrl);
    // The cached answer is compared with a direct call to the uncached rule, so this test stays
    // right if the rule's own limits change.
    EXPECT_EQ(first, so::layer_mismatches(layers, uzb_cyrl));
    // Hit: the layers are not looked at again for the same list.
    std::vector<std::optional<std::string>> other(3);
    // The same list is asked for with three absent layers. Getting the first answer back means the
    // key is the language list alone, so a caller that changes the layers must not count on this
    // cache to notice.
    EXPECT_EQ(cache.get(other, uzb_cyrl), first);
    // Miss: another list (here the same codes in another order) recomputes.
    const std::vector<std::string> two{"uzb_cyrl", "eng"}, swapped{"eng", "uzb_cyrl"};
    // This miss computes from the absent layers, finds no mismatch, and replaces the entry kept
    // for the first list.
    EXPECT_TRUE(cache.get(other, two).empty());
    EXPECT_TRUE(cache.holds(two));
    // The order of the codes is part of the key: "uzb_cyrl, eng" and "eng, uzb_cyrl" are two
    // different entries.
    EXPECT_FALSE(cache.holds(swapped));
    EXPECT_EQ(cache.get(layers, swapped), so::layer_mismatches(layers, swapped));
}

// The progress value is a count of finished targets and so also the index of the page at work. For
// targets 2, 5, 7 with one done, index 1 gives page 5. No progress yet means the first target, and
// a count equal to the list's length, or an empty list, means no page.
TEST(OcrRules, ThePageBeingRecognisedFollowsTheProgress) {
    struct Case {
        std::vector<std::size_t> targets;
        std::optional<std::size_t> done;
        std::optional<std::size_t> page;
    };
    const Case cases[] = {
        {{2, 5, 7}, 1, 5}, {{4, 9}, std::nullopt, 4}, {{4, 9}, 2, std::nullopt}, {{}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(so::recognising_page(c.targets, c.done), c.page);
}

// An estimate is a row count times 26.4. At width 512 a row holds 62 characters, so 62 take one
// row, 63 take two, and 200 take four (200 / 62 is about 3.2, rounded up). Empty text still counts
// as one row.
TEST(OcrRules, TextHeightsAndBlockTops) {
    struct Case {
        std::string text;
        float width;
        float rows;
    };
    const Case cases[] = {
        {"", 512, 1},
        {std::string(200, 'a'), 512, 4},
        {std::string(62, 'a'), 512, 1},
        {std::string(63, 'a'), 512, 2},
        {"one\ntwo\n", 512, 2},         // a final line feed starts no line
        {"one\r\n\r\nthree", 512, 3},  // an empty line still takes a row
        {std::string(100, 'a'), 4, 100},  // at least one character a row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(so::estimate_text_height(c.text, c.width), c.rows * 26.4f);
    }
    // Characters, not bytes.
    std::string cyrillic;
    for (int i = 0; i < 62; ++i) cyrillic += "д";
    // 62 Cyrillic letters are 124 bytes in UTF-8. Counted as bytes they would need two rows, so a
    // height of one row shows that characters are counted.
    EXPECT_FLOAT_EQ(so::estimate_text_height(cyrillic, 512), 26.4f);
    // A block has a floor of 286 here: empty text and the 200-letter text, whose four rows come to
    // only 105.6, both end up at that height.
    EXPECT_FLOAT_EQ(so::block_height("", 512), 286.0f);
    EXPECT_FLOAT_EQ(so::block_height(std::string(200, 'a'), 512), 286.0f);
    const std::vector<float> heights{286, 300, 100};
    // The first block starts at 16 and each next one 18 below the end of the one before: 16 + 286
    // + 18 = 320, then 320 + 300 + 18 = 638. The last height moves no top.
    EXPECT_EQ(so::tops_of(heights), (std::vector<float>{16, 320, 638}));
}

TEST(OcrRules, ToolbarWidthAndLanguageButton) {
    // The wide layout starts at exactly 1180, so the limit itself counts as wide.
    EXPECT_FALSE(so::toolbar_wide(1179));
    EXPECT_TRUE(so::toolbar_wide(1180));
    const std::vector<std::string> five{"A", "B", "C", "D", "E"}, three{"A", "B", "C"}, none;
    // At most three names are written out and the rest become a count: five names give three and
    // "+2", while exactly three get no suffix. An empty list shows the prompt passed in.
    EXPECT_EQ(so::languages_text(five, "pick"), "A, B, C +2");
    EXPECT_EQ(so::languages_text(three, "pick"), "A, B, C");
    EXPECT_EQ(so::languages_text(none, "pick"), "pick");
    // Both menu buttons end in the caret; the language button leads with the globe.
    namespace icons = kavrin_desktop::icons;
    EXPECT_EQ(so::languages_button(five, "pick"), fmt::format("{}  A, B, C +2  {}", icons::kGlobe, icons::kCaretDown));
    EXPECT_EQ(so::save_button(true, "Save"), fmt::format("{}  Save  {}", icons::kDownloadSimple, icons::kCaretDown));
    // Without room the save button drops its word and keeps both icons, so the menu can still be
    // recognised.
    EXPECT_EQ(so::save_button(false, "Save"), fmt::format("{}  {}", icons::kDownloadSimple, icons::kCaretDown));
}

TEST(OcrRules, WhatAPageBlockShows) {
    // A run over pages [2, 5, 7] at done 1: page 5 is recognised, 7 waits; page 0 has its
    // own text layer, page 1 was recognised and edited, page 3 is outside the run.
    od::OcrDocument doc(8);
    // The document is brought to each state through its own calls where possible: a text layer for
    // page 0, recognition results for 1 and 2. Page 1 then counts as edited because its text no
    // longer equals what was received.
    doc.receive_text_layer(0, "layer");
    doc.receive(1, kavrin_core::ocr::OcrPage{});
    doc.pages()[1].text = "typed";
    doc.receive(2, kavrin_core::ocr::OcrPage{});
    // Pages 5 and 7 share the status Running. The status alone cannot tell the page at work from a
    // waiting one, which is why block_look also takes a flag.
    for (std::size_t i : {5, 7}) doc.pages()[i].status = od::PageStatus::Running;
    struct Case {
        std::size_t page;
        bool running;
        bool text_layer, edited;
        std::optional<std::string_view> state;
    };
    // The state is a translation key rather than a shown text, and it is absent for finished
    // pages, which show their text instead.
    const Case cases[] = {
        {0, false, true, false, std::nullopt},
        {1, false, false, true, std::nullopt},
        {2, false, false, false, std::nullopt},
        {3, false, false, false, "ocr.page_pending"},
        {5, true, false, false, "ocr.page_running"},
        {7, false, false, false, "ocr.page_waiting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const auto look = so::block_look(doc.pages()[c.page], c.running);
        EXPECT_EQ(look.text_layer, c.text_layer);
        EXPECT_EQ(look.edited, c.edited);
        EXPECT_EQ(look.state, c.state);
    }
    // An edited page recognised again shows no edited badge while it runs.
    doc.pages()[1].status = od::PageStatus::Running;
    EXPECT_FALSE(so::block_look(doc.pages()[1], true).edited);
}

TEST(OcrRules, ThePreviewWidthAndWhereItIsLeftOut) {
    struct Case {
        float available;
        std::optional<so::PreviewWidth> want;
    };
    // The preview opens at 42 percent of the available width and may grow to 58 percent, with 240
    // as its minimum: at 1000 that is 420, 240 and 580. From 720 up there is a preview; at 719.9
    // there is none.
    const Case cases[] = {
        {719.9f, std::nullopt},
        {0, std::nullopt},
        {720, so::PreviewWidth{302.4f, 240, 417.6f}},
        {1000, so::PreviewWidth{420, 240, 580}},
        {2400, so::PreviewWidth{1008, 240, 1392}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available);
        const auto got = so::preview_width(c.available);
        // This has to be an ASSERT: past it, a present result guarantees a present expected value,
        // so the comparisons below can dereference both.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) continue;
        EXPECT_NEAR(got->width, c.want->width, 0.01f);
        // The minimum is a constant and is compared exactly. The other two come from float
        // products such as 720 * 0.42 and need a tolerance.
        EXPECT_EQ(got->min, c.want->min);
        EXPECT_NEAR(got->max, c.want->max, 0.01f);
    }
}

// An application context over a fresh folder, with the PDF engine and the
// Debian English model installed.
struct Fixture {
    // Must stay declared before ctx. Members are initialised in declaration order and ctx is built
    // from paths(dir), so with the two swapped it would read a folder object that does not exist
    // yet. The order also means ctx is destroyed before the folder.
    TempDir dir;
    kavrin_desktop::context::AppCtx ctx;

    // The job runner gets a callback that does nothing, since no window has to be redrawn here.
    // Finished jobs are picked up by poll_until instead. Secrets go to a memory store, so the
    // tests leave the desktop's keyring alone.
    Fixture()
        : ctx(paths(dir), kavrin_core::config::Settings::defaults(), kavrin_desktop::jobs::JobRunner([] {}),
              kavrin_core::secrets::MemoryStore::shared()) {
        // Fixes the language so that texts do not depend on the machine's locale; a test that
        // needs another one sets it after construction.
        ctx.i18n.locale = kavrin_desktop::i18n::Locale::En;
        // The folder name has to match the "best" variant that the tests pass to step.preset, as
        // the model is installed only there.
        fs::create_directories(ctx.paths.tessdata() / "best");
        fs::copy_file(fs::path(kavrin_test::ocr::DEBIAN_TESSDATA) / "eng.traineddata",
                      ctx.paths.tessdata() / "best" / "eng.traineddata");
    }
    // Static because it runs while ctx is still being initialised; it may use only the folder
    // handed to it and no other member.
    static kavrin_core::paths::AppPaths paths(const TempDir& dir) {
        auto p = kavrin_core::paths::AppPaths::rooted(dir.path() / "data", dir.path() / "config", dir.path() / "cache");
        (void)p.ensure();
        // Fills the engine's place in the data folder with a short text rather than a library, so
        // only the presence of the file can be relied on.
        dir.write("data/resources/pdfium/libpdfium.so", "engine");
        return p;
    }
};

// Polls until `done` holds; false after two minutes.
template <class Done>
bool poll_until(so::OcrScreen& screen, kavrin_desktop::context::AppCtx& ctx, Done done) {
    // A steady clock keeps the limit right even if the system time is changed while a test runs.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < end) {
        // Polling comes before the check, because poll is what moves a finished job's result into
        // the screen. Waiting on done alone would never see a change. It also means at least one
        // poll is made even when the condition already holds.
        screen.poll(ctx);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Turns the first page of a PDF into a picture without a text layer, by using the OCR engine's own
// page rendering at 150 dpi and writing the result as PNG. Nothing is recognised here. The checks
// are EXPECT because gtest's ASSERT macros return without a value and cannot be used in a function
// that returns a path.
fs::path scanned_png(const Fixture& f, const fs::path& pdf) {
    auto engine = f.ctx.kit().pdf();
    EXPECT_TRUE(engine);
    auto input = kavrin_core::ocr::OcrInput::open(*engine, pdf);
    EXPECT_TRUE(input);
    kavrin_core::ocr::OcrOptions options;
    options.tessdata = kavrin_test::ocr::DEBIAN_TESSDATA;
    options.languages = {"eng"};
    options.dpi = 150;
    auto ocr = kavrin_core::ocr::OcrEngine::create(options);
    EXPECT_TRUE(ocr);
    auto image = ocr->page_image(*engine, *input, 0);
    EXPECT_TRUE(image);
    // The name is fixed within the fixture's folder, so a second call with the same fixture writes
    // to the same file.
    const fs::path png = f.dir.path() / "scan_ocr.png";
    EXPECT_TRUE(kavrin_test::ocr::write_image(png, *image, IFF_PNG));
    return png;
}

// Both pages carry typed English text and the chosen language is English, so the layers fit. The
// document is complete as soon as the file is open, and the start panel that would offer
// recognition stays closed.
TEST(OcrScreen, APdfWithFittingTextLayersOpensIntoTheBlocks) {
    Fixture f;
    const fs::path pdf = f.dir.path() / "typed.pdf";
    const auto& english = kavrin_test::ocr::language_pages().front();
    ASSERT_TRUE(kavrin_test::ocr::make_pdf(pdf, {english, english}));
    so::OcrScreen screen;
    // Set before the file is opened, so that the language is already known when the layers are
    // read.
    screen.step.preset({{"eng"}, "best", 150});
    // The first entry is of a kind the screen does not open and does not even exist on disk. It
    // must be passed over in favour of the PDF behind it.
    screen.open_files({f.dir.path() / "notes.docx", pdf}, f.ctx);
    ASSERT_TRUE(screen.open_job);
    // An empty open_job marks the end of the attempt, whether it worked or not, so success is
    // checked separately through opened.
    ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.open_job; }));
    ASSERT_TRUE(screen.opened);
    EXPECT_EQ(screen.page_count(), 2u);
    EXPECT_TRUE(screen.document.is_complete());
    EXPECT_FALSE(screen.show_start);
    // Only the first ten characters of the first line are looked for, so differences in how the
    // rest is extracted do not matter.
    EXPECT_NE(screen.document.pages()[0].text.find(english.lines.front().substr(0, 10)), std::string::npos);
    EXPECT_FALSE(screen.has_unsaved_changes());
}

// The refusal comes from the call itself: no job is started, so there is nothing to poll for, and
// no path is taken over.
TEST(OcrScreen, OnlyAPdfOrImageIsOpened) {
    Fixture f;
    so::OcrScreen screen;
    screen.open_files({f.dir.path() / "notes.docx"}, f.ctx);
    EXPECT_FALSE(screen.open_job);
    EXPECT_FALSE(screen.path);
}

// A failed open takes back the path but not the entry in the recent list, so the list may hold
// files that could not be read.
TEST(OcrScreen, ADamagedPdfGivesOneToastAndStaysRecent) {
    Fixture f;
    const fs::path bad = f.dir.write("broken.pdf", "%PDF-1.7 not really");
    so::OcrScreen screen;
    screen.open_files({bad}, f.ctx);
    ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.open_job; }));
    EXPECT_EQ(f.ctx.toasts.size(), 1u);
    EXPECT_FALSE(screen.opened);
    EXPECT_FALSE(screen.path);
    ASSERT_FALSE(f.ctx.ui.recent.empty());
    EXPECT_EQ(f.ctx.ui.recent.front(), bad);
}

TEST(OcrScreen, ADamagedPdfIsReadAndRecognisedThroughThePageToolsCopy) {
    if (!kavrin_test::on_path("qpdf")) GTEST_SKIP() << "qpdf not installed";
    (void)kavrin_test::pdf::engine();  // bound for the process, as the program binds it
    for (const kavrin_test::pdf::DamagedPdf& c : kavrin_test::pdf::damaged_pdfs()) {
        SCOPED_TRACE(c.name);
        // A new fixture for each damaged file gives it an empty cache folder and an empty toast
        // list, so the checks on both are about this file alone.
        Fixture f;
        const fs::path file = f.dir.write("damaged.pdf", c.bytes);
        so::OcrScreen screen;
        screen.open_files({file}, f.ctx);
        ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.open_job; }));
        // On failure the first toast is printed as the reason. The list is tested first, since the
        // open may have failed without leaving one.
        ASSERT_TRUE(screen.opened) << (f.ctx.toasts.empty() ? "" : f.ctx.toasts.items[0].text);
        // The sizes must be those of the damaged document itself, so the repaired copy has to keep
        // the page geometry.
        EXPECT_EQ(screen.opened->page_sizes, (std::vector<std::pair<float, float>>{{c.width, c.height}}));
        ASSERT_TRUE(screen.opened->copy);
        // Copied out by value, because the path is needed after close, when the opened file that
        // holds it is gone.
        const fs::path folder = screen.opened->copy->path;
        EXPECT_EQ(folder.parent_path(), f.ctx.paths.cache / "preview");
        // The page's own text, then the recognised one.
        EXPECT_NE(screen.document.pages()[0].text.find("Potato"), std::string::npos);
        // The page already has its own text; naming page 0 in recognize recognises it all the
        // same.
        screen.step.preset({{"eng"}, "best", 150});
        screen.recognize(f.ctx, {0});
        ASSERT_TRUE(screen.run);
        ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.run; }));
        // The message after << is evaluated only when the expectation fails, so the empty optional
        // is not dereferenced on success. The same form is used in the tests below.
        EXPECT_FALSE(screen.run_error) << f.ctx.error_text(*screen.run_error);
        const auto& page = screen.document.pages()[0];
        // layer() is present only after recognition. Without this check the text looked for next
        // could still be the page's own text layer read at opening.
        ASSERT_TRUE(page.layer());
        EXPECT_NE(page.text.find("Potato"), std::string::npos) << page.text;
        EXPECT_TRUE(f.ctx.toasts.empty());
        // The copy goes with the file.
        screen.close();
        EXPECT_FALSE(fs::exists(folder));
    }
}

TEST(OcrScreen, APdfWithoutPagesIsSaidSoInTheInterfaceLanguage) {
    (void)kavrin_test::pdf::engine();
    Fixture f;
    // Russian is chosen so that a message fixed in English anywhere on the way to the toast would
    // show up as a difference.
    f.ctx.i18n.locale = kavrin_desktop::i18n::Locale::Ru;
    // A well-formed catalog with an empty page list: the file parses, so the failure comes from
    // having no pages and not from damaged syntax.
    const fs::path empty = f.dir.write(
        "empty.pdf", kavrin_test::pdf::hand_pdf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[]/Count 0>>"}));
    so::OcrScreen screen;
    screen.open_files({empty}, f.ctx);
    ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.open_job; }));
    EXPECT_FALSE(screen.opened);
    ASSERT_EQ(f.ctx.toasts.size(), 1u);
    EXPECT_EQ(f.ctx.toasts.items[0].text, f.ctx.t("viewer.pdf_no_pages"));
    // Comparing the toast with t() alone would also pass if the Russian text were missing and
    // English stood in for it. This rules that out.
    EXPECT_NE(f.ctx.t("viewer.pdf_no_pages"), "This PDF file has no pages. It may be damaged.");
}

// Follows a picture through the whole screen: a typed page is rendered to PNG, opened, recognised
// and saved as a searchable PDF. The picture has no text to begin with, so any words found at the
// end must come from recognition.
TEST(OcrScreen, APngOpensIntoTheStartPanelAndIsRecognised) {
    Fixture f;
    const fs::path pdf = f.dir.path() / "typed.pdf";
    const auto& english = kavrin_test::ocr::language_pages().front();
    ASSERT_TRUE(kavrin_test::ocr::make_pdf(pdf, {english}));
    const fs::path png = scanned_png(f, pdf);

    so::OcrScreen screen;
    screen.open_files({png}, f.ctx);
    ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.open_job; }));
    ASSERT_TRUE(screen.opened);
    // A picture brings no text layer, so the document is incomplete and the start panel opens.
    EXPECT_TRUE(screen.show_start);
    ASSERT_EQ(screen.page_count(), 1u);
    l_int32 w = 0, h = 0;
    // Leptonica returns 0 on success. The size is read from the file independently of the screen,
    // and one pixel must count as one unit of page size.
    ASSERT_EQ(pixReadHeader(png.c_str(), nullptr, &w, &h, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(screen.opened->page_sizes[0], std::make_pair(float(w), float(h)));

    screen.step.preset({{"eng"}, "best", 150});
    screen.start_recognition(f.ctx, false);
    // These states hold right after the start, before any poll: the panel closes, the target is
    // marked Running, and with no progress reported the first target counts as the page at work.
    EXPECT_FALSE(screen.show_start);
    ASSERT_TRUE(screen.run);
    EXPECT_EQ(screen.document.pages()[0].status, od::PageStatus::Running);
    EXPECT_EQ(screen.recognising(), 0u);
    ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.run; }));
    EXPECT_FALSE(screen.run_error) << f.ctx.error_text(*screen.run_error);
    EXPECT_TRUE(f.ctx.toasts.empty());
    const auto& page = screen.document.pages()[0];
    EXPECT_EQ(page.status, od::PageStatus::Done);
    ASSERT_TRUE(page.layer());
    const auto words = kavrin_test::ocr::words_of(english);
    EXPECT_NE(page.text.find(words.front()), std::string::npos) << page.text;
    // Starting a run stores its languages in the settings, so they are there for the next file.
    EXPECT_EQ(f.ctx.settings.ocr.languages, std::vector<std::string>{"eng"});

    ASSERT_TRUE(screen.can_save_pdf());
    const fs::path out = f.dir.path() / "searchable.pdf";
    screen.export_to(so::Export::Pdf, out, f.ctx);
    ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.save_job; }));
    ASSERT_EQ(f.ctx.toasts.size(), 1u);
    EXPECT_EQ(f.ctx.toasts.items[0].text, f.ctx.t("ocr.saved"));
    std::string text;
    // With "-" as the output name, pdftotext writes to standard output, which is captured in text.
    // This reads the text back with a program other than the one that wrote it.
    ASSERT_EQ(kavrin_test::run({"pdftotext", out.string(), "-"}, &text), 0);
    EXPECT_NE(text.find(words.front()), std::string::npos) << text;
}

// Reduces text to its words and line breaks: runs of white space become one space and blank lines
// vanish, so "Bir  bor\n\n ekan" gives "Bir bor" and "ekan". A form feed counts as white space
// too, so page ends from pdftotext leave no trace.
std::vector<std::string> words_per_line(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string joined;
        for (std::string w; words >> w;) joined += (joined.empty() ? "" : " ") + w;
        if (!joined.empty()) out.push_back(joined);
    }
    return out;
}

// A level Uzbek scan recognised on the screen and saved as a searchable PDF reads back in
// poppler, in both its orders, line for line as recognised: its nearly level baselines
// had its lines written turned, and poppler cut the words ("B / i / r bor ekan").
TEST(OcrScreen, ALevelUzbekScanSavedAsASearchablePdfReadsWholeInPoppler) {
    Fixture f;
    // Added beside the English model from the fixture; the screen looks for the language in this
    // folder under the code given to preset.
    fs::copy_file(fs::path(kavrin_test::ocr::DEBIAN_TESSDATA) / "uzb.traineddata",
                  f.ctx.paths.tessdata() / "best" / "uzb.traineddata");
    const kavrin_test::ocr::LanguagePage uzbek{
        "uzb",
        {"Bir bor ekan, bir yo\u02BBq ekan, qadim zamonda bir chol va kampir bor ekan. Ular tog\u02BB",
         "etagidagi kichik qishloqda yashar, har kuni ertalab bog\u02BBga chiqib daraxtlarni sug\u02BBorar",
         "va qo\u02BBshnilari bilan salomlashar ekan. Kunlardan bir kuni chol bozorga borib, u yerdan",
         "katta bir qovun va o\u02BBn ikkita non olib keldi. Kampir xursand bo\u02BBlib, dasturxon yozdi,"}};
    const fs::path pdf = f.dir.path() / "typed.pdf";
    ASSERT_TRUE(kavrin_test::ocr::make_pdf(pdf, {uzbek}, 0, 900));
    auto engine = f.ctx.kit().pdf();
    ASSERT_TRUE(engine);
    auto input = kavrin_core::ocr::OcrInput::open(*engine, pdf);
    ASSERT_TRUE(input);
    // The engine is created here only to render the page as a picture at 300 dpi. The recognition
    // under test is done later by the screen with its own engine.
    auto ocr = kavrin_core::ocr::OcrEngine::create({kavrin_test::ocr::DEBIAN_TESSDATA, {"uzb"}, 300, 3});
    ASSERT_TRUE(ocr);
    auto image = ocr->page_image(*engine, *input, 0);
    ASSERT_TRUE(image);
    const fs::path png = f.dir.path() / "scan.png";
    ASSERT_TRUE(kavrin_test::ocr::write_image(png, *image, IFF_PNG, 300));

    so::OcrScreen screen;
    screen.open_files({png}, f.ctx);
    ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.open_job; }));
    screen.step.preset({{"uzb"}, "best", 300});
    screen.start_recognition(f.ctx, false);
    ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.run; }));
    ASSERT_FALSE(screen.run_error) << f.ctx.error_text(*screen.run_error);
    // The PDF is compared with what was recognised and not with the typed lines, so a misread
    // letter does not fail the test. Only the number of lines has to match the typed page.
    const std::vector<std::string> recognised = words_per_line(screen.document.pages()[0].text);
    ASSERT_EQ(recognised.size(), uzbek.lines.size()) << screen.document.pages()[0].text;

    ASSERT_TRUE(screen.can_save_pdf());
    const fs::path out = f.dir.path() / "searchable.pdf";
    screen.export_to(so::Export::Pdf, out, f.ctx);
    ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.save_job; }));
    for (const char* mode : {"-layout", "-raw"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> argv{"pdftotext", "-enc", "UTF-8", out.string(), "-"};
        if (std::string_view(mode) == "-raw") argv.insert(argv.begin() + 1, mode);
        std::string text;
        ASSERT_EQ(kavrin_test::run(argv, &text), 0);
        EXPECT_EQ(words_per_line(text), recognised) << text;
    }
}

// Waits until the first page has been replaced, cancels, and then checks what a half-finished run
// leaves behind: recognised pages keep their result, the others go back to the text layer they
// had.
TEST(OcrScreen, PagesArriveOneByOneAndCancelGivesNoToast) {
    Fixture f;
    const fs::path pdf = f.dir.path() / "scan.pdf";
    const auto& english = kavrin_test::ocr::language_pages().front();
    // Pages of a run are recognised several at a time: enough of them that the last is
    // still to come when the first arrives.
    constexpr std::size_t kPages = 24;
    ASSERT_TRUE(kavrin_test::ocr::make_pdf(pdf, std::vector(kPages, english)));
    so::OcrScreen screen;
    screen.open_files({pdf}, f.ctx);
    ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.open_job; }));
    screen.step.preset({{"eng"}, "best", 100});
    // The pages have text layers that would normally be kept, so the test names all of them and
    // calls recognize directly.
    std::vector<std::size_t> all(kPages);
    for (std::size_t i = 0; i < kPages; ++i) all[i] = i;
    screen.recognize(f.ctx, all);
    // Each frame sees at most the pages recognised so far.
    ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return screen.document.pages()[0].layer().has_value(); }));
    // An ordered comparison of statuses: it relies on Done coming after Pending and Running in the
    // enumeration, so reordering that type would change its meaning.
    EXPECT_LT(screen.document.pages()[kPages - 1].status, od::PageStatus::Done);
    // Cancelling is only a request. The run stays set until a later poll picks up its end, hence
    // the wait that follows.
    screen.run->job.cancel();
    ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.run; }));
    EXPECT_TRUE(f.ctx.toasts.empty());
    ASSERT_TRUE(screen.run_error);
    // A cancelled run is kept in run_error like a failure, but without a toast. Code that reads
    // run_error has to tell the two apart by the kind.
    EXPECT_TRUE(screen.run_error->is<kavrin_desktop::jobs::JobError::Cancelled>());
    // The pages keep their own text layer where no recognised page replaced it; none stays running.
    std::size_t recognised = 0;
    for (const auto& page : screen.document.pages()) {
        EXPECT_EQ(page.status, od::PageStatus::Done);
        recognised += page.layer() ? 1 : 0;
    }
    // At least one, since the wait above ended on page 0 having a layer, and fewer than all, since
    // the cancel came before the last page.
    EXPECT_GE(recognised, 1u);
    EXPECT_LT(recognised, kPages);
}

// A screen over a file that is not read: the pages filled with the texts.
void fill(so::OcrScreen& screen, const fs::path& file, const std::vector<std::string>& texts) {
    // Sets the path directly and leaves opened empty, so no job starts and the file need not
    // exist. This is enough for tests of export, translation and undo, which work on the
    // document's texts.
    screen.path = file;
    screen.document = od::OcrDocument(texts.size());
    // Text received as a layer counts as saved, so has_unsaved_changes stays false until a test
    // alters a page itself.
    for (std::size_t i = 0; i < texts.size(); ++i) screen.document.receive_text_layer(i, texts[i]);
}

TEST(OcrOutput, TheSuggestedNameIsNumberedWhenTaken) {
    Fixture f;
    so::OcrScreen screen;
    // Without a path there is no folder or name to build on, so nothing is suggested.
    EXPECT_FALSE(screen.suggested_output(so::Export::Txt));
    screen.path = f.dir.path() / "scan.pdf";
    EXPECT_EQ(screen.suggested_output(so::Export::Docx), f.dir.path() / "scan_ocr.docx");
    f.dir.write("scan_ocr.txt", "taken");
    // The name is the source's stem plus "_ocr" and the export's extension, next to the source.
    // Only a file of the same full name forces a number: the existing .txt did not matter to the
    // .docx, and vice versa.
    EXPECT_EQ(screen.suggested_output(so::Export::Txt), f.dir.path() / "scan_ocr (2).txt");
}

TEST(OcrOutput, AWorkCopyIsNamedAndSavedAsTheFileTheUserChose) {
    Fixture f;
    const fs::path djvu = f.dir.path() / "books" / "atlas.djvu";
    const fs::path copy = f.dir.path() / "cache" / "preview" / "0123456789abcdef" / "atlas.pdf";
    // Registers the copy as standing in for the chosen file. This has to happen before the open,
    // which looks up the name to show.
    f.ctx.stand_in(copy, djvu);
    so::OcrScreen screen;
    screen.open(copy, f.ctx);
    // Checked without a single poll: the shown path and the recent entry are set by open itself
    // and do not wait for the file to be read. Neither file exists on disk here.
    EXPECT_EQ(screen.shown_path, djvu);
    EXPECT_EQ(f.ctx.ui.recent.front(), djvu);
    // The suggestion follows the chosen file's folder and stem, so an export does not land in the
    // cache folder beside the copy.
    EXPECT_EQ(screen.suggested_output(so::Export::Docx), djvu.parent_path() / "atlas_ocr.docx");
    screen.close();
    // Any other file is its own.
    EXPECT_EQ(f.ctx.shown(f.dir.path() / "scan.pdf"), f.dir.path() / "scan.pdf");
}

// An export works on the texts as they were when export_to was called. When it finishes, each
// page's saved text becomes the exported one and not the current one, which is how typing during
// the export stays marked as unsaved.
TEST(OcrOutput, ATextExportKeepsEmptyPagesAndLeavesLaterEditsUnsaved) {
    Fixture f;
    so::OcrScreen screen;
    fill(screen, f.dir.path() / "scan.pdf", {"one", "", "three"});
    screen.document.pages()[2].text = "three edited";
    const fs::path out = f.dir.path() / "scan_ocr.txt";
    screen.export_to(so::Export::Txt, out, f.ctx);
    // Changed after the call and before the first poll, so the save job is still pending from the
    // screen's point of view.
    screen.document.pages()[0].text = "one typed during the export";
    ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.save_job; }));
    ASSERT_EQ(f.ctx.toasts.size(), 1u);
    std::ifstream in(out, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    // Pages are joined by a form feed. The empty second page still has its place, which gives two
    // form feeds in a row and keeps page numbers in step with the scan.
    EXPECT_EQ(written, "one\f\fthree edited");
    EXPECT_TRUE(screen.has_unsaved_changes()) << "the edit made during the export is not in the file";
    EXPECT_EQ(screen.document.pages()[2].saved, "three edited");
    // The saved text is "one" while the page now reads "one typed during the export"; this
    // difference is what has_unsaved_changes reports.
    EXPECT_EQ(screen.document.pages()[0].saved, "one");

    // A folder that cannot be written: one toast, nothing marked saved.
    screen.export_to(so::Export::Txt, f.dir.path() / "missing" / "x.txt", f.ctx);
    ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.save_job; }));
    // The toast list is not cleared in between, so two means one for the good export and one for
    // the failed one.
    EXPECT_EQ(f.ctx.toasts.size(), 2u);
    EXPECT_EQ(screen.document.pages()[0].saved, "one");
}

TEST(OcrOutput, TheDocxExportReadsInLibreOffice) {
    Fixture f;
    so::OcrScreen screen;
    fill(screen, f.dir.path() / "scan.pdf", {"First page", "Second page"});
    const fs::path out = f.dir.path() / "scan_ocr.docx";
    screen.export_to(so::Export::Docx, out, f.ctx);
    ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.save_job; }));
    // Nothing was typed during this export, so the saved and current texts agree and no change is
    // left.
    EXPECT_FALSE(screen.has_unsaved_changes());
    const fs::path converted_dir = f.dir.path() / "converted";
    fs::create_directories(converted_dir);
    // LibreOffice gets a profile folder inside the fixture, apart from the user's own, so a
    // running instance or personal settings do not interfere.
    auto txt = kavrin_test::soffice_convert(out, "txt:Text (encoded):UTF8", converted_dir, f.dir.path() / "profile");
    ASSERT_TRUE(txt) << txt.error();
    std::ifstream in(*txt, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("First page"), std::string::npos) << text;
    EXPECT_NE(text.find("Second page"), std::string::npos) << text;
}

TEST(OcrOutput, TransliterationGoesThroughTheServiceAndIsUndone) {
    Fixture f;
    kavrin_test::TranslateServer server;
    // Has to be set before transliterate is called, so that the request goes to the local server.
    f.ctx.settings.translate.base_url = server.base_url();
    so::OcrScreen screen;
    fill(screen, f.dir.path() / "scan.pdf", {"salom", "dunyo"});
    screen.transliterate({kavrin_core::translate::ScriptLanguage::Uzbek, kavrin_core::translate::Script::Latin}, f.ctx);
    ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.transliterate_job; }));
    EXPECT_TRUE(f.ctx.toasts.empty());
    // The fake server answers in capitals. Such text cannot come from a transliteration done in
    // the program, so it shows that the reply was used, and for the right pages in the right
    // order.
    EXPECT_EQ(screen.document.texts(), (std::vector<std::string>{"SALOM", "DUNYO"}));
    EXPECT_TRUE(screen.undo());
    EXPECT_EQ(screen.document.texts(), (std::vector<std::string>{"salom", "dunyo"}));
    // The change to both pages was one undo step: the first undo restored them together, and
    // nothing is left for a second.
    EXPECT_FALSE(screen.undo());
}

// Page texts are trimmed, empty ones are left out and the rest joined by a blank line: " First ",
// "" and "Second" give "First\n\nSecond" with no extra gap for the empty page.
TEST(OcrOutput, TranslateHandsOverTheWholeText) {
    Fixture f;
    so::OcrScreen screen;
    fill(screen, f.dir.path() / "scan.pdf", {" First ", "", "Second"});
    screen.translate(f.ctx);
    // The screen does not switch pages itself. It leaves a request in the context, and taking it
    // out here stands for what the application does.
    auto request = f.ctx.take_pending();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->route, kavrin_desktop::route::Route::TextTranslate);
    ASSERT_TRUE(request->intent);
    EXPECT_EQ(*request->intent,
              kavrin_desktop::context::Intent{kavrin_desktop::context::Intent::Text{"First\n\nSecond"}});
}

TEST(OcrScreen, AFailureOnPageFourKeepsThreePagesAndRetryCoversTheRest) {
    Fixture f;
    const fs::path typed = f.dir.path() / "typed.pdf";
    const auto& english = kavrin_test::ocr::language_pages().front();
    ASSERT_TRUE(kavrin_test::ocr::make_pdf(typed, {english}));
    const fs::path png = scanned_png(f, typed);
    const fs::path six = f.dir.path() / "six.pdf", three = f.dir.path() / "three.pdf", scan = f.dir.path() / "scan.pdf";
    // Both files are made from the same picture, so the first three pages of the long and the
    // short file are alike and can be exchanged under the screen.
    ASSERT_TRUE(kavrin_core::ops::images_to_pdf(std::vector(6, png), six, kavrin_core::job::JobContext::silent()));
    ASSERT_TRUE(kavrin_core::ops::images_to_pdf(std::vector(3, png), three, kavrin_core::job::JobContext::silent()));
    // The screen works on a copy, so that the six-page original is still there to be put back for
    // the retry.
    fs::copy_file(six, scan);

    so::OcrScreen screen;
    screen.open_files({scan}, f.ctx);
    ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.open_job; }));
    ASSERT_EQ(screen.page_count(), 6u);
    EXPECT_TRUE(screen.show_start);
    // The file loses its last three pages under the screen: page 4 cannot be rendered.
    fs::copy_file(three, scan, fs::copy_options::overwrite_existing);
    screen.step.preset({{"eng"}, "best", 100});
    screen.start_recognition(f.ctx, false);
    ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.run; }));
    ASSERT_TRUE(screen.run_error);
    EXPECT_FALSE(screen.run_error->is<kavrin_desktop::jobs::JobError::Cancelled>());
    EXPECT_EQ(f.ctx.toasts.size(), 1u);
    // Page numbers in the document start at 0, so 3, 4 and 5 are the fourth to sixth pages.
    EXPECT_EQ(screen.document.missing(), (std::vector<std::size_t>{3, 4, 5}));
    // Pages that were not reached return to Pending. If one were left Running, its block would
    // show as waiting with no run behind it.
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(screen.document.pages()[i].status, i < 3 ? od::PageStatus::Done : od::PageStatus::Pending) << i;

    fs::copy_file(six, scan, fs::copy_options::overwrite_existing);
    screen.recognize(f.ctx, screen.document.missing());
    ASSERT_TRUE(screen.run);
    // The retry must cover just the missing pages, so the three good results are not recognised
    // again.
    EXPECT_EQ(screen.run->targets, (std::vector<std::size_t>{3, 4, 5}));
    // Starting a new run clears the old error at once, before the run has shown whether it
    // succeeds.
    EXPECT_FALSE(screen.run_error);
    ASSERT_TRUE(poll_until(screen, f.ctx, [&] { return !screen.run; }));
    EXPECT_FALSE(screen.run_error);
    EXPECT_TRUE(screen.document.is_complete());
    EXPECT_TRUE(screen.can_save_pdf());
}

// With unsaved edits, guard stores the action instead of running it, and answer decides: None
// leaves the question open, Cancel drops the action and keeps the text, Discard runs the action
// and loses the edits. One action is stored at a time.
TEST(OcrScreen, TheGuardKeepsOrDiscardsEdits) {
    Fixture f;
    so::OcrScreen screen;
    screen.document = od::OcrDocument(2);
    screen.document.receive_text_layer(0, "First");
    screen.document.pages()[0].text = "First edited";
    ASSERT_TRUE(screen.has_unsaved_changes());

    screen.guard({so::PendingAction::Pick{}}, f.ctx);
    screen.guard({so::PendingAction::Close{}}, f.ctx);  // replaces the stored action
    ASSERT_TRUE(screen.pending);
    EXPECT_TRUE(std::holds_alternative<so::PendingAction::Close>(screen.pending->kind));
    // None stands for a frame in which no button was pressed, so it must not change anything.
    screen.answer(so::GuardAnswer::None, f.ctx);
    EXPECT_TRUE(screen.pending);
    screen.answer(so::GuardAnswer::Cancel, f.ctx);
    EXPECT_FALSE(screen.pending);
    EXPECT_EQ(screen.document.pages()[0].text, "First edited");

    screen.guard({so::PendingAction::Close{}}, f.ctx);
    screen.answer(so::GuardAnswer::Discard, f.ctx);
    EXPECT_FALSE(screen.pending);
    // Discard really carried out the stored Close: the document is emptied and not merely marked
    // as unchanged.
    EXPECT_TRUE(screen.document.pages().empty());
    EXPECT_FALSE(screen.has_unsaved_changes());

    // Nothing unsaved: the action runs at once.
    screen.guard({so::PendingAction::Close{}}, f.ctx);
    EXPECT_FALSE(screen.pending);
}

TEST(OcrScreen, DrawsEveryStateInTheApplication) {
    kavrin_test::Headless h;
    fs::create_directories(h.ctx().paths.tessdata() / "best");
    const fs::path pdf = h.dir.path() / "typed.pdf";
    const auto& english = kavrin_test::ocr::language_pages().front();
    ASSERT_TRUE(kavrin_test::ocr::make_pdf(pdf, std::vector(40, english)));
    // Navigation is a request that a frame carries out, so one frame is drawn before the screen is
    // fetched.
    h.ctx().navigate(kavrin_desktop::route::Route::Ocr, {pdf});
    h.frame();
    // Cast to a reference, so a screen of another type on this route throws at once and does not
    // continue with a null pointer.
    auto& screen = dynamic_cast<so::OcrScreen&>(h.app->screen(kavrin_desktop::route::Route::Ocr));
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // There is no poll_until here: the application's own frames have to pick up the finished open
    // job, as they do in real use.
    while (!screen.opened && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        h.frame();
    }
    ASSERT_TRUE(screen.opened);
    for (int i = 0; i < 3; ++i) h.frame();
    // The state is switched by hand and drawn for several frames. These steps assert nothing and
    // are there to run the drawing code.
    screen.show_start = true;
    for (int i = 0; i < 3; ++i) h.frame();
    screen.show_start = false;
    screen.document.pages()[0].text = "edited";
    // The edit just before is needed: without unsaved text, guard would close the document at once
    // and no dialog would be drawn.
    screen.guard({so::PendingAction::Close{}}, h.ctx());
    h.frame();
    h.frame();
    ASSERT_TRUE(screen.pending);
    h.press_escape();
    h.frame();
    EXPECT_FALSE(screen.pending) << "Escape keeps editing";
    EXPECT_EQ(screen.document.pages()[0].text, "edited");
}

// The OCR route's screen over `count` US Letter pages that are not read from a file,
// each filled with a short text layer.
so::OcrScreen& adopt(kavrin_test::Headless& h, std::size_t count) {
    // The raw pointer is taken before ownership moves to the application. The returned reference
    // is therefore valid only as long as h's application keeps this screen.
    auto screen = std::make_unique<so::OcrScreen>();
    auto* raw = screen.get();
    // The PDF document is an empty object that cannot be rendered. Layout needs only the page
    // sizes, so tests that care about pictures must supply their own textures.
    raw->opened = so::Opened{kavrin_core::ocr::OcrInput{kavrin_core::pdf::PdfDocument{}},
                             std::vector<std::pair<float, float>>(count, {612, 792}),
                             std::vector<std::optional<std::string>>(count)};
    raw->path = h.dir.path() / "scan.pdf";
    raw->document = od::OcrDocument(count);
    // Indices start at 0 and the texts at 1: page index 2 reads "Text of page 3".
    for (std::size_t i = 0; i < count; ++i) raw->document.receive_text_layer(i, "Text of page " + std::to_string(i + 1));
    h.app->adopt_screen(kavrin_desktop::route::Route::Ocr, std::move(screen));
    // No files are passed along, so no open is started over the state set up above. The screen
    // appears with the next frame the caller draws.
    h.ctx().navigate(kavrin_desktop::route::Route::Ocr, {});
    return *raw;
}

// Page renders answered at once with a small picture; the pages asked for are kept.
// The render thread is detached and can still be answering after the test ends,
// so what it writes to is owned by the render function too.
struct ScriptedRenders {
    struct Asked {
        // Guards pages, which the render thread appends to while the test thread reads and clears
        // it.
        std::mutex lock;
        std::vector<std::size_t> pages;
    };
    std::shared_ptr<Asked> asked = std::make_shared<Asked>();

    kavrin_desktop::viewer::renderer::PageTextures textures() {
        namespace r = kavrin_desktop::viewer::renderer;
        // Captures a copy of the shared pointer and not this, so the list outlives the
        // ScriptedRenders object if a late request is still being answered.
        auto render = [asked = asked](const r::Request& request) -> std::optional<kavrin_core::pdf::RgbaImage> {
            std::lock_guard guard(asked->lock);
            asked->pages.push_back(request.key.page);
            kavrin_core::pdf::RgbaImage image;
            image.width = image.height = 2;
            // Two by two pixels of four bytes each make the 16 bytes.
            image.pixels.assign(16, 200);
            return image;
        };
        return r::PageTextures(kavrin_desktop::text::Context::current().texture_sink(),
                               r::PageRenderer(render, std::make_shared<const std::function<void()>>([] {})));
    }
    // Returns the pages asked for since the last call and empties the list, so calling it and
    // ignoring the result serves as a reset. Repeated requests for a page are merged by the set.
    std::set<std::size_t> take() {
        std::lock_guard guard(asked->lock);
        std::set<std::size_t> out(asked->pages.begin(), asked->pages.end());
        asked->pages.clear();
        return out;
    }
};

// The scroll area of the text pane.
ImGuiWindow* text_scroll() {
    // Dear ImGui names a child window after its parent, a slash, its own name and an id, so the
    // part after the last slash is compared and the id ignored. For a name without a slash, rfind
    // gives npos, and adding 1 wraps to 0, which takes the whole name.
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view name(w->Name); name.substr(name.rfind('/') + 1).starts_with("ocr-text-pane_")) return w;
    return nullptr;
}

// The preview pages drawn in the last frame.
std::set<std::size_t> drawn_pages(const kavrin_test::ItemProbe& probe, std::size_t count, std::size_t from) {
    // The probe's log keeps growing over all frames. The caller notes its length before a frame
    // and passes it as from, which limits the search to items added since.
    std::set<std::size_t> out;
    for (std::size_t at = from; at < probe.log().size(); ++at)
        for (std::size_t i = 0; i < count; ++i)
            if (probe.log()[at] == so::page_id(i)) out.insert(i);
    return out;
}

TEST(OcrPanes, ThePreviewPaintsAndRequestsOnlyThePagesInView) {
    kavrin_test::Headless h;
    so::OcrScreen& screen = adopt(h, 40);
    kavrin_test::ItemProbe probe(kavrin_desktop::text::Context::current());
    ScriptedRenders renders;
    h.frame();
    // Replaced only after the first frame, when the screen is in place. From then on the pages
    // asked for are recorded and no real rendering is needed.
    screen.textures.emplace(renders.textures());
    const auto sink = std::dynamic_pointer_cast<kavrin_desktop::text::FakeTextureSink>(
        kavrin_desktop::text::Context::current().texture_sink());
    ASSERT_TRUE(sink);

    // Draws frames until the page's texture has been uploaded, then compares three sets: the pages
    // drawn, the pages asked for, and the pane's visible rectangle. The view must not move during
    // one call, because requests are gathered over all its frames while drawn holds only the last.
    auto check_view = [&](std::size_t page) {
        SCOPED_TRACE(page);
        std::set<std::size_t> drawn;
        std::set<std::size_t> asked;
        // Renders come back from their thread: frames until the page in view has its texture.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool uploaded = false;
        while (!uploaded && std::chrono::steady_clock::now() < end) {
            const std::size_t from = probe.log().size();
            h.frame();
            drawn = drawn_pages(probe, 40, from);
            for (std::size_t p : renders.take()) asked.insert(p);
            // A dropped record does not count, since the sink also keeps the history of textures
            // that were released.
            for (const auto& record : sink->records())
                uploaded |= record.name == "pdf-Page-" + std::to_string(page) && !record.dropped;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(uploaded);
        ASSERT_TRUE(screen.preview_rect);
        EXPECT_TRUE(drawn.contains(page));
        EXPECT_LE(drawn.size(), 3u) << "a page fills most of the pane";
        for (std::size_t p : drawn) {
            const auto rect = probe.rect(so::page_id(p));
            ASSERT_TRUE(rect);
            EXPECT_TRUE(rect->Overlaps(*screen.preview_rect)) << p << " is drawn out of view";
        }
        // A request for a page that is not drawn would waste a render, and with 40 pages such
        // waste would grow with the document.
        for (std::size_t p : asked) EXPECT_TRUE(drawn.contains(p)) << p << " was rendered out of view";
    };
    check_view(0);
    screen.preview_scroll_to = 20;
    // Discards requests still listed from the view at page 0; otherwise they would be held against
    // the view at page 20.
    renders.take();
    check_view(20);
    EXPECT_EQ(screen.preview_page, 20u);
    // The textures of pages far from the view are dropped.
    for (const auto& record : sink->records()) {
        if (record.name == "pdf-Page-0") {
            EXPECT_TRUE(record.dropped);
        }
    }
}

TEST(OcrPanes, AClickInThePreviewScrollsTheTextToThatPage) {
    kavrin_test::Headless h;
    so::OcrScreen& screen = adopt(h, 40);
    kavrin_test::ItemProbe probe(kavrin_desktop::text::Context::current());
    for (int i = 0; i < 3; ++i) h.frame();
    ASSERT_EQ(screen.preview_page, 0u);
    // The second page shows below the first: clicked near its top-left corner.
    ASSERT_TRUE(probe.click(so::page_id(1), [&] { h.frame(); }, ImVec2(20, 20)));
    EXPECT_EQ(screen.synced_page, 1u);
    for (int i = 0; i < 4; ++i) h.frame();
    // The text pane followed with that block at its top, and the preview's own focus page
    // (still the first) did not undo it.
    ImGuiWindow* text = text_scroll();
    ASSERT_NE(text, nullptr);
    // Block tops include a margin of 16 above the first block. Taking it off leaves the same space
    // above block 1 as block 0 has at the start.
    EXPECT_FLOAT_EQ(text->Scroll.y, screen.text_pane.tops[1] - 16);
    EXPECT_EQ(screen.synced_page, 1u);
    EXPECT_EQ(screen.preview_page, 0u);

    // Scrolling the preview under the pointer leads: the text pane goes to its page.
    screen.preview_scroll_to = 30;
    for (int i = 0; i < 4; ++i) h.frame();
    EXPECT_EQ(screen.preview_page, 30u);
    EXPECT_EQ(screen.synced_page, 30u);
    EXPECT_FLOAT_EQ(text->Scroll.y, screen.text_pane.tops[30] - 16);
}

TEST(OcrPanes, TypingIntoAPageEditsItsTextAndScrollsThePreview) {
    kavrin_test::Headless h;
    so::OcrScreen& screen = adopt(h, 40);
    kavrin_test::ItemProbe probe(kavrin_desktop::text::Context::current());
    for (int i = 0; i < 3; ++i) h.frame();
    ASSERT_FALSE(screen.has_unsaved_changes());
    // Only blocks near the view are laid out.
    EXPECT_TRUE(probe.rect(so::text_id(2)));
    // A block far below the view has no rectangle at all. The probe can therefore type only into
    // blocks near the view, and page 2 was chosen for that.
    EXPECT_FALSE(probe.rect(so::text_id(39)));

    ASSERT_TRUE(probe.type(so::text_id(2), "Z", [&] { h.frame(); }));
    const std::string& text = screen.document.pages()[2].text;
    EXPECT_NE(text.find('Z'), std::string::npos) << text;
    // Exactly one byte longer: the letter was inserted and replaced nothing. Where it lands
    // depends on the cursor, so the position is not checked.
    EXPECT_EQ(text.size(), std::string("Text of page 3").size() + 1);
    EXPECT_TRUE(screen.has_unsaved_changes());
    EXPECT_EQ(screen.synced_page, 2u);
    for (int i = 0; i < 3; ++i) h.frame();
    // Typing makes the text pane lead. The preview follows some frames later, and must not then
    // send its own page back as a new target.
    EXPECT_EQ(screen.preview_page, 2u) << "the preview scrolls to the page typed in";
    EXPECT_EQ(screen.synced_page, 2u);
}

TEST(OcrPanes, ThePreviewSplitterKeepsItsRangeAndNarrowWindowsHideIt) {
    kavrin_test::Headless h;
    so::OcrScreen& screen = adopt(h, 3);
    kavrin_test::ItemProbe probe(kavrin_desktop::text::Context::current());
    auto frame = [&] { h.frame(); };
    for (int i = 0; i < 2; ++i) frame();
    ASSERT_TRUE(screen.preview_rect);
    ASSERT_TRUE(screen.text_pane.rect);
    // The width shared by both panes, from the preview's left edge to the text pane's right edge;
    // this is the value that preview_width divides up.
    const float available = screen.text_pane.rect->Max.x - screen.preview_rect->Min.x;
    const auto range = so::preview_width(available);
    ASSERT_TRUE(range);
    EXPECT_NEAR(screen.preview_rect->GetWidth(), range->width, 0.5f);

    // The drag goes far beyond any allowed width on purpose, so the result shows the limit and not
    // the distance. The drag to the left does the same for the minimum of 240.
    ASSERT_TRUE(probe.drag(so::preview_splitter_id(), ImVec2(2000, 0), frame));
    frame();
    EXPECT_NEAR(screen.preview_rect->GetWidth(), range->max, 0.5f);
    ASSERT_TRUE(probe.drag(so::preview_splitter_id(), ImVec2(-2000, 0), frame));
    frame();
    EXPECT_NEAR(screen.preview_rect->GetWidth(), 240.0f, 0.5f);

    // Too narrow for the preview, whatever the toggle says: the text pane alone leads.
    ImGui::GetIO().DisplaySize = ImVec2(760, 820);
    frame();
    // The user's choice is left as it was and only the drawing is suppressed, so the preview can
    // return when the window is widened.
    EXPECT_TRUE(screen.show_preview);
    EXPECT_FALSE(screen.preview_rect);
    ASSERT_TRUE(screen.text_pane.rect);
    EXPECT_LT(screen.text_pane.rect->GetWidth(), 720.0f);
}

// A 300 dpi A4 scan is 2480 x 3508 pixels: its page fits the preview's width, as a page does.
TEST(OcrPanes, AWideImageFitsThePreviewAsAPage) {
    kavrin_test::Headless h;
    so::OcrScreen& screen = adopt(h, 1);
    const fs::path scan = h.dir.path() / "scan.png";
    // The picture is only 8 by 8, while the sizes set below claim thousands of pixels. The layout
    // must therefore follow page_sizes and not the decoded picture.
    std::ofstream(scan, std::ios::binary) << kavrin_test::rgb_png(8, 8, [](std::uint32_t, std::uint32_t) {
        return kavrin_test::Rgb{255, 255, 255};
    });
    for (const std::pair<float, float> size : {std::pair{2480.0f, 3508.0f}, {4000.0f, 3000.0f}, {612.0f, 792.0f}}) {
        SCOPED_TRACE(size.first);
        screen.opened = so::Opened{kavrin_core::ocr::OcrInput{kavrin_core::ocr::ImageFile{scan}}, {size}, {std::nullopt}};
        kavrin_test::ItemProbe probe(kavrin_desktop::text::Context::current());
        h.frame();
        h.frame();
        ASSERT_TRUE(screen.preview_rect);
        const auto page = probe.rect(so::page_id(0));
        ASSERT_TRUE(page);
        EXPECT_GE(page->Min.x, screen.preview_rect->Min.x) << "cut at the left";
        EXPECT_LE(page->Max.x, screen.preview_rect->Max.x) << "cut at the right";
        EXPECT_GT(page->GetWidth(), screen.preview_rect->GetWidth() * 0.8f) << "the page fills the pane's width";
        // Height over width has to match the source, for example 3508 / 2480, about 1.41, for the
        // upright scan and 0.75 for the landscape one, so fitting the width must scale both sides
        // alike.
        EXPECT_NEAR(page->GetHeight() / page->GetWidth(), size.second / size.first, 0.01f);
    }
}

// The glyph quads a window drew last frame: four vertices of the font's texture each.
std::vector<ImRect> glyph_quads(const ImGuiWindow& window) {
    // Plain fills take their colour from the font texture's white pixel, so a vertex with that
    // coordinate belongs to a shape and not to a letter.
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    std::vector<ImRect> out;
    const auto& v = window.DrawList->VtxBuffer;
    // Shape vertices are skipped one at a time and glyphs four at a time. This relies on the four
    // vertices of a glyph lying together; the bound keeps v[i + 2] and the rest of a quad inside
    // the buffer.
    for (int i = 0; i + 3 < v.Size;) {
        if (v[i].uv.x == white.x && v[i].uv.y == white.y) {
            ++i;
            continue;
        }
        // The vertices go round the quad, so the first and the third are opposite corners and give
        // its rectangle.
        out.emplace_back(v[i].pos, v[i + 2].pos);
        i += 4;
    }
    return out;
}

TEST(OcrPanes, ANarrowStatusBarNeverPrintsOneTextOverAnother) {
    kavrin_test::Headless h;
    so::OcrScreen& screen = adopt(h, 1);
    // The long name, the error and the edit each add something to the bar, and the 700-wide window
    // leaves too little room for it all. This is the case where texts could run into each other.
    screen.path = h.dir.path() / "a scan with a rather long name from the office.pdf";
    screen.run_error = kavrin_desktop::jobs::JobError::from(kavrin_core::CoreError::network("no route to host"));
    screen.document.pages()[0].text = "edited";
    ImGui::GetIO().DisplaySize = ImVec2(700, 820);
    for (int i = 0; i < 3; ++i) h.frame();
    const ImGuiWindow* status = nullptr;
    for (const ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name).find("/ocr-status_") != std::string_view::npos) status = w;
    ASSERT_TRUE(status);
    const auto quads = glyph_quads(*status);
    // Without enough glyphs the pair loop below would pass with nothing to compare.
    ASSERT_GT(quads.size(), 20u);
    for (std::size_t a = 0; a < quads.size(); ++a) {
        for (std::size_t b = a + 1; b < quads.size(); ++b) {
            ImRect both = quads[a];
            // For rectangles that do not meet, ClipWith leaves a maximum below the minimum. Two
            // negative sides would multiply to a positive area, so width and height are each
            // tested before the area.
            both.ClipWith(quads[b]);
            // Neighbouring letters may touch; letters of two texts drawn over each other overlap.
            const float smaller = std::min(quads[a].GetArea(), quads[b].GetArea());
            ASSERT_FALSE(both.GetWidth() > 0 && both.GetHeight() > 0 && both.GetArea() > 0.3f * smaller)
                << "glyphs " << a << " and " << b << " overlap at x " << both.Min.x;
        }
    }
}

TEST(OcrPanes, AnImagePreviewIsDecodedOnceAndAFailureShowsInPlace) {
    kavrin_test::Headless h;
    // A large picture shrunk to the largest texture side, and one whose header reads but whose data is cut.
    const std::string png = kavrin_test::rgb_png(300, 150, [](std::uint32_t x, std::uint32_t) {
        // The cast wraps for columns from 256 on; only the picture's size matters to this test.
        return kavrin_test::Rgb{static_cast<std::uint8_t>(x), 0, 0};
    });
    const fs::path good = h.dir.write("wide.png", png);
    // Half of the bytes keep the header at the front but lose part of the image data, so the size
    // can be read and decoding fails.
    const fs::path cut = h.dir.write("cut.png", png.substr(0, png.size() / 2));
    // The sink accepts at most 100 pixels a side, so the 300 by 150 picture must arrive as 100 by
    // 50 with its proportions kept.
    auto sink = std::make_shared<kavrin_desktop::text::FakeTextureSink>(100);
    // Installed before the navigation, so that the very first upload already goes to this sink and
    // is counted.
    kavrin_desktop::text::Context::current().set_texture_sink(sink);
    h.ctx().navigate(kavrin_desktop::route::Route::Ocr, {good});
    h.frame();
    auto& screen = dynamic_cast<so::OcrScreen&>(h.app->screen(kavrin_desktop::route::Route::Ocr));
    // Draws frames until the condition holds or 20 seconds pass. The condition is evaluated once
    // more at the end, so a result from the last frame still counts.
    auto frames_until = [&](auto done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            h.frame();
        }
        return done();
    };
    ASSERT_TRUE(frames_until([&] { return screen.image_preview.texture() != nullptr; }));
    // More frames after the texture is there: decoding or uploading again in each frame would add
    // records.
    for (int i = 0; i < 5; ++i) h.frame();
    ASSERT_EQ(sink->records().size(), 1u) << "one upload for the path";
    EXPECT_EQ(sink->records()[0].width, 100);
    EXPECT_EQ(sink->records()[0].height, 50);
    EXPECT_FALSE(screen.textures) << "no page renderer for an image";

    screen.open_files({cut}, h.ctx());
    ASSERT_TRUE(frames_until([&] { return screen.image_preview.error().has_value(); }));
    ASSERT_TRUE(screen.opened) << "the header alone opens the file";
    EXPECT_EQ(screen.image_preview.texture(), nullptr);
    // The error names the file, and no toast is raised, since the message is already shown where
    // the picture would be.
    EXPECT_NE(h.ctx().error_text(*screen.image_preview.error()).find("cut.png"), std::string::npos);
    EXPECT_TRUE(h.ctx().toasts.empty());
}

}  // namespace

namespace {

// A page's recognised text as its block lays it out: a paragraph whose first strong
// letter reads from the right (Arabic, Hebrew; each of its wrapped rows) ends at the
// right edge, a left-to-right one and one without strong letters start at the left.
TEST(OcrPaperText, RightToLeftParagraphsAreAlignedRight) {
    // No Headless is used here, so the test makes the ImGui context that the text code draws its
    // fonts from.
    ImGuiContext* imgui = ImGui::CreateContext();
    kavrin_desktop::text::Context ui;
    const float wrap = 300.0f;
    std::string arabic;
    // Repeated twelve times so that the paragraph is wider than 300 and has to wrap, which the row
    // count at the end confirms.
    for (int i = 0; i < 12; ++i) arabic += i ? " مرحبا بالعالم" : "مرحبا بالعالم";
    const std::string text = "Salom dunyo\n" + arabic + "\n2024\nשלום עולם, Salom\n(مرحبا) kitob";
    const auto galley = so::paper_layouter(ui, text, wrap);
    ASSERT_TRUE(galley);
    // Rows of each paragraph, and whether each must end at the right.
    std::vector<std::pair<std::size_t, bool>> paragraphs;
    // In order: Latin, Arabic, digits only, Hebrew followed by Latin, and a bracket before Arabic.
    // The fourth shows that the first strong letter decides for the whole paragraph, the fifth
    // that a neutral sign in front is passed over.
    const std::vector<bool> right = {false, true, false, true, true};
    std::size_t paragraph = 0, rows_of_arabic = 0;
    for (const auto& row : galley->rows) {
        ASSERT_LT(paragraph, right.size());
        SCOPED_TRACE(paragraph);
        if (right[paragraph]) {
            EXPECT_NEAR(row.rect.Max.x, wrap, 0.5f);
            // A left edge above zero shows that the row was moved to the right, and does not
            // merely touch the right edge by filling the whole width.
            EXPECT_GT(row.rect.Min.x, 0.0f);
        } else {
            EXPECT_FLOAT_EQ(row.rect.Min.x, 0.0f);
        }
        rows_of_arabic += paragraph == 1;
        // Only a real line feed moves on to the next paragraph. Wrapped rows keep the index, so
        // each row of the Arabic paragraph is checked for the right edge.
        if (row.ends_with_newline) ++paragraph;
    }
    // The last paragraph has no line feed after it, so the index stops at 4 and not at 5; a
    // smaller value would mean that paragraphs were lost.
    EXPECT_EQ(paragraph, right.size() - 1);
    EXPECT_GE(rows_of_arabic, 2u);
    // Left-to-right text alone is laid out as before.
    const auto latin = so::paper_layouter(ui, "Salom dunyo\nIkkinchi qator", wrap);
    for (const auto& row : latin->rows) EXPECT_FLOAT_EQ(row.rect.Min.x, 0.0f);
    ImGui::DestroyContext(imgui);
}

}  // namespace

