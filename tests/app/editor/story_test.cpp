// The rich editor's stories over headless frames: the fake font, each body
// flow and table cell shown as its story widget, in the order of one frame.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <hunspell/hunspell.h>

#include <functional>
#include <map>
#include <memory>

#include <imgui.h>

#include "app/editor/rich.h"
#include "app/editor/story_show.h"
#include "app/text/context.h"
#include "core/document/edit/flow.h"
#include "core/document/edit/history.h"
#include "tests/app/editor/hunspell_checker.h"
#include "tests/app/text/headless_gui.h"
#include "tests/support/item_probe.h"

namespace {

using namespace kavrin_desktop::editor;
using namespace kavrin_desktop::editor::rich;
namespace doc = kavrin_core::document;
namespace edit = kavrin_core::document::edit;
namespace text = kavrin_desktop::text;

doc::Paragraph para(std::string t) { return doc::Paragraph::plain(std::move(t)); }

// An editor in a headless window, driven frame by frame. Members are built in the order they are
// declared, so the gui exists before the constructor's body asks for the current text context.
struct Harness {
    kavrin_test::HeadlessGui gui;
    text::Context* ctx = nullptr;
    RichEditor editor;
    std::optional<float> scroll;  // the window's, from the next frame on

    explicit Harness(Document d) : editor(std::move(d), 0xED17) {
        ctx = &text::Context::current();
        // One frame is run at once, so that the stories have been shown before a test sends its
        // first input.
        frame();
    }

    // One frame: the editing keys, then every body flow and cell, last first so
    // that a flow growing by a paragraph does not move the stories before it.
    void frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 900));
        ImGui::Begin("doc", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        // The request is emptied as it is used, so it scrolls once and later frames leave the view
        // alone.
        if (scroll) ImGui::SetScrollY(*std::exchange(scroll, std::nullopt));
        // The editor's keys come before the stories: a key it consumes, such as Tab in a cell,
        // must be gone before the text widget looks at the input.
        editor.shortcuts(*ctx);
        // Both lists describe a single frame. Without clearing them, the stories of earlier frames
        // would pile up.
        editor.frame.responses.clear();
        editor.frame.shown.clear();
        const std::vector<StoryId> stories = editor.stories();
        for (std::size_t i = stories.size(); i-- > 0;) {
            const StoryId& s = stories[i];
            if (std::holds_alternative<StoryId::Note>(s.kind)) continue;
            ImGui::SetCursorPos(ImVec2(10, 10 + 60.0f * static_cast<float>(i)));
            show(s);
        }
        ImGui::End();
        ImGui::Render();
    }

    // Takes a story's paragraphs out of the document, lets the widget edit them, and puts back
    // what commit_story returns. finish_story and commit_story both read the output of the same
    // showing, so they have to follow show_story.
    void show(const StoryId& s) {
        std::vector<doc::Paragraph> taken;
        std::size_t start = 0, end = 0;
        // A flow covers the blocks from start up to, but not including, end. Each paragraph taken
        // leaves an empty one in its place, so the block indices hold until the story is put back.
        if (const auto* flow = std::get_if<StoryId::Flow>(&s.kind)) {
            start = flow->block;
            end = *editor.flow_end(start);
            for (std::size_t b = start; b < end; ++b)
                taken.push_back(std::exchange(std::get<doc::Paragraph>(editor.document.blocks[b]), doc::Paragraph{}));
        } else {
            taken = std::exchange(*editor.band_paragraphs(s), {});
        }
        story::StoryInput input = editor.story_input(*ctx, s, 600.0f, 1.0f);
        story::StoryOutput out = story::show_story(*ctx, std::move(taken), input);
        editor.finish_story(*ctx, s, out);
        std::vector<doc::Paragraph> kept = editor.commit_story(s, out);
        if (std::holds_alternative<StoryId::Flow>(s.kind)) {
            // The placeholders are erased and the kept paragraphs inserted, as their number may
            // differ. After an Enter in a flow of one paragraph, one block goes out, two come in,
            // and the blocks behind move up by one.
            editor.document.blocks.erase(editor.document.blocks.begin() + static_cast<std::ptrdiff_t>(start),
                                         editor.document.blocks.begin() + static_cast<std::ptrdiff_t>(end));
            std::vector<doc::Block> back(kept.begin(), kept.end());
            editor.document.blocks.insert(editor.document.blocks.begin() + static_cast<std::ptrdiff_t>(start),
                                          back.begin(), back.end());
        } else {
            editor.put_story(s, std::move(kept));
        }
    }

    // The selection is only requested here and taken up by the frame that follows. Offsets count
    // characters, and equal ones place a bare caret.
    void focus(StoryId s, std::size_t a, std::size_t b) {
        editor.select_request = StorySelection{s, a, b};
        frame();
    }
    void type(std::string_view t) {
        ctx->input().text(t);
        frame();
    }
    // Press and release are queued together, so a key is handled within one frame and is not held
    // into the next.
    void key(int glfw, text::Modifiers mods = {}) {
        ctx->input().key(glfw, true, false, mods);
        ctx->input().key(glfw, false, false, mods);
        frame();
    }
    std::string flow0() const { return editor.story_text(StoryId::Flow{0}); }
};

