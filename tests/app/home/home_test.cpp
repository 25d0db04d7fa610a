// The home screen headless: the hero row's two layouts, the quick actions'
// requests, the recent rows' texts and buttons; the welcome dialog's language
// choice and its way out.
#include <chrono>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "../shell/headless.h"
#include "app/icons.h"
#include "app/screens/home.h"
#include "app/widgets/home_tiles.h"
#include "app/widgets/widgets.h"
#include "panel.h"
#include "scripted_chooser.h"

namespace {

namespace fs = std::filesystem;
namespace home = kavrin_desktop::screens::home;
namespace cards = kavrin_desktop::widgets::home_cards;
using home::HomeScreen;
using home::QuickAction;
using home::RecentAction;
using kavrin_desktop::context::Intent;
using kavrin_desktop::context::ToolKind;
using kavrin_desktop::files::FileKind;
using kavrin_desktop::route::Route;
using kavrin_test::Headless;
using kavrin_test::Panel;

// The whole file as one string. A file that cannot be opened reads as an empty string, so a check
// that some text is absent also holds when nothing was written; only a check that text is present
// shows that a save took place.
std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

float width(ImVec2 min, ImVec2 max) { return max.x - min.x; }
float height(ImVec2 min, ImVec2 max) { return max.y - min.y; }

TEST(HomeLayout, SideBySideFrom640) {
    Headless h;
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Panel panel(1000, 700, dark);
        home::HeroRects r{};
        panel.frame([&] { r = HomeScreen::hero(h.ctx(), false); });
        EXPECT_NEAR(width(r.drop_min, r.drop_max), 592.8f, 0.01f);
        EXPECT_NEAR(width(r.card_min, r.card_max), 395.2f, 0.01f);
        EXPECT_NEAR(r.card_min.x - r.drop_max.x, 12.0f, 0.01f);
        EXPECT_EQ(r.card_min.y, r.drop_min.y);
        // Half a pixel is allowed here, against a hundredth for the widths, which follow from the
        // panel's width alone.
        EXPECT_NEAR(height(r.card_min, r.card_max), height(r.drop_min, r.drop_max), 0.5f)
            << "the card reaches the drop zone's height";
    }
    Panel exact(640, 700);
    home::HeroRects r{};
    exact.frame([&] { r = HomeScreen::hero(h.ctx(), false); });
    EXPECT_EQ(r.card_min.y, r.drop_min.y) << "640 is still wide";
    EXPECT_NEAR(width(r.drop_min, r.drop_max), 376.8f, 0.01f);
}

TEST(HomeLayout, StackedBelow640) {
    Headless h;
    // 639 is the first whole width below the limit. The wide panel is drawn for comparison: its
    // card height is the stretched one that the stacked card must stay under.
    Panel wide(1000, 900), narrow(639, 900);
    home::HeroRects w{}, r{};
    wide.frame([&] { w = HomeScreen::hero(h.ctx(), false); });
    narrow.frame([&] { r = HomeScreen::hero(h.ctx(), false); });
    EXPECT_NEAR(width(r.drop_min, r.drop_max), 639.0f, 0.01f);
    EXPECT_NEAR(width(r.card_min, r.card_max), 639.0f, 0.01f);
    EXPECT_EQ(r.card_min.x, r.drop_min.x);
    // The gap that stood between the columns now stands between the rows, with the same 12 px.
    EXPECT_NEAR(r.card_min.y - r.drop_max.y, 12.0f, 0.01f);
    // Only as tall as its contents: shorter than when it had to match the drop zone.
    EXPECT_LT(height(r.card_min, r.card_max), height(w.card_min, w.card_max));
}

