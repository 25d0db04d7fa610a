// The editor's toolbar clicked through the item probe at the window size of
// the program: the rich row with the ribbon reaching the body, the plain row's
// toggles and zoom, the find button, and the buttons a running job disables.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/icons.h"
#include "app/theme.h"
#include "tests/app/screens/editor/chrome_support.h"

namespace {

using namespace kavrin_test::editor_chrome;
namespace editor_screen = kavrin_test::editor_screen;
namespace jobs = kavrin_desktop::jobs;
using kavrin_desktop::editor::rich::StoryId;
namespace icons = kavrin_desktop::icons;

// The toolbar's file buttons, by glyph and tooltip.
struct Button {
    const char* glyph;
    const char* tooltip;
};
constexpr Button kOpen{icons::kFolderOpen, "Open file"};
constexpr Button kSave{icons::kFloppyDisk, "Save"};
constexpr Button kSaveAs{icons::kFloppyDiskBack, "Save as…"};
constexpr Button kExport{icons::kFilePdf, "Export as PDF"};
constexpr Button kPrint{icons::kPrinter, "Print (Ctrl+P)"};
constexpr Button kFind{icons::kMagnifyingGlass, "Find (Ctrl+F)"};

ImGuiID id_of(Button b) { return tool_id(card(), b.glyph, b.tooltip); }

// Whether the button has the selected fill.
bool selected(const ChromeRig& rig, Button b) {
    const auto r = rig.probe.rect(id_of(b));
    if (!r) return false;
    const ImU32 fill = ImGui::GetColorU32(kavrin_desktop::theme::fade(kavrin_desktop::theme::accent(), 0.16f));
    for (const ImDrawVert& v : card()->DrawList->VtxBuffer)
        if (v.col == fill && r->Contains(v.pos)) return true;
    return false;
}

TEST(EditorToolbar, RichRowInOrderAndTheRibbonReachesTheBody) {
    ChromeRig rig;
    RichEditor& body = rig.rich(editor_screen::paragraphs({"Hello world"}));
    ASSERT_NE(card(), nullptr);
    float last = -1.0f;
    for (Button b : {kOpen, kSave, kSaveAs, kExport, kPrint}) {
        SCOPED_TRACE(b.tooltip);
        const auto r = rig.probe.rect(id_of(b));
        ASSERT_TRUE(r);
        EXPECT_GT(r->Min.x, last);
        EXPECT_FLOAT_EQ(r->GetWidth(), 34.0f);
        EXPECT_FLOAT_EQ(r->GetHeight(), 34.0f);
        last = r->Max.x;
    }
    // The tab strip after the file buttons, the find button at the row's right end.
    const ImGuiID home = ImHashStr("editor.tab_home", 0, card()->ID);
    ASSERT_TRUE(rig.probe.rect(home));
    EXPECT_GT(rig.probe.rect(home)->Min.x, last);
    const auto find = rig.probe.rect(id_of(kFind));
    ASSERT_TRUE(find);
    EXPECT_GT(find->Min.x, rig.probe.rect(home)->Max.x);
    EXPECT_LE(find->Max.x, card()->InnerRect.Max.x);

    // Save shows unsaved changes.
    EXPECT_FALSE(selected(rig, kSave));
    ++body.revision;
    rig.frame();
    EXPECT_TRUE(selected(rig, kSave));
    body.mark_saved();
    rig.frame();

    // Bold in the Home tab, the same frame it is clicked.
    body.focus = StoryId{StoryId::Flow{0}};
    body.selection = {0, 5};
    const ImGuiID ribbon_body = ImHashStr("ribbon-body", 0, card()->ID);
    const ImGuiID bold =
        ImHashStr("##tool", 0, ImHashStr("Bold (Ctrl+B)", 0, ImHashStr("\uE5BE", 0, ribbon_body)));
    ASSERT_TRUE(rig.click(bold));
    const auto& runs = std::get<doc::Paragraph>(body.document.blocks[0]).runs;
    ASSERT_FALSE(runs.empty());
    EXPECT_TRUE(runs[0].style->bold);
    EXPECT_EQ(body.document.plain_text(), "Hello world");
}

TEST(EditorToolbar, PlainRowTogglesByFileKind) {
    struct Case {
        const char* name;
        bool delimited;
    };
    for (const Case& c : {Case{"notes.txt", false}, Case{"data.csv", true}}) {
        SCOPED_TRACE(c.name);
        ChromeRig rig;
        PlainEditor& body = rig.plain("a,b\n1,2\n", fs::path("/docs") / c.name);
        if (c.delimited) body.delimiter = kavrin_desktop::editor::plain::Delimiter::Comma;
        rig.settle();
        // No export or print for plain text.
        EXPECT_FALSE(rig.probe.rect(id_of(kExport)));
        EXPECT_FALSE(rig.probe.rect(id_of(kPrint)));
        const ImGuiID wrap = tool_id(card(), icons::kTextWrap, "Wrap lines");
        const ImGuiID mono = tool_id(card(), icons::kCode, "Monospace font");
        const ImGuiID table = tool_id(card(), icons::kTable, "Table preview");
        EXPECT_EQ(rig.probe.rect(table).has_value(), c.delimited);

        const bool wrap_before = body.wrap, mono_before = body.monospace;
        ASSERT_TRUE(rig.click(wrap));
        EXPECT_NE(body.wrap, wrap_before);
        ASSERT_TRUE(rig.click(mono));
        EXPECT_NE(body.monospace, mono_before);
        if (c.delimited) {
            ASSERT_TRUE(rig.click(table));
            EXPECT_TRUE(body.table_preview);
        }
        EXPECT_FALSE(body.is_dirty());
    }
}

// The body keeps the keyboard while the user types; the first click on a
// control drawn before it must still reach that control, not only end the typing.
TEST(EditorToolbar, FirstClickAfterTypingReachesTheControl) {
    ChromeRig rig;
    PlainEditor& body = rig.plain("text");
    const ImGuiID story = ImHashStr("plain", 0, rig.screen.id);
    ASSERT_TRUE(rig.probe.type(story, "x", [&] { rig.frame(); }));
    ASSERT_TRUE(body.is_dirty());
    const bool wrap_before = body.wrap;
    ASSERT_TRUE(rig.click(tool_id(card(), icons::kTextWrap, "Wrap lines")));
    EXPECT_NE(body.wrap, wrap_before);

    rig.script.answer({});
    ASSERT_TRUE(rig.probe.type(story, "y", [&] { rig.frame(); }));
    ASSERT_TRUE(rig.click(id_of(kSaveAs)));
    EXPECT_EQ(rig.script.asked.size(), 1u);
}

TEST(EditorToolbar, PlainZoomControls) {
    ChromeRig rig;
    PlainEditor& body = rig.plain("text");
    const ImGuiID out = tool_id(card(), icons::kZoomOut, "Zoom out");
    const ImGuiID in = tool_id(card(), icons::kZoomIn, "Zoom in");
    const ImGuiID percent = item_id(card(), "###zoom-percent");
    ASSERT_TRUE(rig.click(in));
    EXPECT_FLOAT_EQ(body.zoom(), 1.1f);
    ASSERT_TRUE(rig.click(percent));
    EXPECT_FLOAT_EQ(body.zoom(), 1.0f);
    body.set_zoom(0.5f);
    ASSERT_TRUE(rig.click(out));
    EXPECT_FLOAT_EQ(body.zoom(), 0.5f);
    // The percentage sits between the two buttons, at least 52 px wide.
    const auto r = rig.probe.rect(percent);
    ASSERT_TRUE(r);
    EXPECT_GE(r->GetWidth(), 52.0f);
    EXPECT_GT(r->Min.x, rig.probe.rect(out)->Max.x);
    EXPECT_LT(r->Max.x, rig.probe.rect(in)->Min.x);
}

TEST(EditorToolbar, FindButtonOpensTheBarAndKeepsItOpen) {
    ChromeRig rig;
    rig.plain("text");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        rig.screen.find.focus = false;
        ASSERT_TRUE(rig.click(id_of(kFind)));
        EXPECT_TRUE(rig.screen.find.open);
        rig.settle();
    }
}

