// The models screen drawn headless with the real fonts on a context in temporary
// folders, downloading from the fake model host.
#include <gtest/gtest.h>

#include "tests/app/home/drawn_text.h"
#include "app/widgets/ocr_start.h"

#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "../home/panel.h"
#include "../shell/headless.h"
#include "app/downloads/model_state.h"
#include "app/icons.h"
#include "app/theme.h"
#include "app/screens/models/screen.h"
#include "app/widgets/widgets.h"
#include "tests/fakes/model_host.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_desktop::context::AppCtx;
using kavrin_desktop::downloads::BatchProgress;
using kavrin_desktop::screens::models::ModelsScreen;
using kavrin_desktop::screens::models::SizeList;
using kavrin_desktop::widgets::glyph_label;
using kavrin_test::FakeModelHost;
using kavrin_test::Headless;
using kavrin_test::Panel;

bool wait(const std::function<bool()>& done) {
    for (int i = 0; i < 5000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// The page's scroll area in the panel.
ImGuiWindow* page_window() {
    ImGuiWindow* page = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->ParentWindow && std::string_view(w->Name).starts_with("##panel/##page")) page = w;
    return page;
}

struct Screen {
    Headless h;
    FakeModelHost host;
    AppCtx& ctx = h.ctx();
    ModelsScreen screen;
    Panel panel{760, 900};

    Screen() {
        ctx.settings.models.catalog_url.reset();
        ctx.settings.models.sources = {{"best", "best", host.url("/best/{code}.traineddata")},
                                       {"fast", "fast", host.url("/fast/{code}.traineddata")}};
        ctx.recommended_ocr = {};
        host.set_pace(64 * 1024, 0ms);
    }
    ~Screen() {
        ctx.downloads.cancel_all();
        host.release();
        wait([&] {
            ctx.downloads.poll();
            return ctx.downloads.running().empty();
        });
    }
    void body() { screen.show(ctx); }
    void frame() {
        ctx.poll_background();
        panel.frame([&] { body(); });
    }
    bool loaded() { return screen.snapshot_job && screen.snapshot_job->done && !screen.pending; }
    bool settle() {
        return wait([&] {
            frame();
            return loaded();
        });
    }
    // Waits until the list is loaded, no job is still working (the sections above the
    // list load their own) and the page has kept its size for a few frames, so a row
    // found now stays where it was found. Not while a download runs.
    bool settle_layout() {
        float last = -1.0f;
        int still = 0;
        return wait([&] {
            frame();
            const ImGuiWindow* page = page_window();
            const float size = page ? page->ContentSize.y + page->ScrollMax.y : -1.0f;
            still = size == last && kavrin_desktop::jobs::LiveJobs::instance().size() == 0 ? still + 1 : 0;
            last = size;
            return loaded() && still >= 3;
        });
    }
    fs::path tessdata() const { return ctx.paths.data / "tessdata"; }

    // The id of a row's widget inside the page.
    ImGuiID row_id(std::string_view code, const std::string& label) const {
        ImGuiWindow* page = page_window();
        if (!page) return 0;
        const ImGuiID row = ImHashStr(std::string(code).c_str(), 0, page->ID);
        return ImHashStr(label.c_str(), 0, row);
    }
    // Scans the right-hand part of the page, where a row's controls sit.
    std::optional<ImVec2> find(ImGuiID id) {
        ImGui::GetIO().MousePos = ImVec2(-1000, -1000);
        frame();
        for (float y = 2; y < 900; y += 6) {
            for (float x = 770; x > 420; x -= 10) {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                panel.frame([&] { body(); });
                if (GImGui->HoveredIdPreviousFrame == id || GImGui->HoveredId == id) return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }
    void click(ImVec2 at) {
        panel.click(at, [&] { body(); });
    }
};

TEST(ModelsScreen, SizeTextBarAndFileFilter) {
    Headless h;
    const auto& i18n = h.ctx().i18n;
    struct Case {
        SizeList sizes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{{"eng", 1536}, {"rus", 512}}, "Total size: 2.0 KB"},
        {{{"eng", 1536}, {"rus", std::nullopt}}, "Total size: about 1.5 KB or more"},
        {{}, "Total size: 0 B"},
        {{{"eng", std::nullopt}}, "Total size: about 0 B or more"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kavrin_desktop::screens::models::batch_size_text(i18n, c.sizes), c.text);

    using kavrin_desktop::screens::models::batch_fraction;
    EXPECT_FLOAT_EQ(batch_fraction(BatchProgress{4, 1, 0, 50, 200, true}), 0.25f);
    EXPECT_FLOAT_EQ(batch_fraction(BatchProgress{4, 1, 0, 50, 0, false}), 0.25f);
    EXPECT_FLOAT_EQ(batch_fraction(BatchProgress{0, 0, 0, 0, 0, true}), 0.0f);
    EXPECT_FLOAT_EQ(batch_fraction(BatchProgress{2, 2, 0, 300, 200, false}), 1.0f);

    EXPECT_EQ(kavrin_desktop::screens::models::model_files({"a/eng.TRAINEDDATA", "pack.zip", "folder", "b.traineddata"}),
              (std::vector<fs::path>{"a/eng.TRAINEDDATA", "b.traineddata"}));
}

TEST(ModelsScreen, RowGoesFromDownloadThroughWaitingAndProgressToInstalled) {
    Screen s;
    s.host.put("/best/eng.traineddata", {FakeModelHost::debian_model("eng"), "\"e\""});
    s.screen.search = "English";
    ASSERT_TRUE(s.settle());
    const std::string download = glyph_label(kavrin_desktop::icons::kDownloadSimple, s.ctx.t("models.download"));
    auto at = s.find(s.row_id("eng", download));
    ASSERT_TRUE(at);

    // Three downloads held at the host fill the queue's slots, so eng waits.
    s.host.hold();
    for (const char* code : {"deu", "fra", "rus"}) {
        s.host.put(fmt::format("/best/{}.traineddata", code), {FakeModelHost::small_model(), "\"x\""});
        s.ctx.request_model({code, code, "best", kavrin_desktop::downloads::RequestKind::Download});
    }
    s.click(*at);
    EXPECT_TRUE(s.ctx.downloads.is_queued("eng", "best"));
    EXPECT_EQ(s.ctx.downloads.queue().front().variant, "best");

    // Once the others end it runs with progress, then the row shows the installed model.
    s.host.set_pace(16 * 1024, 1ms);
    s.host.release();
    ASSERT_TRUE(wait([&] {
        s.frame();
        const auto* job = s.ctx.downloads.job("eng", "best");
        return job && job->job.progress && job->job.progress->done > 0;
    }));
    ASSERT_TRUE(wait([&] {
        s.frame();
        return s.ctx.downloads.running().empty() && s.loaded() &&
               kavrin_desktop::model_state::model_status(s.screen.snapshot.installed, "eng", "best") != nullptr;
    }));
    const std::string remove = glyph_label(kavrin_desktop::icons::kTrash, s.ctx.t("models.remove"));
    EXPECT_TRUE(s.find(s.row_id("eng", remove)));
    EXPECT_TRUE(fs::exists(s.tessdata() / "best" / "eng.traineddata"));

    // With "fast" chosen the same language offers its download again.
    s.screen.variant = "fast";
    EXPECT_TRUE(s.find(s.row_id("eng", download)));
}

TEST(ModelsScreen, InstalledRowOffersTheReportedUpdateThroughTheQueue) {
    Screen s;
    fs::create_directories(s.tessdata() / "best");
    std::ofstream(s.tessdata() / "best" / "eng.traineddata", std::ios::binary) << FakeModelHost::small_model();
    s.screen.search = "English";
    ASSERT_TRUE(s.settle());
    const std::string update = glyph_label(kavrin_desktop::icons::kArrowCounterClockwise, s.ctx.t("models.update"));
    const std::string remove = glyph_label(kavrin_desktop::icons::kTrash, s.ctx.t("models.remove"));
    EXPECT_FALSE(s.find(s.row_id("eng", update)));
    const auto plain = s.find(s.row_id("eng", remove));
    ASSERT_TRUE(plain);

    kavrin_core::updates::UpdateReport report;
    report.reached = true;
    kavrin_core::models::UpdateCheck check;
    check.code = "eng";
    check.variant = "best";
    check.name = "English";
    check.status = kavrin_core::provenance::UpdateStatus::UpdateAvailable;
    report.models.push_back(check);
    s.ctx.updates.accept(report, true);

    // The note before the remove button pushes it over, the Update button follows it.
    const auto at = s.find(s.row_id("eng", update));
    ASSERT_TRUE(at);
    const auto moved = s.find(s.row_id("eng", remove));
    ASSERT_TRUE(moved);
    EXPECT_LT(moved->x, plain->x);
    EXPECT_GT(at->x, moved->x);

    s.host.put("/best/eng.traineddata", {FakeModelHost::debian_model("eng"), "\"e2\""});
    s.host.hold();
    s.click(*at);
    const auto requested = [&]() -> std::optional<kavrin_desktop::downloads::ModelRequest> {
        for (const auto& r : s.ctx.downloads.queue())
            if (r.code == "eng") return r;
        if (const auto* job = s.ctx.downloads.job("eng", "best")) return job->request;
        return std::nullopt;
    }();
    ASSERT_TRUE(requested);
    EXPECT_EQ(requested->variant, "best");
    EXPECT_EQ(requested->kind, kavrin_desktop::downloads::RequestKind::Update);
    EXPECT_TRUE(s.ctx.updates.pending_updates(s.ctx.downloads).empty());
}

TEST(ModelsScreen, ImportStopsAtTheFirstBadFileAndRemoveDeletes) {
    Screen s;
    ASSERT_TRUE(s.settle());
    const fs::path good = s.h.dir.path() / "mymodel.traineddata";
    const fs::path bad = s.h.dir.path() / "broken.traineddata";
    const fs::path after = s.h.dir.path() / "later.traineddata";
    std::ofstream(good, std::ios::binary) << FakeModelHost::small_model();
    std::ofstream(bad, std::ios::binary) << "not a model";
    std::ofstream(after, std::ios::binary) << FakeModelHost::small_model();

    // Archives and folders handed to the screen are left to the offline card.
    s.screen.open_files({s.h.dir.path() / "pack.zip", s.h.dir.path()}, s.ctx);
    EXPECT_FALSE(s.screen.pending);

    s.screen.open_files({good, bad, after}, s.ctx);
    ASSERT_TRUE(s.screen.pending);
    ASSERT_TRUE(s.settle());
    ASSERT_EQ(s.ctx.toasts.items.size(), 1u);
    EXPECT_EQ(s.ctx.toasts.items[0].level, kavrin_desktop::widgets::toast::kError);
    auto custom = s.screen.snapshot.uncatalogued();
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(custom[0]->code, "mymodel");

    // The uncatalogued row stays whatever the search, and its remove button deletes the file.
    s.screen.search = "zzzz-nothing";
    s.frame();
    const fs::path file = custom[0]->path;
    s.screen.remove(s.ctx, *custom[0]);
    ASSERT_TRUE(s.settle());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(s.screen.snapshot.uncatalogued().empty());
    EXPECT_EQ(s.ctx.toasts.items.back().level, kavrin_desktop::widgets::toast::kSuccess);
}

// A file that is no model is told in the interface language, by the name the user gave it.
TEST(ModelsScreen, AFileThatIsNoModelIsToldInTheUiLanguage) {
    for (const auto& [language, words] : std::initializer_list<std::pair<const char*, const char*>>{
             {"en", " is not a recognition language file (.traineddata) or it is damaged."},
             {"ru", " не является файлом языка распознавания (.traineddata) или повреждён."}}) {
        SCOPED_TRACE(language);
        Screen s;
        s.ctx.i18n = kavrin_desktop::i18n::I18n(language);
        ASSERT_TRUE(s.settle());
        const fs::path bad = s.h.dir.path() / "broken.traineddata";
        std::ofstream(bad, std::ios::binary) << "not a model";
        s.screen.open_files({bad}, s.ctx);
        ASSERT_TRUE(s.settle());
        ASSERT_EQ(s.ctx.toasts.items.size(), 1u);
        EXPECT_EQ(s.ctx.toasts.items[0].text, bad.string() + words);
        EXPECT_FALSE(fs::exists(s.tessdata() / "broken.traineddata"));
    }
}

TEST(ModelsScreen, RecommendedSectionSkipsUnknownAndInstalledCodes) {
    Screen s;
    s.ctx.recommended_ocr = {"uzb", "nope", "eng"};
    fs::create_directories(s.tessdata() / "best");
    std::ofstream(s.tessdata() / "best" / "eng.traineddata", std::ios::binary) << FakeModelHost::small_model();
    ASSERT_TRUE(s.settle());
    auto entries = s.screen.recommended_entries(s.ctx);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->code, "uzb");
    s.screen.variant = "fast";  // eng from "best" does not serve "fast"
    EXPECT_EQ(s.screen.recommended_entries(s.ctx).size(), 2u);
}

TEST(ModelsScreen, BatchDialogStartsTheBatchOrCancels) {
    Screen s;
    s.screen.search = "English";
    ASSERT_TRUE(s.settle());
    auto plan = kavrin_desktop::model_state::plan_batch(s.screen.snapshot.catalog, s.screen.snapshot.installed, "best",
                                                        "English", s.ctx.downloads);
    ASSERT_FALSE(plan.empty());

    // Escape cancels; so would a click on the backdrop.
    s.screen.ask_batch(s.ctx, plan);
    s.frame();
    s.frame();
    ImGui::GetIO().KeysDown[27] = true;
    s.frame();
    ImGui::GetIO().KeysDown[27] = false;
    EXPECT_FALSE(s.screen.batch);
    s.screen.ask_batch(s.ctx, plan);
    s.frame();
    s.frame();
    s.click(ImVec2(5, 5));
    EXPECT_FALSE(s.screen.batch);
    EXPECT_FALSE(s.ctx.downloads.batch_progress());

    // Once the sizes are in, the start button opens a batch that knows them.
    s.host.put("/best/eng.traineddata", {FakeModelHost::small_model(), "\"e\""});
    s.screen.ask_batch(s.ctx, plan);
    ASSERT_TRUE(wait([&] {
        s.frame();
        return s.screen.batch->job.done;
    }));
    s.host.hold();
    s.frame();
    ImGuiWindow* modal = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name) == "##batch") modal = w;
    ASSERT_NE(modal, nullptr);
    const ImGuiID start = ImHashStr((s.ctx.t("models.batch_start") + "##primary").c_str(), 0, modal->ID);
    std::optional<ImVec2> at;
    for (float y = modal->Rect().Min.y; y < modal->Rect().Max.y && !at; y += 4)
        for (float x = modal->Rect().Min.x; x < modal->Rect().Max.x && !at; x += 8) {
            ImGui::GetIO().MousePos = ImVec2(x, y);
            s.frame();
            if (GImGui->HoveredIdPreviousFrame == start) at = ImVec2(x, y);
        }
    ASSERT_TRUE(at);
    s.click(*at);
    EXPECT_FALSE(s.screen.batch);
    const auto progress = s.ctx.downloads.batch_progress();
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->models_total, plan.size());
    ASSERT_TRUE(s.ctx.downloads.batch());
    EXPECT_EQ(s.ctx.downloads.batch()->sizes.at("best:eng"), FakeModelHost::small_model().size());
}

}  // namespace

