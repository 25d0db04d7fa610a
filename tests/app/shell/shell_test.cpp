/*
 * Runs the whole application object frame by frame without a renderer and checks what each frame
 * leaves behind: the current route, the toasts, saved files, the window shell's counters and the
 * windows drawn. A test posts a request through the context or a frame input, calls frame(), then
 * looks. Where the order of calls matters, recording screens replace the real ones and write into
 * one log, which tests clear after the warm-up frames. The later tests leave the application out
 * and drive the settling tracker, the pacer and the screen state over a bare toolkit context,
 * asking when a frame loop may sleep and when a built frame has to be drawn.
 */
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/icons.h"
#include "app/widgets/page.h"
#include "app/widgets/widgets.h"
#include "headless.h"

namespace {

using kavrin_desktop::context::AppCtx;
using kavrin_desktop::context::Intent;
using kavrin_desktop::frame::DroppedItem;
using kavrin_desktop::frame::FrameInput;
using kavrin_desktop::route::Route;
using kavrin_desktop::route::Section;
using kavrin_test::Headless;
namespace fs = std::filesystem;
namespace route = kavrin_desktop::route;

// A screen that writes what it is asked into a shared log.
class Recorder final : public kavrin_desktop::screens::Screen {
public:
    // The log is held by reference. Tests declare it after Headless, so it is destroyed before the
    // application and its screens: nothing may ask a recorder anything during teardown, and its
    // destructor must not write to the log.
    Recorder(Route route, std::vector<std::string>& log, bool unsaved = false)
        : route_(route), log_(log), unsaved_(unsaved) {}

    void show(AppCtx& ctx) override {
        // Logged before the hook runs, so the entry is there even when the hook throws or asks for
        // another route.
        log_.push_back("show " + std::string(route::name(route_)));
        if (on_show) on_show(ctx);
    }
    // Logs file names without their directories, in the order received, so expected lines need not
    // know the temporary directory: "files ocr a.pdf b.pdf".
    void open_files(std::vector<fs::path> files, AppCtx& ctx) override {
        std::string line("files ");
        line.append(route::name(route_));
        for (const auto& f : files) line.append(1, ' ').append(f.filename().string());
        log_.push_back(line);
        if (on_files) on_files(ctx);
    }
    // Handles text intents alone; std::get throws for another kind instead of logging a misleading
    // line.
    void apply_intent(Intent intent) override {
        log_.push_back("intent " + std::string(route::name(route_)) + " " + std::get<Intent::Text>(intent.kind).text);
    }
    // The method is const yet can write, because the log is a reference to an object outside the
    // screen. Logging the question lets a test see which screens were asked, in what order, and
    // where the asking stopped.
    bool has_unsaved_changes() const override {
        log_.push_back("ask " + std::string(route::name(route_)));
        return unsaved_;
    }

    // Both hooks are optional and run inside the frame, after the log entry. They let a test post
    // a request, or throw, from the middle of drawing or of a file hand-over.
    std::function<void(AppCtx&)> on_show;
    std::function<void(AppCtx&)> on_files;

private:
    Route route_;
    std::vector<std::string>& log_;
    bool unsaved_;
};

// Recorders for every route; returns them by route for extra wiring.
std::map<Route, Recorder*> record_all(Headless& h, std::vector<std::string>& log,
                                      std::initializer_list<Route> unsaved = {}) {
    std::map<Route, Recorder*> out;
    for (Route r : route::kRoutes) {
        // Decides what the recorder answers to has_unsaved_changes; with the default empty list no
        // screen holds up a close.
        bool dirty = std::find(unsaved.begin(), unsaved.end(), r) != unsaved.end();
        auto screen = std::make_unique<Recorder>(r, log, dirty);
        // The raw pointer is taken before the move, since the application owns the screen
        // afterwards. It stays good only while the application keeps that screen, so it must not
        // be used after Headless is gone.
        out[r] = screen.get();
        h.app->adopt_screen(r, std::move(screen));
    }
    return out;
}

// Builds a frame input with the items in the given order. A nullopt entry makes a dropped item
// that has no path.
FrameInput drop(std::vector<std::optional<fs::path>> paths) {
    FrameInput input;
    for (auto& p : paths) input.dropped.push_back(DroppedItem{p});
    return input;
}

// Gives an empty string when the file cannot be opened, so a search for a saved setting then fails
// the test instead of throwing.
std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Frame, FirstFrameShowsHomeAndFollowsTheDarkFlag) {
    Headless h;
    h.frame();
    EXPECT_EQ(h.app->route(), Route::Home);
    EXPECT_EQ(h.app->screens().count(Route::Home), 1u);
    EXPECT_FALSE(kavrin_desktop::theme::is_dark());
    EXPECT_FLOAT_EQ(h.app->banner_height(), 0.0f) << "the engine library is present";

    h.ctx().ui.dark_mode = true;
    h.frame();
    EXPECT_TRUE(kavrin_desktop::theme::is_dark());
    // Kept from the first dark frame and compared after going light and dark again. A look that
    // adjusted the previous style in place would drift between the two. The comparison is exact
    // and covers red, green and blue, not alpha.
    const ImVec4 dark_bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    h.ctx().ui.dark_mode = false;
    h.frame();
    h.ctx().ui.dark_mode = true;
    h.frame();
    const ImVec4 again = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    EXPECT_EQ(std::tie(dark_bg.x, dark_bg.y, dark_bg.z), std::tie(again.x, again.y, again.z))
        << "the look is rebuilt from the standard style each time";
}