// Four stories: the flow at block 0, the two cells of the table at block 1, and the flow at block
// 2.
Document sample() {
    Document d;
    d.blocks.emplace_back(para("Hello"));
    d.blocks.emplace_back(doc::Table::grid(1, 2));
    d.blocks.emplace_back(para("after"));
    return d;
}

TEST(Stories, TypingDeletingAndSpacesAreUndoStepsOfTheirOwn) {
    Harness h(sample());
    h.focus(StoryId::Flow{0}, 5, 5);
    // Each character gets a frame of its own, as from a keyboard, so the grouping seen below is
    // the history's work.
    for (const char* c : {" ", "c", "a", "t"}) h.type(c);
    EXPECT_EQ(h.flow0(), "Hello cat");
    EXPECT_EQ(h.editor.history.undo_stack.size(), 2u);  // the space, then the word
    h.key(GLFW_KEY_BACKSPACE);
    h.key(GLFW_KEY_BACKSPACE);
    EXPECT_EQ(h.flow0(), "Hello c");
    // The two backspaces join into one step on top of the two for typing.
    EXPECT_EQ(h.editor.history.undo_stack.size(), 3u);
    EXPECT_TRUE(h.editor.is_dirty());

    h.key(GLFW_KEY_Z, text::kCtrl);  // the deleting
    EXPECT_EQ(h.flow0(), "Hello cat");
    h.key(GLFW_KEY_Z, text::kCtrl);  // the word
    EXPECT_EQ(h.flow0(), "Hello ");
    h.key(GLFW_KEY_Z, text::kCtrl);  // the space
    EXPECT_EQ(h.flow0(), "Hello");
    h.key(GLFW_KEY_Y, text::kCtrl);
    // Redo brings back one step, the space, and not the word typed after it.
    EXPECT_EQ(h.flow0(), "Hello ");
}

TEST(Stories, MovingIntoACellStartsANewStep) {
    Harness h(sample());
    h.focus(StoryId::Flow{0}, 5, 5);
    h.type("x");
    h.focus(StoryId::Cell{1, 0, 0}, 0, 0);
    h.type("y");
    EXPECT_EQ(h.editor.story_text(StoryId::Cell{1, 0, 0}), "y");
    // Without the change of story, "x" and "y" would be letters typed in a row, which the history
    // joins into one step.
    EXPECT_EQ(h.editor.history.undo_stack.size(), 2u);
    EXPECT_TRUE(h.editor.caret().in_table);

    // Tab moves to the next cell and selects it; Tab on the last adds a row.
    h.key(GLFW_KEY_TAB);
    EXPECT_EQ(h.editor.focus, StoryId(StoryId::Cell{1, 0, 1}));
    h.key(GLFW_KEY_TAB);
    EXPECT_EQ(std::get<doc::Table>(h.editor.document.blocks[1]).rows.size(), 2u);
    EXPECT_EQ(h.editor.focus, StoryId(StoryId::Cell{1, 1, 0}));
}