TEST(EditorToolbar, RunningJobsDisableTheirButtons) {
    ChromeRig rig;
    rig.rich(editor_screen::paragraphs({"Hello"}), rig.dir() / "report.docx");
    rig.screen.save_job = running<ed::Saved>(rig);
    rig.settle();
    // Save, Save as and Export as PDF take no click while a save runs: no dialog, not even the busy notice.
    for (Button b : {kSave, kSaveAs, kExport}) {
        SCOPED_TRACE(b.tooltip);
        ASSERT_TRUE(rig.click(id_of(b)));
        EXPECT_TRUE(rig.script.asked.empty());
        EXPECT_TRUE(rig.ctx().toasts.empty());
    }
    // Open and Print stay: the open dialog is asked for (and cancelled), printing starts.
    ASSERT_TRUE(rig.click(id_of(kOpen)));
    EXPECT_EQ(rig.script.asked.size(), 1u);
    rig.ctx().toasts = {};
    ASSERT_TRUE(rig.click(id_of(kPrint)));
    // Without a PDF engine the print ends in an error toast.
    ASSERT_TRUE(rig.until([&] { return !rig.screen.print_job && !rig.ctx().toasts.empty(); }));
    rig.screen.save_job->cancel();
    ASSERT_TRUE(rig.until([&] { return !rig.screen.save_job; }));

    // While printing, saving goes on as usual.
    rig.screen.print_job = running<kavrin_desktop::screens::editor::Printed>(rig);
    rig.settle();
    rig.script.answer({});
    ASSERT_TRUE(rig.click(id_of(kSaveAs)));
    EXPECT_EQ(rig.script.asked.size(), 2u);
    rig.screen.print_job->cancel();
    ASSERT_TRUE(rig.until([&] { return !rig.screen.print_job; }));
}