TEST(Frame, NavigationIsCarriedOutAfterTheScreensAreDrawn) {
    Headless h;
    std::vector<std::string> log;
    auto screens = record_all(h, log);
    h.frame();
    // Drops what the warm-up frame logged, so the comparisons below can name the whole log.
    log.clear();

    // A request posted while home draws: home is still shown in this frame.
    screens[Route::Home]->on_show = [](AppCtx& ctx) { ctx.navigate(Route::Convert, {}); };
    h.frame();
    screens[Route::Home]->on_show = nullptr;
    EXPECT_EQ(log, (std::vector<std::string>{"show home"}));
    EXPECT_EQ(h.app->route(), Route::Convert);
    // The route is also remembered under its section: picking Convert makes it the tab to return
    // to in Tools.
    EXPECT_EQ(h.app->last_routes().at(Section::Tools), Route::Convert);
    log.clear();
    h.frame();
    EXPECT_EQ(log, (std::vector<std::string>{"show convert"}));

    // Two requests in one frame: the second alone is carried out.
    log.clear();
    // Posted between frames, so both requests wait for the next frame. The second overwrites the
    // first: /first.pdf must reach no screen, which is why the viewer is missing from the log.
    h.ctx().navigate(Route::Viewer, {"/first.pdf"});
    h.ctx().navigate_with(Route::TextTranslate, {"/a.txt"}, Intent{Intent::Text{"salom"}});
    h.frame();
    // The old screen draws first, then the new one gets its intent and after that its files. The
    // new screen is not shown until the following frame, so there is no "show text_translate" yet.
    EXPECT_EQ(log, (std::vector<std::string>{"show convert", "intent text_translate salom",
                                             "files text_translate a.txt"}));
    EXPECT_EQ(h.app->route(), Route::TextTranslate);

    // A screen that passes its files on: the chain ends in the same frame.
    log.clear();
    // The hook posts a new request while the viewer is being handed its files. The application has
    // to look for a request again after each hand-over, or the editor would get the file a frame
    // late.
    screens[Route::Viewer]->on_files = [](AppCtx& ctx) { ctx.navigate(Route::Editor, {"/b.docx"}); };
    h.ctx().navigate(Route::Viewer, {"/b.docx"});
    h.frame();
    EXPECT_EQ(log, (std::vector<std::string>{"show text_translate", "files viewer b.docx", "files editor b.docx"}));
    EXPECT_EQ(h.app->route(), Route::Editor);
    EXPECT_EQ(h.app->last_routes().at(Section::Document), Route::Editor);
}

TEST(Frame, RequestWithoutFilesCreatesTheScreenWhenFirstDrawn) {
    Headless h;
    h.frame();
    h.ctx().navigate(Route::Profile, {});
    h.frame();
    EXPECT_EQ(h.app->route(), Route::Profile);
    // The switch alone creates nothing, because there are no files to hand over. The screen
    // appears in the map once the next frame has to draw it, so code that looks a screen up by the
    // current route must expect it to be absent.
    EXPECT_EQ(h.app->screens().count(Route::Profile), 0u);
    h.frame();
    EXPECT_EQ(h.app->screens().count(Route::Profile), 1u);
}

