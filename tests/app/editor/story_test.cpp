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
#include "tests/app/text/headless_gui.h"
#include "tests/support/item_probe.h"

namespace {

using namespace kavrin_desktop::editor;
using namespace kavrin_desktop::editor::rich;
namespace doc = kavrin_core::document;
namespace edit = kavrin_core::document::edit;
namespace text = kavrin_desktop::text;

doc::Paragraph para(std::string t) { return doc::Paragraph::plain(std::move(t)); }

struct Harness {
    kavrin_test::HeadlessGui gui;
    text::Context* ctx = nullptr;
    RichEditor editor;

    explicit Harness(Document d) : editor(std::move(d), 0xED17) {
        ctx = &text::Context::current();
        frame();
    }

    // One frame: the editing keys, then every body flow and cell, last first so
    // that a flow growing by a paragraph does not move the stories before it.
    void frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 900));
        ImGui::Begin("doc", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        editor.shortcuts(*ctx);
        editor.frame.responses.clear();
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

    void show(const StoryId& s) {
        std::vector<doc::Paragraph> taken;
        std::size_t start = 0, end = 0;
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
            editor.document.blocks.erase(editor.document.blocks.begin() + static_cast<std::ptrdiff_t>(start),
                                         editor.document.blocks.begin() + static_cast<std::ptrdiff_t>(end));
            std::vector<doc::Block> back(kept.begin(), kept.end());
            editor.document.blocks.insert(editor.document.blocks.begin() + static_cast<std::ptrdiff_t>(start),
                                          back.begin(), back.end());
        } else {
            editor.put_story(s, std::move(kept));
        }
    }

    void focus(StoryId s, std::size_t a, std::size_t b) {
        editor.select_request = StorySelection{s, a, b};
        frame();
    }
    void type(std::string_view t) {
        ctx->input().text(t);
        frame();
    }
    void key(int glfw, text::Modifiers mods = {}) {
        ctx->input().key(glfw, true, false, mods);
        ctx->input().key(glfw, false, false, mods);
        frame();
    }
    std::string flow0() const { return editor.story_text(StoryId::Flow{0}); }
};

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
    for (const char* c : {" ", "c", "a", "t"}) h.type(c);
    EXPECT_EQ(h.flow0(), "Hello cat");
    EXPECT_EQ(h.editor.history.undo_stack.size(), 2u);  // the space, then the word
    h.key(GLFW_KEY_BACKSPACE);
    h.key(GLFW_KEY_BACKSPACE);
    EXPECT_EQ(h.flow0(), "Hello c");
    EXPECT_EQ(h.editor.history.undo_stack.size(), 3u);
    EXPECT_TRUE(h.editor.is_dirty());

    h.key(GLFW_KEY_Z, text::kCtrl);  // the deleting
    EXPECT_EQ(h.flow0(), "Hello cat");
    h.key(GLFW_KEY_Z, text::kCtrl);  // the word
    EXPECT_EQ(h.flow0(), "Hello ");
    h.key(GLFW_KEY_Z, text::kCtrl);  // the space
    EXPECT_EQ(h.flow0(), "Hello");
    h.key(GLFW_KEY_Y, text::kCtrl);
    EXPECT_EQ(h.flow0(), "Hello ");
}

TEST(Stories, MovingIntoACellStartsANewStep) {
    Harness h(sample());
    h.focus(StoryId::Flow{0}, 5, 5);
    h.type("x");
    h.focus(StoryId::Cell{1, 0, 0}, 0, 0);
    h.type("y");
    EXPECT_EQ(h.editor.story_text(StoryId::Cell{1, 0, 0}), "y");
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
    ASSERT_EQ(runs.size(), 3u);  // H, Bc, o
    EXPECT_EQ(runs[1].text, "Bc");
    EXPECT_TRUE(runs[1].style.bold);
    EXPECT_FALSE(runs[2].style.bold);
    EXPECT_FALSE(h.editor.pending_style.has_value());
}

TEST(Stories, PainterAppliesOnRelease) {
    Harness h(sample());
    h.editor.caret_style.bold = true;
    h.editor.apply(Command::FormatPainter{});
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(1190, 890);
    io.MouseDown[0] = true;
    h.frame();
    h.focus(StoryId::Flow{0}, 0, 2);  // selected while the button is held: nothing yet
    EXPECT_TRUE(h.editor.painter.has_value());
    io.MouseDown[0] = false;
    h.frame();
    EXPECT_FALSE(h.editor.painter.has_value());
    const auto& runs = std::get<doc::Paragraph>(h.editor.document.blocks[0]).runs;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].style.bold);
    EXPECT_EQ(runs[0].text, "He");
    h.editor.apply(Command::Undo{});
    EXPECT_EQ(std::get<doc::Paragraph>(h.editor.document.blocks[0]).runs.size(), 1u);
}