TEST(Stories, CutKeepsItsSliceAndTypingStyleIsUsedOnce) {
    Harness h(sample());
    // Offsets 1 to 4 of "Hello" cover "ell", and the cut leaves the caret between "H" and "o".
    h.focus(StoryId::Flow{0}, 1, 4);
    h.editor.copy_selection = true;
    h.key(GLFW_KEY_X, text::kCtrl);
    EXPECT_EQ(h.flow0(), "Ho");
    ASSERT_TRUE(h.editor.clipboard.has_value());
    EXPECT_EQ(h.editor.clipboard->first, "ell");

    h.key(GLFW_KEY_B, text::kCtrl);  // collapsed caret: typing style only
    EXPECT_TRUE(h.editor.pending_style.has_value());
    h.type("B");
    h.type("c");
    // The typing style is spent on the first letter; the next continues the run before it.
    const auto& runs = std::get<doc::Paragraph>(h.editor.document.blocks[0]).runs;
    // The bold text splits what was left of the word: "H", then "Bc", then "o" in its old style.
    ASSERT_EQ(runs.size(), 3u);  // H, Bc, o
    EXPECT_EQ(runs[1].text, "Bc");
    EXPECT_TRUE(runs[1].style->bold);
    EXPECT_FALSE(runs[2].style->bold);
    EXPECT_FALSE(h.editor.pending_style.has_value());
}

TEST(Stories, PainterAppliesOnRelease) {
    Harness h(sample());
    // The painter takes its style from caret_style, so the style has to be set before the command
    // is applied.
    h.editor.caret_style.bold = true;
    h.editor.apply(Command::FormatPainter{});
    ImGuiIO& io = ImGui::GetIO();
    // The far corner of the window, clear of the stories, so that the held button does not start a
    // selection in one of them.
    io.MousePos = ImVec2(1190, 890);
    io.MouseDown[0] = true;
    h.frame();
    h.focus(StoryId::Flow{0}, 0, 2);  // selected while the button is held: nothing yet
    EXPECT_TRUE(h.editor.painter.has_value());
    io.MouseDown[0] = false;
    h.frame();
    EXPECT_FALSE(h.editor.painter.has_value());
    const auto& runs = std::get<doc::Paragraph>(h.editor.document.blocks[0]).runs;
    // Painting the characters 0 to 2 splits "Hello" into "He" and "llo"; a single undo joins them
    // again.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].style->bold);
    EXPECT_EQ(runs[0].text, "He");
    h.editor.apply(Command::Undo{});
    EXPECT_EQ(std::get<doc::Paragraph>(h.editor.document.blocks[0]).runs.size(), 1u);
}

TEST(Stories, SecondaryClickNamesTheWordUnderThePointer) {
    Harness h(sample());
    kavrin_test::ItemProbe probe(*h.ctx);
    // The probe sees only what is drawn after it was made, so one more frame is needed before the
    // widget's rectangle can be asked for.
    h.frame();
    const auto rect = probe.rect(story::widget_id(h.editor.id, StoryId::Flow{0}));
    ASSERT_TRUE(rect.has_value());
    ImGuiIO& io = ImGui::GetIO();
    // A few pixels inside the top left corner of the flow, which is over the first letter of
    // "Hello".
    io.MousePos = ImVec2(rect->Min.x + 3.0f, rect->Min.y + 3.0f);
    // Press and release fall in separate frames, so that the gui sees the button go down and then
    // up.
    io.MouseDown[1] = true;
    h.frame();
    io.MouseDown[1] = false;
    h.frame();
    ASSERT_TRUE(h.editor.context_target.has_value());
    EXPECT_EQ(h.editor.context_target->word, "Hello");
    EXPECT_EQ(h.editor.context_target->range, (CharSpan{0, 5}));
    EXPECT_FALSE(h.editor.context_target->misspelled);  // no speller
    EXPECT_EQ(h.editor.context_target->story, StoryId(StoryId::Flow{0}));
}

