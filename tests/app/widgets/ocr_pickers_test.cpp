// The OCR language options, the settings picker and the language step, drawn headless
// with the real fonts on a context in temporary folders.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "../home/panel.h"
#include "../shell/headless.h"
#include "app/icons.h"
#include "app/widgets/ocr_options.h"
#include "app/widgets/ocr_start.h"
#include "app/widgets/widgets.h"
#include "tests/fakes/model_host.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_desktop::context::AppCtx;
using kavrin_desktop::downloads::RequestKind;
using kavrin_desktop::widgets::ocr_options::LanguageOption;
using kavrin_desktop::widgets::ocr_options::LanguagePicker;
using kavrin_desktop::widgets::ocr_options::Status;
using kavrin_desktop::widgets::ocr_start::LanguageStep;
using kavrin_test::FakeModelHost;
using kavrin_test::Headless;
using kavrin_test::Panel;

// Keeps the order of the options, so comparing the result checks the sorting as well as the
// contents.
std::vector<std::string> codes_of(const std::vector<LanguageOption>& options) {
    std::vector<std::string> out;
    for (const LanguageOption& o : options) out.push_back(o.code);
    return out;
}

// The headless application's context with models from the fake host.
struct Pickers {
    // Declared before `host` and `ctx`: the reference below points into it, and members are
    // destroyed in reverse order, so it goes last.
    Headless h;
    FakeModelHost host;
    AppCtx& ctx = h.ctx();