TEST(Drops, RoutedByKindAndCurrentRoute) {
    struct Case {
        const char* name;
        Route current;
        std::vector<std::string> dropped;  // "" = an item without a path
        std::vector<std::string> want_log;
        Route want_route;
        bool want_toast;
    };
    // On OCR all three PDFs are handed over together; on Home and the editor the first PDF goes to
    // the viewer and the rest are left out. Items without a path are skipped, so "" followed by
    // a.pdf acts like a.pdf alone. A drop with no path at all changes nothing and shows no toast,
    // unlike a file of unknown type.
    const std::vector<Case> cases{
        {"pdfs on ocr", Route::Ocr, {"a.pdf", "b.pdf", "c.pdf"}, {"files ocr a.pdf b.pdf c.pdf"}, Route::Ocr, false},
        {"text on ocr", Route::Ocr, {"d.txt"}, {"files editor d.txt"}, Route::Editor, false},
        {"pdfs on home", Route::Home, {"a.pdf", "b.pdf", "c.pdf"}, {"files viewer a.pdf"}, Route::Viewer, false},
        {"pdf on editor", Route::Editor, {"a.pdf", "b.pdf"}, {"files viewer a.pdf"}, Route::Viewer, false},
        {"no paths", Route::Ocr, {"", ""}, {}, Route::Ocr, false},
        {"pathless first", Route::Ocr, {"", "a.pdf"}, {"files ocr a.pdf"}, Route::Ocr, false},
        {"no extension on tools", Route::Tools, {"blob"}, {}, Route::Tools, true},
        {"model on models", Route::Models, {"uzb.traineddata"}, {"files models uzb.traineddata"}, Route::Models, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Headless h;
        // The length is spelled out because the data begins with a zero byte: three control bytes
        // and the seven characters of " binary" make 10. Without it the string would end at the
        // first byte and be empty.
        const std::string binary("\x00\x01\x02 binary", 10);
        h.dir.write("a.pdf", "%PDF-1.7\n");
        h.dir.write("b.pdf", "%PDF-1.7\n");
        h.dir.write("c.pdf", "%PDF-1.7\n");
        h.dir.write("d.txt", "plain text");
        h.dir.write("blob", binary);
        // Has the same bytes as blob, so the contents cannot explain why one is accepted and the
        // other is answered with a toast.
        h.dir.write("uzb.traineddata", binary);
        std::vector<std::string> log;
        record_all(h, log);
        h.ctx().navigate(c.current, {});
        // Requests are carried out at the end of a frame, so this one makes the case's route
        // current before the drop arrives in the next.
        h.frame();
        log.clear();
        std::vector<std::optional<fs::path>> paths;
        for (const auto& d : c.dropped) paths.push_back(d.empty() ? std::nullopt : std::optional(h.dir.path() / d));
        h.frame(drop(paths));
        // Drawing entries depend on how many frames ran and which screen was up; what is left is
        // the hand-over of files.
        std::erase_if(log, [](const std::string& l) { return l.starts_with("show"); });
        EXPECT_EQ(log, c.want_log);
        EXPECT_EQ(h.app->route(), c.want_route);
        // An assertion and not an expectation, because the text check below reads the first toast
        // and needs it to exist.
        ASSERT_EQ(h.ctx().toasts.size(), c.want_toast ? 1u : 0u);
        if (c.want_toast) {
            EXPECT_EQ(h.ctx().toasts.items[0].text, "This file type is not supported yet.");
        }
    }
}

TEST(Drops, ADropReplacesTheInboxPathOfTheSameFrame) {
    Headless h;
    std::vector<std::string> log;
    record_all(h, log);
    h.frame();
    log.clear();
    // Both sources have a file ready for the same frame: the PDF waits in the inbox and the text
    // file comes with the input. The log may hold the dropped one alone.
    h.ctx().inbox.deliver({h.dir.write("from-inbox.pdf", "%PDF-1.4")});
    h.frame(drop({h.dir.write("dropped.txt", "text")}));
    std::erase_if(log, [](const std::string& l) { return l.starts_with("show"); });
    EXPECT_EQ(log, (std::vector<std::string>{"files editor dropped.txt"}));
}

TEST(Inbox, OnePathOpensPerFrame) {
    Headless h;
    std::vector<std::string> log;
    record_all(h, log);
    h.frame();
    log.clear();
    h.ctx().inbox.deliver({h.dir.write("one.pdf", "%PDF-1.4"), h.dir.write("two.txt", "text")});
    h.frame();
    h.frame();
    // Two paths need two frames; the third would reveal a path that is handed out twice.
    h.frame();
    std::erase_if(log, [](const std::string& l) { return l.starts_with("show"); });
    EXPECT_EQ(log, (std::vector<std::string>{"files viewer one.pdf", "files editor two.txt"}));
    EXPECT_EQ(h.app->route(), Route::Editor);
}

TEST(Drops, OverlayOnlyWhileFilesHover) {
    Headless h;
    h.frame();
    FrameInput hover;
    hover.files_hovered = true;
    h.frame(hover);
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
    // Without a renderer the overlay shows up as extra vertices in the draw data. The count has to
    // be copied here, because the next frame replaces that data.
    const int with_overlay = ImGui::GetDrawData()->TotalVtxCount;
    h.frame();
    EXPECT_LT(ImGui::GetDrawData()->TotalVtxCount, with_overlay);
}

TEST(CloseGuard, AsksScreensInRouteOrderAndStopsAtTheFirst) {
    Headless h;
    std::vector<std::string> log;
    record_all(h, log, {Route::Editor, Route::Ocr});
    h.frame();
    log.clear();
    FrameInput close;
    close.close_requested = true;
    h.frame(close);
    std::erase_if(log, [](const std::string& l) { return l.starts_with("show"); });
    // The editor has unsaved changes, so the asking ends there. OCR has them too, but comes later
    // in route order and must not be asked.
    EXPECT_EQ(log, (std::vector<std::string>{"ask home", "ask viewer", "ask editor"}));
    EXPECT_EQ(h.shell.cancel_closes, 1);
    EXPECT_TRUE(h.app->quit_prompt());
    EXPECT_TRUE(h.drawn("##unsaved"));

    // Escape keeps the window open and closes the dialog.
    h.press_escape();
    EXPECT_FALSE(h.app->quit_prompt());
    EXPECT_EQ(h.shell.closes, 0);
    // press_escape still drew the dialog's window in the frame that handled the key, so it takes
    // one more frame before drawn() can report it gone.
    h.frame();
    EXPECT_FALSE(h.drawn("##unsaved"));

    // The cancel button does the same.
    h.frame(close);
    auto cancel = h.find_item("##unsaved", "Cancel##primary");
    ASSERT_TRUE(cancel);
    h.click(*cancel);
    EXPECT_FALSE(h.app->quit_prompt());
    EXPECT_EQ(h.shell.closes, 0);

    // Quit closes, and a later close request is no longer held up.
    h.frame(close);
    // One held close for each of the three requests so far: the one ended by Escape, the one ended
    // by Cancel and this one.
    EXPECT_EQ(h.shell.cancel_closes, 3);
    auto quit = h.find_item("##unsaved", "Quit");
    ASSERT_TRUE(quit);
    h.click(*quit);
    EXPECT_EQ(h.shell.closes, 1);
    EXPECT_TRUE(h.app->quit_confirmed());
    EXPECT_FALSE(h.app->quit_prompt());
    // The confirmation outlives the dialog. A fourth request passes although the editor still
    // reports unsaved changes, so the count stays at 3; without the flag the window could not be
    // closed after Quit.
    h.frame(close);
    EXPECT_EQ(h.shell.cancel_closes, 3);
}

TEST(CloseGuard, NothingUnsavedClosesAtOnce) {
    Headless h;
    h.frame();
    h.ctx().navigate(Route::Ocr, {});
    h.frame();
    // The real screens are used here. OCR was entered without files, so its screen comes into
    // being in this second frame; without it the guard would have no OCR screen to ask.
    h.frame();
    FrameInput close;
    close.close_requested = true;
    h.frame(close);
    EXPECT_EQ(h.shell.cancel_closes, 0);
    EXPECT_FALSE(h.app->quit_prompt());
}

TEST(CloseGuard, BackdropClickKeepsTheWindowOpen) {
    Headless h;
    std::vector<std::string> log;
    record_all(h, log, {Route::Ocr});
    h.frame();
    FrameInput close;
    close.close_requested = true;
    h.frame(close);
    // The dialog appeared in the previous frame and gets its final size from the second one on, so
    // the click waits until its area is settled.
    h.frame();
    // The guard held the close and asks first; only then is a click on the backdrop telling.
    ASSERT_EQ(h.shell.cancel_closes, 1);
    ASSERT_TRUE(h.app->quit_prompt());
    ASSERT_TRUE(h.drawn("##unsaved"));
    h.click(ImVec2(20, 20));
    EXPECT_FALSE(h.app->quit_prompt());
    EXPECT_EQ(h.shell.closes, 0);
}

TEST(Welcome, ShownUntilARouteIsPicked) {
    Headless h(/*onboarded=*/false);
    h.frame();
    // The first frame opens the dialog while the toolkit still measures it; the second draws it at
    // its size.
    h.frame();
    EXPECT_TRUE(h.drawn("##welcome"));
    h.press_escape();
    h.frame();
    EXPECT_TRUE(h.drawn("##welcome")) << "Escape does nothing here";
    // The item's id is a hash of its whole label, so the text must be built with the same icon and
    // helper as the button itself, or the sweep finds nothing.
    auto pick = h.find_item("##welcome", kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kScan, "Choose recognition languages").c_str());
    ASSERT_TRUE(pick);
    h.click(*pick);
    EXPECT_TRUE(h.ctx().ui.onboarded);
    EXPECT_EQ(h.app->route(), Route::Models);
    // Headless wrote no ui_state.toml for a user who is not onboarded, so this line can have come
    // only from the application saving the choice at once.
    EXPECT_NE(read(h.dir.path() / "config/ui_state.toml").find("onboarded = true"), std::string::npos);
    h.frame();
    EXPECT_FALSE(h.drawn("##welcome"));
}

