// The file lists with scripted dialogs, the wizard stepper and the missing-tool
// notice, drawn headless with the real fonts.
#include <cstdlib>

#include <gtest/gtest.h>

#include "../home/panel.h"
#include "../home/scripted_chooser.h"
#include "../shell/headless.h"
#include "app/icons.h"
#include "app/widgets/file_picker.h"
#include "app/widgets/home_tiles.h"
#include "app/widgets/layout.h"
#include "app/widgets/stepper.h"
#include "app/widgets/task_card.h"
#include "app/widgets/tool_missing.h"
#include "app/widgets/widgets.h"

namespace {

namespace fs = std::filesystem;
namespace file_picker = kavrin_desktop::widgets::file_picker;
namespace stepper = kavrin_desktop::widgets::stepper;
namespace tool_missing = kavrin_desktop::widgets::tool_missing;
using kavrin_desktop::files::FileKind;
using kavrin_test::Headless;
using kavrin_test::Panel;
using kavrin_test::Script;
using Paths = std::vector<fs::path>;
using Kind = kavrin_test::ScriptedChooser::Asked::Kind;

// dialog() only builds a description, so the filters can be compared without a chooser. The entry
// that takes all the kinds together is added only when there is more than one: no kinds give no
// filters, one gives one, two give three and four give five.
TEST(FileDialogs, FiltersByKindInEitherCase) {
    kavrin_desktop::i18n::I18n en("en");
    EXPECT_TRUE(file_picker::dialog(en, {}).filters.empty());
    const FileKind one[] = {FileKind::Pdf};
    EXPECT_EQ(file_picker::dialog(en, one).filters, (std::vector<file_picker::Filter>{{"PDF documents", {"pdf"}}}));
    const FileKind kinds[] = {FileKind::Pdf, FileKind::Image};
    const auto d = file_picker::dialog(en, kinds);
    // Asserted, not just expected, because the lines below index the list. The combined entry
    // comes first, so the kinds start at index 1 in the order they were passed.
    ASSERT_EQ(d.filters.size(), 3u);
    EXPECT_EQ(d.filters[1], (file_picker::Filter{"PDF documents", {"pdf"}}));
    EXPECT_EQ(d.filters[2].name, "Images");
    EXPECT_EQ(d.filters[2].extensions.size(), 7u);
    EXPECT_FALSE(d.start);
    EXPECT_FALSE(d.file_name);

    // Several kinds (Convert takes four): the chooser opens on a filter that takes them all.
    const FileKind convert[] = {FileKind::Pdf, FileKind::Office, FileKind::Text, FileKind::Image};
    const auto mixed = file_picker::dialog(en, convert);
    ASSERT_EQ(mixed.filters.size(), 5u);
    EXPECT_EQ(mixed.filters[0].name, "All supported files");
    for (const char* ext : {"pdf", "docx", "odt", "txt", "tif", "png"}) {
        const auto& all = mixed.filters[0].extensions;
        EXPECT_NE(std::find(all.begin(), all.end(), ext), all.end()) << ext;
    }
    // Comparing against the English text catches a language that falls back to English, without
    // fixing the wording of each translation here.
    for (const auto& lang : {"uz", "kaa", "ru"})
        EXPECT_NE(file_picker::dialog(kavrin_desktop::i18n::I18n(lang), convert).filters[0].name, "All supported files")
            << lang;

    // Each letter turns into a pair with the lower case first, whatever case came in, and a digit
    // stays as it is. A star in the extension goes into brackets so that it matches a literal star
    // and not any run of characters.
    EXPECT_EQ(file_picker::glob("pdf"), "*.[pP][dD][fF]");
    EXPECT_EQ(file_picker::glob("JP2"), "*.[jJ][pP]2");
    EXPECT_EQ(file_picker::glob("a*b"), "*.[aA][*][bB]");
}

// The script hands out each queued answer once, and a call with nothing queued behaves as a
// cancelled dialog. Every call is recorded in asked either way, so the request can be checked even
// when the result is empty.
TEST(FileDialogs, OpenSaveAndFolder) {
    kavrin_desktop::i18n::I18n en("en");
    Script script;
    const FileKind pdf[] = {FileKind::Pdf};

    script.answer({"/a/one.pdf", "/a/two.pdf"});
    // Two paths are answered on purpose: the picker itself has to cut the result to the first,
    // even if the chooser returns more than was asked for.
    EXPECT_EQ(file_picker::pick_files(en, pdf, false), Paths{"/a/one.pdf"}) << "one file in single mode";
    EXPECT_FALSE(script.asked.back().multiple);
    script.answer({"/a/one.pdf", "/a/two.pdf"});
    EXPECT_EQ(file_picker::pick_files(en, pdf, true), (Paths{"/a/one.pdf", "/a/two.pdf"}));
    EXPECT_TRUE(script.asked.back().multiple);
    EXPECT_TRUE(file_picker::pick_files(en, pdf, true).empty()) << "cancelled";

    EXPECT_FALSE(file_picker::save_file(en, pdf, "out.pdf"));
    EXPECT_EQ(script.asked.back().kind, Kind::Save);
    const FileKind two[] = {FileKind::Pdf, FileKind::Office};
    EXPECT_FALSE(file_picker::save_file(en, two, "out.pdf"));
    // The same two kinds give an open dialog three filters. Here the combined entry is left out,
    // so only one per kind remains.
    EXPECT_EQ(script.asked.back().dialog.filters.size(), 2u) << "a save dialog lists the kinds alone";
    EXPECT_FALSE(script.asked.back().dialog.start) << "a bare name has no folder to start in";
    EXPECT_EQ(script.asked.back().dialog.file_name, "out.pdf");
    script.answer({"/b/typed"});
    EXPECT_EQ(file_picker::save_file(en, pdf, "/b/c/out.pdf"), fs::path("/b/typed")) << "no extension added";
    // The suggested path is split in two: its folder becomes the place to start and its last part
    // the file name. The answer is not tied to that folder, as the path typed above lies in /b and
    // comes back unchanged.
    EXPECT_EQ(script.asked.back().dialog.start, fs::path("/b/c"));

    script.answer({"/chosen"});
    EXPECT_EQ(file_picker::pick_folder("/start"), fs::path("/chosen"));
    EXPECT_EQ(script.asked.back().kind, Kind::Folder);
    EXPECT_EQ(script.asked.back().dialog.start, fs::path("/start"));
    EXPECT_TRUE(script.asked.back().dialog.filters.empty());

    script.answer({"/d/book.djvu"});
    EXPECT_EQ(file_picker::pick_document(en), fs::path("/d/book.djvu"));
    // This refers into the script's record of the latest call, so it has to be read before another
    // dialog is asked for.
    const auto& docs = script.asked.back().dialog.filters;
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].name, "All supported documents");
    for (const char* ext : {"djvu", "html", "pdf", "docx"}) {
        EXPECT_NE(std::find(docs[0].extensions.begin(), docs[0].extensions.end(), ext), docs[0].extensions.end())
            << ext;
    }

    const FileKind both[] = {FileKind::Pdf, FileKind::Text};
    // Six paths go in and three come out. The extension is matched in either case, so b.TXT stays;
    // a.docx is of a kind not asked for, noext has no extension and z.xyz matches neither kind.
    // The order is kept, and so is the repeated c.pdf.
    EXPECT_EQ(file_picker::accepted({"/x/b.TXT", "/x/a.docx", "/x/noext", "/x/c.pdf", "/x/z.xyz", "/x/c.pdf"}, both),
              (Paths{"/x/b.TXT", "/x/c.pdf", "/x/c.pdf"}));
}

