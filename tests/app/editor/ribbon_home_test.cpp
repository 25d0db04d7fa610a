// The Home tab over a real rich editor: what each control pushes, and the
// states it shows for the caret.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/editor/ribbon.h"
#include "app/editor/rich.h"
#include "app/i18n.h"
#include "core/document/docx/docx.h"
#include "tests/app/editor/ribbon_harness.h"
#include "tests/core/document/docx/fixture.h"
#include "tests/support/item_probe.h"

namespace {

using kavrin_test::ribbon::Harness;
using kavrin_test::ribbon::tool_id;
using namespace kavrin_desktop::editor;
using namespace kavrin_desktop::editor::ribbon;
using kavrin_desktop::i18n::I18n;
using doc::edit::StyleChange;

using Home = kavrin_test::ribbon::TabHarness;

// Draws the Home tab over an editor and compares what a click pushes, and which buttons are lit,
// with editor state the tests write directly. Buttons are found by icon plus exact tooltip, so a
// changed label or shortcut makes the lookup miss. Clicks yield lists of actions that are compared
// and not run, so a test that needs a new state sets it by hand. State changed after a draw shows
// once the tab is drawn again, so the order is to change, draw, then read or click.
TEST(RibbonHome, EveryControlPushesItsAction) {
    Home t;
    t.h.editor.apply(Command::Bold{});  // one step to undo
    t.draw();
    using V = std::vector<RibbonAction>;
    // The icon alone is not enough to find a button: grow and shrink font share one icon and
    // differ only in the tooltip.
    struct Case {
        const char* icon;
        std::string tooltip;
        V want;
    };
    // The cases run in order over one drawn state. Undo is clicked first and Redo still pushes
    // nothing after it, because a click reports its action without running it. An empty list
    // stands for a disabled button, as for Redo, or for one that opens a menu, as for line
    // spacing.
    const Case cases[] = {
        {"\uE038", t.tip("editor.undo", Command::Undo{}), V{Command::Undo{}}},
        {"\uE036", t.tip("editor.redo", Command::Redo{}), V{}},  // nothing to redo
        {"\uE6F0", t.tip("editor.format_painter", Command::FormatPainter{}), V{Command::FormatPainter{}}},
        {"\uE21E", t.tip("editor.clear_formatting", Command::Style{StyleChange::Clear{}}),
         V{Command::Style{StyleChange::Clear{}}}},
        {"\uE6EE", t.tip("editor.grow_font", Command::FontStep{true}), V{Command::FontStep{true}}},
        {"\uE6EE", t.tip("editor.shrink_font", Command::FontStep{false}), V{Command::FontStep{false}}},
        {"\uE5BE", "Bold (Ctrl+B)", V{Command::Bold{}}},
        {"\uE5C0", t.tip("editor.italic", Command::Italic{}), V{Command::Italic{}}},
        {"\uE5C4", t.tip("editor.underline", Command::Underline{}), V{Command::Underline{}}},
        {"\uE5C2", "Strikethrough", V{Command::Strikethrough{}}},
        {"\uEC9A", "Superscript", V{Command::Style{StyleChange::Script{doc::VerticalAlign::Superscript}}}},
        {"\uEC98", "Subscript", V{Command::Style{StyleChange::Script{doc::VerticalAlign::Subscript}}}},
        {"\uE2F2", t.tip("editor.bullets", Command::List{doc::ListKind::Bullet}),
         V{Command::List{doc::ListKind::Bullet}}},
        {"\uE2F6", "Numbered list", V{Command::List{doc::ListKind::Numbered}}},
        {"\uEA1C", "Decrease indent", V{Command::Indent{-1}}},
        {"\uEA1E", "Increase indent", V{Command::Indent{1}}},
        {"\uE484", "Align left (Ctrl+L)", V{Command::Align{doc::Align::Left}}},
        {"\uE480", t.tip("editor.align_center", Command::Align{doc::Align::Center}),
         V{Command::Align{doc::Align::Center}}},
        {"\uE486", t.tip("editor.align_right", Command::Align{doc::Align::Right}),
         V{Command::Align{doc::Align::Right}}},
        {"\uE482", t.tip("editor.align_justify", Command::Align{doc::Align::Justify}),
         V{Command::Align{doc::Align::Justify}}},
        {"\uE960", "Paragraph settings…", V{RibbonAction::ParagraphSettings{}}},
        {"\uE536", "Line spacing", V{}},
    };
    // Proves that the helper adds something to the plain label while the paragraph has no list.
    // Without this, the lookups by the bare label in the next test could not show that the key was
    // dropped.
    EXPECT_NE(t.tip("editor.bullets", Command::List{doc::ListKind::Bullet}), "Bulleted list");
    for (const Case& c : cases) EXPECT_EQ(t.click(c.icon, c.tooltip), c.want) << c.tooltip;
}

// The caret's list item decides three things here: which list button is lit, whether a click sets
// or removes a list, and whether the indent buttons move the list level or the paragraph indent.
TEST(RibbonHome, ListButtonsFollowTheCaretParagraph) {
    Home t;
    t.h.editor.caret_format.list = doc::ListItem{doc::ListKind::Bullet, 0};
    t.draw();
    // A click on a bulleted paragraph removes the list, so its tooltip names no key.
    EXPECT_TRUE(t.selected("\uE2F2", "Bulleted list"));
    EXPECT_FALSE(t.selected("\uE2F6", "Numbered list"));
    // The button of the kind the paragraph already has pushes an empty kind, which takes the list
    // away.
    EXPECT_EQ(t.click("\uE2F2", "Bulleted list"), (std::vector<RibbonAction>{Command::List{std::nullopt}}));
    // The other kind is pushed directly, so a bulleted paragraph becomes numbered in one action,
    // with no removal before it.
    EXPECT_EQ(t.click("\uE2F6", "Numbered list"),
              (std::vector<RibbonAction>{Command::List{doc::ListKind::Numbered}}));
    // On a plain paragraph the same two buttons push Indent with -1 and 1. Inside a list they push
    // ListLevel with the same steps.
    EXPECT_EQ(t.click("\uEA1C", "Decrease indent"), (std::vector<RibbonAction>{Command::ListLevel{-1}}));
    EXPECT_EQ(t.click("\uEA1E", "Increase indent"), (std::vector<RibbonAction>{Command::ListLevel{1}}));

    t.h.editor.caret_format.list = doc::ListItem{doc::ListKind::Numbered, 0};
    t.draw();
    EXPECT_TRUE(t.selected("\uE2F6", "Numbered list"));
    EXPECT_EQ(t.click("\uE2F6", "Numbered list"), (std::vector<RibbonAction>{Command::List{std::nullopt}}));
}

// The lit alignment is the one the paragraph is set with: its own, else its style's.
TEST(RibbonHome, AlignmentButtonsLightTheAlignmentTheParagraphHas) {
    // The formats come from a real package run through the reader, so the test covers how style
    // and paragraph alignment are merged as well as the buttons.
    docx_fixture::Spec spec;
    // The relationship ties the styles part to the document. The part added below is found through
    // it.
    spec.rels = {{"rId1", "styles", "styles.xml"}};
    // Normal sets no alignment, Title centres and the third style aligns right. The third has a
    // non-ASCII id, so the link from paragraph to style must hold for such ids too.
    spec.parts["word/styles.xml"] = docx_fixture::part_xml("styles", R"(
        <w:style w:type="paragraph" w:styleId="Normal"><w:name w:val="Normal"/></w:style>
        <w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:pPr><w:jc w:val="center"/></w:pPr></w:style>
        <w:style w:type="paragraph" w:styleId="Oʻng"><w:name w:val="Oʻng"/><w:pPr><w:jc w:val="right"/></w:pPr></w:style>)");
    // An empty argument leaves its element out altogether, so the paragraph has nothing of its own
    // to say there. For example, "Title" with "left" gives a style reference followed by an
    // alignment, while two empty arguments give empty properties.
    auto styled = [](std::string_view style, std::string_view jc) {
        std::string ppr = style.empty() ? "" : fmt::format(R"(<w:pStyle w:val="{}"/>)", style);
        if (!jc.empty()) ppr += fmt::format(R"(<w:jc w:val="{}"/>)", jc);
        return fmt::format(R"(<w:p><w:pPr>{}</w:pPr><w:r><w:t>Sarlavha</w:t></w:r></w:p>)", ppr);
    };
    struct Case {
        const char* name;
        std::string paragraph;
        doc::Align lit;
    };
    // Covers the order of precedence: the paragraph's own value beats the style's, the style's
    // applies when the paragraph has none, and left is the result when neither says anything. The
    // value "both" is the format's word for justified.
    const std::vector<Case> cases = {
        {"a title centred by its style", styled("Title", ""), doc::Align::Center},
        {"a title set left of its own", styled("Title", "left"), doc::Align::Left},
        {"its own justification over its style's right", styled("Oʻng", "both"), doc::Align::Justify},
        {"the right its style gives", styled("Oʻng", ""), doc::Align::Right},
        {"no style, no alignment", styled("", ""), doc::Align::Left},
    };
    // Paragraphs go into the body in table order, so case i is read back below as paragraph i.
    for (const Case& c : cases) spec.body += c.paragraph;
    auto read = doc::docx::read(docx_fixture::package_of(spec));
    ASSERT_TRUE(read) << read.error().display();

    Home t;
    // Runs parallel to the icons array: entry b in both must be the same button, so add or reorder
    // entries in the two together.
    const std::pair<doc::Align, std::string> buttons[] = {
        {doc::Align::Left, "Align left (Ctrl+L)"},
        {doc::Align::Center, t.tip("editor.align_center", Command::Align{doc::Align::Center})},
        {doc::Align::Right, t.tip("editor.align_right", Command::Align{doc::Align::Right})},
        {doc::Align::Justify, t.tip("editor.align_justify", Command::Align{doc::Align::Justify})},
    };
    const char* icons[] = {"\uE484", "\uE480", "\uE486", "\uE482"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Only the caret format is taken from the parsed document; the document itself is not
        // loaded into the editor.
        t.h.editor.caret_format = docx_fixture::para(*read, i).format;
        t.draw();
        // Checks the four buttons for each case, so exactly one may be lit. For the title set
        // left, Left must be lit and Center, which the style alone would give, must be dark.
        for (std::size_t b = 0; b < std::size(buttons); ++b)
            EXPECT_EQ(t.selected(icons[b], buttons[b].second), buttons[b].first == cases[i].lit) << buttons[b].second;
    }
}

// Unlike the list buttons, a lit Superscript button pushes the same action as a dark one. The
// action carries no on or off, so whoever handles it must look at the current state.
TEST(RibbonHome, SuperscriptPushesTheSameToggleTwice) {
    Home t;
    const RibbonAction super = Command::Style{StyleChange::Script{doc::VerticalAlign::Superscript}};
    EXPECT_EQ(t.click("\uEC9A", "Superscript"), std::vector<RibbonAction>{super});
    // The first click changed nothing in the editor, so the lit state is set by hand.
    t.h.editor.caret_style.vertical = doc::VerticalAlign::Superscript;
    t.draw();
    EXPECT_TRUE(t.selected("\uEC9A", "Superscript"));
    EXPECT_EQ(t.click("\uEC9A", "Superscript"), std::vector<RibbonAction>{super});
}

// The button has two sources: a style waiting for the next typed text, tied to one caret position,
// and the computed style at the caret.
TEST(RibbonHome, PendingBoldShowsUntilTheCaretMoves) {
    Home t;
    const std::string bold = "Bold (Ctrl+B)";
    // Equal ends make a bare caret, so applying Bold has no selected text to change and leaves a
    // pending style instead.
    t.h.editor.selection = {3, 3};
    t.h.editor.apply(Command::Bold{});
    t.draw();
    EXPECT_TRUE(t.selected("\uE5BE", bold)) << "the pending typing style";
    // The selection is written directly, with no command that could clear the pending style. The
    // button must therefore notice by itself that the position is no longer 3.
    t.h.editor.selection = {4, 4};
    t.draw();
    EXPECT_FALSE(t.selected("\uE5BE", bold)) << "the caret left the place it was set for";
    t.h.editor.caret_style.bold = true;
    t.draw();
    EXPECT_TRUE(t.selected("\uE5BE", bold)) << "the computed style";
}

TEST(RibbonHome, ReadOnlyBodyKeepsUndoRedoAndPainter) {
    Home t;
    // Two steps and one undo leave Bold to undo and Italic to redo, so both history buttons have
    // work to do.
    t.h.editor.apply(Command::Bold{});
    t.h.editor.apply(Command::Italic{});
    t.h.editor.apply(Command::Undo{});  // one step each way
    // Locked after the steps are made, so the history is already there when the body becomes
    // read-only.
    t.h.editor.editable = false;
    t.draw();
    using V = std::vector<RibbonAction>;
    EXPECT_EQ(t.click("\uE038", t.tip("editor.undo", Command::Undo{})), V{Command::Undo{}});
    EXPECT_EQ(t.click("\uE036", t.tip("editor.redo", Command::Redo{})), V{Command::Redo{}});
    EXPECT_EQ(t.click("\uE6F0", t.tip("editor.format_painter", Command::FormatPainter{})), V{Command::FormatPainter{}});
    // From here on the clicks hit controls that would change the body. They are expected to push
    // nothing.
    EXPECT_EQ(t.click("\uE21E", t.tip("editor.clear_formatting", Command::Style{StyleChange::Clear{}})), V{});
    EXPECT_EQ(t.click("\uE5BE", "Bold (Ctrl+B)"), V{});
    EXPECT_EQ(t.click("\uE2F2", t.tip("editor.bullets", Command::List{doc::ListKind::Bullet})), V{});
    EXPECT_EQ(t.click("\uE484", "Align left (Ctrl+L)"), V{});
}

TEST(RibbonHome, LineSpacingOpensTheMenu) {
    Home t;
    const ImGuiID id = tool_id("\uE536", "Line spacing", true);
    // The probe gets the draw function because a click takes effect through drawn frames.
    ASSERT_TRUE(t.probe.click(id, [&] { t.draw(); }));
    // The popup's id is the button's id XORed with a fixed constant, which must match the one the
    // menu code uses. The flag searches the whole popup stack, since this check runs outside the
    // window that opened the menu.
    EXPECT_TRUE(ImGui::IsPopupOpen(id ^ 0x746b6d6eu, ImGuiPopupFlags_AnyPopupLevel));
}

}  // namespace