namespace {

// Remove asks first, naming the language and its size; once removed, the language comes
// back in the recommended section above, and the row stays under the pointer all the same.
TEST(ModelsScreen, RemoveAsksOnceAndTheRowStaysUnderThePointer) {
    Screen s;
    s.panel = Panel(760, 520);
    s.ctx.recommended_ocr = {"eng"};
    fs::create_directories(s.tessdata() / "best");
    const fs::path model = s.tessdata() / "best" / "eng.traineddata";
    std::ofstream(model, std::ios::binary) << FakeModelHost::small_model();
    s.screen.search = "English";
    ASSERT_TRUE(s.settle());
    ASSERT_TRUE(s.screen.recommended_entries(s.ctx).empty());
    const std::string remove = glyph_label(kavrin_desktop::icons::kTrash, s.ctx.t("models.remove"));
    const std::string download = glyph_label(kavrin_desktop::icons::kDownloadSimple, s.ctx.t("models.download"));
    // Scrolled to the list, below the cards.
    ImGuiWindow* page = page_window();
    ASSERT_TRUE(page);
    ASSERT_TRUE(s.settle_layout());
    ImGui::SetScrollY(page, page->ScrollMax.y);
    ASSERT_TRUE(s.settle_layout());
    const auto at = s.find(s.row_id("eng", remove));
    ASSERT_TRUE(at);
    s.click(*at);
    s.frame();
    EXPECT_TRUE(s.h.visible("##remove")) << "nothing is removed without a yes";
    EXPECT_TRUE(fs::exists(model));
    ASSERT_TRUE(s.screen.confirm_remove);
    EXPECT_EQ(s.ctx.i18n.tf("models.remove_confirm",
                            {{"name", s.screen.confirm_remove->name},
                             {"size", kavrin_desktop::files::human_size(s.ctx.i18n, s.screen.confirm_remove->model.size)}}),
              "Remove the English language (" +
                  kavrin_desktop::files::human_size(s.ctx.i18n, FakeModelHost::small_model().size()) + ")?");

    // The dialog's own Remove button.
    ImGuiWindow* dialog = ImGui::FindWindowByName("##remove");
    ASSERT_TRUE(dialog);
    const ImGuiID yes_id = dialog->GetID(remove.c_str());
    std::optional<ImVec2> yes;
    for (float y = dialog->Pos.y + 2; !yes && y < dialog->Pos.y + dialog->Size.y; y += 4) {
        for (float x = dialog->Pos.x + 2; !yes && x < dialog->Pos.x + dialog->Size.x; x += 8) {
            ImGui::GetIO().MousePos = ImVec2(x, y);
            s.frame();
            if (GImGui->HoveredIdPreviousFrame == yes_id || GImGui->HoveredId == yes_id) yes = ImVec2(x, y);
        }
    }
    ASSERT_TRUE(yes);
    s.click(*yes);
    ASSERT_TRUE(s.settle());
    ASSERT_TRUE(s.settle_layout());
    EXPECT_FALSE(fs::exists(model));
    EXPECT_FALSE(s.screen.recommended_entries(s.ctx).empty()) << "the section above came back";
    ImGui::GetIO().MousePos = *at;
    s.frame();
    s.frame();
    EXPECT_EQ(GImGui->HoveredIdPreviousFrame, s.row_id("eng", download)) << "the row moved from under the pointer";
}

}  // namespace