TEST(FileList, ChooseReplacesOrAppends) {
    Headless h;
    const auto& en = h.ctx().i18n;
    Script script;
    const FileKind pdf[] = {FileKind::Pdf};
    Panel panel(600, 500);
    Paths files{"/old/a.pdf", "/old/b.pdf"};
    bool multiple = false;
    bool changed = false;
    // The call stands on the left of the || so that the list is drawn in every frame; the other
    // way round, a true flag would skip it. The flag is kept because a click runs the body for
    // several frames, and a later one would reset the result to false.
    auto body = [&] { changed = file_picker::file_list(en, files, pdf, multiple) || changed; };
    panel.frame(body);

    // ImGui hashes an id from the whole label, with the part after ## included though it is not
    // shown. The label changes with the mode, so the button has to be looked up again once
    // multiple is set.
    const auto choose_one = panel.find(Panel::child(panel.window_id(), "Choose a file##primary"), body);
    ASSERT_TRUE(choose_one);
    script.answer({"/new/c.pdf"});
    // find() draws the body too, so the flag is cleared right before the click it is meant to
    // report.
    changed = false;
    panel.click(*choose_one, body);
    EXPECT_TRUE(changed);
    // In single mode the chosen file takes the place of both old entries, not just of one.
    EXPECT_EQ(files, Paths{"/new/c.pdf"});

    multiple = true;
    const auto choose_many = panel.find(Panel::child(panel.window_id(), "Choose files##primary"), body);
    ASSERT_TRUE(choose_many);
    changed = false;
    panel.click(*choose_many, body);  // cancelled
    EXPECT_FALSE(changed);
    EXPECT_EQ(files, Paths{"/new/c.pdf"});
    script.answer({"/new/d.pdf", "/new/e.pdf"});
    panel.click(*choose_many, body);
    EXPECT_TRUE(changed);
    // With several files allowed, the new paths go after those already listed, in the order the
    // chooser gave them.
    EXPECT_EQ(files, (Paths{"/new/c.pdf", "/new/d.pdf", "/new/e.pdf"}));
}