    Pickers() {
        ctx.settings.models.catalog_url.reset();
        // The `{code}` part is replaced by the language's code: uzb in the best variant is fetched
        // from /best/uzb.traineddata, the path the tests serve it under.
        ctx.settings.models.sources = {{"best", "best", host.url("/best/{code}.traineddata")},
                                       {"fast", "fast", host.url("/fast/{code}.traineddata")}};
        ctx.recommended_ocr = {};
        host.set_pace(4096, 0ms);
    }
    // Ends the downloads while the context and the host still exist, since members are destroyed
    // only after this body. The host is released so that no transfer stays held, and poll is
    // called in the loop because finished jobs leave the running list through it.
    ~Pickers() {
        ctx.downloads.cancel_all();
        host.release();
        wait([&] {
            ctx.downloads.poll();
            return ctx.downloads.running().empty();
        });
    }
    fs::path tessdata() const { return ctx.paths.data / "tessdata"; }
    // Puts a model straight into the folder of its variant, so a language counts as installed
    // without a download having run.
    void install(std::string_view variant, std::string_view code) const {
        fs::create_directories(tessdata() / variant);
        std::ofstream(tessdata() / variant / (std::string(code) + ".traineddata"), std::ios::binary) << FakeModelHost::small_model();
    }
    // A deadline of half a minute: the jobs share the machine with the whole suite.
    static bool wait(const std::function<bool()>& done) {
        // 15000 rounds of 2 ms make the half minute, plus whatever `done` itself takes. `done`
        // runs before the first sleep and is often what drives the work, by polling or drawing a
        // frame, so it must be fit to be called many times.
        for (int i = 0; i < 15000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
};

TEST(OcrOptions, OffersInstalledAndKnownCodesInByteOrder) {
    Pickers s;
    s.install("fast", "eng");
    s.install("best", "osd");
    s.install("best", "equ");
    s.install("custom", "xyz");
    const std::vector<std::string> codes = {"uzb", "kaa_Latn", "kaa_cyrl", "eng", "zzz", "uzb"};
    auto options = kavrin_desktop::widgets::ocr_options::language_options(s.ctx.kit(), codes);
    ASSERT_TRUE(options) << options.error().display();
    // Capitals sort before small letters in byte order, so kaa_Latn precedes kaa_cyrl. The
    // repeated uzb appears once, and zzz is dropped as neither known nor installed. xyz comes in
    // although it was not asked for, because it is installed, while osd and equ stay out even so.
    EXPECT_EQ(codes_of(*options), (std::vector<std::string>{"eng", "kaa_Latn", "kaa_cyrl", "uzb", "xyz"}));
    EXPECT_TRUE((*options)[0].installed);  // the fast model counts
    EXPECT_FALSE((*options)[3].installed);
    // With no name known for it, the code serves as the label.
    EXPECT_EQ((*options)[4], (LanguageOption{"xyz", "xyz", true}));

    // An unreadable catalog: the installed codes, labelled by code.
    s.ctx.settings.models.catalog_url = "https://models.test/catalog.toml";
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the listing reads it. The listing still succeeds, but uzb, which was asked for and is
    // not installed, drops out.
    std::ofstream(s.tessdata() / "catalog.toml") << "[[languages]\nbroken";
    options = kavrin_desktop::widgets::ocr_options::language_options(s.ctx.kit(), codes);
    ASSERT_TRUE(options);
    EXPECT_EQ(*options, (std::vector<LanguageOption>{{"eng", "eng", true}, {"xyz", "xyz", true}}));
}

TEST(OcrOptions, PickerQueuesOneEnsureAndShowsItsState) {
    Pickers s;
    s.install("fast", "eng");
    s.host.put("/best/uzb.traineddata", {FakeModelHost::small_model(), "\"u\""});
    // Holding the host keeps the download running for as long as its state is being looked at;
    // without this it could finish between two frames.
    s.host.hold();
    s.ctx.settings.ocr.languages = {"uzb", "kaa_Latn", "kaa_cyrl", "eng"};
    std::vector<std::string> selected = {"eng"};
    LanguagePicker picker;
    picker.load(s.ctx);
    Panel panel(700, 300);
    auto body = [&] { picker.ui(s.ctx, selected, "best"); };
    // The list is loaded by a job and taken over while frames are drawn, so the frame belongs
    // inside the wait.
    ASSERT_TRUE(Pickers::wait([&] {
        panel.frame(body);
        return !picker.options.empty();
    }));
    // The checks below rely on this order: options[3] is uzb and options[1] is kaa_Latn.
    EXPECT_EQ(codes_of(picker.options), (std::vector<std::string>{"eng", "kaa_Latn", "kaa_cyrl", "uzb"}));
    EXPECT_EQ(kavrin_desktop::widgets::ocr_options::status(s.ctx, picker.options[3], "best").text,
              kavrin_desktop::icons::kDownloadSimple);

    // The box is labelled with the language's name in the interface language.
    const std::string uzb_label = kavrin_desktop::widgets::ocr_start::language_name(s.ctx, "uzb", picker.options[3].label);
    // The box's id is made of the window, the row's code and the label, so the label must be
    // exactly the text that is drawn.
    const auto uzb = [&] { return Panel::child(Panel::child(panel.window_id(), "uzb"), uzb_label); };
    auto at = panel.find(uzb(), body);
    ASSERT_TRUE(at);
    panel.click(*at, body);
    // Ticking the box does two things at once: it adds the code to the selection and asks for the
    // missing model.
    EXPECT_EQ(selected, (std::vector<std::string>{"eng", "uzb"}));
    const auto* running = s.ctx.downloads.job("uzb", "best");
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->request.kind, RequestKind::Ensure);
    const Status downloading = kavrin_desktop::widgets::ocr_options::status(s.ctx, picker.options[3], "best");
    EXPECT_EQ(downloading.kind, Status::Downloading);
    EXPECT_TRUE(downloading.text.starts_with("Downloading the")) << downloading.text;

    // Unticking leaves the download; ticking again queues nothing more. The row now shows
    // its download's state and may have moved: the box is found again each time.
    at = panel.find(uzb(), body);
    ASSERT_TRUE(at);
    panel.click(*at, body);
    EXPECT_EQ(selected, (std::vector<std::string>{"eng"}));
    at = panel.find(uzb(), body);
    ASSERT_TRUE(at);
    panel.click(*at, body);
    // The second tick asks for the same code and variant again. It must join the download already
    // under way, neither starting another nor leaving one in the queue.
    EXPECT_EQ(s.ctx.downloads.running().size(), 1u);
    EXPECT_TRUE(s.ctx.downloads.queue().empty());

    // With three downloads running, a fourth waits.
    for (const char* code : {"deu", "fra"}) {
        s.host.put(fmt::format("/best/{}.traineddata", code), {FakeModelHost::small_model(), "\"x\""});
        // The host is still holding, so uzb, deu and fra stay in the three running places while
        // kaa_Latn is added.
        s.ctx.request_model({code, code, "best", RequestKind::Download});
    }
    s.ctx.request_model({"kaa_Latn", "Karakalpak", "best", RequestKind::Ensure});
    EXPECT_EQ(kavrin_desktop::widgets::ocr_options::status(s.ctx, picker.options[1], "best").text, "Waiting…");

    // Once the download ends the list is rebuilt and uzb counts as installed.
    s.host.release();
    // Both calls are needed: poll_background takes in finished downloads, and drawing the picker
    // lets it rebuild its list. No model is served for kaa_Latn, so its download fails, but it
    // leaves the running list all the same.
    ASSERT_TRUE(Pickers::wait([&] {
        s.ctx.poll_background();
        panel.frame(body);
        // Found by code, not by index 3: deu and fra become installed too and may enter the list,
        // where deu would sort ahead of eng.
        auto it = std::find_if(picker.options.begin(), picker.options.end(),
                               [](const LanguageOption& o) { return o.code == "uzb"; });
        return s.ctx.downloads.running().empty() && it != picker.options.end() && it->installed;
    }));
}

TEST(OcrOptions, FailedDownloadShowsItsErrorAndRetries) {
    Pickers s;  // nothing served: downloads fail
    s.ctx.settings.ocr.languages = {"rus"};
    std::vector<std::string> selected;
    LanguagePicker picker;
    Panel panel(700, 300);
    auto body = [&] { picker.ui(s.ctx, selected, "best"); };
    // load is not called here: drawing the picker is enough to start the listing.
    ASSERT_TRUE(Pickers::wait([&] {
        panel.frame(body);
        return !picker.options.empty();
    }));
    // Only rus is configured and nothing is installed, so it is the option at index 0.
    auto at = panel.find(Panel::child(Panel::child(panel.window_id(), "rus"), picker.options[0].label), body);
    ASSERT_TRUE(at);
    panel.click(*at, body);
    ASSERT_TRUE(Pickers::wait([&] {
        s.ctx.poll_background();
        panel.frame(body);
        return s.ctx.downloads.failure("rus", "best") != nullptr;
    }));
    EXPECT_EQ(kavrin_desktop::widgets::ocr_options::status(s.ctx, picker.options[0], "best").text,
              kavrin_desktop::icons::kWarningCircle);
    // Many frames and polls may have passed since the failure, so a count of one shows that the
    // message is not repeated with each of them.
    EXPECT_EQ(s.ctx.toasts.items.size(), 1u);  // the failed install reached the user once

    const std::string retry = kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kArrowCounterClockwise,
                                                                   s.ctx.t("common.retry"));
    // The retry button hangs directly under the window's id, not under the row's code as the box
    // does.
    auto retry_at = panel.find(Panel::child(panel.window_id(), retry), body);
    ASSERT_TRUE(retry_at);
    // The count is taken before the click, so a higher one can only come from the retry. Nothing
    // is served this time either; that the host is asked again is all that matters.
    const uint64_t before = s.host.request_count();
    panel.click(*retry_at, body);
    ASSERT_TRUE(Pickers::wait([&] {
        s.ctx.poll_background();
        return s.host.request_count() > before;
    }));
}