namespace {

TEST(ModelsScreen, TypingInTheSearchFieldDoesNotMoveThePage) {
    Screen s;
    s.panel = Panel(760, 520);
    ASSERT_TRUE(s.settle());
    ImGuiWindow* page = page_window();
    ASSERT_TRUE(page);
    ImGui::SetScrollY(page, page->ScrollMax.y);
    s.frame();
    const ImGuiID field = ImHashStr("##search", 0, page->ID);
    std::optional<ImVec2> at;
    for (float y = 2; !at && y < 520; y += 4) {
        for (float x = 20; !at && x < 400; x += 12) {
            ImGui::GetIO().MousePos = ImVec2(x, y);
            s.frame();
            if (GImGui->HoveredIdPreviousFrame == field) at = ImVec2(x, y);
        }
    }
    ASSERT_TRUE(at) << "the search field is in view at the bottom of the page";
    s.click(*at);
    ASSERT_EQ(GImGui->ActiveId, field);
    const float scroll = page->Scroll.y;
    for (const char c : std::string("zzz")) {
        ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
        s.frame();
        s.frame();
    }
    EXPECT_EQ(s.screen.search, "zzz");
    EXPECT_EQ(page->Scroll.y, scroll);
    EXPECT_EQ(GImGui->HoveredIdPreviousFrame, field) << "the field stays under the pointer";
}

}  // namespace