// A file given at the start, or dropped while the welcome dialog is up, opens once
// the dialog is done, whatever the user picked there.
TEST(Welcome, AFileGivenBeforeItIsDoneOpensAfterIt) {
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped" : "on the command line");
        Headless h(/*onboarded=*/false);
        const fs::path file = h.dir.path() / "notes.txt";
        std::ofstream(file) << "notes";
        // Delivered before the first frame, as a path that is already waiting when the welcome
        // dialog opens.
        if (!dropped) h.ctx().inbox.deliver({file});
        FrameInput drop;
        if (dropped) drop.dropped = {DroppedItem{file}};
        h.frame(drop);
        h.frame();
        EXPECT_TRUE(h.drawn("##welcome"));
        auto pick = h.find_item("##welcome", kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kScan, "Choose recognition languages").c_str());
        ASSERT_TRUE(pick);
        h.click(*pick);
        // The pick itself leads to the models page. These frames give the waiting file time to be
        // taken up, handed to the editor and drawn, so the editor is the final route and the pick
        // does not win.
        for (int i = 0; i < 3; ++i) h.frame();
        EXPECT_EQ(h.app->route(), Route::Editor);
        EXPECT_FALSE(h.drawn("##welcome"));
    }
}

TEST(Toasts, ExpireAtSixSecondsAndKeepTheWindowDrawing) {
    Headless h;
    h.frame();
    EXPECT_TRUE(h.shell.repaints.empty()) << "no toast, no redraw request";
    h.ctx().toasts.push(0, "one", h.now);
    // At 5900 ms the toast has 100 ms left and must still be there. The redraw asked for is 500 ms
    // ahead all the same, so the request is not simply the time left.
    h.now += std::chrono::milliseconds(5900);
    h.frame();
    EXPECT_EQ(h.ctx().toasts.size(), 1u);
    // back() on an empty vector is undefined, hence the assertion before it.
    ASSERT_FALSE(h.shell.repaints.empty());
    EXPECT_EQ(h.shell.repaints.back(), std::chrono::milliseconds(500));
    // Brings the toast's age to exactly 6000 ms: the limit itself already counts as expired.
    h.now += std::chrono::milliseconds(100);
    h.frame();
    EXPECT_TRUE(h.ctx().toasts.empty());

    // The levels run 0, 1, 9, 0, 1, 9 and so on. 9 is a level that the other tests do not use, and
    // drawing has to cope with it. The 20 toasts also show that the list is not cut short at that
    // length.
    for (int i = 0; i < 20; ++i) h.ctx().toasts.push(static_cast<std::uint8_t>(i % 3 == 2 ? 9 : i % 3), "t", h.now);
    h.frame();
    EXPECT_EQ(h.ctx().toasts.size(), 20u);
    h.now += std::chrono::seconds(6);
    h.frame();
    EXPECT_TRUE(h.ctx().toasts.empty());
}

TEST(Toasts, CloseButtonRemovesThatToast) {
    Headless h;
    h.frame();
    for (const char* t : {"first", "second", "third"}) h.ctx().toasts.push(1, t, h.now);
    h.frame();
    h.frame();
    // Each card pushes its index before drawing its button, so index 1 is the close button of
    // "second". The sweep draws many frames, but the test clock stands still meanwhile and no
    // toast expires under it.
    auto x = h.find_id("##toasts", Headless::indexed_id("##toasts", 1, kavrin_desktop::icons::kX));
    ASSERT_TRUE(x);
    h.click(*x);
    ASSERT_EQ(h.ctx().toasts.size(), 2u);
    EXPECT_EQ(h.ctx().toasts.items[0].text, "first");
    EXPECT_EQ(h.ctx().toasts.items[1].text, "third");
}