TEST(EditorToolbar, ExportAsPdfSuggestsTheDocumentsName) {
    ChromeRig rig;
    rig.rich(editor_screen::paragraphs({"Hello"}), rig.dir() / "report.docx");
    rig.script.answer({});
    ASSERT_TRUE(rig.click(id_of(kExport)));
    ASSERT_EQ(rig.script.asked.size(), 1u);
    const auto& asked = rig.script.asked[0];
    EXPECT_EQ(asked.kind, kavrin_test::ScriptedChooser::Asked::Kind::Save);
    EXPECT_EQ(asked.dialog.file_name, "report.pdf");
    EXPECT_EQ(asked.dialog.start, rig.dir());
    ASSERT_EQ(asked.dialog.filters.size(), 1u);
    EXPECT_EQ(asked.dialog.filters[0].extensions, std::vector<std::string>{"pdf"});
    // Cancelled: nothing saved, nothing changed.
    EXPECT_FALSE(rig.screen.save_job);
    EXPECT_EQ(rig.screen.path, rig.dir() / "report.docx");
}

}  // namespace

namespace {

// In a narrow window the Russian tab names reach the row's right end: the
// transliteration menu gives up its name, and no tab runs under the find button.
TEST(EditorToolbar, LongTabNamesKeepClearOfTheFindButton) {
    using kavrin_desktop::i18n::Locale;
    for (const Locale locale : {Locale::Ru, Locale::Uz, Locale::Kaa, Locale::En}) {
        SCOPED_TRACE(std::string(kavrin_desktop::i18n::code(locale)));
        ChromeRig rig;
        rig.panel = kavrin_test::Panel(850, 700);
        rig.ctx().i18n.locale = locale;
        rig.rich(editor_screen::paragraphs({"Hello world"}));
        rig.settle();
        ASSERT_NE(card(), nullptr);
        const auto view = rig.probe.rect(ImHashStr("editor.tab_view", 0, card()->ID));
        const std::string find_tip = std::string(rig.ctx().t("editor.find")) + " (Ctrl+F)";
        const auto find = rig.probe.rect(tool_id(card(), kFind.glyph, find_tip));
        ASSERT_TRUE(view);
        ASSERT_TRUE(find);
        EXPECT_LT(view->Max.x, find->Min.x);
    }
}

}  // namespace