TEST(Stories, EmptiedNoteGetsOneParagraphAndMissingBandsSwallowText) {
    Harness h(sample());
    h.editor.document.notes.push_back(doc::Note{{para("n")}, std::nullopt});
    h.editor.put_story(StoryId::Note{0}, {});
    // A story needs a paragraph for the caret, so putting back an empty list must leave one empty
    // paragraph.
    EXPECT_EQ(h.editor.document.notes[0].paragraphs.size(), 1u);
    EXPECT_EQ(h.editor.story_text(StoryId::Note{0}), "");
    h.editor.put_story(StoryId::Header{true}, {para("x")});
    // The text for a first-page header the section does not have is dropped, and the write must
    // not create that page's bands.
    EXPECT_FALSE(h.editor.document.section.first_page.has_value());
    EXPECT_EQ(h.editor.story_text(StoryId::Header{true}), "");
}

// The wavy marks sit under the misspelled words however far into the story
// the view is, a paragraph cut by the view's top edge included.
TEST(Stories, SpellingMarksSitUnderTheirWordsDeepInAStory) {
    // Without a table in between, the 80 paragraphs are one flow, hence the single shown story.
    // The second wrong word follows a long wrapping text, so its mark also depends on finding the
    // right row within a paragraph.
    Document d;
    for (int i = 0; i < 80; ++i) {
        std::string text = "Paragraph " + std::to_string(i) + " has some plain words in it";
        if (i == 50) text += " and a speling mistake";
        if (i == 51)
            for (int k = 0; k < 12; ++k) text += " with more words that wrap over several rows";
        if (i == 51) text += " then mistaek";
        d.blocks.emplace_back(para(text));
    }
    Harness h(std::move(d));
    h.editor.speller = std::make_shared<kavrin_test::Hunspell>("en_US");
    h.frame();
    ASSERT_EQ(h.editor.frame.shown.size(), 1u);
    const std::string story = h.flow0();
    // Turns the first occurrence of a word into a range of characters. The search gives a byte
    // offset, while the story's ranges count characters; the word has to occur in the story.
    auto chars_of = [&](std::string_view word) {
        const std::size_t byte = story.find(word);
        const std::size_t start = edit::count_chars(std::string_view(story).substr(0, byte));
        return story::CharSpan{start, start + edit::count_chars(word)};
    };
    // The view's top falls inside paragraph 49, so the paragraphs above it are out of view.
    const ShownStory& shown = h.editor.frame.shown.front();
    const text::Galley& galley = *shown.galley;
    const float y = galley.caret_rect(chars_of("Paragraph 49").first + 3).Min.y;
    h.scroll = y + 4.0f;
    // Dear ImGui applies a new scroll position when the window next begins, so the first frame
    // sets it and the second is drawn with it.
    h.frame();
    h.frame();

    // The draw data belongs to the frame just rendered and holds until the next one begins. The
    // marks are picked out of it by their exact colour.
    const ImDrawData* draw = ImGui::GetDrawData();
    std::vector<ImVec2> wavy;
    for (int l = 0; l < draw->CmdListsCount; ++l)
        for (const ImDrawVert& v : draw->CmdLists[l]->VtxBuffer)
            if (v.col == IM_COL32(224, 47, 47, 255)) wavy.push_back(v.pos);
    ASSERT_FALSE(wavy.empty());
    const ShownStory& now = h.editor.frame.shown.front();
    std::vector<ImRect> expected;
    for (const char* word : {"speling", "mistaek"})
        for (const ImRect& r : story::char_rects(now.galley->rows, 0, now.text_pos, chars_of(word))) expected.push_back(r);
    // One box for each word, so neither of them is broken over two rows.
    ASSERT_EQ(expected.size(), 2u);
    // The zigzag's joins reach a few pixels past the word's box; a mark under
    // another word or row would be a row's height or a word's width away.
    auto near = [](ImVec2 p, const ImRect& r) {
        // For a word whose box runs from x 100 to 150 with its bottom at y 40, a point counts from
        // x 96 to 154 and y 33 to 44.
        return p.x >= r.Min.x - 4.0f && p.x <= r.Max.x + 4.0f && p.y >= r.Max.y - 7.0f && p.y <= r.Max.y + 4.0f;
    };
    for (const ImRect& r : expected) {
        const bool under = std::ranges::any_of(wavy, [&](ImVec2 p) { return near(p, r); });
        EXPECT_TRUE(under) << "no mark under the word at " << r.Min.x << ", " << r.Min.y;
    }
    // The check the other way round: a mark drawn in a wrong place fails here even when both words
    // have theirs. The first stray point ends the test, as one mark has many points.
    for (ImVec2 p : wavy) {
        const bool placed = std::ranges::any_of(expected, [&](const ImRect& r) { return near(p, r); });
        ASSERT_TRUE(placed) << "a mark at " << p.x << ", " << p.y << " under no misspelled word";
    }
}