TEST(Stories, SecondaryClickNamesTheWordUnderThePointer) {
    Harness h(sample());
    kavrin_test::ItemProbe probe(*h.ctx);
    h.frame();
    const auto rect = probe.rect(story::widget_id(h.editor.id, StoryId::Flow{0}));
    ASSERT_TRUE(rect.has_value());
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(rect->Min.x + 3.0f, rect->Min.y + 3.0f);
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
    EXPECT_EQ(h.editor.document.notes[0].paragraphs.size(), 1u);
    EXPECT_EQ(h.editor.story_text(StoryId::Note{0}), "");
    h.editor.put_story(StoryId::Header{true}, {para("x")});
    EXPECT_FALSE(h.editor.document.section.first_page.has_value());
    EXPECT_EQ(h.editor.story_text(StoryId::Header{true}), "");
}

// Hunspell as the editor's checker: words of letters, digits and apostrophes.
class Hunspell final : public SpellChecker {
public:
    explicit Hunspell(std::string code)
        : code_(code), handle_(Hunspell_create(("/usr/share/hunspell/" + code + ".aff").c_str(),
                                               ("/usr/share/hunspell/" + code + ".dic").c_str())) {}
    ~Hunspell() override { Hunspell_destroy(handle_); }
    std::string_view code() const override { return code_; }
    std::vector<edit::CharRange> misspelled(std::string_view t) const override {
        ++calls;
        std::vector<edit::CharRange> out;
        const auto chars = text::decode_chars(t);
        std::size_t i = 0, byte = 0;
        std::vector<std::size_t> bytes;
        for (std::size_t k = 0; k <= t.size(); ++k)
            if (k == t.size() || (static_cast<unsigned char>(t[k]) & 0xC0) != 0x80) bytes.push_back(k);
        while (i < chars.size()) {
            if (!edit::is_word_char(chars[i])) { ++i; continue; }
            std::size_t j = i;
            while (j < chars.size() && edit::is_word_char(chars[j])) ++j;
            const std::string word(t.substr(bytes[i], bytes[j] - bytes[i]));
            if (!Hunspell_spell(handle_, word.c_str())) out.push_back({i, j});
            i = j;
        }
        (void)byte;
        return out;
    }
    mutable int calls = 0;

private:
    std::string code_;
    Hunhandle* handle_;
};

TEST(Stories, SpellingMarksAreCachedByParagraph) {
    for (const auto& [code, body, wrong] :
         std::initializer_list<std::tuple<std::string, std::string, std::string>>{
             {"en_US", "A speling mistake", "speling"}, {"ru_RU", "Привет мир ашибка", "ашибка"}}) {
        SCOPED_TRACE(code);
        Document d;
        d.blocks.emplace_back(para(body));
        d.blocks.back() = para(body);
        std::get<doc::Paragraph>(d.blocks.back()).runs.insert(
            std::get<doc::Paragraph>(d.blocks.back()).runs.begin(), doc::Run::field_run(doc::Field::Page));
        Harness h(std::move(d));
        auto speller = std::make_shared<Hunspell>(code);
        h.editor.speller = speller;
        h.frame();
        ASSERT_EQ(h.editor.misspellings.size(), 1u);
        const auto& ranges = h.editor.misspellings.begin()->second;
        ASSERT_EQ(ranges.size(), 1u);
        // The field counts as one space, so the range is that of the story.
        const std::string story = h.flow0();
        const std::size_t from = edit::byte_of(story, ranges[0].start);
        EXPECT_EQ(story.substr(from, edit::byte_of(story, ranges[0].end) - from), wrong);
        const int calls = speller->calls;
        h.frame();
        EXPECT_EQ(speller->calls, calls);  // cached
        // Past 20000 entries the cache starts over.
        for (std::uint64_t k = 0; k <= 20000; ++k) h.editor.misspellings[k ^ 0x5A5A0000ULL];
        h.frame();
        EXPECT_EQ(h.editor.misspellings.size(), 1u);
    }
    // Without a speller nothing is computed.
    Harness none(sample());
    EXPECT_TRUE(none.editor.misspellings.empty());
}

}  // namespace