// The id of a row's button with `glyph`.
ImGuiID row_button(ImGuiID window, int row, const char* glyph) {
    // Each id is hashed from the one around it, so the levels must follow the nesting list_rows
    // uses, from the window through the row number and glyph to the button. If that nesting
    // changes, find() returns nothing and the assertions on it fail.
    return Panel::child(Panel::child(Panel::child(Panel::child(window, row), glyph), ""), "##tool");
}

TEST(FileList, RowsMoveAndRemove) {
    Headless h;
    Panel panel(600, 300);
    Paths files{"/a.pdf", "/b.pdf", "/c.pdf"};
    bool multiple = true;
    bool changed = false;
    auto body = [&] { changed = file_picker::list_rows(files, multiple) || changed; };
    panel.frame(body);
    const ImGuiID window = panel.window_id();

    // The row number in the id is a position, not a file: after a move, the same id belongs to
    // whichever file now stands there.
    auto down = panel.find(row_button(window, 0, kavrin_desktop::icons::kArrowDown), body);
    ASSERT_TRUE(down);
    changed = false;
    panel.click(*down, body);
    EXPECT_TRUE(changed);
    EXPECT_EQ(files, (Paths{"/b.pdf", "/a.pdf", "/c.pdf"}));

    auto up = panel.find(row_button(window, 2, kavrin_desktop::icons::kArrowUp), body);
    ASSERT_TRUE(up);
    // The list is b, a, c at this point, so moving row 2 up swaps c with a.
    panel.click(*up, body);
    EXPECT_EQ(files, (Paths{"/b.pdf", "/c.pdf", "/a.pdf"}));
    // The first row cannot move up, the last cannot move down.
    for (auto [row, glyph] : {std::pair{0, kavrin_desktop::icons::kArrowUp}, {2, kavrin_desktop::icons::kArrowDown}}) {
        auto at = panel.find(row_button(window, row, glyph), body);
        // The arrows at the two ends are still drawn, so they are found; clicking them must
        // neither change the order nor report a change.
        ASSERT_TRUE(at);
        changed = false;
        panel.click(*at, body);
        EXPECT_FALSE(changed);
        EXPECT_EQ(files, (Paths{"/b.pdf", "/c.pdf", "/a.pdf"}));
    }

    auto remove = panel.find(row_button(window, 1, kavrin_desktop::icons::kX), body);
    ASSERT_TRUE(remove);
    panel.click(*remove, body);
    EXPECT_EQ(files, (Paths{"/b.pdf", "/a.pdf"}));

    files = {"/only.pdf"};
    // The body reads files by reference, so the new list shows up as soon as find() draws it. Here
    // the arrows are left out altogether, unlike the end rows of a longer list, where they are
    // drawn but do nothing.
    EXPECT_FALSE(panel.find(row_button(window, 0, kavrin_desktop::icons::kArrowDown), body)) << "one entry: no moves";
    auto last = panel.find(row_button(window, 0, kavrin_desktop::icons::kX), body);
    ASSERT_TRUE(last);
    changed = false;
    panel.click(*last, body);
    EXPECT_TRUE(changed);
    // The last entry can be removed as well: an empty list is a valid state and is reported as a
    // change.
    EXPECT_TRUE(files.empty());
}

