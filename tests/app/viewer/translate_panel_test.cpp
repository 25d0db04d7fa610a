// The page translation panel driven headless over PDFs made in the test, the
// loopback translation service, a hand-moved clock and real Tesseract.
#include "app/viewer/translate_panel.h"

#include <leptonica/allheaders.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/job_view.h"
#include "core/ops/images_to_pdf.h"
#include "core/paths.h"
#include "core/secrets/memory_store.h"
#include "tests/app/home/panel.h"
#include "tests/core/ocr/ocr_pages.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/fakes/model_host.h"
#include "tests/fakes/translate_server.h"
#include "tests/support/temp_dir.h"

namespace kavrin_desktop::viewer::translate_panel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_test::TranslateServer;

// Each test plays the program's part for one TranslatePanel: it sets doc and path, draws frames
// for a page, and reads the panel's public state and the loopback server's request log. Drawing
// drives everything, since a frame may start a page read or a translation, and later frames bring
// its result into page_texts, cache, failed or failure. Two times run side by side: jobs take real
// time, which pump sleeps through, while the settle rule sees only clock, which moves when a test
// adds to it. So the usual order is ready for a page, then wait_out, then pump until the result is
// there.
constexpr const char* kPages[] = {"The river runs past the old mill.", "Second page about the northern hills.",
                                  "Third page with a short note."};

// One font atlas for every test (baking it takes a while), built in the first context.
ImFontAtlas* atlas() {
    // Never deleted on purpose of sharing: a context created with an atlas passed in does not own
    // it, so DestroyContext in one test leaves the fonts for the next.
    static ImFontAtlas* shared = new ImFontAtlas();
    return shared;
}

// Members are built before the constructor body runs, so host_ and panel exist before there is an
// ImGui context. They are destroyed in reverse order, which ends panel before ctx_, the server and
// the temporary directory.
class TranslatePanelTest : public ::testing::Test {
protected:
    TranslatePanelTest() {
        gui_ = ImGui::CreateContext(atlas());
        ImGui::SetCurrentContext(gui_);
        ImGuiIO& io = ImGui::GetIO();
        // Only the first fixture in the process gets in here. GetTexDataAsAlpha8 is called for its
        // side effect of building the atlas, which ImGui needs before a frame can start; the
        // pixels themselves are not used.
        if (!io.Fonts->IsBuilt()) {
            theme::install_fonts(io.Fonts);
            unsigned char* pixels = nullptr;
            int w = 0, h = 0;
            io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
        }
        // With no file name ImGui neither loads nor saves window state, so one test cannot
        // influence the layout of another.
        io.IniFilename = nullptr;
        // No platform backend fills this in, so the size has to be set by hand before the first
        // frame.
        io.DisplaySize = ImVec2(1240, 820);
        ctx_ = std::make_unique<context::AppCtx>(make_paths(), kavrin_core::config::Settings::defaults(),
                                                 jobs::JobRunner([] {}), kavrin_core::secrets::MemoryStore::shared());
        // The locale is fixed because widget ids are hashed from visible labels; the close button
        // below is looked up by its English text.
        ctx_->i18n.locale = i18n::Locale::En;
        ctx_->settings.translate.base_url = server_.base_url();
        ctx_->settings.translate.default_target = "eng_Latn";
        // The lambda reads the member on each call, so adding to clock is seen by the very next
        // frame.
        panel.now = [this] { return clock; };
    }
    ~TranslatePanelTest() override {
        // Members outlive this body, so the panel is emptied here, while the ImGui context still
        // exists, rather than after DestroyContext.
        panel = TranslatePanel{};
        ImGui::DestroyContext(gui_);
    }

    kavrin_core::paths::AppPaths make_paths() {
        // Data, configuration and cache all lie in the temporary directory; only the resources
        // come from the place of the running test binary.
        auto paths = kavrin_core::paths::AppPaths::rooted(dir / "data", dir / "config", dir / "cache");
        paths.resources = kavrin_core::paths::resources_beside(fs::read_symlink("/proc/self/exe"));
        (void)paths.ensure();
        return paths;
    }