namespace {

// The press that ends typing in the search field must not move the page: the row's button
// under the pointer gets the click, and its download goes out at the first try.
TEST(ModelsScreen, TheFirstClickAfterSearchingReachesTheRow) {
    Screen s;
    s.panel = Panel(760, 520);
    s.host.put("/best/bel.traineddata", {FakeModelHost::small_model(), "\"b\""});
    ASSERT_TRUE(s.settle());
    ImGuiWindow* page = page_window();
    ASSERT_TRUE(page);
    const ImGuiID field = ImHashStr("##search", 0, page->ID);
    // Scrolled until the field sits in the upper part of the view, with rows below it.
    std::optional<ImVec2> at;
    for (float scroll = 0; !at && scroll <= page->ScrollMax.y; scroll += 80) {
        ImGui::SetScrollY(page, scroll);
        s.frame();
        for (float y = 2; !at && y < 200; y += 4) {
            for (float x = 20; !at && x < 400; x += 12) {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                s.frame();
                if (GImGui->HoveredIdPreviousFrame == field) at = ImVec2(x, y);
            }
        }
    }
    ASSERT_TRUE(at) << "the search field comes into view";
    s.click(*at);
    ASSERT_EQ(GImGui->ActiveId, field);
    for (const char c : std::string("bel")) {
        ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
        s.frame();
        s.frame();
    }
    ASSERT_EQ(GImGui->ActiveId, field) << "still typing";
    const std::string download = glyph_label(kavrin_desktop::icons::kDownloadSimple, s.ctx.t("models.download"));
    const auto button = s.find(s.row_id("bel", download));
    ASSERT_TRUE(button);
    ASSERT_EQ(GImGui->ActiveId, field) << "moving the pointer keeps the field active";
    const float scroll = page->Scroll.y;
    s.click(*button);
    EXPECT_TRUE(s.ctx.downloads.job("bel", "best") || s.ctx.downloads.is_queued("bel", "best"))
        << "the first click reached the row's Download";
    // Released, and some frames on: the page has not moved under the pointer.
    for (int i = 0; i < 4; ++i) s.frame();
    EXPECT_EQ(page->Scroll.y, scroll) << "the page moved on the release";
    EXPECT_GT(scroll, 0.0f);
    // Scrolling back up lets the page shrink to the list again.
    ImGui::SetScrollY(page, 0.0f);
    for (int i = 0; i < 3; ++i) s.frame();
    EXPECT_LT(page->ScrollMax.y, scroll) << "the floor stayed after the page was scrolled back";
}

}  // namespace