// The close button sits inside the card's 18 px margin, not on its border.
TEST(Toasts, CloseButtonStaysInsideTheCardMargin) {
    Headless h;
    h.frame();
    h.ctx().toasts.push(1, "a toast", h.now);
    h.frame();
    h.frame();
    const ImGuiID id = Headless::indexed_id("##toasts", 0, kavrin_desktop::icons::kX);
    auto x = h.find_id("##toasts", id);
    ASSERT_TRUE(x);
    float right = x->x;
    // The sweep moves in steps of 12 px and so gives some point on the button, not its edge.
    // Probing on by single pixels finds the right edge. The hover of the previous frame counts as
    // well, so the result can lie one pixel past the last real hit.
    for (float probe = x->x; probe < x->x + 60.0f; probe += 1.0f) {
        h.move_to(ImVec2(probe, x->y));
        if (GImGui->HoveredIdPreviousFrame == id || GImGui->HoveredId == id) right = probe;
    }
    const float card_right = ImGui::FindWindowByName("##toasts")->Rect().Max.x;
    // With a card ending at x = 1220 the edge must lie above 1180 and at most at 1202. The lower
    // bound catches a button that has drifted too far into the card.
    EXPECT_LE(right, card_right - 18.0f);
    EXPECT_GT(right, card_right - 40.0f);
}

// Tooltips keep room around their text even where the window drawing them has
// no padding of its own (the rail).
TEST(Tooltips, HaveRoomAroundTheText) {
    Headless h;
    h.frame();
    // 820 is the display height set by Headless; the switch's position is worked out from the
    // window's height, so the two must agree.
    h.move_to(kavrin_desktop::app::KavrinApp::theme_switch_centre(820));
    h.frame();
    h.frame();
    ImGuiWindow* tip = nullptr;
    for (ImGuiWindow* w : GImGui->Windows) {
        // The toast window is left out by name so that it cannot be taken for the tooltip. Windows
        // of earlier frames stay in the list, hence the check that it is active.
        if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active && std::string_view(w->Name) != "##toasts") tip = w;
    }
    ASSERT_NE(tip, nullptr);
    EXPECT_GE(tip->WindowPadding.y, 6.0f);
    EXPECT_GE(tip->WindowPadding.x, 6.0f);
}

// The centre of a section's entry in the upper group of the rail (no banner).
ImVec2 rail_item(int index) { return ImVec2(44, 14 + 30 + 14 + index * 66 + 32); }

TEST(Rail, ClicksSwitchSectionsAndRememberTabs) {
    Headless h;
    std::vector<std::string> log;
    record_all(h, log);
    h.frame();
    // Entry 2 is at y = 14 + 30 + 14 + 2 * 66 + 32 = 222. A change to the rail's spacing has to be
    // followed in rail_item, or the clicks land on another entry.
    h.click(rail_item(2));
    EXPECT_EQ(h.app->route(), Route::Tools) << "the first tab, not ocr";

    log.clear();
    const std::string ocr_tab = kavrin_desktop::widgets::glyph_label(route::icon(Route::Ocr), "OCR");
    // OCR is the second tab of Tools, so its id is seeded with index 1.
    auto tab = h.find_id("##central", Headless::indexed_id("##central", 1, ocr_tab));
    ASSERT_TRUE(tab);
    h.click(*tab);
    EXPECT_EQ(h.app->route(), Route::Ocr);
    // A click ends with the frame of the release, and no frame follows it. The last entry
    // therefore belongs to the very frame in which the tab was switched.
    EXPECT_EQ(log.back(), "show ocr") << "the clicked tab's screen is drawn in the same frame";

    h.click(rail_item(0));
    EXPECT_EQ(h.app->route(), Route::Home);
    h.click(rail_item(2));
    EXPECT_EQ(h.app->route(), Route::Ocr) << "the tab last used in tools";
    // A click on the section that is already open must keep its tab and not fall back to the first
    // one.
    h.click(rail_item(2));
    EXPECT_EQ(h.app->route(), Route::Ocr);

    // The settings entry sits above the theme switch at the bottom.
    const ImVec2 sw = kavrin_desktop::app::KavrinApp::theme_switch_centre(820);
    // Counted upwards from the switch, 53 px above its centre, because the lower group of the rail
    // is placed from the bottom of the window.
    h.click(ImVec2(44, sw.y - 17 - 4 - 32));
    EXPECT_EQ(h.app->route(), Route::Settings);
    EXPECT_FALSE(h.ctx().toasts.size());
}

TEST(Rail, EachPageScreenKeepsItsOwnScrollPosition) {
    Headless h;
    // A low window makes both pages longer than their view; at the usual 820 px a page might fit
    // and the test would prove nothing.
    ImGui::GetIO().DisplaySize = ImVec2(960, 500);
    auto settle = [&] {
        for (int i = 0; i < 3; ++i) h.frame();
    };
    h.ctx().navigate(Route::Settings, {});
    settle();
    ImGuiWindow* settings = Headless::page_window();
    ASSERT_TRUE(settings);
    ASSERT_GT(settings->ScrollMax.y, 100.0f);
    // This sets a target that the toolkit applies when the window is next begun, so frames must
    // pass before the position can be read.
    ImGui::SetScrollY(settings, settings->ScrollMax.y);
    settle();
    ASSERT_GT(settings->Scroll.y, 100.0f);

    // Home is long enough to scroll at this height, yet opens at its top.
    h.ctx().navigate(Route::Home, {});
    settle();
    // Looked up again, because page_window returns the page active in the last frame. If the two
    // screens shared one scrolling window, it would still carry the settings page's position.
    ImGuiWindow* home = Headless::page_window();
    ASSERT_TRUE(home);
    EXPECT_GT(home->ScrollMax.y, 0.0f);
    EXPECT_EQ(home->Scroll.y, 0.0f) << "home opened scrolled as far as the settings page was";
}

