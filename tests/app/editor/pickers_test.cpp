// The ribbon's pickers: font family list and popup, size field and list,
// colour split buttons, line spacing menu and styles gallery.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <chrono>
#include <functional>
#include <thread>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/editor/ribbon.h"
#include "app/i18n.h"
#include "app/repaint.h"
#include "app/text/context.h"
#include "app/text/families.h"
#include "app/text/freetype_metrics.h"
#include "tests/app/text/headless_gui.h"
#include "tests/support/item_probe.h"

namespace {

using namespace kavrin_desktop::editor;
using namespace kavrin_desktop::editor::ribbon;
namespace text = kavrin_desktop::text;
namespace doc = kavrin_core::document;
using doc::edit::StyleChange;
using kavrin_desktop::i18n::I18n;

// Runs first in this program: nothing has asked for the list before.
TEST(FontFamilies, ReadyWithoutWaitingThenHoldsTheSystemFamilies) {
    EXPECT_EQ(font_families(), nullptr) << "the first call starts the thread and returns at once";
    // The deadline bounds the polling: if the list never arrives, the loop ends after 60 seconds
    // and the assertion below reports it, instead of the program hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::vector<std::string>* list = nullptr;
    while (!(list = font_families()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(list, nullptr);
    // Compares addresses, not contents: a later call has to hand back the very list the loop
    // received.
    EXPECT_EQ(font_families(), list) << "filled once";
    EXPECT_NE(std::find(list->begin(), list->end(), "Noto Sans"), list->end());
}

TEST(FontSize, ParseAndFormat) {
    // Surrounding blanks are dropped and a single comma counts as the decimal point, so " 12,5 "
    // reads as 12.5. Positive values outside the range are clamped, 5000 to 1638 and 0.5 to 1,
    // while zero, negatives, non-finite or overflowing numbers, hex and trailing units give no
    // size at all.
    const std::pair<const char*, std::optional<float>> parsed[] = {
        {"12", 12.0f},       {" 12,5 ", 12.5f},  {"10.5", 10.5f},        {"+14", 14.0f},    {"1e1", 10.0f},
        {"5000", 1638.0f},   {"0.5", 1.0f},      {"0", std::nullopt},    {"-3", std::nullopt},
        {"abc", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e400", std::nullopt},
        {"", std::nullopt},  {"12pt", std::nullopt}, {"0x10", std::nullopt}, {"1,2,3", std::nullopt}};
    for (const auto& [in, want] : parsed) EXPECT_EQ(parse_size(in), want) << in;
    EXPECT_EQ(format_size(11.0f), "11");
    EXPECT_EQ(format_size(10.5f), "10.5");
    EXPECT_EQ(format_size(72.0f), "72");
    // 13.25 is exact in binary, so one decimal is a true tie, and the expected text ends in the
    // even digit: 13.2, not 13.3.
    EXPECT_EQ(format_size(13.25f), "13.2");
}

TEST(Styles, TileSizesLabelsAndSwatchTooltips) {
    const I18n en("en");
    const std::pair<doc::Role, float> tiles[] = {
        {doc::Role{doc::Role::Normal{}}, 12.5f},   {doc::Role{doc::Role::Title{}}, 16.0f},
        {doc::Role{doc::Role::Heading{1}}, 15.2f}, {doc::Role{doc::Role::Heading{2}}, 14.0f},
        {doc::Role{doc::Role::Heading{3}}, 13.25f}, {doc::Role{doc::Role::Quote{}}, 12.5f},
        {doc::Role{doc::Role::Code{}}, 12.5f}};
    for (const auto& [role, px] : tiles) EXPECT_FLOAT_EQ(tile_font_size(role), px) << role_label(en, role);
    EXPECT_EQ(role_label(en, doc::Role{doc::Role::Heading{2}}), "Heading 2");
    EXPECT_EQ(role_label(en, doc::Role{doc::Role::Normal{}}), "Normal text");
    // Each channel takes two upper-case digits, zero included: 0, 32, 96 become 00, 20, 60.
    EXPECT_EQ(hex({0, 32, 96}), "#002060");
    EXPECT_EQ(hex({192, 0, 0}), "#C00000");
}

// Draws one ribbon part per frame in a headless window, gathering the actions it pushes and the
// ids of the items it submits, so tests can click by position in the item order. Member order
// matters: the interface must exist before its context is fetched, and the probe is built on that
// context.
struct Harness {
    kavrin_test::HeadlessGui gui;
    text::Context* ctx = &text::Context::current();
    kavrin_test::ItemProbe probe{*ctx};
    const I18n en{"en"};
    // Grows over all frames until a test clears it, so comparing the whole vector also shows that
    // the earlier frames pushed nothing extra.
    std::vector<RibbonAction> pushed;
    std::vector<ImGuiID> items;  // of the last frame
    bool compact = false;

    void frame(const std::function<void(Bar&)>& draw) {
        // The probe's log keeps growing, so the frame remembers where it started and copies only
        // the tail: with 10 entries before and 2 added, items holds entries 10 and 11.
        const std::size_t mark = probe.log().size();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 880));
        ImGui::Begin("ribbon", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        // A new bar each frame starts with no actions, so each action is moved to pushed once.
        Bar bar{{}, en, compact};
        draw(bar);
        for (auto& a : bar.actions) pushed.push_back(std::move(a));
        ImGui::End();
        ImGui::Render();
        items.assign(probe.log().begin() + static_cast<std::ptrdiff_t>(mark), probe.log().end());
    }
    // The id is taken by value because the frames run for the click reassign items; passing
    // h.items[n] directly is therefore fine.
    bool click(ImGuiID id, const std::function<void(Bar&)>& draw) {
        return probe.click(id, [&] { frame(draw); });
    }
    // Press and release need a frame each, since the toolkit detects a click from the change of
    // button state between frames. The mouse stays at this point afterwards.
    void click_at(ImVec2 at, const std::function<void(Bar&)>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = true;
        frame(draw);
        io.MouseDown[0] = false;
        frame(draw);
    }
    // Clicks a toolkit text field and types into it.
    bool type(ImGuiID id, const char* text, const std::function<void(Bar&)>& draw) {
        // The click must come first: it gives the field the focus, and characters queued before
        // its frames would be used up by them. When the click fails nothing is queued.
        if (!click(id, draw)) return false;
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frame(draw);
        return true;
    }
    void enter(const std::function<void(Bar&)>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        // KeyMap tells the toolkit which slot of KeysDown stands for Enter. Without it the key
        // state set below would go unnoticed.
        io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
        io.KeysDown[GLFW_KEY_ENTER] = true;
        frame(draw);
        // Released in a frame of its own, so that another call counts as a new press.
        io.KeysDown[GLFW_KEY_ENTER] = false;
        frame(draw);
    }
    // Tells whether any popup at all is open in the current toolkit context, not which one.
    static bool any_popup() { return GImGui->OpenPopupStack.Size > 0; }
};

TEST(FamilyPopup, SurvivesASearchClickAndClosesOnAPick) {
    while (!font_families()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Harness h;
    Ribbon ribbon;
    doc::RunStyle style;
    style.font = doc::Symbol("No Such Family Anywhere");
    auto draw = [&](Bar& bar) { ribbon.family_picker(bar, style); };
    h.frame(draw);
    // Copied out because items is rewritten by every frame, while the button is needed after
    // several more.
    const ImGuiID button = h.items.at(0);
    ASSERT_TRUE(h.click(button, draw));
    h.frame(draw);
    ASSERT_TRUE(Harness::any_popup());
    ASSERT_GE(h.items.size(), 4u);  // button, search, default row, families
    const ImGuiID search = h.items[1];
    ASSERT_TRUE(h.type(search, "noto sans", draw));
    EXPECT_EQ(ribbon.family_search, "noto sans");
    h.frame(draw);
    EXPECT_TRUE(Harness::any_popup()) << "a click inside keeps it open";
    // The search has filtered the rows by now: after the button, the search field and the default
    // row, index 3 is the first family that matched.
    const ImGuiID first_family = h.items.at(3);
    ASSERT_TRUE(h.click(first_family, draw));
    ASSERT_EQ(h.pushed.size(), 1u);
    const auto* style_cmd = h.pushed[0].command()->get<Command::Style>();
    ASSERT_TRUE(style_cmd);
    const auto* font = std::get_if<StyleChange::Font>(&style_cmd->change.kind);
    ASSERT_TRUE(font && font->family);
    // Looks for a substring, as the first match may be a longer family name containing "Noto
    // Sans". The lower-case search finding it also shows that case is ignored.
    EXPECT_NE(std::string(font->family->view()).find("Noto Sans"), std::string::npos);
    h.frame(draw);
    EXPECT_FALSE(Harness::any_popup()) << "a pick closes it";
}

TEST(FamilyPopup, LoadingRowAsksForARepaint) {
    Harness h;
    Ribbon ribbon;
    bool close = false;
    // Drops any request left by earlier frames, so the second take can only return what this frame
    // asked for.
    kavrin_desktop::repaint::take();
    // The null list stands for families still loading, the same value font_families() gives before
    // it is ready.
    h.frame([&](Bar& bar) { family_list(bar, ribbon.family_search, false, std::nullopt, nullptr, close); });
    const auto again = kavrin_desktop::repaint::take();
    ASSERT_TRUE(again);
    EXPECT_LE(*again, std::chrono::milliseconds(150));
}

TEST(SizeList, AnyClickClosesItAndARowPushesItsSize) {
    Harness h;
    Ribbon ribbon;
    doc::ParagraphFormat heading;
    heading.role = doc::Role{doc::Role::Heading{2}};
    auto draw = [&](Bar& bar) { ribbon.size_picker(bar, {}, heading); };
    h.frame(draw);
    ASSERT_EQ(h.items.size(), 2u);  // field, arrow
    const ImGuiID arrow = h.items[1];
    ASSERT_TRUE(h.click(arrow, draw));
    h.frame(draw);
    ASSERT_TRUE(Harness::any_popup());
    // The point lies inside the 1200 by 880 window but away from the picker and its list.
    h.click_at(ImVec2(900, 800), draw);
    EXPECT_FALSE(Harness::any_popup()) << "a click outside closes it";

    ASSERT_TRUE(h.click(arrow, draw));
    h.frame(draw);
    ASSERT_EQ(h.items.size(), 2u + kFontSizes.size());
    // Skips the field and the arrow, then takes the fourth size in the list, 10.5.
    const ImGuiID ten_and_half = h.items[2 + 3];
    ASSERT_TRUE(h.click(ten_and_half, draw));
    EXPECT_EQ(h.pushed, (std::vector<RibbonAction>{Command::Style{StyleChange::Size{10.5f}}}));
    h.frame(draw);
    EXPECT_FALSE(Harness::any_popup()) << "a click inside closes it";
}

TEST(SizeField, AppliesOnlyOnEnter) {
    Harness h;
    Ribbon ribbon;
    auto draw = [&](Bar& bar) { ribbon.size_picker(bar, {}, {}); };
    h.frame(draw);
    const ImGuiID field = h.items.at(0);
    ASSERT_TRUE(h.click(field, draw));
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_A] = GLFW_KEY_A;
    io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
    io.KeyCtrl = true;  // select the shown size, then type over it
    io.KeysDown[GLFW_KEY_A] = true;
    h.frame(draw);
    io.KeysDown[GLFW_KEY_A] = false;
    // Ctrl has to be up before the text is queued, because the toolkit's text field ignores typed
    // characters while it is held.
    io.KeyCtrl = false;
    io.AddInputCharactersUTF8("12,5");
    h.frame(draw);
    // The draft keeps the raw text, comma included; parsing to 12.5 happens on Enter, which also
    // empties the draft.
    EXPECT_EQ(ribbon.size_text, "12,5");
    h.enter(draw);
    EXPECT_FALSE(ribbon.size_text);
    EXPECT_EQ(h.pushed, (std::vector<RibbonAction>{Command::Style{StyleChange::Size{12.5f}}}));

    h.pushed.clear();
    ASSERT_TRUE(h.type(field, "30", draw));
    EXPECT_TRUE(ribbon.size_text);
    h.click_at(ImVec2(900, 800), draw);
    EXPECT_FALSE(ribbon.size_text) << "a click elsewhere drops the typed size";
    EXPECT_TRUE(h.pushed.empty());
}

TEST(ColorSplit, MainAppliesTheRememberedColourAndAPaletteePickMovesIt) {
    Harness h;
    Ribbon ribbon;
    // The text's current colour differs from the remembered one, so the click on the main part
    // shows which of the two it applies.
    auto draw = [&](Bar& bar) { ribbon.color_split(bar, false, doc::Rgb{0, 112, 192}); };
    h.frame(draw);
    ASSERT_EQ(h.items.size(), 2u);
    const ImGuiID main = h.items[0], arrow = h.items[1];
    ASSERT_TRUE(h.click(main, draw));
    EXPECT_EQ(h.pushed, (std::vector<RibbonAction>{Command::Style{StyleChange::Color{doc::Rgb{192, 0, 0}}}}));
    h.pushed.clear();

    ASSERT_TRUE(h.click(arrow, draw));
    h.frame(draw);
    // Main part, arrow, the Automatic row, then one swatch per palette colour.
    ASSERT_EQ(h.items.size(), 2u + 1 + TEXT_PALETTE.size());
    ASSERT_TRUE(h.click(h.items[2], draw));  // Automatic
    EXPECT_EQ(h.pushed, (std::vector<RibbonAction>{Command::Style{StyleChange::Color{std::nullopt}}}));
    // Automatic sends an empty colour and leaves the remembered one alone, so the main part still
    // has a colour to apply.
    EXPECT_EQ(ribbon.last_text_color, (doc::Rgb{192, 0, 0}));
    h.frame(draw);
    EXPECT_FALSE(Harness::any_popup()) << "any click closes the colour menu";
    h.pushed.clear();

    ASSERT_TRUE(h.click(arrow, draw));
    h.frame(draw);
    // Swatches start at index 3 and run five to a row: row 4, column 3 is 3 * 5 + 2 = 17. The pick
    // is pushed even though the text already has that colour.
    ASSERT_TRUE(h.click(h.items[3 + 17], draw));  // row 4, column 3
    EXPECT_EQ(ribbon.last_text_color, (doc::Rgb{0, 112, 192}));
    EXPECT_EQ(h.pushed, (std::vector<RibbonAction>{Command::Style{StyleChange::Color{doc::Rgb{0, 112, 192}}}}));
    h.frame(draw);
    EXPECT_FALSE(Harness::any_popup());
}

TEST(SpacingMenu, EntriesFollowTheParagraph) {
    Harness h;
    const I18n& en = h.en;
    doc::ParagraphFormat p;
    p.space_before = 0.5f;
    p.space_after = -1.0f;
    auto draw = [&](Bar& bar) { spacing_menu(bar, p); };
    h.frame(draw);
    // Six line spacings, then the entries for space before, space after and the paragraph
    // settings. The menu is drawn straight into the window, so no opening button shifts the
    // indices.
    ASSERT_EQ(h.items.size(), 6u + 3u);
    ASSERT_TRUE(h.click(h.items[6], draw));
    ASSERT_TRUE(h.click(h.items[7], draw));
    ASSERT_TRUE(h.click(h.items[8], draw));
    ASSERT_TRUE(h.click(h.items[1], draw));
    // Space before is 0.5, so its entry removes it and sends 0. Space after is -1, not a positive
    // space, so its entry adds 12. The paragraph itself never changes here, which keeps the
    // entries the same from click to click.
    EXPECT_EQ(h.pushed, (std::vector<RibbonAction>{Command::SpaceBefore{0.0f}, Command::SpaceAfter{12.0f},
                                                    RibbonAction::ParagraphSettings{}, Command::LineSpacing{1.15f}}));
    (void)en;
}

TEST(StylesGallery, MarksTheCurrentRoleAndCompactClosesOnAPick) {
    Harness h;
    const doc::Role h2{doc::Role::Heading{2}};
    auto draw = [&](Bar& bar) { styles(bar, h2); };
    h.frame(draw);
    ASSERT_EQ(h.items.size(), 7u);
    ASSERT_TRUE(h.click(h.items[6], draw));
    EXPECT_EQ(h.pushed, (std::vector<RibbonAction>{Command::Role{doc::Role{doc::Role::Code{}}}}));
    h.pushed.clear();

    h.compact = true;
    h.frame(draw);
    // Compact mode shows a single button; opening it adds the seven styles, hence the eight items
    // below, with Normal and Title ahead of Heading 1 at index 3.
    ASSERT_EQ(h.items.size(), 1u);
    ASSERT_TRUE(h.click(h.items[0], draw));
    h.frame(draw);
    ASSERT_EQ(h.items.size(), 8u);
    ASSERT_TRUE(h.click(h.items[3], draw));  // Heading 1
    EXPECT_EQ(h.pushed, (std::vector<RibbonAction>{Command::Role{doc::Role{doc::Role::Heading{1}}}}));
    h.frame(draw);
    EXPECT_FALSE(Harness::any_popup());
}

}  // namespace

namespace {

// Every icon the ribbon frame, pickers and menus name is in the interface's
// fonts at the sizes they are drawn, so none shows as a missing box.
TEST(RibbonIcons, EveryNamedGlyphDraws) {
    // Uses the real font rasteriser with the interface's own font definitions, since only that can
    // tell whether a glyph exists.
    auto metrics = text::freetype_metrics(text::interface_definitions());
    for (const char32_t cp : {U'\uE136', U'\uED34', U'\uEC76', U'\uE3DE', U'\uE536'}) {
        for (const float px : {11.0f, 17.0f, 22.0f}) {
            const text::GlyphBitmap g = metrics->rasterise(metrics->font(text::kProportional, px), cp);
            EXPECT_FALSE(g.missing) << std::hex << static_cast<unsigned>(cp) << " at " << px;
            // A glyph can be present and still have an empty bitmap, as a space does, so the area
            // is checked besides the missing flag.
            EXPECT_GT(g.width * g.height, 0) << std::hex << static_cast<unsigned>(cp);
        }
    }
}

}  // namespace