TEST(OcrOptions, ListingFailureIsShownOnlyWithoutAnEarlierList) {
    Pickers s;
    // A model whose size cannot be read fails the listing.
    fs::create_directories(s.tessdata() / "best");
    // The folder lists the link as a model, but reading its size follows the link to a target that
    // does not exist.
    fs::create_symlink("/nonexistent/x", s.tessdata() / "best" / "eng.traineddata");
    std::vector<std::string> selected;
    LanguagePicker picker;
    Panel panel(700, 200);
    ASSERT_TRUE(Pickers::wait([&] {
        panel.frame([&] { picker.ui(s.ctx, selected, "best"); });
        return picker.job && picker.job->done;
    }));
    EXPECT_TRUE(picker.options.empty());
    // The first half says that the job left a result, the second that this result is an error.
    ASSERT_TRUE(picker.job->result && !*picker.job->result);

    // The failed job is still held by the picker, so poll meets its error again, this time with a
    // list in place to keep.
    picker.options = {{"eng", "English", true}};
    picker.poll();
    EXPECT_EQ(picker.options.size(), 1u) << "a failed load keeps the list";
}

TEST(OcrOptions, QualityKeepsValuesOutsideItsChoices) {
    Pickers s;
    std::string variant = "legacy";
    std::uint32_t dpi = 250;
    Panel panel(700, 200);
    auto body = [&] { kavrin_desktop::widgets::ocr_options::quality(s.ctx, variant, dpi); };
    // Drawing must not write back a listed choice in place of a value it does not know; only a
    // click may change it, as the one on the fast variant does below.
    for (int i = 0; i < 3; ++i) panel.frame(body);
    EXPECT_EQ(variant, "legacy");
    EXPECT_EQ(dpi, 250u);
    auto fast = panel.find(Panel::child(panel.window_id(), s.ctx.t("ocr.variant_fast")), body);
    ASSERT_TRUE(fast);
    panel.click(*fast, body);
    EXPECT_EQ(variant, "fast");
}