// Runs the actions through carry_out, without drawing a tile, and takes each request from the
// context. Merge and Compress share the Tools route and differ only by their intent; TextTranslate
// and Translate lead to the same route with no intent.
TEST(QuickActions, EachPostsItsRequest) {
    Headless h;
    kavrin_test::Script script;
    const fs::path pdf = h.dir.write("docs/a.pdf", "%PDF-1.4\n%%EOF\n");
    // One answer is queued, for the Viewer case in the table. The second Viewer call at the end of
    // the test finds none left and stands for a cancelled dialog.
    script.answer({pdf});
    struct Case {
        QuickAction action;
        Route route;
        std::optional<Intent> intent;
    };
    for (const Case& c : std::initializer_list<Case>{
             {QuickAction::TextTranslate, Route::TextTranslate, std::nullopt},
             {QuickAction::Viewer, Route::Viewer, std::nullopt},
             {QuickAction::Translate, Route::TextTranslate, std::nullopt},
             {QuickAction::Ocr, Route::Ocr, std::nullopt},
             {QuickAction::Convert, Route::Convert, std::nullopt},
             {QuickAction::Merge, Route::Tools, Intent{Intent::Tool{ToolKind::Merge}}},
             {QuickAction::Compress, Route::Tools, Intent{Intent::Tool{ToolKind::Compress}}},
             {QuickAction::Ask, Route::Ask, std::nullopt},
             {QuickAction::Write, Route::Ai, std::nullopt},
         }) {
        SCOPED_TRACE(static_cast<int>(c.action));
        home::carry_out(c.action, h.ctx());
        // Taking the request also clears it, so a later action that posts nothing fails on the
        // next line instead of passing on the request of the action before it.
        auto request = h.ctx().take_pending();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->route, c.route);
        EXPECT_EQ(request->intent, c.intent);
        // Viewer alone carries files: the path the scripted dialog gave back. The other actions
        // must come with an empty list, even though a document was chosen earlier in the loop.
        EXPECT_EQ(request->files, c.action == QuickAction::Viewer ? std::vector<fs::path>{pdf}
                                                                  : std::vector<fs::path>{});
    }
    // Pins the numbers behind the two tool kinds: a kind inserted before Compress, or a new order,
    // shows up here.
    EXPECT_EQ(static_cast<int>(ToolKind::Merge), 0);
    EXPECT_EQ(static_cast<int>(ToolKind::Compress), 6);
    // The document dialog: one filter over every openable format; a cancel does nothing.
    ASSERT_EQ(script.asked.size(), 1u);
    // The single entry in asked also proves that none of the other eight actions opened a dialog.
    ASSERT_EQ(script.asked[0].dialog.filters.size(), 1u);
    EXPECT_EQ(script.asked[0].dialog.filters[0].name, "All supported documents");
    EXPECT_FALSE(script.asked[0].multiple);
    home::carry_out(QuickAction::Viewer, h.ctx());
    EXPECT_FALSE(h.ctx().take_pending());
}

TEST(QuickActions, ClickOnTheMergeTile) {
    Headless h;
    Panel panel(1000, 400);
    auto body = [&] { HomeScreen::quick_actions(h.ctx()); };
    panel.frame(body);
    // At 1000 px there are four columns, so index 4 is row 4 / 4 = 1, column 4 % 4 = 0. The index
    // is part of the tile's id, so a tile moved or added before it changes this number.
    const int merge = 4;  // the fifth tile: second row, first column at four columns
    const ImGuiID id = Panel::child(Panel::child(panel.window_id(), merge), "##tile");
    auto at = panel.find(id, body);
    ASSERT_TRUE(at);
    // Looking for the tile draws the body too; no request may come before the click itself.
    EXPECT_FALSE(h.ctx().pending);
    panel.click(*at, body);
    ASSERT_TRUE(h.ctx().pending);
    EXPECT_EQ(h.ctx().pending->route, Route::Tools);
    EXPECT_EQ(h.ctx().pending->intent, (Intent{Intent::Tool{ToolKind::Merge}}));
}

TEST(QuickActions, TilesAndTints) {
    EXPECT_EQ(cards::tile_columns(199), 1);
    EXPECT_EQ(cards::tile_columns(400), 2);
    EXPECT_EQ(cards::tile_columns(1000), 4);
    // Widths no layout should rest on still give one column. NaN needs its own check: every
    // ordered comparison with it is false, and turning it into an integer has no defined result.
    EXPECT_EQ(cards::tile_columns(-5), 1);
    EXPECT_EQ(cards::tile_columns(std::nanf("")), 1);
    // Colours are floats from 0 to 1; rounding rather than truncating keeps a value such as
    // 144.9999 at 145.
    auto bytes = [](ImVec4 c) {
        return std::array<int, 3>{static_cast<int>(std::lround(c.x * 255)), static_cast<int>(std::lround(c.y * 255)),
                                  static_cast<int>(std::lround(c.z * 255))};
    };
    const ImVec4 ocr = home::info(QuickAction::Ocr).colour;
    // The light theme keeps the colour as it is; the dark one moves it three tenths of the way to
    // white: 8 + 0.3 * 247 = 82.1, 145 + 0.3 * 110 = 178, 178 + 0.3 * 77 = 201.1. The inner
    // parentheses keep the macro from splitting its arguments at the commas in the braces.
    EXPECT_EQ(bytes(cards::tint(ocr, false)), (std::array<int, 3>{8, 145, 178}));
    EXPECT_EQ(bytes(cards::tint(ocr, true)), (std::array<int, 3>{82, 178, 201}));
    EXPECT_EQ(bytes(cards::tint(home::info(QuickAction::Compress).colour, true)), (std::array<int, 3>{218, 173, 79}));
    EXPECT_EQ(bytes(cards::tint(home::info(QuickAction::Write).colour, true)), (std::array<int, 3>{132, 126, 237}));
}

