/*
 * Drives RichEditor without drawing a frame: a test builds an editor over a small document, places
 * focus and selection by hand, applies commands and then reads the document back. Because no frame
 * runs, the tests themselves write state such as selection, caret_style and the caret's page. Two
 * witnesses recur: revision, which tells whether a change was counted, and the undo stack, which
 * tells whether a step was kept. Caret moves asked for by a command are read from select_request,
 * not from selection. Stories are named by block index, so an edit that adds or removes blocks
 * changes the names that later lines must use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <span>

#include "app/editor/rich.h"
#include "core/document/edit/flow.h"
#include "core/document/edit/stats.h"

namespace {

using namespace kavrin_desktop::editor;
using namespace kavrin_desktop::editor::rich;
namespace doc = kavrin_core::document;
namespace edit = kavrin_core::document::edit;

// Makes one run even for empty text, so a paragraph built here has a runs[0] to look at.
doc::Paragraph para(std::string text, doc::RunStyle style = {}) {
    doc::Paragraph p;
    p.runs.push_back(doc::Run::text_run(std::move(text), style));
    return p;
}

// "Hello world" / "Second" in a flow, a 2x2 table, a closing paragraph, one footnote.
Document sample() {
    // The block indexes matter to the tests: 0 and 1 are the two paragraphs, 2 the table, 3 "End".
    // The table splits the body, so Flow{0} reads "Hello world\nSecond" (18 characters, "Second"
    // starting at 12) and "End" is Flow{3}.
    Document d;
    d.blocks.emplace_back(para("Hello world"));
    d.blocks.emplace_back(para("Second"));
    doc::Table t = doc::Table::grid(2, 2);
    t.rows[0].cells[0].paragraphs = {para("a1")};
    t.rows[0].cells[1].paragraphs = {para("b1")};
    t.rows[1].cells[0].paragraphs = {para("a2")};
    t.rows[1].cells[1].paragraphs = {para("b2")};
    d.blocks.emplace_back(std::move(t));
    d.blocks.emplace_back(para("End"));
    d.notes.push_back(doc::Note{{para("note text")}, std::nullopt});
    d.section.header_footer.header = {para("Head")};
    return d;
}

// Each call builds a fresh sample, so editor().document also serves as an untouched copy to
// compare with.
RichEditor editor(Document d = sample()) { return RichEditor(std::move(d), 7); }

// Writes the two fields and nothing else: caret_style keeps its old value, and a test that depends
// on it has to set it as well.
void focus_at(RichEditor& e, StoryId story, std::size_t start, std::size_t end) {
    e.focus = story;
    e.selection = {start, end};
}

// The index is not checked, and std::get throws when the block is not a paragraph, so a test must
// count blocks rightly after an insertion.
const doc::Paragraph& block_para(const RichEditor& e, std::size_t i) { return std::get<doc::Paragraph>(e.document.blocks[i]); }

TEST(RichEditor, NewEditorStartsCleanAndEndsWithAParagraph) {
    Document d;
    // A document that ends in a table gets a paragraph after it, so there is a place for the caret
    // below. That repair is not an edit: revision stays 0 and there is nothing to undo.
    d.blocks.emplace_back(doc::Table::grid(1, 1));
    RichEditor e = editor(std::move(d));
    EXPECT_EQ(e.revision, 0u);
    EXPECT_FALSE(e.is_dirty());
    EXPECT_TRUE(e.history.undo_stack.empty());
    EXPECT_FLOAT_EQ(e.zoom(), 1.0f);
    ASSERT_EQ(e.document.blocks.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<doc::Paragraph>(e.document.blocks[1]));
    const CaretInfo c = e.caret();
    EXPECT_EQ(c.page, 1u);
    EXPECT_EQ(c.page_count, 1u);

    e.set_zoom(0.2f);
    e.fit = 1;
    // The zoom is already at its lower bound of 0.5 from the first call, so this one leaves the
    // number alone and still has to drop the fit mode.
    e.set_zoom(0.2f);
    EXPECT_FLOAT_EQ(e.zoom(), 0.5f);
    EXPECT_EQ(e.fit, 0);
    EXPECT_FLOAT_EQ(clamp_zoom(7.0f), 3.0f);
}

// The status bar's counts are kept per block and summed: after every change
// they are what counting the whole document's text gives, whatever the blocks.
TEST(RichEditor, CountsFollowEveryChangeAsTheWholeTextCounts) {
    Document d;
    d.blocks.emplace_back(para("Birinchi  gap, ikki so'z."));
    d.blocks.emplace_back(para(""));
    doc::Table table = doc::Table::grid(2, 2);
    table.rows[0].cells[0].paragraphs = {para("katak bir"), para("ikkinchi qator")};
    table.rows[1].cells[1].paragraphs = {para("oxirgi")};
    d.blocks.emplace_back(std::move(table));
    d.blocks.emplace_back(doc::Table{});  // no rows: no line
    d.blocks.emplace_back(doc::PageBreak{});
    d.blocks.emplace_back(doc::Rule{});
    doc::Paragraph with_object = para("oldin ");
    // A note reference stands between two text runs, so the paragraph's count has to treat the
    // object inside it just as the whole text does.
    with_object.runs.push_back(doc::Run::note_run(0));
    with_object.runs.push_back(doc::Run::text_run(" keyin\ttab"));
    d.blocks.emplace_back(std::move(with_object));
    d.blocks.emplace_back(para("   "));
    RichEditor e = editor(std::move(d));
    auto expect_whole = [&](const char* what) {
        SCOPED_TRACE(what);
        // The test writes to the document directly, past apply(), so it raises the revision itself
        // to announce the change before asking for the counts.
        ++e.revision;
        EXPECT_EQ(e.stats(), edit::stats(e.document.plain_text()));
    };
    expect_whole("as read");
    ASSERT_FALSE(std::get<doc::Paragraph>(e.document.blocks[0]).runs.empty());
    std::get<doc::Paragraph>(e.document.blocks[0]).runs[0].text += " yana uch";
    expect_whole("a paragraph typed into");
    e.document.blocks.insert(e.document.blocks.begin(), doc::Block(para("Yangi boshi")));
    expect_whole("a block added first");
    ASSERT_GT(e.document.blocks.size(), 3u);
    // The filled table was block 2 and moved to 3 when a paragraph was put first. Removing it
    // shifts the later blocks down, so counts kept by position alone would now be wrong.
    e.document.blocks.erase(e.document.blocks.begin() + 3);
    expect_whole("the table removed");
    e.document.blocks.emplace_back(doc::Native{"<w:sdt/>", "ichki matn bor", doc::DocFormat::Docx});
    expect_whole("a kept source block added");
    // Leaves no block at all, not even the closing paragraph the constructor provides, and the sum
    // must still agree with an empty text.
    e.document.blocks.clear();
    expect_whole("emptied");
}

TEST(Command, TagsAndValueEquality) {
    // The numbers are pinned, so a command whose tag moves makes this test fail.
    EXPECT_EQ(Command(Command::Undo{}).tag(), 0u);
    EXPECT_EQ(Command(Command::Style{edit::StyleChange::Clear{}}).tag(), 6u);
    EXPECT_EQ(Command(Command::InsertText{"x"}).tag(), 17u);
    EXPECT_EQ(Command(Command::Table{3}).tag(), 26u);
    EXPECT_EQ(Command(Command::FormatPainter{}).tag(), 30u);
    EXPECT_EQ(Command(Command::SpaceAfter{6.0f}), Command(Command::SpaceAfter{6.0f}));
    // The same payload under another kind of command is a different command.
    EXPECT_NE(Command(Command::SpaceAfter{6.0f}), Command(Command::SpaceBefore{6.0f}));
    // Values are compared as floats: NaN differs from itself, so such a command is unequal even to
    // its twin.
    EXPECT_NE(Command(Command::LineSpacing{NAN}), Command(Command::LineSpacing{NAN}));
    EXPECT_EQ(Command(Command::InsertImage{{1, 2}, "png"}), Command(Command::InsertImage{{1, 2}, "png"}));
    EXPECT_NE(Command(Command::InsertImage{{1, 2}, "png"}), Command(Command::InsertImage{{1, 3}, "png"}));
}

// Each command's document after apply, then undo gives back the start and redo the result.
TEST(RichEditor, CommandsApplyUndoRedo) {
    // One row of the table: where the caret stands, what is applied, and what the document must
    // look like before undo is tried. The name goes into the failure trace.
    struct Case {
        const char* name;
        StoryId story;
        CharSpan sel;
        Command command;
        std::function<void(const RichEditor&)> check;
    };
    const StoryId flow = StoryId::Flow{0};
    const std::vector<Case> cases{
        {"bold selection", flow, {0, 5}, Command::Bold{},
         [](const RichEditor& e) {
             // Styling 0 to 5 splits the single run in two: "Hello" becomes bold and " world"
             // keeps its plain style.
             EXPECT_TRUE(block_para(e, 0).runs[0].style->bold);
             EXPECT_EQ(block_para(e, 0).runs[0].text, "Hello");
             EXPECT_FALSE(block_para(e, 0).runs[1].style->bold);
         }},
        {"font step grows unsized run to 12", flow, {0, 5}, Command::FontStep{true},
         [](const RichEditor& e) { EXPECT_EQ(block_para(e, 0).runs[0].style->size, 12.0f); }},
        {"heading role on two paragraphs", flow, {3, 14}, Command::Role{doc::Role::heading(2)},
         [](const RichEditor& e) {
             // The selection 3 to 14 starts inside the first paragraph and ends inside the second,
             // which starts at 12. A role belongs to whole paragraphs, so both take it, and "End"
             // in another flow does not.
             EXPECT_EQ(block_para(e, 0).format.role, doc::Role::heading(2));
             EXPECT_EQ(block_para(e, 1).format.role, doc::Role::heading(2));
             EXPECT_EQ(block_para(e, 3).format.role, doc::Role{});
         }},
        {"bullet list", flow, {0, 0}, Command::List{doc::ListKind::Bullet},
         [](const RichEditor& e) { EXPECT_EQ(block_para(e, 0).format.list, (doc::ListItem{doc::ListKind::Bullet, 0})); }},
        {"indent back to zero", flow, {0, 0}, Command::Indent{-1},
         [](const RichEditor& e) { EXPECT_EQ(block_para(e, 0).format.indent_left, 0.0f); }},
        {"space after", flow, {0, 0}, Command::SpaceAfter{8.0f},
         [](const RichEditor& e) { EXPECT_EQ(block_para(e, 0).format.space_after, 8.0f); }},
        {"insert two lines over a selection", flow, {6, 11}, Command::InsertText{"there\r\nfolks"},
         [](const RichEditor& e) {
             // The carriage return and line feed together make one paragraph break, not two. The
             // caret is asked to go after the new words: 6 + 5 for "there" + 1 for the break + 5
             // for "folks" = 17.
             EXPECT_EQ(e.story_text(StoryId::Flow{0}), "Hello there\nfolks\nSecond");
             EXPECT_EQ(e.select_request, (StorySelection{StoryId::Flow{0}, 17, 17}));
         }},
        {"page setup", flow, {0, 0}, Command::PageSetup{doc::PageSetup::make(doc::page::Paper::Letter, true)},
         [](const RichEditor& e) { EXPECT_TRUE(e.document.section.page.is_landscape()); }},
        {"first page bands", flow, {0, 0}, Command::DifferentFirstPage{true},
         [](const RichEditor& e) { EXPECT_TRUE(e.document.section.first_page.has_value()); }},
        {"page field in a cell", StoryId::Cell{2, 1, 0}, {1, 1}, Command::InsertField{doc::Field::Page},
         [](const RichEditor& e) { EXPECT_EQ(e.story_text(StoryId::Cell{2, 1, 0}), "a\xEF\xBF\xBC" "2"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RichEditor e = editor();
        std::get<doc::Paragraph>(e.document.blocks[0]).format.indent_left = 20.0f;
        // Taken after the indent is set, because undo must return to this state and not to the
        // plain sample.
        const Document start = e.document;
        focus_at(e, c.story, c.sel.first, c.sel.second);
        e.apply(c.command);
        // Without this a command that did nothing would pass the undo check below, since the
        // document would equal its start anyway.
        ASSERT_NE(e.document, start);
        c.check(e);
        const Document after = e.document;
        EXPECT_EQ(e.history.undo_stack.size(), 1u);
        e.apply(Command::Undo{});
        EXPECT_EQ(e.document, start);
        e.apply(Command::Redo{});
        EXPECT_EQ(e.document, after);
        // Apply, undo and redo each raise the revision by one, so it counts changes made and never
        // returns to an earlier number.
        EXPECT_EQ(e.revision, 3u);
        EXPECT_TRUE(e.is_dirty());
    }
}

TEST(RichEditor, RecordingOrders) {
    // Record first: counted even when the story is gone.
    RichEditor e = editor();
    focus_at(e, StoryId::Flow{1}, 0, 0);  // no flow segment starts at block 1
    e.apply(Command::Align{doc::Align::Center});
    EXPECT_EQ(e.revision, 1u);
    EXPECT_EQ(e.history.undo_stack.size(), 1u);
    // Cleared first, so that the check below speaks only of the text insertion.
    e.select_request.reset();
    e.apply(Command::InsertText{"x"});
    EXPECT_EQ(e.revision, 2u);
    // Two steps were counted, yet the text is still that of a fresh sample: the story was looked
    // up after the step was recorded, and not found.
    EXPECT_EQ(e.document, editor().document);
    EXPECT_FALSE(e.select_request.has_value());

    // Record on success: nothing happened, nothing recorded.
    RichEditor s = editor();
    focus_at(s, StoryId::Flow{0}, 0, 3);
    s.apply(Command::ListLevel{1});  // no list paragraph
    focus_at(s, StoryId::Note{0}, 0, 0);
    s.apply(Command::PageBreak{});   // not a body flow
    focus_at(s, StoryId::Cell{2, 0, 0}, 0, 0);
    // Op 4 takes out the caret's row, leaving one. This is the first counted change, as the list
    // and page break commands above found nothing to act on.
    s.apply(Command::Table{4});      // fine: two rows
    EXPECT_EQ(s.revision, 1u);
    s.apply(Command::Table{4});      // the only row left: nothing
    s.apply(Command::Table{7});      // merge a1|b1 ...
    s.apply(Command::Table{7});      // ... nothing right of it any more
    s.apply(Command::Table{9});      // no such op
    // Two changes counted, the row removed and the cells merged. The three refused table commands
    // left neither a revision nor an undo step.
    EXPECT_EQ(s.revision, 2u);
    EXPECT_EQ(s.history.undo_stack.size(), 2u);
    const std::size_t before = s.revision;
    s.search_state.query = "nothing-here";
    // A replacement without matches must not leave an empty step that the user would have to undo.
    EXPECT_EQ(s.replace_all("x"), 0u);
    EXPECT_EQ(s.revision, before);

    // After the change, unconditionally.
    RichEditor u = editor();
    u.update_texts({"HELLO WORLD"});
    EXPECT_EQ(block_para(u, 0).runs[0].text, "HELLO WORLD");
    EXPECT_EQ(u.revision, 1u);
    u.apply(Command::Undo{});
    EXPECT_EQ(block_para(u, 0).runs[0].text, "Hello world");

    // Read-only drops all but undo, redo and the painter.
    RichEditor r = editor();
    r.editable = false;
    focus_at(r, StoryId::Flow{0}, 0, 5);
    r.apply(Command::Bold{});
    r.apply(Command::FormatPainter{});
    EXPECT_EQ(r.revision, 0u);
    // Arming the painter only copies a style and leaves the document alone, so it works while Bold
    // above is dropped.
    EXPECT_TRUE(r.painter.has_value());
}

TEST(RichEditor, HistoryKeepsTwoHundredSteps) {
    RichEditor e = editor();
    focus_at(e, StoryId::Flow{0}, 0, 0);
    // The selection stays at 0 throughout, so each "x" goes in front of the last. With 201 steps
    // and room for 200, the oldest snapshot falls off, and 200 undos come back to one "x", not to
    // the original text.
    for (int i = 0; i < 201; ++i) e.apply(Command::InsertText{"x"});
    EXPECT_EQ(e.history.undo_stack.size(), 200u);
    for (int i = 0; i < 200; ++i) e.apply(Command::Undo{});
    EXPECT_EQ(e.story_text(StoryId::Flow{0}).substr(0, 2), "xH");  // the first step is gone
    const std::uint64_t rev = e.revision;
    e.apply(Command::Undo{});
    // Undo on an empty stack changes nothing and so must not raise the revision.
    EXPECT_EQ(e.revision, rev);
    // Takes one step back out of the redo stack and leaves the rest there, so the new edit below
    // has something to discard.
    e.apply(Command::Redo{});
    focus_at(e, StoryId::Flow{0}, 0, 0);
    e.apply(Command::InsertText{"y"});
    EXPECT_TRUE(e.history.redo_stack.empty());
}

// Each step holds a place for every block: a long document keeps fewer steps, never more
// block places than the budget (lowered here so that a short document shows it), and the
// latest step always.
TEST(RichEditor, HistoryOfALongDocumentKeepsItsStepsWithinTheBlockBudget) {
    EXPECT_GE(kHistoryBlocks / 2'000'000, 8u) << "a document at the paragraph limit keeps a few steps";
    constexpr std::size_t kBlocks = 2'000;
    Document d;
    d.blocks.assign(kBlocks, doc::Block(doc::Paragraph::plain("s")));
    RichEditor e(std::move(d), 1);
    ASSERT_EQ(e.history.budget, kHistoryBlocks);
    // Typing does not change the number of blocks, so each snapshot holds 2,000 places and the
    // budget of 20,000 has room for ten steps.
    e.history.budget = 10 * kBlocks;
    focus_at(e, StoryId::Flow{0}, 0, 0);
    for (int i = 0; i < 30; ++i) e.apply(Command::InsertText{"x"});
    std::size_t held = 0;
    for (const Snapshot& s : e.history.undo_stack) held += s.blocks.size();
    EXPECT_LE(held, e.history.budget);
    EXPECT_EQ(e.history.undo_stack.size(), 10u);
    // Two more undos than there are steps: ten take effect and the last two do nothing. Of 30
    // letters 20 remain, and with "s" and the break that makes the 22 characters compared.
    for (int i = 0; i < 12; ++i) e.apply(Command::Undo{});
    EXPECT_EQ(e.story_text(StoryId::Flow{0}).substr(0, 22), std::string(20, 'x') + "s\n");

    // A single snapshot of 2,000 places is far over this budget. Trimming must stop at the newest
    // step, or the last edit could not be undone.
    e.history.budget = 1;
    e.apply(Command::InsertText{"y"});
    EXPECT_EQ(e.history.undo_stack.size(), 1u) << "the latest step is kept whatever it holds";
}

TEST(RichEditor, TypingStyleAndPainter) {
    RichEditor e = editor();
    focus_at(e, StoryId::Flow{0}, 5, 5);
    // On a collapsed caret Bold only sets the style for the next typed text. The document is
    // untouched, so nothing is recorded until the insertion below.
    e.apply(Command::Bold{});
    EXPECT_EQ(e.revision, 0u);
    EXPECT_TRUE(e.history.undo_stack.empty());
    EXPECT_TRUE(e.selection_style().bold);
    e.apply(Command::InsertText{"!"});
    // The insertion cuts the run at 5: "Hello", then the bold "!", then " world".
    EXPECT_TRUE(block_para(e, 0).runs[1].style->bold);
    EXPECT_EQ(block_para(e, 0).runs[1].text, "!");

    // Moving the caret drops the pending style.
    RichEditor m = editor();
    focus_at(m, StoryId::Flow{0}, 5, 5);
    m.apply(Command::Italic{});
    // A pending style belongs to the caret position where it was set, so moving from 5 to 6 gives
    // back the style of the text there.
    m.selection = {6, 6};
    EXPECT_FALSE(m.selection_style().italic);

    // A partly bold selection becomes bold, then plain.
    RichEditor p = editor();
    focus_at(p, StoryId::Flow{0}, 0, 3);
    p.apply(Command::Bold{});
    p.selection = {0, 8};
    // Bold decides its direction from caret_style, so the test refreshes it by hand after each
    // selection or change. Here only 0 to 3 is bold, the range as a whole counts as not bold, and
    // the command turns it all on.
    p.caret_style = edit::range_style(std::span(&block_para(p, 0), 1), 0, 8);
    p.apply(Command::Bold{});
    EXPECT_TRUE(edit::range_style(std::span(&block_para(p, 0), 1), 0, 8).bold);
    p.caret_style = edit::range_style(std::span(&block_para(p, 0), 1), 0, 8);
    p.apply(Command::Bold{});
    EXPECT_FALSE(edit::range_style(std::span(&block_para(p, 0), 1), 0, 1).bold);

    // The painter arms with the caret's style and disarms on a second press.
    RichEditor f = editor();
    f.caret_style.bold = true;
    f.apply(Command::FormatPainter{});
    ASSERT_TRUE(f.painter.has_value());
    EXPECT_TRUE(f.painter->bold);
    f.apply(Command::FormatPainter{});
    EXPECT_FALSE(f.painter.has_value());

    // RemoveLink on a caret clears the typing style's link; FontStep shrink stops at 1 pt.
    RichEditor l = editor();
    focus_at(l, StoryId::Flow{0}, 2, 2);
    // The typing style is given a link and the smallest size directly. Both commands then change
    // that one pending style in turn, and the second must not bring the link back.
    l.caret_style.link = doc::Symbol::intern("https://a.example");
    l.caret_style.size = 1.0f;
    l.apply(Command::RemoveLink{});
    l.apply(Command::FontStep{false});
    EXPECT_FALSE(l.selection_style().link.has_value());
    EXPECT_EQ(l.selection_style().size, 1.0f);
}

TEST(RichEditor, UndoPutsTheCaretWhereItsStepWasAndRestoresBands) {
    RichEditor e = editor();
    focus_at(e, StoryId::Flow{0}, 11, 11);
    e.apply(Command::InsertText{" and more"});
    // Eleven plus the nine characters of " and more" puts the caret at 20, beyond the 18
    // characters that remain after undo.
    e.selection = {20, 20};
    e.apply(Command::Undo{});
    // Where the undone words began, not the old offset (past "Hello world\nSecond").
    EXPECT_EQ(e.select_request, (StorySelection{StoryId::Flow{0}, 11, 11}));

    RichEditor b = editor();
    // Written straight into the document, so the only step in the history is the command that
    // removes the bands. Undo therefore has to restore the section and its words, not just the
    // blocks.
    b.document.section.first_page = doc::HeaderFooter{{para("First head")}, {para("First foot")}};
    b.apply(Command::DifferentFirstPage{false});
    EXPECT_FALSE(b.document.section.first_page.has_value());
    b.apply(Command::Undo{});
    ASSERT_TRUE(b.document.section.first_page.has_value());
    EXPECT_EQ(b.story_text(StoryId::Header{true}), "First head");

    // Pages count from zero here. On page 0, with first page bands present, the command opens the
    // first page header; pressed again it returns to the body.
    b.frame.caret_page = 0;
    b.apply(Command::EditHeaderFooter{});
    EXPECT_EQ(b.focus, StoryId(StoryId::Header{true}));
    b.apply(Command::EditHeaderFooter{});
    EXPECT_EQ(b.focus, StoryId(StoryId::Flow{0}));
    // Any page after the first uses the ordinary header, and header_footer_page remembers which
    // page it was opened on.
    b.frame.caret_page = 3;
    b.apply(Command::EditHeaderFooter{});
    EXPECT_EQ(b.focus, StoryId(StoryId::Header{false}));
    EXPECT_EQ(b.header_footer_page, 3u);
}

TEST(RichEditor, Insertions) {
    // Link address with blanks; the next character is not linked.
    RichEditor l = editor();
    focus_at(l, StoryId::Flow{0}, 5, 5);
    l.apply(Command::InsertLink{" here", "  https://x.example/a  "});
    EXPECT_EQ(l.story_text(StoryId::Flow{0}).substr(0, 10), "Hello here");
    // The address is stored without the blanks around it, and the linked words form a run of their
    // own after "Hello".
    EXPECT_EQ(block_para(l, 0).runs[1].style->link, doc::Symbol::intern("https://x.example/a"));
    l.selection = {10, 10};
    EXPECT_FALSE(l.selection_style().link.has_value());
    // An empty text over a selection links the selection as it is.
    RichEditor s = editor();
    focus_at(s, StoryId::Flow{0}, 0, 5);
    s.apply(Command::InsertLink{"", "https://y.example"});
    EXPECT_EQ(s.story_text(StoryId::Flow{0}).substr(0, 11), "Hello world");
    EXPECT_EQ(block_para(s, 0).runs[0].style->link, doc::Symbol::intern("https://y.example"));
    // An address of blanks alone is no link: the revision stays at 1 from the command before.
    s.apply(Command::InsertLink{"", "   "});
    EXPECT_EQ(s.revision, 1u);
    // With a collapsed caret the address itself goes in.
    RichEditor a = editor();
    focus_at(a, StoryId::Flow{0}, 0, 0);
    a.apply(Command::InsertLink{"", "https://z.example"});
    EXPECT_EQ(a.story_text(StoryId::Flow{0}).substr(0, 17), "https://z.example");

    // A page break at a paragraph start leaves an empty paragraph before it.
    RichEditor p = editor();
    focus_at(p, StoryId::Flow{0}, 12, 12);  // start of "Second"
    p.apply(Command::PageBreak{});
    // Four blocks become six: the break itself and the empty paragraph before it.
    ASSERT_EQ(p.document.blocks.size(), 6u);
    EXPECT_EQ(block_para(p, 1).text(), "");
    EXPECT_TRUE(std::holds_alternative<doc::PageBreak>(p.document.blocks[2]));
    EXPECT_EQ(block_para(p, 3).text(), "Second");
    // The break ends the first flow, so "Second" now opens a flow of its own at block 3, and focus
    // and caret must use that new name, at offset 0.
    EXPECT_EQ(p.focus, StoryId(StoryId::Flow{3}));
    EXPECT_EQ(p.select_request, (StorySelection{StoryId::Flow{3}, 0, 0}));

    // A table of 0 rows has one; a table at the end keeps a paragraph after it.
    RichEditor t = editor();
    focus_at(t, StoryId::Flow{3}, 3, 3);
    // The caret is at the end of "End", block 3, so the table becomes block 4. With zero rows
    // asked for it still gets one, since a table without rows would have no cell to put the caret
    // in.
    t.apply(Command::InsertTable{0, 3});
    const auto& table = std::get<doc::Table>(t.document.blocks[4]);
    EXPECT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.columns(), 3u);
    EXPECT_TRUE(std::holds_alternative<doc::Paragraph>(t.document.blocks.back()));

    // Footnotes: after the selection, never inside a note.
    RichEditor n = editor();
    focus_at(n, StoryId::Flow{0}, 0, 5);
    n.apply(Command::InsertFootnote{});
    ASSERT_EQ(n.document.notes.size(), 2u);
    // The selected word stays and the reference follows it: five letters and the three bytes of
    // U+FFFC make the eight compared.
    EXPECT_EQ(n.story_text(StoryId::Flow{0}).substr(0, 8), "Hello\xEF\xBF\xBC");
    // The sample already has note 0, so the new one is number 1. Its story is opened and the caret
    // sent there, ready for typing.
    EXPECT_EQ(block_para(n, 0).runs[1].note, 1u);
    EXPECT_EQ(n.open_note, 1u);
    EXPECT_EQ(n.select_request, (StorySelection{StoryId::Note{1}, 0, 0}));
    focus_at(n, StoryId::Note{1}, 0, 0);
    n.apply(Command::InsertFootnote{});
    EXPECT_EQ(n.document.notes.size(), 2u);
}

// A PNG header of the given pixel size (enough for the size reader).
doc::Bytes png(std::uint32_t w, std::uint32_t h) {
    doc::Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // Width and height go in as four bytes each, highest first, as PNG requires: 400 becomes 0, 0,
    // 1, 144.
    for (std::uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
    // The remaining five bytes of the IHDR chunk, then four zeros in the place of its checksum. No
    // pixel data follows.
    for (int i = 0; i < 5 + 4; ++i) b.push_back(i == 0 ? 8 : i == 1 ? 6 : 0);
    return b;
}

TEST(RichEditor, InsertImage) {
    RichEditor e = editor();
    focus_at(e, StoryId::Flow{0}, 11, 11);
    e.apply(Command::InsertImage{png(1333, 200), "png"});  // 999.75 x 150 pt
    ASSERT_EQ(e.document.images.size(), 1u);
    // A pixel counts as 0.75 pt, so 1333 pixels would be 999.75 pt wide. That is over the limit
    // and is cut to 451.27563, and the height shrinks in proportion from 150 to about 67.7.
    EXPECT_NEAR(e.document.images[0].width, 451.27563f, 0.001f);
    EXPECT_NEAR(e.document.images[0].height, 150.0f * 451.27563f / 999.75f, 0.001f);
    // The picture gets a centred paragraph of its own after the one with the caret, and is left
    // selected.
    const auto& pic = block_para(e, 1);
    EXPECT_EQ(pic.runs[0].image, 0u);
    EXPECT_EQ(pic.format.align, doc::Align::Center);
    EXPECT_EQ(e.selected_image, 0u);

    focus_at(e, StoryId::Flow{0}, 0, 0);
    e.apply(Command::InsertImage{png(400, 400), "png"});  // 300 pt: kept
    EXPECT_FLOAT_EQ(e.document.images[1].width, 300.0f);

    // With the caret in a cell or a note nothing joins the picture list.
    for (StoryId story : {StoryId(StoryId::Cell{2, 0, 0}), StoryId(StoryId::Note{0})}) {
        // Read again for each story, so the check below covers this one refused command and not
        // the earlier insertions.
        const std::uint64_t rev = e.revision;
        focus_at(e, story, 0, 0);
        e.apply(Command::InsertImage{png(40, 40), "png"});
        EXPECT_EQ(e.document.images.size(), 2u);
        EXPECT_EQ(e.revision, rev);
    }
    focus_at(e, StoryId::Flow{0}, 0, 0);
    // Three bytes give no picture size to read, so the list must stay as it was.
    e.apply(Command::InsertImage{{1, 2, 3}, "png"});
    EXPECT_EQ(e.document.images.size(), 2u);
}

TEST(RichEditor, ReplaceDocumentKeepsOldPicturesNamed) {
    RichEditor e = editor();
    focus_at(e, StoryId::Flow{0}, 0, 0);
    e.apply(Command::InsertImage{png(40, 40), "png"});
    Document other;
    other.images.push_back(doc::Image::from_data(png(80, 80), "png"));
    doc::Paragraph p;
    p.runs.push_back(doc::Run::image_run(0));
    other.blocks.emplace_back(p);
    e.replace_document(std::move(other));
    ASSERT_EQ(e.document.images.size(), 2u);
    // The incoming run named picture 0 of its own document. The old pictures keep their places and
    // the new one is added after them, so the run is renumbered to 1. Undo snapshots still name
    // picture 0, which is why the old entry may not be dropped or moved.
    EXPECT_EQ(block_para(e, 0).runs[0].image, 1u);
    EXPECT_TRUE(std::holds_alternative<doc::Paragraph>(e.document.blocks.back()));
    e.apply(Command::Undo{});
    EXPECT_EQ(block_para(e, 1).runs[0].image, 0u);
    // 40 pixels at 0.75 make 30 pt; the replacement's picture would give 60, so this tells the two
    // apart.
    EXPECT_FLOAT_EQ(e.document.images[0].width, 30.0f);
}

TEST(RichEditor, ListLevelsAndTables) {
    RichEditor e = editor();
    focus_at(e, StoryId::Flow{0}, 0, 0);
    e.apply(Command::List{doc::ListKind::Numbered});
    // Level 8 is the deepest, set directly to skip the steps there. Going deeper is refused
    // without a revision, going back gives 7.
    std::get<doc::Paragraph>(e.document.blocks[0]).format.list->level = 8;
    const std::uint64_t rev = e.revision;
    e.apply(Command::ListLevel{1});
    EXPECT_EQ(e.revision, rev);
    e.apply(Command::ListLevel{-1});
    EXPECT_EQ(block_para(e, 0).format.list->level, 7);
    std::get<doc::Paragraph>(e.document.blocks[0]).format.list->level = 3;
    // Changing the kind of list starts again at level 0 instead of keeping level 3.
    e.apply(Command::List{doc::ListKind::Bullet});
    EXPECT_EQ(block_para(e, 0).format.list, (doc::ListItem{doc::ListKind::Bullet, 0}));
    e.apply(Command::List{});
    EXPECT_FALSE(block_para(e, 0).format.list.has_value());

    // The caret's cell before and after the operation, with the table size expected. An insertion
    // before the caret must move the caret's name along with its cell.
    struct Case {
        std::uint8_t op;
        StoryId::Cell from;
        StoryId::Cell caret;
        std::size_t rows, columns;
    };
    // Ops 0 and 2 add a row above and a column to the left, so cell 1,1 becomes 2,1 and 1,2; ops 1
    // and 3 add on the far side and the caret stays. Op 4 removes the caret's row and goes to the
    // first cell, op 5 removes its column and steps left. After the merge of op 7 the table still
    // counts two columns.
    for (const Case& c : std::initializer_list<Case>{{0, {2, 1, 1}, {2, 2, 1}, 3, 2},
                                                     {1, {2, 1, 1}, {2, 1, 1}, 3, 2},
                                                     {2, {2, 1, 1}, {2, 1, 2}, 2, 3},
                                                     {3, {2, 1, 1}, {2, 1, 1}, 2, 3},
                                                     {4, {2, 1, 1}, {2, 0, 0}, 1, 2},
                                                     {5, {2, 1, 1}, {2, 1, 0}, 2, 1},
                                                     {7, {2, 1, 0}, {2, 1, 0}, 2, 2}}) {
        SCOPED_TRACE(static_cast<int>(c.op));
        RichEditor t = editor();
        focus_at(t, c.from, 0, 0);
        t.apply(Command::Table{c.op});
        const auto& table = std::get<doc::Table>(t.document.blocks[2]);
        EXPECT_EQ(table.rows.size(), c.rows);
        EXPECT_EQ(table.columns(), c.columns);
        EXPECT_EQ(t.focus, StoryId(c.caret));
        EXPECT_EQ(t.revision, 1u);
    }
    RichEditor d = editor();
    focus_at(d, StoryId::Cell{2, 0, 0}, 0, 0);
    // Op 6 removes the whole table. The focused cell is gone with it, so the focus must become
    // empty, not name a cell in what is now another block.
    d.apply(Command::Table{6});
    EXPECT_FALSE(d.focus.has_value());
    EXPECT_EQ(d.document.blocks.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<doc::Paragraph>(d.document.blocks.back()));
    RichEditor one = editor();
    one.document.blocks[2] = doc::Table::grid(1, 1);
    focus_at(one, StoryId::Cell{2, 0, 0}, 0, 0);
    // The only column cannot be taken out, and op 8 finds nothing to do in a plain single cell, so
    // neither is counted.
    one.apply(Command::Table{5});
    one.apply(Command::Table{8});
    EXPECT_EQ(one.revision, 0u);
}

TEST(RichEditor, MoveCell) {
    RichEditor e = editor();
    focus_at(e, StoryId::Cell{2, 0, 1}, 0, 0);
    // From the last cell of a row the move goes on to the first cell of the next and selects its
    // whole text, "a2", as 0 to 2.
    e.move_cell(true);
    EXPECT_EQ(e.focus, StoryId(StoryId::Cell{2, 1, 0}));
    EXPECT_EQ(e.select_request, (StorySelection{StoryId::Cell{2, 1, 0}, 0, 2}));
    e.move_cell(false);
    e.move_cell(false);
    // The third step back is one too many: the caret is already in the first cell and stays there.
    e.move_cell(false);
    EXPECT_EQ(e.focus, StoryId(StoryId::Cell{2, 0, 0}));
    focus_at(e, StoryId::Cell{2, 1, 1}, 0, 0);
    // Moving on from the very last cell adds a row to land in. Only this changes the document,
    // hence a single revision for all the moves.
    e.move_cell(true);
    EXPECT_EQ(std::get<doc::Table>(e.document.blocks[2]).rows.size(), 3u);
    EXPECT_EQ(e.focus, StoryId(StoryId::Cell{2, 2, 0}));
    EXPECT_EQ(e.revision, 1u);
}

TEST(RichEditor, SearchAndReplaceAcrossStories) {
    RichEditor e = editor();
    // These texts are written before the first search, so no stored result can be older than them.
    std::get<doc::Table>(e.document.blocks[2]).rows[1].cells[1].paragraphs = {para("see b2 and cc3")};
    e.document.notes[0].paragraphs = {para("note c7")};
    e.document.section.header_footer.header = {para("c9 header")};
    const FindOptions re{.match_case = false, .whole_word = false, .regex = true};
    auto [cur, total] = e.search("([a-c])(\\d)", re);
    EXPECT_EQ(total, 6u);  // a1 b1 a2 b2 c3 c7
    const std::vector<Hit> hits = e.find_all("([a-c])(\\d)", re);
    ASSERT_EQ(hits.size(), total);
    // Hits come in document order with the notes last, and the header's "c9" is left out.
    EXPECT_EQ(hits.front().story, StoryId(StoryId::Cell{2, 0, 0}));
    EXPECT_EQ(hits.back().story, StoryId(StoryId::Note{0}));
    for (const Hit& h : hits) EXPECT_FALSE(std::holds_alternative<StoryId::Header>(h.story.kind));
    (void)cur;

    // Cached until the query, options or revision change.
    const std::uint64_t rev = e.revision;
    // Emptying the stored list by hand shows that the same question is answered from it without a
    // new scan.
    e.search_state.hits.clear();
    EXPECT_EQ(e.search("([a-c])(\\d)", re).second, 0u);  // the stored result
    // A changed option forces a new scan. The "c3" inside "cc3" is not a whole word, which leaves
    // five of the six.
    EXPECT_EQ(e.search("([a-c])(\\d)", FindOptions{.whole_word = true, .regex = true}).second, 5u);

    // current survives a new query, clamped.
    e.search("([a-c])(\\d)", re);
    e.step_search(true);
    e.step_search(true);
    EXPECT_EQ(e.search_state.current, 2u);
    // Current was 2, but the new query has a single match, so it is pulled back to 0, the last
    // valid index.
    EXPECT_EQ(e.search("note", {}), (std::pair<std::size_t, std::size_t>{0, 1}));
    // With one match the step wraps onto itself, and it still asks for the match to be shown and
    // opens its footnote.
    e.step_search(true);
    EXPECT_EQ(e.reveal_request->first, StoryId(StoryId::Note{0}));
    EXPECT_EQ(e.open_note, 0u);

    // Replace the current match with $2$1.
    e.search("([a-c])(\\d)", re);
    e.step_search(true);  // b1
    // The groups of "b1" are swapped to "1b", which no longer matches. The hits drop to five, and
    // index 1 falls to the next match without being moved.
    e.replace_current("$2$1");
    EXPECT_EQ(e.story_text(StoryId::Cell{2, 0, 1}), "1b");
    EXPECT_EQ(e.revision, rev + 1);
    EXPECT_EQ(e.search_state.hits.size(), 5u);
    EXPECT_EQ(e.search_state.current, 1u);  // now names a2

    const std::size_t n = e.replace_all("<$2>");
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(e.story_text(StoryId::Note{0}), "note <7>");
    EXPECT_EQ(e.story_text(StoryId::Cell{2, 1, 1}), "see <2> and c<3>");
    EXPECT_EQ(e.story_text(StoryId::Header{false}), "c9 header");
    // One step for the single replacement and one for all five together, so a single undo takes
    // back the whole replacement.
    EXPECT_EQ(e.history.undo_stack.size(), 2u);
    EXPECT_EQ(e.replace_all("x"), 0u);
    EXPECT_EQ(e.history.undo_stack.size(), 2u);

    // An invalid pattern finds nothing and replaces nothing.
    EXPECT_EQ(e.search("(", re).second, 0u);
    EXPECT_EQ(e.replace_all("x"), 0u);
    e.clear_search();
    EXPECT_EQ(e.search_state.current, 0u);
    EXPECT_TRUE(e.search_state.query.empty());
}

}  // namespace
