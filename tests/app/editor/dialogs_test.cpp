// The editor's dialogs: the values they compute from a document and return on
// Apply, and the host's closing rules over headless frames.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cmath>
#include <functional>
#include <limits>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/editor/dialogs.h"
#include "app/editor/rich.h"
#include "app/i18n.h"
#include "app/text/context.h"
#include "tests/app/text/headless_gui.h"
#include "tests/support/item_probe.h"

namespace {

using namespace kavrin_desktop::editor;
using namespace kavrin_desktop::editor::dialogs;
namespace text = kavrin_desktop::text;
namespace doc = kavrin_core::document;
using kavrin_desktop::i18n::I18n;

// 72 points is one inch, 2.54 cm, and comes back bit for bit, so exact float comparison holds
// here. 35.4 points is 1.2488 cm, which is compared as the two-decimal text 1.25 instead.
TEST(Units, TwoStepConversionsRoundTrip) {
    EXPECT_EQ(pt_to_cm(72.0f), 2.54f);
    EXPECT_EQ(cm_to_pt(pt_to_cm(72.0f)), 72.0f);
    EXPECT_EQ(fmt::format("{:.2f}", pt_to_cm(35.4f)), "1.25");
}

TEST(Dialogs, TitlesDropTheMenuEntrysDots) {
    // The menu entry ends in the single ellipsis character, three bytes in UTF-8, so the expected
    // title is cut by that string's byte size rather than by one.
    for (const char* code : {"en", "ru", "uz", "kaa"}) {
        const I18n i18n(code);
        const std::string_view entry = i18n.t("editor.paragraph_settings");
        SCOPED_TRACE(entry);
        ASSERT_TRUE(entry.ends_with("…"));
        EXPECT_EQ(title_text(entry), entry.substr(0, entry.size() - std::string_view("…").size()));
    }
    EXPECT_EQ(title_text("Page setup"), "Page setup");
    // Three plain dots are dropped as well, together with the space before them.
    EXPECT_EQ(title_text("Insert link ..."), "Insert link");
}

TEST(LinkDialog, NormalizeUrl) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"  \t ", ""},
        {"\xC2\xA0 example.com \xE3\x80\x80", "https://example.com"},
        {"example.com", "https://example.com"},
        {"ann@example.com", "mailto:ann@example.com"},
        {"ann@example.com/path", "https://ann@example.com/path"},
        {"ftp://host/x", "ftp://host/x"},
        {"weird://", "weird://"},
        {"mailto:ann@example.com", "mailto:ann@example.com"},
        {"MAILTO:ann@example.com", "mailto:MAILTO:ann@example.com"},
        {"MAILTO:/x", "https://MAILTO:/x"},
        {"Example.COM/A%20b", "https://Example.COM/A%20b"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(normalize_url(in), want) << in;
}

// An empty text in InsertLink means that the shown text was not edited. While it still equals the
// selection the command carries no text, and once it differs the new text is sent. Without an
// address there is no command at all.
TEST(LinkDialog, CommandTextIsEmptyOnlyForAnUntouchedSelection) {
    rich::CaretInfo caret;
    caret.selected = "Report";
    LinkDialog d = LinkDialog::make(caret);
    EXPECT_FALSE(d.command()) << "no address yet";
    d.url = "  example.com ";
    EXPECT_EQ(d.command(), Command(Command::InsertLink{"", "https://example.com"}));
    d.text = "Annual report";
    EXPECT_EQ(d.command(), Command(Command::InsertLink{"Annual report", "https://example.com"}));

    LinkDialog none = LinkDialog::make(rich::CaretInfo{});
    none.url = "x.org";
    EXPECT_EQ(none.command(), Command(Command::InsertLink{"", "https://x.org"}));

    // A caret inside a link opens the dialog with that link's address already filled in.
    caret.link = doc::Symbol("https://old.example");
    LinkDialog linked = LinkDialog::make(caret);
    EXPECT_TRUE(linked.has_link);
    EXPECT_EQ(linked.url, "https://old.example");
    EXPECT_TRUE(linked.focus_url);
}