TEST(Stories, SpellingMarksAreCachedByParagraph) {
    for (const auto& [code, body, wrong] :
         std::initializer_list<std::tuple<std::string, std::string, std::string>>{
             {"en_US", "A speling mistake", "speling"}, {"ru_RU", "Привет мир ашибка", "ашибка"}}) {
        SCOPED_TRACE(code);
        Document d;
        d.blocks.emplace_back(para(body));
        d.blocks.back() = para(body);
        // A field at the front shifts the text behind it by one character, which shows whether the
        // ranges count it as the story does.
        std::get<doc::Paragraph>(d.blocks.back()).runs.insert(
            std::get<doc::Paragraph>(d.blocks.back()).runs.begin(), doc::Run::field_run(doc::Field::Page));
        Harness h(std::move(d));
        auto speller = std::make_shared<kavrin_test::Hunspell>(code);
        h.editor.speller = speller;
        h.frame();
        // The document has one paragraph, so the cache has one entry.
        ASSERT_EQ(h.editor.misspellings.size(), 1u);
        const auto& ranges = h.editor.misspellings.begin()->second;
        ASSERT_EQ(ranges.size(), 1u);
        // The field counts as one space, so the range is that of the story.
        const std::string story = h.flow0();
        // Ranges count characters and have to be turned into bytes. With the field's space in
        // front, the Russian word covers characters 12 to 18, which are bytes 21 to 33, as each
        // Cyrillic letter takes two.
        const std::size_t from = edit::byte_of(story, ranges[0].start);
        EXPECT_EQ(story.substr(from, edit::byte_of(story, ranges[0].end) - from), wrong);
        const int calls = speller->calls;
        h.frame();
        EXPECT_EQ(speller->calls, calls);  // cached
        // Past 20000 entries the cache starts over.
        for (std::uint64_t k = 0; k <= 20000; ++k) h.editor.misspellings[k ^ 0x5A5A0000ULL];
        h.frame();
        // The loop adds 20001 distinct keys, which passes the limit; after the next frame only the
        // paragraph on show has an entry.
        EXPECT_EQ(h.editor.misspellings.size(), 1u);
    }
    // Without a speller nothing is computed.
    Harness none(sample());
    // The harness has already run its first frame by now, so the empty cache is the result of
    // showing the stories.
    EXPECT_TRUE(none.editor.misspellings.empty());
}

}  // namespace