TEST(Rail, ThemeSwitchFlipsAndSavesDarkMode) {
    Headless h;
    h.frame();
    h.click(kavrin_desktop::app::KavrinApp::theme_switch_centre(820));
    EXPECT_TRUE(h.ctx().ui.dark_mode);
    // Read back from disk right after the click, so the flag has to be saved at once and not at
    // exit.
    EXPECT_NE(read(h.dir.path() / "config/ui_state.toml").find("dark_mode = true"), std::string::npos);
    h.frame();
    EXPECT_TRUE(kavrin_desktop::theme::is_dark());
}

TEST(Banner, ShownWhileTheEngineIsMissingUntilLater) {
    Headless h(/*onboarded=*/true, /*pdf_engine=*/false);
    // Headless left out the engine library, which is what brings the banner up.
    h.frame();
    h.frame();
    EXPECT_GT(h.app->banner_height(), 20.0f);
    auto later = h.find_item("##pdf_banner", "Later");
    ASSERT_TRUE(later);
    h.click(*later);
    EXPECT_TRUE(h.app->pdfium_dismissed());
    h.frame();
    EXPECT_FLOAT_EQ(h.app->banner_height(), 0.0f);
}

TEST(Context, JobErrorsBecomeToasts) {
    Headless h;
    using E = kavrin_desktop::jobs::JobError;
    struct Case {
        E error;
        std::string text;
        std::uint8_t level;
    };
    // A cancelled task is a notice of level 0, the other errors are level 2. A service's own
    // detail follows the sentence when there is one and is cut after 300 characters: of 400 only
    // 300 remain, with an ellipsis behind them. An empty detail adds nothing, not even a space.
    for (const Case& c : std::vector<Case>{
             {E(E::Cancelled{}), "The task was cancelled.", 0},
             {E(E::Offline{"dns"}), "No internet connection. Check your connection and try again.", 2},
             {E(E::Failed{"disk full"}), "Something went wrong: disk full", 2},
             {E(E::Unavailable{"no engine"}), "This feature is not available in this version yet.", 2},
             {E(E::Message{"Sign in again."}), "Sign in again.", 2},
             {E(E::Service{503, ""}), "The service answered with an error (HTTP 503).", 2},
             {E(E::Service{429, "daily quota used up"}),
              "The service answered with an error (HTTP 429). daily quota used up", 2},
             {E(E::Service{500, std::string(400, 'x')}),
              "The service answered with an error (HTTP 500). " + std::string(300, 'x') + "…", 2},
             {E(E::MissingKey{"openai_compatible"}),
              "The API key for OpenAI-compatible service (cloud) is not set. Add it in the settings.", 2},
         }) {
        SCOPED_TRACE(c.text);
        // The list is emptied for each case, so the first toast is the one this error made.
        h.ctx().toasts.items.clear();
        h.ctx().report(c.error);
        ASSERT_EQ(h.ctx().toasts.size(), 1u);
        EXPECT_EQ(h.ctx().toasts.items[0].text, c.text);
        EXPECT_EQ(h.ctx().toasts.items[0].level, c.level);
    }
}

TEST(Context, FailedSavesBecomeErrorToasts) {
    Headless h;
    // With its directory gone the settings file cannot be written, which makes both saves below
    // fail.
    fs::remove_all(h.dir.path() / "config");
    h.ctx().remember("/docs/a.pdf");
    EXPECT_EQ(h.ctx().ui.recent.front(), "/docs/a.pdf") << "the change stays in memory";
    ASSERT_EQ(h.ctx().toasts.size(), 1u);
    EXPECT_TRUE(h.ctx().toasts.items[0].text.starts_with("Error: ")) << h.ctx().toasts.items[0].text;
    EXPECT_EQ(h.ctx().toasts.items[0].level, 2);
    // The caller learns of the failure from the result and the user from a second toast; the first
    // one stays.
    EXPECT_FALSE(h.ctx().persist_settings());
    EXPECT_EQ(h.ctx().toasts.size(), 2u);
}

}  // namespace

namespace {

// A bare toolkit context with its default font, for pacing tests without the app.
struct BareGui {
    // The context makes its own atlas, which has to be built before the first NewFrame, as do the
    // display size and the time step. A new context becomes current by itself only when there is
    // none, so no other may be alive while this one is made.
    BareGui() {
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    }
    ~BareGui() { ImGui::DestroyContext(ctx); }
    ImGuiContext* ctx;
};

}  // namespace