TEST(FileList, CompactReplaceAndOutputFolder) {
    Headless h;
    const auto& en = h.ctx().i18n;
    Script script;
    const FileKind pdf[] = {FileKind::Pdf};
    Panel panel(600, 400);
    Paths files{"/a.pdf", "/b.pdf"};
    std::optional<fs::path> picked_folder;
    int picks = 0;
    auto body = [&] {
        file_picker::compact_list(en, files, pdf, false);
        auto f = file_picker::output_row(en, "files.change", "/out", [&] {
            ++picks;
            return std::optional<fs::path>("/elsewhere");
        });
        // Only a filled result is stored, since the frames after the press return nothing and
        // would wipe the folder.
        if (f) picked_folder = f;
    };
    panel.frame(body);
    const std::string replace = kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kPlus, "Choose another file");
    auto button = panel.find(Panel::child(panel.window_id(), replace), body);
    ASSERT_TRUE(button);
    script.answer({"/z.pdf"});
    panel.click(*button, body);
    // With multiple set to false, the one chosen file replaces both entries, as in the full list.
    EXPECT_EQ(files, Paths{"/z.pdf"});

    // The button sits in a scope named by the key given to output_row, and its own label is the
    // translated text.
    const ImGuiID change = Panel::child(Panel::child(panel.window_id(), "files.change"), "Change");
    auto at = panel.find(change, body);
    ASSERT_TRUE(at);
    panel.click(*at, body);
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(picked_folder, fs::path("/elsewhere"));

    // In an indented column (a page's), the change button ends at the column's right edge.
    float button_right = 0, column_right = 0;
    panel.frame([&] {
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 100.0f);
        ImGui::BeginGroup();
        // Taken in screen coordinates, as item rectangles are, while SetCursorPosX above works
        // relative to the window. The column ends 300 to the right of its start, well short of the
        // panel's edge, so a button aligned to the window would miss it.
        column_right = ImGui::GetCursorScreenPos().x + 300.0f;
        {
            // The limit lasts as long as this object, so it needs a name: an unnamed temporary
            // would be gone before the row is laid out.
            const kavrin_desktop::widgets::WidthLimit limit(column_right);
            file_picker::output_row(en, "files.change", "/out", {});
            // GetItemRectMax reports the last item submitted, so this works only while the change
            // button is the last thing output_row draws.
            button_right = ImGui::GetItemRectMax().x;
        }
        ImGui::EndGroup();
    });
    EXPECT_NEAR(button_right, column_right, 1.0f);
}

TEST(Layout, SameLineRightEndsAtTheColumnsEdgeInsideAGroup) {
    Headless h;
    Panel panel(600, 400);
    float button_right = 0, column_right = 0, after_wide_text = 0, wide_text_right = 0;
    panel.frame([&] {
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 100.0f);
        ImGui::BeginGroup();
        column_right = ImGui::GetCursorScreenPos().x + 300.0f;
        const kavrin_desktop::widgets::WidthLimit limit(column_right);
        ImGui::TextUnformatted("name");
        kavrin_desktop::widgets::same_line_right(50.0f);
        ImGui::Button("x", ImVec2(50.0f, 0));
        button_right = ImGui::GetItemRectMax().x;
        // A row already past the edge: the item follows the text instead of overlapping it.
        ImGui::TextUnformatted(std::string(80, 'w').c_str());
        // Read before the next button is submitted, because that button then becomes the last
        // item.
        wide_text_right = ImGui::GetItemRectMax().x;
        kavrin_desktop::widgets::same_line_right(50.0f);
        ImGui::Button("y", ImVec2(50.0f, 0));
        after_wide_text = ImGui::GetItemRectMin().x;
        ImGui::EndGroup();
    });
    EXPECT_NEAR(button_right, column_right, 1.0f);
    EXPECT_GE(after_wide_text, wide_text_right);
}