TEST(RecentRows, AgeTexts) {
    kavrin_desktop::i18n::I18n en("en");
    // One moment serves as both the reference and the base of every age, so 59 and 60 seconds fall
    // exactly on their sides of the limit however long the test takes.
    const home::SysTime now = std::chrono::system_clock::now();
    struct Case {
        std::int64_t seconds_ago;
        const char* want;
    };
    constexpr std::int64_t day = 86'400;
    // Ages are rounded down and each unit's limits are tried from both sides. A month counts as 30
    // days and a year as 365, so 364 days give 364 / 30 = 12 months, one day more gives 1 year,
    // and 800 days give 2. A time in the future has no age text: only the size is left.
    for (const Case& c : std::initializer_list<Case>{
             {0, "1.5 MB \xC2\xB7 just now"},
             {59, "1.5 MB \xC2\xB7 just now"},
             {60, "1.5 MB \xC2\xB7 1 min ago"},
             {300, "1.5 MB \xC2\xB7 5 min ago"},
             {3'599, "1.5 MB \xC2\xB7 59 min ago"},
             {3'600, "1.5 MB \xC2\xB7 1 h ago"},
             {day - 1, "1.5 MB \xC2\xB7 23 h ago"},
             {day, "1.5 MB \xC2\xB7 1 d ago"},
             {2 * day - 1, "1.5 MB \xC2\xB7 1 d ago"},
             {29 * day, "1.5 MB \xC2\xB7 29 d ago"},
             {30 * day, "1.5 MB \xC2\xB7 1 mo ago"},
             {364 * day, "1.5 MB \xC2\xB7 12 mo ago"},
             {365 * day, "1.5 MB \xC2\xB7 1 yr ago"},
             {800 * day, "1.5 MB \xC2\xB7 2 yr ago"},
             {-10, "1.5 MB"},
         }) {
        SCOPED_TRACE(c.seconds_ago);
        // 1,572,864 bytes are 1.5 * 1024 * 1024, hence the 1.5 MB in every row.
        EXPECT_EQ(home::file_meta(en, 1'572'864, now - std::chrono::seconds(c.seconds_ago), now), c.want);
    }
    EXPECT_EQ((cards::Age{cards::Age::Unit::Minutes, 1}.text(en)), "1 min ago");

    // Real files: the row reads size and modification time, or says the file is missing.
    kavrin_test::TempDir dir;
    const fs::path file = dir.write("scan.pdf", std::string(2048, 'x'));
    // File times have a clock of their own, so the stamp is built from that one and not from the
    // system clock. The moments that pass before the row is read only add to the three hours, and
    // the age rounds down.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(3));
    auto there = home::recent_file(en, file, std::chrono::system_clock::now());
    EXPECT_TRUE(there.exists);
    EXPECT_EQ(there.meta, "2.0 KB \xC2\xB7 3 h ago");
    auto gone = home::recent_file(en, dir.path() / "gone.pdf", std::chrono::system_clock::now());
    EXPECT_FALSE(gone.exists);
    EXPECT_EQ(gone.meta, "File not found");
}

// Translate needs a kind with text to translate, so models, dictionaries and unknown kinds lose
// that button alone. A missing file loses everything but forget, whatever its kind, so that its
// row can still be removed.
TEST(RecentRows, ButtonsEnabledByKindAndPresence) {
    struct Case {
        bool exists;
        std::optional<FileKind> kind;
        std::array<bool, 4> want;  // open, translate, show in folder, forget
    };
    for (const Case& c : std::initializer_list<Case>{
             {true, FileKind::Pdf, {true, true, true, true}},
             {true, FileKind::Text, {true, true, true, true}},
             {true, FileKind::OcrModel, {true, false, true, true}},
             {true, FileKind::Dictionary, {true, false, true, true}},
             {true, std::nullopt, {true, false, true, true}},
             {false, FileKind::Pdf, {false, false, false, true}},
         }) {
        // The loop index is both the action's number and the column of want, so the two orders
        // must stay the same.
        for (std::uint8_t a = 0; a < 4; ++a) {
            EXPECT_EQ(home::enabled(static_cast<RecentAction>(a), c.exists, c.kind), c.want[a])
                << "action " << int(a) << " exists " << c.exists;
        }
    }
}

// The id of button `b` of recent row `row`.
ImGuiID row_button(ImGuiID window, int row, int b, std::string_view tooltip) {
    // Repeats the nesting of ids the row is drawn with: row, button number, icon, tooltip, then
    // the button itself. The tooltip is in the chain, so callers must pass the text of the
    // language in use, and a change to the nesting has to be made here too.
    ImGuiID id = Panel::child(Panel::child(Panel::child(window, row), b), home::info(RecentAction(b)).glyph);
    return Panel::child(Panel::child(id, tooltip), "##tool");
}

TEST(RecentRows, ClicksCarryOutTheirAction) {
    Headless h;
    auto& ctx = h.ctx();
    const fs::path pdf = h.dir.write("docs/report.pdf", "%PDF-1.4\n%%EOF\n");
    const fs::path gone = h.dir.path() / "docs/gone.docx";
    ctx.ui.recent = {pdf, gone};
    Panel panel(900, 400);
    auto body = [&] { HomeScreen::recent(ctx); };
    panel.frame(body);

    // A missing file's row is not clickable.
    const ImGuiID gone_row = Panel::child(Panel::child(panel.window_id(), 1), "##row");
    // The row must be found first: otherwise a click that hits nothing would pass as a row that
    // ignores clicks.
    auto gone_at = panel.find(gone_row, body);
    ASSERT_TRUE(gone_at);
    panel.click(*gone_at, body);
    EXPECT_FALSE(ctx.pending);

    const ImGuiID row = Panel::child(Panel::child(panel.window_id(), 0), "##row");
    auto row_at = panel.find(row, body);
    ASSERT_TRUE(row_at);
    panel.click(*row_at, body);
    ASSERT_TRUE(ctx.pending);
    EXPECT_EQ(ctx.pending->route, Route::Viewer);
    EXPECT_EQ(ctx.pending->files, std::vector<fs::path>{pdf});
    // Cleared so that the next check sees the request of its own click and not this one.
    ctx.pending.reset();

    auto translate = panel.find(row_button(panel.window_id(), 0, 1, "Translate"), body);
    ASSERT_TRUE(translate);
    panel.click(*translate, body);
    ASSERT_TRUE(ctx.pending);
    EXPECT_EQ(ctx.pending->route, Route::TextTranslate);
    EXPECT_EQ(ctx.pending->files, std::vector<fs::path>{pdf});
    EXPECT_FALSE(ctx.pending->intent);
    ctx.pending.reset();

    // Deleted while shown: the row learns of it within the two seconds between looks at the disk.
    fs::remove(pdf);
    // The test's clock is moved past the two seconds instead of waiting. The frame after it lets
    // the row look at the disk again before the click, which reuses the button's position found
    // while the file was there.
    h.now += std::chrono::milliseconds(2100);
    panel.frame(body);
    panel.click(*translate, body);
    EXPECT_FALSE(ctx.pending) << "no Translate for a file that is gone";

    auto forget = panel.find(row_button(panel.window_id(), 1, 3, "Remove from list"), body);
    ASSERT_TRUE(forget);
    panel.click(*forget, body);
    // Forgetting removes the clicked entry only: the report stays listed although its file has
    // been deleted by now.
    EXPECT_EQ(ctx.ui.recent, std::vector<fs::path>{pdf});
    // The list is saved by the click itself. Finding report.pdf proves the file was written, which
    // gives the absence of gone.docx its meaning.
    const std::string saved = read(h.dir.path() / "config/ui_state.toml");
    EXPECT_NE(saved.find("report.pdf"), std::string::npos);
    EXPECT_EQ(saved.find("gone.docx"), std::string::npos);
    EXPECT_FALSE(ctx.pending);
}

TEST(RecentRows, ClearListEmptiesAndSaves) {
    Headless h;
    auto& ctx = h.ctx();
    ctx.ui.recent = {h.dir.write("a.txt", "a"), h.dir.path() / "b.pdf"};
    Panel panel(900, 400);
    auto body = [&] { HomeScreen::recent(ctx); };
    panel.frame(body);
    // The visible label is hashed into the id along with the part after ##, so this finds the link
    // only while the interface is in English.
    auto clear = panel.find(Panel::child(panel.window_id(), "Clear list##clear_recent"), body);
    ASSERT_TRUE(clear);
    panel.click(*clear, body);
    EXPECT_TRUE(ctx.ui.recent.empty());
    EXPECT_EQ(read(h.dir.path() / "config/ui_state.toml").find("a.txt"), std::string::npos);
    // No clear link once the list is empty.
    EXPECT_FALSE(panel.find(Panel::child(panel.window_id(), "Clear list##clear_recent"), body));
}

TEST(HomeScreen, TakesNoFilesAndNoIntent) {
    Headless h;
    HomeScreen screen;
    // The path need not exist: the screen must drop the files and the intent without posting a
    // request or becoming unsaved.
    screen.open_files({"/tmp/a.pdf"}, h.ctx());
    screen.apply_intent(Intent{Intent::Text{"x"}});
    EXPECT_FALSE(h.ctx().pending);
    EXPECT_FALSE(screen.has_unsaved_changes());
    // The application draws it on the home route without asking for anything.
    h.frame();
    h.frame();
    EXPECT_EQ(h.app->route(), Route::Home);
    EXPECT_TRUE(h.ctx().toasts.empty());
}

TEST(Welcome, LanguageSavedAtOnceAndOnboardedByAButton) {
    Headless h(/*onboarded=*/false);
    h.frame();
    auto russian = h.find_item("##welcome", "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9##lang_ru");
    ASSERT_TRUE(russian);
    // The release reaches the program while the loop is still drawing the frames
    // after the press, so the frame that switches the language halfway through
    // comes with no new wake-up of its own.
    ImGuiIO& io = ImGui::GetIO();
    h.move_to(*russian);
    io.MouseDown[0] = true;
    h.frame();
    h.frame();
    io.MouseDown[0] = false;
    h.frame();
    EXPECT_GE(h.idle(), 1) << "the frame drawn half in the old language must not be the last one";
    EXPECT_TRUE(h.visible("##welcome")) << "the frames drawn without input show the dialog";
    // ImGui sets Appearing on a window that was not active the frame before, so this catches a
    // dialog that closed for a frame and opened again, which the visibility check would miss.
    EXPECT_FALSE(ImGui::FindWindowByName("##welcome")->Appearing) << "the label closed the dialog and it came back";
    EXPECT_EQ(h.ctx().i18n.locale, kavrin_desktop::i18n::Locale::Ru);
    // The language goes to the settings file at once, while the onboarded mark lives in
    // ui_state.toml and must wait for the button.
    EXPECT_NE(read(h.ctx().paths.settings_file()).find("ui_language = \"ru\""), std::string::npos);
    EXPECT_TRUE(h.drawn("##welcome")) << "choosing a language keeps the dialog open";
    EXPECT_FALSE(h.ctx().ui.onboarded);
    EXPECT_EQ(read(h.dir.path() / "config/ui_state.toml").find("onboarded = true"), std::string::npos);

    h.press_escape();
    h.click(ImVec2(5, 5));
    EXPECT_TRUE(h.drawn("##welcome")) << "Escape and clicks outside leave it open";

    // Built after the switch, since the button's id contains its label, which is now in the chosen
    // language.
    const std::string start = h.ctx().t("welcome.start") + "##primary";
    auto go = h.find_item("##welcome", start.c_str());
    ASSERT_TRUE(go);
    h.click(*go);
    EXPECT_TRUE(h.ctx().ui.onboarded);
    EXPECT_EQ(h.app->route(), Route::Home);
    EXPECT_NE(read(h.dir.path() / "config/ui_state.toml").find("onboarded = true"), std::string::npos);
    // The frame that handled the click may still have drawn the dialog, so its absence is checked
    // one frame later.
    h.frame();
    EXPECT_FALSE(h.drawn("##welcome"));
}

}  // namespace
namespace {

// Whichever of the two has the taller contents, both end on the same line; the
// second frame shows it (the loop draws it on its own after a size change).
TEST(HomeLayout, CardAndDropZoneEquallyTallInEveryLanguage) {
    using kavrin_desktop::i18n::Locale;
    Headless h;
    for (Locale locale : {Locale::Uz, Locale::Kaa, Locale::Ru, Locale::En}) {
        // All three widths are above 640, so the cards stand side by side, 660 being close to the
        // narrowest case, where long translations wrap the most.
        for (float w : {660.0f, 1000.0f, 1400.0f}) {
            SCOPED_TRACE(std::string(kavrin_desktop::i18n::code(locale)) + " at " + std::to_string(w));
            h.ctx().i18n.locale = locale;
            // A new panel for each case, with the locale set before its first frame, so the first
            // frame measures the contents in that language and the second, whose rectangles
            // overwrite the first's, lays them out.
            Panel panel(w, 900);
            home::HeroRects r{};
            panel.frame([&] { r = HomeScreen::hero(h.ctx(), false); });
            panel.frame([&] { r = HomeScreen::hero(h.ctx(), false); });
            EXPECT_NEAR(height(r.card_min, r.card_max), height(r.drop_min, r.drop_max), 0.5f);
        }
    }
}

}  // namespace