// A window that appears is measured while hidden and fitted over frames: the loop
// must not sleep before it is shown at its size, and must sleep in the end even
// when a window keeps changing its size.
TEST(Settle, LoopDrawsUntilANewWindowIsShownAndThenSleeps) {
    namespace settle = kavrin_desktop::settle;
    for (const bool restless : {false, true}) {
        SCOPED_TRACE(restless ? "window resizing every frame" : "window that settles");
        BareGui gui;
        settle::Tracker tracker;
        settle::Pacer pacer;
        bool open = false;
        int n = 0;
        auto frame = [&] {
            ImGui::NewFrame();
            if (open) {
                // n grows with each frame, so the window asks for a new width each time and never
                // comes to rest.
                if (restless) ImGui::SetNextWindowSize(ImVec2(200.0f + static_cast<float>(n), 100.0f));
                ImGui::Begin("##grow", nullptr, restless ? 0 : ImGuiWindowFlags_AlwaysAutoResize);
                ImGui::TextUnformatted("a line of text that gives the window its width");
                ImGui::End();
            }
            ImGui::Render();
            ++n;
            pacer.after_frame(tracker.after_frame());
        };
        while (!pacer.may_wait()) frame();
        open = true;  // input opens the window
        // The loop is already asleep at this point, so one frame is drawn by hand, as input would
        // cause; otherwise the loop below would end before the window exists.
        frame();
        int drawn = 0;
        // The limit of 100 turns a loop that would never sleep into a failed check instead of a
        // hanging test.
        while (!pacer.may_wait() && drawn < 100) {
            frame();
            ++drawn;
        }
        ImGuiWindow* w = ImGui::FindWindowByName("##grow");
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->Active && !w->Hidden);
        if (!restless) {
            EXPECT_EQ(w->AutoFitFramesX, 0);
        }
        // Holds for the restless window too: the pacer gives up after a bounded number of settling
        // frames even though the size still changes.
        EXPECT_LE(drawn, settle::Pacer::kMostSettling + 2);
    }
}

// A window given its width and a zero height every frame (the PDF component's
// banner) fits its height for ever: a caret's blink then must not bring the
// settling frames after it, while a line added to it is still fitted.
TEST(Settle, AWindowFittingItsHeightEveryFrameLetsATimersFrameEndAtOnce) {
    namespace settle = kavrin_desktop::settle;
    BareGui gui;
    settle::Tracker tracker;
    settle::Pacer pacer;
    int lines = 1;
    auto frame = [&](bool timed) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400.0f, 0.0f));
        ImGui::Begin("##banner", nullptr, ImGuiWindowFlags_NoDecoration);
        for (int i = 0; i < lines; ++i) ImGui::TextUnformatted("a line of the banner");
        ImGui::End();
        ImGui::Render();
        // The tracker and the pacer are both told that a timer caused the frame; telling one of
        // them alone would leave the other treating it as an ordinary frame.
        pacer.after_frame(tracker.after_frame(timed), false, timed);
    };
    const auto settle_down = [&] {
        int drawn = 0;
        while (!pacer.may_wait() && drawn < 100) {
            frame(false);
            ++drawn;
        }
        return drawn;
    };
    settle_down();
    ASSERT_TRUE(pacer.may_wait());
    for (int blink = 0; blink < 3; ++blink) {
        frame(true);
        // The blink's own frame is drawn by the call above. Zero further frames means that the
        // pacer allowed sleep straight after it, although the window is still being fitted.
        EXPECT_EQ(settle_down(), 0) << "blink " << blink;
    }
    const float one = ImGui::FindWindowByName("##banner")->Size.y;
    lines = 2;  // a job's result adds a line
    // Drawn as an ordinary frame, not a timed one, so the settling frames do follow and the window
    // reaches its new height.
    frame(false);
    settle_down();
    EXPECT_GT(ImGui::FindWindowByName("##banner")->Size.y, one + 5.0f);
}

// A frame loop over a window with a line of typed text and a label about it:
// what each kind of input costs in frames built and frames drawn to the screen,
// and that when the loop sleeps the screen shows what another frame would draw.
TEST(Settle, AKeyDrawsOneFrameAndItsReleaseNone) {
    namespace settle = kavrin_desktop::settle;
    BareGui gui;
    settle::Tracker tracker;
    settle::Pacer pacer;
    settle::Screen screen;
    const ImVec2 size(800, 600);
    std::string typed = "salom";
    bool bold = false;
    int built = 0, drawn = 0;
    // Every vertex of the last frame, as bytes: what the screen shows after a drawn frame.
    const auto vertices = [] {
        std::string all;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; i < data->CmdListsCount; ++i) {
            const auto& v = data->CmdLists[i]->VtxBuffer;
            // Positions, texture coordinates and colours are all in these bytes, so a changed
            // letter and a changed colour both make the strings differ.
            all.append(reinterpret_cast<const char*>(v.Data), static_cast<std::size_t>(v.Size) * sizeof(ImDrawVert));
        }
        return all;
    };
    std::string on_screen;
    // `key` is handled where the text is drawn, after the label (a status line
    // drawn above the body) has shown the state from before it.
    auto frame = [&](settle::Input input, const std::function<void()>& key = {}) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("##body", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::TextColored(bold ? ImVec4(1, 0, 0, 1) : ImVec4(1, 1, 1, 1), "%zu letters", typed.size());
        if (key) key();
        ImGui::TextUnformatted(typed.c_str());
        ImGui::End();
        ImGui::Render();
        ++built;
        // The tracker has to see the finished frame first, since picture() is then compared with
        // what the screen shows. The pacer is told about settling whether or not the frame was
        // drawn.
        const bool settling = tracker.after_frame();
        if (screen.needs_drawing(tracker.picture(), size, 0)) {
            screen.drawn(tracker.picture(), size, 0);
            // Copied only when the frame is really drawn, so on_screen goes stale if a needed
            // drawing is skipped. That is what the check at the end of each case looks for.
            on_screen = vertices();
            ++drawn;
        }
        pacer.after_frame(settling, input);
    };
    const auto settle_down = [&] {
        for (int i = 0; i < 100 && !pacer.may_wait(); ++i) frame(settle::Input::none);
    };
    // Builds one more frame from the current state and compares it with the screen. It bypasses
    // the tracker, the pacer and the counters so as not to disturb them, and its window must be
    // laid out exactly as in the frame above.
    const auto shows_the_last_state = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("##body", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::TextColored(bold ? ImVec4(1, 0, 0, 1) : ImVec4(1, 1, 1, 1), "%zu letters", typed.size());
        ImGui::TextUnformatted(typed.c_str());
        ImGui::End();
        ImGui::Render();
        return vertices() == on_screen;
    };
    settle_down();
    ASSERT_TRUE(pacer.may_wait());

    struct Case {
        const char* what;
        settle::Input input;
        std::function<void()> before;  // handled before the frame draws anything
        std::function<void()> late;    // handled after the label is drawn
        int most_built;
        int most_drawn;
    };
    // A letter added before drawing shows at once: one frame is drawn and a second, equal one may
    // confirm it. A letter added late appears while the label still counts the old length, as 6
    // when there are 7. The second frame corrects the label and is drawn too, and a third may
    // confirm it, hence 3 built and 2 drawn.
    const std::vector<Case> cases = {
        {"a letter typed", settle::Input::keys, [&] { typed += "x"; }, {}, 2, 1},
        {"the key let go", settle::Input::key_release, {}, {}, 1, 0},
        {"a letter the label counts late", settle::Input::keys, {}, [&] { typed += "y"; }, 3, 2},
        {"a colour the label shows late", settle::Input::keys, {}, [&] { bold = !bold; }, 3, 2},
        {"a click that changes nothing", settle::Input::pointer, {}, {}, 3, 0},
    };
    // The cases run over the same window, text and colour, each starting from the settled state
    // that the one before it left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        built = drawn = 0;
        if (c.before) c.before();
        frame(c.input, c.late);
        settle_down();
        EXPECT_TRUE(pacer.may_wait());
        EXPECT_LE(built, c.most_built);
        EXPECT_LE(drawn, c.most_drawn);
        EXPECT_TRUE(shows_the_last_state()) << "the loop sleeps over a stale picture";
    }
}