// A step is filled once it is reached, its name is strong only while it is the current one, and
// its connector is accented when it is reached and is not the first. With current at 7, past the
// last step, all three are filled and none is strong.
TEST(Stepper, StepLooks) {
    struct Case {
        std::size_t current;
        std::vector<stepper::StepLook> want;  // three steps
    };
    for (const Case& c : std::initializer_list<Case>{
             {0, {{false, true, true}, {false, false, false}, {false, false, false}}},
             {1, {{false, true, false}, {true, true, true}, {false, false, false}}},
             {2, {{false, true, false}, {true, true, false}, {true, true, true}}},
             {7, {{false, true, false}, {true, true, false}, {true, true, false}}},
         }) {
        for (std::size_t i = 0; i < 3; ++i) {
            const auto l = stepper::look(i, c.current);
            EXPECT_EQ(l.connector_accent, c.want[i].connector_accent) << c.current << " step " << i;
            EXPECT_EQ(l.filled, c.want[i].filled) << c.current << " step " << i;
            EXPECT_EQ(l.name_strong, c.want[i].name_strong) << c.current << " step " << i;
        }
    }
}

// The footer's rule spans the content column the cards above it fill, not the window.
TEST(Stepper, TheFooterRuleEndsWithTheColumn) {
    Headless h;
    Panel panel(700, 300);
    // The bounds start inside out so that the first vertex replaces both. If the footer drew
    // nothing, right would stay at -1e9 and the last check would fail.
    float left = 1e9f, right = -1e9f;
    panel.frame([&] {
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 40.0f);  // a centred column, as a page has
        ImGui::BeginGroup();
        ImDrawList* list = ImGui::GetWindowDrawList();
        // The draw list already holds vertices from earlier in the frame; remembering its size
        // limits the loop to those the footer adds.
        const int from = list->VtxBuffer.Size;
        (void)stepper::footer(h.ctx().i18n, true, "wizard.next", true);
        // Everything the footer drew: its rule, the back and next buttons.
        for (int i = from; i < list->VtxBuffer.Size; ++i) {
            left = std::min(left, list->VtxBuffer[i].pos.x);
            right = std::max(right, list->VtxBuffer[i].pos.x);
        }
        ImGui::EndGroup();
    });
    // The panel's content starts at x = 10 and is 700 wide, so the column runs from 10 + 40 = 50
    // to 710, with one pixel allowed for rounding. The last check keeps a rule that stops short
    // from passing.
    EXPECT_GE(left, 50.0f - 1.0f) << "the rule starts left of the column";
    EXPECT_LE(right, 710.0f + 1.0f) << "the rule runs past the column";
    EXPECT_GT(right, 700.0f) << "it reaches the column's end";
}

TEST(Stepper, FooterReportsThePressOnce) {
    Headless h;
    const auto& en = h.ctx().i18n;
    Panel panel(700, 300);
    bool back_allowed = true;
    bool next_enabled = true;
    std::vector<stepper::FooterAction> seen;
    const std::string_view steps[] = {"wizard.step_files", "wizard.step_options", "wizard.step_run"};
    auto body = [&] {
        stepper::stepper(en, steps, 1);
        // One entry is added per frame, so the list shows in which frame a press was reported.
        seen.push_back(stepper::footer(en, back_allowed, "wizard.next", next_enabled));
    };
    panel.frame(body);
    const std::string back = kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kArrowLeft, "Back");
    auto back_at = panel.find(Panel::child(panel.window_id(), back), body);
    ASSERT_TRUE(back_at);
    // Looking up the button drew frames of its own, so their entries are dropped before the click.
    seen.clear();
    panel.click(*back_at, body);
    panel.frame(body);
    // The click takes three frames and the action arrives in the third. The extra frame after it
    // shows that the press is not reported again.
    EXPECT_EQ(seen, (std::vector<stepper::FooterAction>{stepper::FooterAction::None, stepper::FooterAction::None,
                                                         stepper::FooterAction::Back, stepper::FooterAction::None}));

    auto next_at = panel.find(Panel::child(panel.window_id(), "Next##primary"), body);
    ASSERT_TRUE(next_at);
    EXPECT_GT(next_at->x, 500.0f) << "the next button sits at the right end";
    seen.clear();
    panel.click(*next_at, body);
    EXPECT_EQ(seen.back(), stepper::FooterAction::Next);

    next_enabled = false;
    back_allowed = false;
    seen.clear();
    // The position found while the button was enabled is used again, and a click there now has to
    // stay without effect.
    panel.click(*next_at, body);
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](auto a) { return a == stepper::FooterAction::None; }));
    EXPECT_FALSE(panel.find(Panel::child(panel.window_id(), back), body)) << "no back button when not allowed";
}