TEST(OcrStart, SearchAndLabels) {
    Pickers s;
    const LanguageOption kaa{"kaa_Latn", "Karakalpak (Latin)", false};
    const LanguageOption uzb{"uzb", "Uzbek", true};
    const LanguageOption cyr{"rus", "Русский", true};
    // Spaces around the search are ignored, the no-break space included, and so is case, in
    // Cyrillic too. Code and label both count: "latn" is found only in the code kaa_Latn, as the
    // label says "Latin", while "РУС" is found only in the label, as the code is rus.
    for (const auto& [search, want_kaa, want_uzb, want_cyr] :
         std::initializer_list<std::tuple<const char*, bool, bool, bool>>{
             {"", true, true, true}, {"  KAA  ", true, false, false}, {"\u00a0РУС ", false, false, true},
             {"latn", true, false, false}, {"x", false, false, false}}) {
        SCOPED_TRACE(search);
        EXPECT_EQ(kavrin_desktop::widgets::ocr_start::matches_search(kaa, search), want_kaa);
        EXPECT_EQ(kavrin_desktop::widgets::ocr_start::matches_search(uzb, search), want_uzb);
        EXPECT_EQ(kavrin_desktop::widgets::ocr_start::matches_search(cyr, search), want_cyr);
    }
    LanguageStep step;
    step.options = {kaa, {"xyz", "Custom X", true}};
    // The three sources of a label: a translated text for kaa_Latn, the option's own label for
    // xyz, and the bare code for abc, which is in neither.
    EXPECT_EQ(step.label(s.ctx, "kaa_Latn"), s.ctx.t("ocr_start.kaa_latn"));
    EXPECT_EQ(step.label(s.ctx, "xyz"), "Custom X");
    EXPECT_EQ(step.label(s.ctx, "abc"), "abc");
    // This function is not given the step's options, so the same code no longer gets "Custom X".
    EXPECT_EQ(kavrin_desktop::widgets::ocr_start::language_label(s.ctx, "xyz"), "xyz");

    // Nothing changes without a choice.
    step.toggle("eng");
    // Without a choice there is no list to change, and neither call may create one.
    step.select_only("eng");
    EXPECT_FALSE(step.is_selected("eng"));
    step.show_others = true;
    step.search = "kaa";
    // A preset sets the choice and also puts the view back, closing the other languages and
    // emptying the search.
    step.preset({{"uzb"}, "best", 300});
    EXPECT_FALSE(step.show_others);
    EXPECT_TRUE(step.search.empty());
    step.toggle("eng");
    step.toggle("uzb");
    step.toggle("uzb");
    // From uzb the steps give uzb and eng, then eng, then eng and uzb: a language that is turned
    // on again goes to the end instead of back to its old place.
    EXPECT_EQ(step.choice->languages, (std::vector<std::string>{"eng", "uzb"}));
}