// A built frame equal to the one on the screen is not drawn again, unless the
// screen lost it, its size changed or a texture it samples was written.
TEST(Settle, TheScreenIsDrawnWhenItsPictureCouldDiffer) {
    namespace settle = kavrin_desktop::settle;
    settle::Screen screen;
    const ImVec2 size(800, 600);
    EXPECT_TRUE(screen.needs_drawing(7, size, 0)) << "nothing shown yet";
    screen.drawn(7, size, 0);
    EXPECT_FALSE(screen.needs_drawing(7, size, 0));
    EXPECT_TRUE(screen.needs_drawing(8, size, 0));
    EXPECT_TRUE(screen.needs_drawing(7, ImVec2(800, 601), 0));
    // The last argument stands for the state of the textures: the same picture at the same size is
    // drawn again once that number changes.
    EXPECT_TRUE(screen.needs_drawing(7, size, 1));
    // After damage the remembered picture counts for nothing until the next drawn() call, even
    // though picture, size and texture state are unchanged.
    screen.damaged();
    EXPECT_TRUE(screen.needs_drawing(7, size, 0));
    screen.drawn(7, size, 0);
    EXPECT_FALSE(screen.needs_drawing(7, size, 0));
}

namespace {

// What the page screens draw stays in the centred column, and their cards take all of it.
TEST(Pages, CardsTakeThePageColumnsWidth) {
    Headless h;
    for (const float width : {1240.0f, 960.0f}) {
        ImGui::GetIO().DisplaySize = ImVec2(width, 820);
        for (const Route r : {Route::Home, Route::Settings, Route::Profile, Route::Models}) {
            SCOPED_TRACE(std::string(route::name(r)) + " at " + std::to_string(width));
            h.ctx().navigate(r, {});
            // A page that grows a scroll bar measures itself again in the frame after.
            for (int i = 0; i < 5; ++i) h.frame();
            ImGuiWindow* page = Headless::page_window();
            ASSERT_TRUE(page);
            const auto column = kavrin_desktop::widgets::page_column(page->ContentRegionRect.GetWidth());
            // Checked from both sides: content that ends short of the column's right edge fails as
            // well as content that runs past it, with one pixel allowed for rounding.
            EXPECT_NEAR(page->ContentSize.x, column.offset + column.width, 1.0f);
        }
    }
}

}  // namespace

TEST(Frame, AFrameThatRunsOutOfMemoryIsReportedAndTheNextOneDraws) {
    Headless h;
    std::vector<std::string> log;
    auto screens = record_all(h, log);
    h.frame();
    bool starve = true;
    screens[Route::Home]->on_show = [&](AppCtx&) {
        // exchange returns the old value and clears the flag, so the hook fails in one frame and
        // the next can draw normally.
        if (std::exchange(starve, false)) {
            ImGui::Begin("inner");  // left open by the failure
            throw std::bad_alloc();
        }
    };
    // The toolkit expects each Begin to have its End when the frame finishes. The application must
    // therefore catch the exception inside update and also close the window left open, before
    // Headless goes on to render.
    EXPECT_NO_THROW(h.frame());
    ASSERT_EQ(h.ctx().toasts.items.size(), 1u);
    EXPECT_EQ(h.ctx().toasts.items[0].text, h.ctx().t("job.out_of_memory"));
    log.clear();
    h.frame();
    EXPECT_NE(std::find(log.begin(), log.end(), "show home"), log.end()) << "the program goes on";
}