TEST(ToolMissing, KeysAndInstallCommands) {
    using tool_missing::MissingTool;
    EXPECT_EQ(tool_missing::key(MissingTool::LibreOffice, "title"), "tool.libreoffice_title");
    EXPECT_EQ(tool_missing::key(MissingTool::DjVuLibre, "download"), "tool.djvulibre_download");
    // Spreadsheets and presentations need Calc and Impress as well as Writer.
    EXPECT_EQ(tool_missing::install_command(MissingTool::LibreOffice), "sudo apt install libreoffice-nogui");
    EXPECT_EQ(tool_missing::install_command(MissingTool::DjVuLibre), "sudo apt install djvulibre-bin");
    kavrin_desktop::i18n::I18n en("en");
    for (auto tool : {MissingTool::LibreOffice, MissingTool::DjVuLibre}) {
        for (const char* part : {"title", "hint", "license", "download"}) {
            const std::string k = tool_missing::key(tool, part);
            // The check relies on t() giving back the key itself when there is no text for it.
            EXPECT_NE(en.t(k), k) << k << " is in the catalog";
        }
    }
}

TEST(ToolMissing, CopyCheckAgainAndDownload) {
    Headless h;
    auto& ctx = h.ctx();
    Panel panel(800, 700);
    bool again = false;
    int agains = 0;
    auto body = [&] {
        again = tool_missing::tool_missing(ctx, tool_missing::MissingTool::DjVuLibre, "/books/atlas.djvu");
        // The bool adds 0 or 1, so this counts the frames that returned true, while again holds
        // only the latest frame's result.
        agains += again;
    };
    panel.frame(body);
    ImGuiWindow* child = nullptr;
    for (ImGuiWindow* w : GImGui->Windows) {
        // The notice is drawn in a child window, and ImGui builds a child's full name from its
        // parent's and more, so only a part of it is matched. The frame above must run first, as
        // the window does not exist before it is drawn.
        if (std::string_view(w->Name).find("##tool_missing") != std::string_view::npos) child = w;
    }
    ASSERT_NE(child, nullptr);

    // Widget ids inside the notice start from the child window's id, not the panel's; with the
    // panel's id the button would not be found.
    const ImGuiID copy = Panel::child(Panel::child(Panel::child(child->ID, kavrin_desktop::icons::kCopy), "Copy"),
                                      "##tool");
    auto copy_at = panel.find(copy, body);
    ASSERT_TRUE(copy_at);
    panel.click(*copy_at, body);
    EXPECT_STREQ(ImGui::GetClipboardText(), "sudo apt install djvulibre-bin");

    const std::string check =
        kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kArrowCounterClockwise, "Check again") +
        "##check_again";
    auto check_at = panel.find(Panel::child(child->ID, check), body);
    ASSERT_TRUE(check_at);
    agains = 0;
    panel.click(*check_at, body);
    EXPECT_EQ(agains, 1) << "true in the frame of the click only";
    panel.frame(body);
    EXPECT_FALSE(again);

    // The download page comes from the settings; an address that is not a web page is refused.
    ctx.settings.tools.djvulibre_download = "file:///etc/passwd";
    const std::string get =
        kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kDownloadSimple, "Get DjVuLibre") + "##primary";
    auto get_at = panel.find(Panel::child(child->ID, get), body);
    ASSERT_TRUE(get_at);
    // The address was changed after the notice had already been drawn, so the button has to use
    // the value now in the settings. A refusal shows up as a toast that names the address.
    panel.click(*get_at, body);
    ASSERT_EQ(ctx.toasts.size(), 1u);
    EXPECT_EQ(ctx.toasts.items[0].text, "Error: only web and mail addresses can be opened: file:///etc/passwd");
}