TEST(WordCount, RowsWithAndWithoutSelection) {
    const I18n en("en");
    // The fields are the selection's counts, the document's counts and the number of pages.
    WordCount w{std::nullopt, doc::edit::Stats{12345, 60000, 50000, 40}, 3};
    using Rows = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(w.rows(en), (Rows{{"Pages", "3"},
                                {"Words", "12345"},
                                {"Characters (with spaces)", "60000"},
                                {"Characters (no spaces)", "50000"},
                                {"Paragraphs", "40"}}));
    // With a selection its counts replace the document's, and the Pages row goes, since the page
    // number given belongs to the whole document.
    w.selection = doc::edit::Stats{2, 7, 6, 1};
    EXPECT_EQ(w.rows(en), (Rows{{"Words", "2"},
                                {"Characters (with spaces)", "7"},
                                {"Characters (no spaces)", "6"},
                                {"Paragraphs", "1"}}));
}

// A page whose distances survive the round trip through centimetres.
doc::PageSetup page() {
    doc::PageSetup s;
    // One inch converts to centimetres and back without loss. The test below expects an untouched
    // dialog to return no commands, which a distance altered by the conversion could upset.
    s.margins.header = s.margins.footer = 72.0f;
    return s;
}

doc::PageSetup custom(float w, float h) {
    doc::PageSetup s = page();
    s.width = w;
    s.height = h;
    return s;
}

TEST(PageSetupDialog, OpensFromThePageAndReturnsOnlyWhatChanged) {
    PageSetupDialog a4 = PageSetupDialog::make(page(), false);
    EXPECT_EQ(a4.paper, doc::page::Paper::A4);
    EXPECT_FALSE(a4.landscape);
    EXPECT_EQ(a4.margins_cm, (std::array<float, 4>{2.54f, 2.54f, 2.54f, 2.54f}));
    EXPECT_TRUE(a4.commands().empty());

    // 500 x 500 matches no known paper, and equal sides do not count as landscape. Turning
    // landscape on swaps two equal sides, so the size stays as it was.
    PageSetupDialog square = PageSetupDialog::make(custom(500, 500), false);
    EXPECT_FALSE(square.paper);
    EXPECT_FALSE(square.landscape);
    square.landscape = true;
    EXPECT_EQ(square.setup().width, 500.0f);
    EXPECT_EQ(square.setup().height, 500.0f);

    // Landscape is read from the width being greater than the height; clearing it swaps 600 x 400
    // into 400 x 600 even though the paper has no name.
    PageSetupDialog wide = PageSetupDialog::make(custom(600, 400), false);
    EXPECT_TRUE(wide.landscape);
    wide.landscape = false;
    EXPECT_EQ(wide.setup().width, 400.0f);
    EXPECT_EQ(wide.setup().height, 600.0f);

    PageSetupDialog letter = PageSetupDialog::make(page(), false);
    letter.paper = doc::page::Paper::Letter;
    letter.landscape = true;
    EXPECT_EQ(letter.setup().width, 792.0f);
    EXPECT_EQ(letter.setup().height, 612.0f);
    letter.different_first = true;
    // The page setup comes first and the first-page switch second; the checks below index the
    // commands in that order.
    const Commands both = letter.commands();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(both[0].get<Command::PageSetup>());
    EXPECT_EQ(both[1], Command(Command::DifferentFirstPage{true}));

    PageSetupDialog first = PageSetupDialog::make(page(), false);
    first.different_first = true;
    EXPECT_EQ(first.commands(), (Commands{Command::DifferentFirstPage{true}}));
    // Commands come from comparing with the values the dialog opened with, so a switch turned on
    // and off again leaves nothing to apply.
    first.different_first = false;
    EXPECT_TRUE(first.commands().empty());
}

TEST(MarginPreset, MatchingWithinAHundredthOfACentimetre) {
    auto margins = [](float tb, float lr) {
        doc::page::Margins m;
        m.top = m.bottom = tb;
        m.left = m.right = lr;
        return m;
    };
    EXPECT_EQ(matching(margins(72, 72)), MarginPreset::Normal);
    // 54 points is 1.905 cm. One point is about 0.035 cm, more than the tolerance, so 53 points on
    // the next line no longer matches Moderate.
    EXPECT_EQ(matching(margins(72, 54)), MarginPreset::Moderate);
    EXPECT_EQ(matching(margins(72, 53)), std::nullopt);
    // A comparison with NaN is false, so a margin that is not a number matches no preset.
    EXPECT_EQ(matching(margins(std::nanf(""), 72)), std::nullopt);

    // The ribbon finds Moderate while the dialog's button, comparing exactly, does not.
    doc::PageSetup page;
    page.margins = margins(72, 54.141735f);
    EXPECT_EQ(matching(page.margins), MarginPreset::Moderate);
    const PageSetupDialog d = PageSetupDialog::make(page, false);
    EXPECT_NE(d.margins_cm[3], values(MarginPreset::Moderate).left_cm);
    EXPECT_EQ(fmt::format("{:.2f}", d.margins_cm[3]), "1.91");

    // The preset is given in centimetres and written in points: 2 cm is 56.69, 3 cm is 85.04 and
    // 1.5 cm is 42.52. The header distance is carried over from the margins passed in.
    const doc::page::Margins official = apply(MarginPreset::Official, page.margins);
    EXPECT_EQ(official.top, 56.692917f);
    EXPECT_EQ(official.left, 85.039375f);
    EXPECT_EQ(official.right, 42.519688f);
    EXPECT_EQ(official.header, page.margins.header);
}