TEST(OcrStart, ChipsToggleDoubleClickAndEnterStart) {
    Pickers s;
    constexpr int ENTER = 13;
    // ImGui looks Enter up through this map, so setting KeysDown at the same index further down
    // counts as pressing it.
    ImGui::GetIO().KeyMap[ImGuiKey_Enter] = ENTER;
    LanguageStep step;
    step.preset({{"uzb"}, "best", 300});
    Panel panel(1000, 160);
    bool started = false;
    std::optional<std::string_view> start_label = "Start";
    // `ui` stands first so that it is drawn every time: with `started` in front, the step would be
    // skipped once it was true. The or keeps a start reported in any one frame, since a click
    // takes several.
    auto body = [&] { started = step.ui(s.ctx, start_label) || started; };
    panel.frame(body);
    // ImGui makes the id only from the part starting at the three hashes, so the chip is found
    // whatever language its name is shown in.
    auto at = panel.find(Panel::child(panel.window_id(), "###chip-rus"), body);
    ASSERT_TRUE(at);

    // A click toggles.
    started = false;
    panel.click(*at, body);
    EXPECT_EQ(step.choice->languages, (std::vector<std::string>{"uzb", "rus"}));
    for (int i = 0; i < 30; ++i) panel.frame(body);  // past the double-click time
    panel.click(*at, body);
    EXPECT_EQ(step.choice->languages, (std::vector<std::string>{"uzb"}));
    EXPECT_FALSE(started);

    // A double-click chooses only that language and starts, with or without a Start button.
    for (auto label : {std::optional<std::string_view>("Start"), std::optional<std::string_view>()}) {
        start_label = label;
        step.preset({{"uzb"}, "best", 300});
        for (int i = 0; i < 30; ++i) panel.frame(body);  // past the double-click time
        started = false;
        ImGuiIO& io = ImGui::GetIO();
        // The two presses are played by hand, one change of the button to a frame, because ImGui
        // reads the button's state once per frame. No idle frames come between them, so they fall
        // within the double-click time.
        io.MousePos = *at;
        panel.frame(body);
        io.MouseDown[0] = true;
        panel.frame(body);
        io.MouseDown[0] = false;
        panel.frame(body);
        io.MouseDown[0] = true;
        panel.frame(body);
        io.MouseDown[0] = false;
        panel.frame(body);
        EXPECT_TRUE(started);
        // The preset held uzb, so a plain toggle of the chip would have left it in the list.
        EXPECT_EQ(step.choice->languages, (std::vector<std::string>{"rus"}));
    }

    // Enter starts only with a language chosen and a Start button.
    start_label = "Start";
    // The pointer is moved off the chips, so that only the key can start anything.
    ImGui::GetIO().MousePos = ImVec2(-100, -100);
    for (const auto& [languages, want] : std::initializer_list<std::pair<std::vector<std::string>, bool>>{
             {{"eng"}, true}, {{}, false}}) {
        step.preset({languages, "best", 300});
        panel.frame(body);
        started = false;
        ImGui::GetIO().KeysDown[ENTER] = true;
        panel.frame(body);
        // The key is let go again and a frame drawn, or the next round would see it held down
        // instead of newly pressed.
        ImGui::GetIO().KeysDown[ENTER] = false;
        panel.frame(body);
        EXPECT_EQ(started, want);
    }
}