    // A PDF of text pages, opened.
    kavrin_core::pdf::PdfDocument text_pdf(const std::vector<std::string>& texts) {
        std::vector<kavrin_test::pdf::PagePlan> plans;
        for (const std::string& t : texts) {
            kavrin_test::pdf::PagePlan plan;
            // An empty string gives a page with no text at all.
            if (!t.empty()) plan.texts = {{72, 700, 14, t}};
            plans.push_back(plan);
        }
        // Also sets the path that frame hands to the panel together with doc. A second call writes
        // over the same file.
        path = dir / "doc.pdf";
        EXPECT_TRUE(kavrin_test::pdf::make_pdf(path, plans));
        return open(path);
    }
    kavrin_core::pdf::PdfDocument open(const fs::path& file) {
        auto doc = kavrin_test::pdf::engine().open(file, std::nullopt);
        EXPECT_TRUE(doc) << doc.error().display();
        return *doc;
    }

    // Returns what the panel's ui returned, which is false in the frame where the panel asks to be
    // closed.
    bool frame(std::size_t page) {
        bool open = true;
        host_.frame([&] { open = panel.ui(*ctx_, doc, page, path); });
        return open;
    }
    // Frames (with real time passing for the jobs, none on the panel's clock) until `done`.
    void pump(std::size_t page, const std::function<bool()>& done) {
        // The condition is tested before each frame, so nothing is drawn if it already holds. The
        // limit is 4000 rounds of at least 5 ms, about 20 seconds, and a failed assertion ends
        // pump, not the calling test.
        for (int i = 0; i < 4000 && !done(); ++i) {
            frame(page);
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(done());
    }
    // The page read and the language list loaded: the next frame asks the settle rule.
    void ready(std::size_t page) {
        // An entry in page_texts means the read has ended, even if the text is empty.
        pump(page, [&] { return panel.page_texts.contains(page) && !panel.languages.languages().empty(); });
    }
    // A waiting frame starts the settle count, a frame the settle time later translates.
    void wait_out(std::size_t page) {
        frame(page);
        clock += TranslatePanel::kSettle;
        frame(page);
    }
    std::optional<ImVec2> find(ImGuiID id, std::size_t page) {
        return host_.find(id, [&] { (void)panel.ui(*ctx_, doc, page, path); });
    }
    // Drops the result of ui, so a test that needs the closing frame has to move the mouse itself
    // and call frame.
    void click(ImVec2 at, std::size_t page) {
        host_.click(at, [&] { (void)panel.ui(*ctx_, doc, page, path); });
    }
    ImGuiID primary_id(std::string_view glyph, std::string_view key) {
        // ImGui hashes the whole label, including the part after ## that is not shown, so glyph,
        // two spaces, text and suffix must match the panel's label byte for byte.
        const std::string label = std::string(glyph) + "  " + std::string(ctx_->i18n.t(key)) + "##primary";
        return kavrin_test::Panel::child(host_.window_id(), label);
    }

    kavrin_test::TempDir dir;
    TranslateServer server_;
    ImGuiContext* gui_ = nullptr;
    std::unique_ptr<context::AppCtx> ctx_;
    kavrin_test::Panel host_{420, 760};
    TranslatePanel panel;
    TranslatePanel::Clock::time_point clock{};
    kavrin_core::pdf::PdfDocument doc;
    fs::path path;
};

TEST(TranslationKey, EqualAndHashedByAllThreeFields) {
    const auto a = TranslationKey::make(1, "auto", "eng_Latn");
    EXPECT_EQ(a, TranslationKey::make(1, "auto", "eng_Latn"));
    EXPECT_NE(a, TranslationKey::make(2, "auto", "eng_Latn"));
    // Swapping source and target gives another key.
    EXPECT_NE(a, TranslationKey::make(1, "eng_Latn", "auto"));
    TranslationCache cache;
    cache.insert(a, "one");
    // Inserting under an equal key replaces the value: the size stays 1 and get returns the second
    // text.
    cache.insert(TranslationKey::make(1, "auto", "eng_Latn"), "two");
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(*cache.get(a), "two");
    EXPECT_EQ(cache.get(TranslationKey::make(1, "auto", "rus_Cyrl")), nullptr);
    cache.clear();
    EXPECT_EQ(cache.get(a), nullptr);
}

TEST(TranslatePanelText, BlankAndGarbledTextsNeedOcr) {
    // An empty want means the text is usable and no reason is given.
    struct Case { std::string_view text; std::optional<std::string_view> want; };
    // White space alone counts as no text, and garbled text has a reason of its own. Bytes outside
    // ASCII are not enough to be garbled: the last row has them and expects no reason.
    for (const Case& c : std::initializer_list<Case>{
             {"", "viewer.no_text_layer"},
             {" \n\t\r\n ", "viewer.no_text_layer"},
             {"\xC3\x83\xC2\xA9\xC3\x83\xC2\xA8 \xC3\x83\xC2\xA2", "viewer.garbled_text"},
             {"\xEE\x80\x81\xEE\x80\x82\xEE\x80\x83", "viewer.garbled_text"},
             {"  Plain words  ", std::nullopt},
             {"O\xCA\xBBzbekiston \xD0\xA0\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD1\x8F", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(unusable_reason(c.text), c.want);
    }
}

TEST_F(TranslatePanelTest, TranslatesAfterTheSettleTimeAndKeepsEveryTranslation) {
    doc = text_pdf({kPages[0], kPages[1], kPages[2]});
    ready(0);
    EXPECT_EQ(panel.target, "eng_Latn");  // from [translate] default_target
    const auto first = TranslationKey::make(0, "auto", "eng_Latn");

    frame(0);  // the first waiting frame starts the count
    // The limit is tested from both sides: nothing is sent at 599 ms, and one more millisecond
    // starts the job.
    clock += 599ms;
    frame(0);
    EXPECT_FALSE(panel.translating);
    EXPECT_EQ(server_.request_count(), 0u);
    clock += 1ms;
    frame(0);
    ASSERT_TRUE(panel.translating);
    EXPECT_EQ(panel.translating->first, first);
    pump(0, [&] { return panel.cache.get(first) != nullptr; });
    const std::string text0 = *panel.page_texts.at(0);
    EXPECT_NE(text0.find("river runs"), std::string::npos);
    // The cached value must be the server's answer to exactly the text that was read.
    EXPECT_EQ(*panel.cache.get(first), TranslateServer::transform(text0));
    ASSERT_EQ(server_.texts(), std::vector<std::string>{text0});  // the whole page, untrimmed
    EXPECT_NE(server_.bodies().back().find("\"auto\""), std::string::npos);

    // Scrolling past pages sends nothing: page 2 waiting in between starts page 1's count
    // again; coming back to page 0 shows it without a job.
    ready(1);
    frame(1);
    clock += 300ms;
    frame(1);
    ready(2);
    clock += 400ms;
    // Page 1 was first drawn 700 ms ago on the panel's clock, more than the settle time, but page
    // 2 came in between. This frame therefore only starts a new count.
    frame(1);
    EXPECT_FALSE(panel.translating);
    frame(0);
    EXPECT_FALSE(panel.translating);
    EXPECT_EQ(server_.request_count(), 1u);

    // Page 1 settles; its translation finishes after the user moved on and is kept.
    clock += 600ms;
    // The count begun by the last frame of page 1 is still running: showing the cached page 0 did
    // not restart it, so 600 ms are enough.
    frame(1);
    ASSERT_TRUE(panel.translating);
    // Frames of page 2 still collect page 1's job, and the result is stored under the key the job
    // started with. The clock stands still meanwhile, so page 2 does not start a job of its own.
    pump(2, [&] { return !panel.translating; });
    EXPECT_NE(panel.cache.get(TranslationKey::make(1, "auto", "eng_Latn")), nullptr);

    // Page 2 settles; a new pair on it starts at once, the old pair is still cached.
    wait_out(2);
    pump(2, [&] { return !panel.translating; });
    panel.target = "rus_Cyrl";
    // The clock has not moved since page 2 settled, so a change of language needs no second wait.
    frame(2);
    ASSERT_TRUE(panel.translating);
    EXPECT_EQ(panel.translating->first, TranslationKey::make(2, "auto", "rus_Cyrl"));
    pump(2, [&] { return !panel.translating; });
    panel.target = "eng_Latn";
    const std::size_t asked = server_.request_count();
    frame(2);
    EXPECT_FALSE(panel.translating);
    EXPECT_EQ(server_.request_count(), asked);
    // Pages 0, 1 and 2 into eng_Latn, and page 2 into rus_Cyrl.
    EXPECT_EQ(panel.cache.size(), 4u);

    // The same code on both sides asks nothing.
    panel.source = "eng_Latn";
    // Far more than the settle time, so waiting cannot be the reason that nothing is sent.
    clock += 5s;
    for (int i = 0; i < 3; ++i) frame(2);
    EXPECT_FALSE(panel.translating);
    EXPECT_EQ(server_.request_count(), asked);
}

TEST_F(TranslatePanelTest, AFailedTranslationWaitsForItsButton) {
    doc = text_pdf({kPages[0]});
    server_.set_answer([](const TranslateServer::Ask&) {
        return std::optional<TranslateServer::Answer>(TranslateServer::Answer{500, "{\"error\":\"down\"}"});
    });
    ready(0);
    wait_out(0);
    const auto key = TranslationKey::make(0, "auto", "eng_Latn");
    pump(0, [&] { return panel.failed.contains(key); });
    ASSERT_FALSE(ctx_->toasts.items.empty());
    EXPECT_EQ(ctx_->toasts.items.back().level, widgets::toast::kError);
    const std::size_t asked = server_.request_count();
    clock += 10s;
    // Ten seconds and five frames would be enough for a retry; the key in failed is what holds it
    // back.
    for (int i = 0; i < 5; ++i) frame(0);
    EXPECT_FALSE(panel.translating);
    EXPECT_EQ(server_.request_count(), asked);

    // Another pair on the same page is not held back by that failure.
    panel.target = "rus_Cyrl";
    frame(0);
    ASSERT_TRUE(panel.translating);
    // The server still answers 500 here, so this waits for the job to end, not for a translation.
    pump(0, [&] { return !panel.translating; });
    panel.target = "eng_Latn";

    // An empty optional makes the server give its normal transformed answer again.
    server_.set_answer([](const TranslateServer::Ask&) { return std::optional<TranslateServer::Answer>(); });
    const auto button = find(primary_id(icons::kTextAa, "viewer.translate_page"), 0);
    ASSERT_TRUE(button);
    click(*button, 0);
    // The click takes the key out of failed, and the translation follows without any step of the
    // clock.
    EXPECT_FALSE(panel.failed.contains(key));
    pump(0, [&] { return panel.cache.get(key) != nullptr; });
    EXPECT_EQ(*panel.cache.get(key), TranslateServer::transform(*panel.page_texts.at(0)));
}

TEST_F(TranslatePanelTest, ForgettingTheDocumentKeepsOnlyTheLanguages) {
    doc = text_pdf({kPages[0], kPages[1]});
    ready(0);
    wait_out(0);
    pump(0, [&] { return !panel.translating; });
    // Put in by hand so that forget_document has a failure to clear.
    panel.failed.insert(TranslationKey::make(1, "auto", "eng_Latn"));
    panel.source = "eng_Latn";
    panel.target = "rus_Cyrl";
    panel.forget_document();
    EXPECT_TRUE(panel.page_texts.empty());
    EXPECT_EQ(panel.cache.size(), 0u);
    EXPECT_TRUE(panel.failed.empty());
    EXPECT_FALSE(panel.reading);
    EXPECT_EQ(panel.source, "eng_Latn");
    EXPECT_EQ(panel.target, "rus_Cyrl");

    // The next document's page 1 translates by itself.
    doc = text_pdf({kPages[2], kPages[1]});
    ready(1);
    // Nothing is left of the first document, so the page has to settle again before its job
    // starts.
    wait_out(1);
    ASSERT_TRUE(panel.translating);
    pump(1, [&] { return !panel.translating; });
    EXPECT_EQ(*panel.cache.get(TranslationKey::make(1, "eng_Latn", "rus_Cyrl")),
              TranslateServer::transform(*panel.page_texts.at(1)));
}

TEST_F(TranslatePanelTest, AFailedReadIsShownUntilRetriedAndTheCloseButtonEndsTheFrame) {
    doc = text_pdf({kPages[0]});
    // Pages count from 0 and the document has one, so page 3 cannot be read.
    pump(3, [&] { return panel.failure.has_value(); });
    EXPECT_EQ(panel.failure->first, 3u);
    EXPECT_NE(panel.failure->second.text().find("out of range"), std::string::npos);
    for (int i = 0; i < 3; ++i) frame(3);
    EXPECT_FALSE(panel.reading);  // not read again by itself
    ready(0);                      // other pages read meanwhile

    // The id is nested: icon, then tooltip text, then the button's own label, each hashed with the
    // one before as its seed.
    const ImGuiID close = kavrin_test::Panel::child(
        kavrin_test::Panel::child(kavrin_test::Panel::child(host_.window_id(), icons::kX), "Close translation"),
        "##tool");
    const auto at = find(close, 0);
    ASSERT_TRUE(at);
    ImGuiIO& io = ImGui::GetIO();
    // Moving, pressing and releasing get a frame each because ImGui samples the mouse once a
    // frame. The button acts on release, and ui returns false for that single frame only, so the
    // caller must act on it at once.
    io.MousePos = *at;
    EXPECT_TRUE(frame(0));
    io.MouseDown[0] = true;
    EXPECT_TRUE(frame(0));
    io.MouseDown[0] = false;
    EXPECT_FALSE(frame(0));
    EXPECT_TRUE(frame(0));
}

TEST_F(TranslatePanelTest, TheWaitingLineShowsAModelDownloadUntilItsEnd) {
    using kavrin_core::job::Progress;
    const i18n::I18n& i18n = ctx_->i18n;
    const std::string reading = std::string(i18n.t("viewer.loading_text"));
    EXPECT_EQ(waiting_text(i18n, std::nullopt), reading);
    // Progress that is not a download keeps the plain loading line, and so does a download that
    // has reached its total, 10 of 10.
    EXPECT_EQ(waiting_text(i18n, Progress{"eng", 5, 10, false}), reading);
    EXPECT_EQ(waiting_text(i18n, Progress{"eng", 10, 10, true}), reading);

    // A page without text, recognised with a model that is still on its way.
    const kavrin_core::pdf::RgbaImage white{200, 200, kavrin_core::pdf::PixelBytes(200 * 200 * 4, 255)};
    const fs::path blank = dir / "blank.png";
    ASSERT_TRUE(kavrin_test::ocr::write_image(blank, white, IFF_PNG));
    path = dir / "scan.pdf";
    ASSERT_TRUE(kavrin_core::ops::images_to_pdf(std::span(&blank, 1), path, kavrin_core::job::JobContext::silent()));
    doc = open(path);
    kavrin_test::FakeModelHost host;
    host.put("/best/eng.traineddata", {kavrin_test::FakeModelHost::debian_model("eng")});
    // Keeps the download unfinished until release, so that frames can see it under way.
    host.hold();
    ctx_->settings.models.sources = {{"test", "best", host.url("/best/{code}.traineddata")}};
    ctx_->confirmed_ocr = kit::OcrChoice{{"eng"}, "best", 300};
    pump(0, [&] {
        // The reading may not have begun or may have no progress yet; both cases give an empty
        // optional here.
        const auto& p = panel.reading ? panel.reading->second.progress : std::nullopt;
        return p && p->is_download && p->done > 0;
    });
    // Safe to dereference only because pump has just seen the progress and no frame was drawn
    // since.
    const std::string shown = waiting_text(i18n, panel.reading->second.progress);
    EXPECT_NE(shown, reading);
    EXPECT_EQ(shown, widgets::job_view::progress_text(i18n, *panel.reading->second.progress));
    host.release();
    // Also stops on a failure, which is then reported by the next line instead of by a timeout.
    pump(0, [&] { return panel.page_texts.contains(0) || panel.failure; });
    EXPECT_FALSE(panel.failure);
    EXPECT_TRUE(panel.ocr_pages.contains(0));
}

// Tesseract's English model installed as the model store keeps it.
void install_english(const kavrin_test::TempDir& dir) {
    // The data folder is the one make_paths sets up, so the panel finds the model locally.
    dir.write("data/tessdata/best/eng.traineddata", kavrin_test::FakeModelHost::debian_model("eng"));
}

TEST_F(TranslatePanelTest, RecognisesAnImageOnlyPageWithTheConfirmedChoice) {
    // A text page rendered and put back as a picture: no text layer left.
    const fs::path made = dir / "made.pdf";
    ASSERT_TRUE(kavrin_test::ocr::make_pdf(made, {kavrin_test::ocr::language_pages()[0]}));
    // PDF units are 72 to the inch, so this scale of about 4.17 renders the page at 300 dots per
    // inch.
    auto image = kavrin_test::pdf::engine().render(open(made), 0, 300.0f / 72.0f);
    ASSERT_TRUE(image);
    const fs::path png = dir / "scan.png";
    ASSERT_TRUE(kavrin_test::ocr::write_image(png, *image, IFF_PNG));
    const kavrin_core::pdf::RgbaImage white{200, 200, kavrin_core::pdf::PixelBytes(200 * 200 * 4, 255)};
    const fs::path blank = dir / "blank.png";
    ASSERT_TRUE(kavrin_test::ocr::write_image(blank, white, IFF_PNG));
    path = dir / "scan.pdf";
    const fs::path images[] = {png, blank};
    ASSERT_TRUE(kavrin_core::ops::images_to_pdf(images, path, kavrin_core::job::JobContext::silent()));
    doc = open(path);
    install_english(dir);

    // Without a confirmed choice the page offers the OCR language step.
    pump(0, [&] { return panel.page_texts.contains(0); });
    frame(0);
    // The first read found no text, so the panel has prepared a language choice but has not
    // started recognition.
    EXPECT_TRUE(panel.ocr_step.choice);
    EXPECT_TRUE(panel.ocr_pages.empty());

    ctx_->confirmed_ocr = kit::OcrChoice{{"eng"}, "best", 300};
    frame(0);
    // The page is marked as soon as recognition starts, before any words have arrived.
    EXPECT_TRUE(panel.ocr_pages.contains(0));
    // Relies on the frame above having dropped the empty text of the first read; otherwise this
    // would hold at once and the words would be missing.
    pump(0, [&] { return panel.page_texts.contains(0) || panel.failure; });
    ASSERT_FALSE(panel.failure) << panel.failure->second.text();
    const std::string& words = *panel.page_texts.at(0);
    for (const std::string& w : kavrin_test::ocr::words_of(kavrin_test::ocr::language_pages()[0])) {
        if (w.size() > 5) {
            EXPECT_NE(words.find(w), std::string::npos) << w << " in " << words;
        }
    }

    // The blank page recognised to nothing offers the OCR screen instead.
    pump(1, [&] { return panel.ocr_pages.contains(1) && panel.page_texts.contains(1); });
    ASSERT_TRUE(unusable_reason(*panel.page_texts.at(1)));
    const auto button = find(primary_id(icons::kScan, "viewer.run_ocr"), 1);
    ASSERT_TRUE(button);
    click(*button, 1);
    // The button does not switch screens itself but leaves a request in the context, with the
    // route and the file to open there.
    auto pending = ctx_->take_pending();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->route, context::Route::Ocr);
    EXPECT_EQ(pending->files, std::vector<fs::path>{path});
    EXPECT_EQ(panel.ocr_pages.size(), 2u);  // not recognised again
}

}  // namespace
}  // namespace kavrin_desktop::viewer::translate_panel