TEST(TaskCards, ColumnsHeightsAndClicks) {
    namespace task_card = kavrin_desktop::widgets::task_card;
    EXPECT_EQ(task_card::columns_for(1000, 300, 0), 1) << "a maximum of 0 acts as 1";
    EXPECT_EQ(task_card::columns_for(0, 300, 3), 1);
    EXPECT_EQ(task_card::columns_for(-4, 300, 3), 1);
    // NaN compares false with every number, so a plain test for zero or less would let it through.
    // Like zero and negative widths, it has to give one column, never none.
    EXPECT_EQ(task_card::columns_for(std::nanf(""), 300, 3), 1);
    EXPECT_EQ(task_card::columns_for(1000, 300, 3), 3);
    EXPECT_EQ(task_card::columns_for(1000, 300, 2), 2);

    Headless h;
    Panel panel(940, 700);
    const std::string long_text(600, 'w');
    const task_card::CardSpec cards[] = {
        {"A", "Letter", "Short"}, {"B", "Report", "Short"}, {"C", "Notes", "Short"},
        {"D", "Essay", long_text}, {"E", "Plan", "Short"},
    };
    std::optional<std::size_t> clicked;
    float short_height = 0, long_height = 0;
    auto body = [&] {
        short_height = task_card::TaskCard::layout("A", "Letter", "Short", 300).natural_height();
        long_height = task_card::TaskCard::layout("D", "Essay", long_text, 300).natural_height();
        if (auto c = task_card::card_grid(cards, std::nullopt, 300, 3)) clicked = c;
    };
    panel.frame(body);
    // A card with short text measures exactly 118, the height the row check below builds on; the
    // long text makes its card taller.
    EXPECT_EQ(short_height, 118.0f);
    EXPECT_GT(long_height, 118.0f);

    // The id uses the card's index in the whole array, not its place in a row. With three columns,
    // indexes 0 to 2 fill the first row, so index 4 is the second card of the second.
    const ImGuiID second_of_second_row = Panel::child(Panel::child(panel.window_id(), 4), "##task_card");
    auto at = panel.find(second_of_second_row, body);
    ASSERT_TRUE(at);
    // The sum is the top of the content at 10, a first row of 118 and a gap of 12, which makes
    // 140.
    EXPECT_GT(at->y, 10.0f + 118.0f + 12.0f) << "the second row starts below the first";
    panel.click(*at, body);
    EXPECT_EQ(clicked, 4u);
}

TEST(Clamped, OneRowEndsInAnEllipsis) {
    Headless h;
    namespace cards = kavrin_desktop::widgets::home_cards;
    ImFont* font = kavrin_desktop::theme::font(kavrin_desktop::theme::Family::Proportional, 14.5f);
    const auto fits = cards::clamped("Report", font, ImVec4(1, 1, 1, 1), 200, 1);
    EXPECT_EQ(fits.rows, std::vector<std::string>{"Report"});
    const auto cut = cards::clamped("A very long file name that does not fit.pdf", font, ImVec4(1, 1, 1, 1), 80, 1);
    ASSERT_EQ(cut.rows.size(), 1u);
    EXPECT_TRUE(cut.rows[0].ends_with("\xE2\x80\xA6")) << cut.rows[0];
    // The width includes the ellipsis, so the text has to be cut early enough to leave room for
    // it.
    EXPECT_LE(cut.size.x, 80.0f);
    const std::string words = "one two three four five six seven eight nine ten";
    const auto two = cards::clamped(words, font, ImVec4(1, 1, 1, 1), 90, 2);
    ASSERT_EQ(two.rows.size(), 2u);
    // The first row must be an unchanged start of the text, and the character after it the space
    // where the line broke, so the row keeps no trailing space. The index is evaluated only once
    // the prefix matches, which keeps it within the string.
    EXPECT_TRUE(words.starts_with(two.rows[0]) && words[two.rows[0].size()] == ' ')
        << "two rows break between words: " << two.rows[0];
    EXPECT_TRUE(two.rows[1].ends_with("\xE2\x80\xA6"));
}

}  // namespace