namespace {

// The languages the program names itself are named in the interface language, as the OCR
// screen names them; the others keep the catalog's name.
TEST(ModelsScreen, RowsNameTheProgramsLanguagesInTheInterfaceLanguage) {
    Screen s;
    s.ctx.i18n = kavrin_desktop::i18n::I18n("ru");
    s.screen.search = "English";
    ASSERT_TRUE(s.settle());
    s.frame();
    ImGuiWindow* page = page_window();
    ASSERT_TRUE(page);
    EXPECT_NE(kavrin_test::drawn_chars(*page->DrawList).chars.find(U"Английский"), std::u32string::npos);
    const struct {
        const char* language;
        const char* code;
        const char* catalog;
        const char* shown;
    } cases[] = {{"ru", "eng", "English", "Английский"}, {"uz", "rus", "Russian", "Rus tili"},
                 {"en", "uzb", "Uzbek", "Uzbek (Latin)"}, {"ru", "deu", "German", "German"}};
    for (const auto& c : cases) {
        s.ctx.i18n = kavrin_desktop::i18n::I18n(c.language);
        EXPECT_EQ(kavrin_desktop::widgets::ocr_start::language_name(s.ctx, c.code, c.catalog), c.shown) << c.code;
    }
}

// The row separators of the Spelling card and of the language list end where the cards do,
// not at the window's edge.
TEST(ModelsScreen, RowSeparatorsStayInsideTheColumn) {
    Screen s;
    s.screen.search = "English";
    ASSERT_TRUE(s.settle());
    ImGui::GetIO().MousePos = ImVec2(-1000, -1000);
    s.frame();
    ImGuiWindow* page = page_window();
    ASSERT_TRUE(page);
    float card_right = -1e9f, line_right = -1e9f;
    int lines = 0;
    const ImU32 card = ImGui::GetColorU32(kavrin_desktop::theme::window_fill());
    const ImU32 line = ImGui::GetColorU32(ImGuiCol_Separator);
    for (const ImDrawVert& v : page->DrawList->VtxBuffer) {
        if (v.col == card) card_right = std::max(card_right, v.pos.x);
        if (v.col == line) line_right = std::max(line_right, v.pos.x), ++lines;
    }
    ASSERT_GT(card_right, 0.0f) << "the cards were drawn";
    ASSERT_GT(lines, 0) << "separators were drawn";
    // The card's outline (the same colour) and a line's ends reach past the fill by a pixel or so.
    EXPECT_LE(line_right, card_right + 1.5f);
}

}  // namespace