TEST(OcrStart, ANarrowCardKeepsEveryLetterOfItsTextsInside) {
    Pickers s;
    LanguageStep step;
    step.preset({{"eng"}, "best", 300});
    Panel panel(380, 700);
    auto body = [&] { step.ui(s.ctx, "Start"); };
    // The earlier frames let sizes measured in one frame reach the layout of the next; the
    // vertices read below are those of the last.
    for (int i = 0; i < 3; ++i) panel.frame(body);
    const ImGuiWindow* window = ImGui::FindWindowByName("##panel");
    ASSERT_TRUE(window);
    const float right = window->InnerClipRect.Max.x;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    const auto& v = window->DrawList->VtxBuffer;
    int glyphs = 0;
    // Plain shapes use the font texture's white pixel and are passed over one vertex at a time.
    // Any other vertex starts a textured quad of four, which is why the loop needs three more
    // vertices after `i` and moves on by four.
    for (int i = 0; i + 3 < v.Size;) {
        if (v[i].uv.x == white.x && v[i].uv.y == white.y) {
            ++i;
            continue;
        }
        // The window's own border lines are textured too; they lie on its edges.
        const ImRect quad(v[i].pos, v[i + 2].pos);
        const bool border = quad.Min.y < window->Pos.y + 2 || quad.Max.y > window->Pos.y + window->Size.y - 2 ||
                            quad.Max.x > window->Pos.x + window->Size.x - 2;
        if (!border) {
            ++glyphs;
            EXPECT_LE(quad.Max.x, right + 0.5f) << "a letter at y " << quad.Min.y << " is cut off at the right edge";
        }
        i += 4;
    }
    // Without this the test would also pass if no letters had been found and nothing had been
    // compared.
    EXPECT_GT(glyphs, 60);
}

TEST(OcrStart, FailingCatalogWaitsBeforeTheNextAttempt) {
    Pickers s;
    s.ctx.settings.models.catalog_url = "https://models.test/catalog.toml";
    fs::create_directories(s.tessdata());
    std::ofstream(s.tessdata() / "catalog.toml") << "[[languages]\nbroken";
    LanguageStep step;
    Panel panel(700, 400);
    auto body = [&] { step.ui(s.ctx, std::nullopt); };
    panel.frame(body);
    // The first frame starts an attempt at once; the pause applies only after a failure.
    ASSERT_TRUE(step.catalog_job);
    // The step lets go of the job when it takes in the failure, so an empty `catalog_job` marks
    // the end of the attempt.
    ASSERT_TRUE(Pickers::wait([&] {
        panel.frame(body);
        return !step.catalog_job;
    }));
    EXPECT_TRUE(step.options.empty());
    // The user's usual choice is in place even though there are no languages to list.
    EXPECT_EQ(step.choice, s.ctx.ocr_choice());
    // The clock is moved by hand instead of waiting: 4.9 s is still inside the pause, and 0.2 s
    // more makes 5.1 s, just past it.
    s.h.now += 4900ms;
    panel.frame(body);
    EXPECT_FALSE(step.catalog_job) << "no new attempt within 5 s";
    s.h.now += 200ms;
    panel.frame(body);
    EXPECT_TRUE(step.catalog_job);

    // A readable catalog: every language but osd and equ, installed or not.
    fs::remove(s.tessdata() / "catalog.toml");
    s.ctx.settings.models.catalog_url.reset();
    // The attempt started above may already have read the broken file, so it is dropped, and the
    // clock is moved well past the pause to let a new one begin.
    step.catalog_job.reset();
    s.h.now += 10s;
    ASSERT_TRUE(Pickers::wait([&] {
        panel.frame(body);
        return !step.options.empty();
    }));
    const std::vector<std::string> codes = codes_of(step.options);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "osd") + std::count(codes.begin(), codes.end(), "equ"), 0);
    // No model was installed in this test, so kaa_Latn can only have come from the catalog.
    EXPECT_NE(std::find(codes.begin(), codes.end(), "kaa_Latn"), codes.end());
}

}  // namespace