TEST(ParagraphDialog, UntouchedValuesYieldNoCommand) {
    ParagraphDialog blank = ParagraphDialog::make(doc::ParagraphFormat{});
    EXPECT_EQ(blank.line_spacing, 1.15f);
    EXPECT_EQ(blank.first_line, FirstLine::None);
    EXPECT_TRUE(blank.commands().empty());

    ParagraphDialog after = blank;
    after.space_after = 12.0f;
    EXPECT_EQ(after.commands(), (Commands{Command::SpaceAfter{12.0f}}));
    after.space_after = 0.0f;
    EXPECT_TRUE(after.commands().empty()) << "moved away and back";

    doc::ParagraphFormat f;
    f.indent_left = 10.0f;
    // Minus 28.346457 points is a hanging indent of 1 cm. The dialog splits it into a kind and a
    // positive amount, and the sign is put back when the command is built.
    f.first_line = -28.346457f;
    ParagraphDialog hanging = ParagraphDialog::make(f);
    EXPECT_EQ(hanging.first_line, FirstLine::Hanging);
    EXPECT_EQ(fmt::format("{:.2f}", hanging.first_line_cm), "1.00");
    hanging.indent_right_cm = 1.0f;
    // One Indents command carries all three distances, so changing the right indent also sends the
    // left one. That one has been through centimetres, and the expected value takes the same route
    // to compare equal.
    EXPECT_EQ(hanging.commands(),
              (Commands{Command::Indents{cm_to_pt(pt_to_cm(10.0f)), cm_to_pt(1.0f), -cm_to_pt(hanging.first_line_cm)}}));
    hanging.indent_right_cm = 0.0f;
    hanging.first_line = FirstLine::Indent;
    const Commands indent = hanging.commands();
    ASSERT_EQ(indent.size(), 1u);
    EXPECT_GT(indent[0].get<Command::Indents>()->first_line, 0.0f);
    hanging.first_line = FirstLine::None;
    EXPECT_EQ(hanging.commands()[0].get<Command::Indents>()->first_line, 0.0f);
    EXPECT_GT(hanging.first_line_cm, 0.0f) << "the By amount is kept";

    doc::ParagraphFormat nan;
    nan.first_line = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ParagraphDialog::make(nan).first_line, FirstLine::None);
}

// Runs one dialog over headless frames. The gui member is declared first because members are
// initialised in order, and the current text context is asked for right after it.
struct Host {
    kavrin_test::HeadlessGui gui;
    text::Context* ctx = &text::Context::current();
    const I18n en{"en"};
    std::optional<Dialog> dialog;
    Outcome last = Outcome::pending();

    void frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 900));
        ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        if (dialog) {
            last = dialog->show(ImGui::GetID("dialog"), en);
            // The dialog is dropped in the frame it gives an outcome, while last keeps that
            // outcome for the checks that follow.
            if (!last.is_pending()) dialog.reset();
        }
        ImGui::End();
        ImGui::Render();
    }
    void key(int glfw, text::Modifiers mods = {}) {
        // Press and release fall in separate frames, so the dialog sees the key go down before it
        // comes up.
        ctx->input().key(glfw, true, false, mods);
        frame();
        ctx->input().key(glfw, false, false, mods);
        frame();
    }
    ImGuiWindow* window() {
        // Rebuilds the id that frame() gets from GetID: the same string hashed with the screen
        // window's id as seed. ImGui names a popup's window after its id, and the lookup gives
        // null while no such window exists.
        const ImGuiID id = ImHashStr("dialog", 0, ImGui::FindWindowByName("screen")->ID);
        return ImGui::FindWindowByName(fmt::format("##Popup_{:08x}", id).c_str());
    }
};

TEST(DialogHost, EscapeBackdropAndInsideClicks) {
    Host h;
    kavrin_test::ItemProbe probe(*h.ctx);
    h.dialog = Dialog{PageSetupDialog::make(doc::PageSetup{}, false)};
    h.frame();
    h.frame();
    ASSERT_TRUE(h.window());

    h.key(GLFW_KEY_ESCAPE, text::kCtrl);
    EXPECT_TRUE(h.dialog) << "Ctrl+Escape keeps it";

    // A click inside the window, away from its controls.
    const ImRect r = h.window()->Rect();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(r.Max.x - 3, r.Max.y - 3);
    io.MouseDown[0] = true;
    h.frame();
    io.MouseDown[0] = false;
    h.frame();
    EXPECT_TRUE(h.dialog);

    // The paper list open: Escape does not close the dialog.
    ImGuiWindow* w = h.window();
    const ImGuiID grid = ImHashStr("##paper_grid", 0, w->ID);
    // Ids nest as the widgets do: the list is hashed under the grid, and the grid under the
    // dialog's window.
    const ImGuiID combo = ImHashStr("##paper", 0, grid);
    ASSERT_TRUE(probe.click(combo, [&] { h.frame(); }));
    // The open list is a popup on top of the dialog's own, hence the search at any popup level.
    ASSERT_TRUE(ImGui::IsPopupOpen(ImHashStr("##ComboPopup", 0, combo), ImGuiPopupFlags_AnyPopupLevel));
    h.key(GLFW_KEY_ESCAPE);
    EXPECT_TRUE(h.dialog) << "Escape with the paper list open";
    io.MousePos = ImVec2(r.Max.x - 3, r.Max.y - 3);
    io.MouseDown[0] = true;
    h.frame();
    io.MouseDown[0] = false;
    h.frame();
    EXPECT_TRUE(h.dialog) << "the click closing the list keeps the dialog";

    // Shift does not stop Escape from cancelling, whereas Ctrl did above.
    h.key(GLFW_KEY_ESCAPE, text::Modifiers{.shift = true});
    EXPECT_FALSE(h.dialog);
    EXPECT_TRUE(h.last.is_cancel());

    h.dialog = Dialog{WordCount{std::nullopt, {}, 1}};
    h.frame();
    h.frame();
    // This point lies within the screen window, which starts at the origin, but outside the
    // dialog.
    io.MousePos = ImVec2(5, 5);
    io.MouseDown[0] = true;
    h.frame();
    io.MouseDown[0] = false;
    h.frame();
    EXPECT_FALSE(h.dialog) << "a backdrop click cancels";
    EXPECT_TRUE(h.last.is_cancel());
}

TEST(DialogHost, FieldsClampFileValuesAndApplyReturnsTheirCommands) {
    Host h;
    kavrin_test::ItemProbe probe(*h.ctx);
    doc::ParagraphFormat f;
    // Both values exceed what the fields accept: 20 cm is clamped to 15 and a spacing of 8 to 5
    // once the fields are shown.
    f.indent_left = cm_to_pt(20.0f);
    f.line_spacing = 8.0f;
    h.dialog = Dialog{ParagraphDialog::make(f)};
    h.frame();
    h.frame();  // placed once its size is known
    const auto& p = std::get<ParagraphDialog>(h.dialog->kind);
    EXPECT_EQ(p.indent_left_cm, 15.0f);
    EXPECT_EQ(p.line_spacing, 5.0f);
    // The id is taken while the dialog is open, because the click below closes it and its window
    // can then no longer be relied on. The reference p ends with the dialog too.
    const ImGuiID apply = ImHashStr("Apply##primary", 0, h.window()->ID);

    ASSERT_TRUE(probe.click(apply, [&] { h.frame(); }));
    ASSERT_FALSE(h.dialog);
    ASSERT_TRUE(h.last.applied());
    // No field was edited, yet the clamped values differ from those the dialog opened with, so
    // Apply returns a command for both, with the line spacing before the indents.
    EXPECT_EQ(*h.last.applied(), (Commands{Command::LineSpacing{5.0f}, Command::Indents{cm_to_pt(15.0f), 0.0f, 0.0f}}));
}

}  // namespace
