#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <imgui.h>

#include "app/text/freetype_metrics.h"
#include "app/text/story_edit.h"
#include "core/document/edit/chars.h"
#include "tests/app/text/headless_gui.h"

namespace {

using namespace kavrin_desktop::text;

constexpr ImGuiID kId = 0x5107;

// A string buffer that counts how often the whole text was asked for.
class CountingBuffer final : public TextBuffer {
public:
    CountingBuffer(std::string& text, int& whole_reads) : inner_(text), whole_reads_(whole_reads) {}
    bool is_mutable() const override { return true; }
    std::string_view as_str() const override {
        ++whole_reads_;
        return inner_.as_str();
    }
    std::string text_between(std::size_t start, std::size_t end) const override {
        const std::string_view s = inner_.as_str();
        const std::size_t b0 = kavrin_core::document::edit::byte_of(s, start);
        return std::string(s.substr(b0, kavrin_core::document::edit::byte_of(s, end) - b0));
    }
    std::size_t insert_text(std::string_view t, std::size_t at) override { return inner_.insert_text(t, at); }
    void delete_char_range(std::size_t start, std::size_t end) override { inner_.delete_char_range(start, end); }

private:
    StringBuffer inner_;
    int& whole_reads_;
};

// An ImGui context without a backend, the fake font, and one story edit drawn each frame.
struct Harness {
    kavrin_test::HeadlessGui gui;
    Context* ctx = nullptr;
    std::string text;
    StoryEditOptions options;
    StoryEditOutput last;
    // Moves row k to page k / rows_per_page: pages 600 px apart, odd pages in a second column.
    std::size_t rows_per_page = 0;
    int whole_reads = 0;  // the buffer's whole text asked for

    Harness() {
        ctx = &Context::current();
        options.id = kId;
        options.width = 100.0f;
        frame();
    }

    std::shared_ptr<const Galley> lay(float wrap) {
        LayoutJob job;
        TextFormat f;
        f.size = 10.0f;
        job.append(text, 0.0f, f);
        job.wrap_width = wrap;
        auto g = std::make_shared<Galley>(layout(ctx->metrics(), job));
        if (rows_per_page > 0) {
            for (std::size_t k = 0; k < g->rows.size(); ++k) {
                const std::size_t page = k / rows_per_page;
                const float y = static_cast<float>(page / 2) * 600.0f + static_cast<float>(k % rows_per_page) * 10.0f;
                const float x = (page % 2) * 400.0f;
                g->rows[k].translate(ImVec2(x - g->rows[k].rect.Min.x, y - g->rows[k].rect.Min.y));
            }
            g->update_rect();
        }
        return g;
    }

    void frame(std::function<void()> before = {}) {
        ImGui::NewFrame();
        if (before) before();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 900));
        ImGui::Begin("doc", nullptr, ImGuiWindowFlags_NoDecoration);
        CountingBuffer buffer(text, whole_reads);
        last = story_edit(*ctx, buffer, [&](float w) { return lay(w); }, options);
        ImGui::End();
        ImGui::Render();
    }
    void key(Key k, Modifiers m = kNone) {
        ctx->input().key(glfw_key_of(k), true, false, m);
        ctx->input().key(glfw_key_of(k), false, false, m);
    }
    void type(std::string_view s) { ctx->input().text(s); }
    CursorRange cursor() const { return *last.cursor; }
};

TEST(StoryEdit, TypesEditsAndMovesByWord) {
    Harness h;
    select(*h.ctx, kId, 0, 0);
    h.frame();
    EXPECT_TRUE(h.last.has_focus);
    h.type("salom dunyo");
    h.key(Key::Enter);
    h.type("oʻzbek");
    h.frame();
    EXPECT_EQ(h.text, "salom dunyo\noʻzbek");
    EXPECT_EQ(h.cursor().caret, 18u);
    h.key(Key::Backspace, kCtrl);
    h.key(Key::ArrowLeft, kCtrl);
    h.frame();
    EXPECT_EQ(h.text, "salom dunyo\n");
    EXPECT_EQ(h.cursor().caret, 6u);
    h.key(Key::Delete, kCtrl);
    h.key(Key::End);
    h.type("!");
    h.frame();
    EXPECT_EQ(h.text, "salom !\n");
    // Shift+Tab takes one leading tab, or up to four spaces.
    h.text = "\tab\n      cd";
    select(*h.ctx, kId, 10, 10);
    h.frame([&] {});
    h.key(Key::Tab, kShift);
    h.frame();
    EXPECT_EQ(h.text, "\tab\n  cd");
    EXPECT_EQ(h.cursor().caret, 6u);
    select(*h.ctx, kId, 1, 1);
    h.frame();
    h.key(Key::Tab, kShift);
    h.frame();
    EXPECT_EQ(h.text, "ab\n  cd");
}

// Keys and the clipboard read the text near the caret only, a window at a
// time widened as far as the word or line reaches: a long story is never read
// whole for a key. Words and runs of spaces longer than a window still move
// the caret as a reading of the whole text would.
TEST(StoryEdit, KeysReadOnlyTheTextNearTheCaret) {
    Harness h;
    const std::string long_word(1000, 'x');
    const std::string spaces(700, ' ');
    h.text = "alfa " + long_word + spaces + "beta\n" + spaces + "gamma";
    const std::size_t beta = 5 + 1000 + 700;  // where "beta" starts
    select(*h.ctx, kId, beta, beta);
    h.frame();
    h.whole_reads = 0;
    h.key(Key::ArrowLeft, kCtrl);  // over 700 spaces and a 1,000-letter word
    h.frame();
    EXPECT_EQ(h.cursor().caret, 5u);
    h.key(Key::ArrowRight, kCtrl);
    h.frame();
    EXPECT_EQ(h.cursor().caret, 1005u);
    h.key(Key::ArrowRight, kCtrl);  // the spaces, then "beta"
    h.frame();
    EXPECT_EQ(h.cursor().caret, beta + 4);
    h.key(Key::Delete, kCtrl);  // the line feed, the spaces and "gamma"
    h.frame();
    EXPECT_EQ(h.text, "alfa " + long_word + spaces + "beta");
    h.key(Key::Backspace, kCtrl);
    h.frame();
    EXPECT_EQ(h.text, "alfa " + long_word + spaces);
    h.key(Key::Backspace);
    h.key(Key::ArrowLeft);
    h.key(Key::Home);
    h.key(Key::End);
    h.frame();
    EXPECT_EQ(h.text, "alfa " + long_word + std::string(699, ' '));
    // Shift+Tab finds its line's start far back.
    h.text = "    " + long_word;
    select(*h.ctx, kId, 1004, 1004);
    h.frame();
    h.whole_reads = 0;
    h.key(Key::Tab, kShift);
    h.frame();
    EXPECT_EQ(h.text, long_word);
    // Copying gives exactly the selection.
    select(*h.ctx, kId, 2, 998);
    h.frame();
    h.key(Key::C, kCtrl);
    h.frame();
    EXPECT_EQ(h.ctx->input().clipboard().get(), std::string(996, 'x'));
    EXPECT_EQ(h.whole_reads, 0);
}

// A double click selects the whole word however far it reaches past the
// window read around the caret: clicked near either end of a 300-letter word.
TEST(StoryEdit, ADoubleClickSelectsAWordLongerThanTheWindowRead) {
    const std::string word(300, 'x');
    for (const std::size_t into : {2u, 150u, 297u}) {
        SCOPED_TRACE(into);
        Harness h;
        h.options.width = 400.0f;
        h.text = std::string(120, 'a') + " " + word + " beta";
        const std::size_t start = 121;
        select(*h.ctx, kId, 0, 0);
        h.frame();
        h.whole_reads = 0;
        const ImRect at = h.last.galley->caret_rect(start + into);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(h.last.text_pos.x + at.Min.x + 1.0f, h.last.text_pos.y + at.GetCenter().y);
        for (int click = 0; click < 2; ++click) {
            io.MouseDown[0] = true;
            h.frame();
            io.MouseDown[0] = false;
            h.frame();
        }
        EXPECT_EQ(h.cursor(), (CursorRange{start, start + word.size()}));
        EXPECT_EQ(h.whole_reads, 0);
    }
}

TEST(StoryEdit, SelectionClipboardAndToolkitFocus) {
    Harness h;
    h.text = "one two three";
    select(*h.ctx, kId, 0, 3);
    h.frame();
    EXPECT_EQ(h.cursor(), (CursorRange{0, 3}));
    h.key(Key::C, kCtrl);
    h.frame();
    EXPECT_EQ(h.ctx->input().clipboard().get(), "one");
    h.key(Key::ArrowRight, kCtrlShift);
    h.frame();
    EXPECT_EQ(h.cursor(), (CursorRange{0, 7}));
    h.key(Key::V, kCtrl);  // pastes "one" over "one two"
    h.frame();
    EXPECT_EQ(h.text, "one three");
    EXPECT_EQ(h.cursor().caret, 3u);
    // A press consumed before the widget is not seen.
    h.ctx->input().clipboard().set("XX");
    h.key(Key::V, kCtrl);
    h.frame([&] { EXPECT_TRUE(h.ctx->input().take_paste()); });
    EXPECT_EQ(h.text, "one three");
    // Clicking beside the widget gives the focus back to the window.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(1000, 800);
    io.MouseDown[0] = true;
    h.frame();
    io.MouseDown[0] = false;
    h.frame();
    EXPECT_FALSE(h.last.has_focus);
    h.type("zzz");
    h.frame();
    EXPECT_EQ(h.text, "one three");
    // A click in the text puts the caret there; a double click selects the word.
    io.MousePos = ImVec2(h.last.text_pos.x + 28.0f, h.last.text_pos.y + 5.0f);
    io.MouseDown[0] = true;
    h.frame();
    io.MouseDown[0] = false;
    h.frame();
    EXPECT_TRUE(h.last.has_focus);
    EXPECT_EQ(h.cursor(), (CursorRange{6, 6}));
    io.MouseDown[0] = true;
    h.frame();
    io.MouseDown[0] = false;
    h.frame();
    EXPECT_EQ(h.cursor(), (CursorRange{4, 9}));
}

TEST(StoryEdit, UpAndDownKeepTheColumnAcrossPages) {
    Harness h;
    h.rows_per_page = 2;
    // Ten rows of "abcdefghi" (45 px each at 5 px a letter).
    for (int i = 0; i < 10; ++i) h.text += std::string("abcdefghi") + (i < 9 ? "\n" : "");
    select(*h.ctx, kId, 3, 3);  // row 0, column 3
    h.frame();
    for (int i = 0; i < 3; ++i) h.key(Key::ArrowDown);
    h.frame();
    EXPECT_EQ(h.cursor().caret, 3u * 10u + 3u);  // row 3 on the second page, to the right
    h.key(Key::ArrowDown, kShift);
    h.frame();
    EXPECT_EQ(h.cursor(), (CursorRange{33, 43}));
    h.key(Key::ArrowUp);
    h.key(Key::ArrowUp);
    h.frame();
    EXPECT_EQ(h.cursor().caret, 23u);
    h.key(Key::End, kCtrl);
    h.frame();
    EXPECT_EQ(h.cursor().caret, h.text.size());
    h.key(Key::Home);
    h.frame();
    EXPECT_EQ(h.cursor().caret, 90u);
}

TEST(StoryEdit, OwnUndoOnlyWhenAskedAndNotWhenConsumed) {
    Harness h;
    select(*h.ctx, kId, 0, 0);
    h.frame();
    h.type("abc");
    h.frame();
    h.key(Key::Z, kCtrl);
    h.frame();
    EXPECT_EQ(h.text, "abc");  // no undo of its own

    h.options.undo = true;
    h.type("d");
    h.frame();
    h.type("e");
    h.frame();  // typing coalesces
    h.key(Key::Backspace);
    h.frame();
    EXPECT_EQ(h.text, "abcd");
    h.key(Key::Z, kCtrl);
    h.frame();
    EXPECT_EQ(h.text, "abcde");
    h.key(Key::Z, kCtrl);
    h.frame();
    EXPECT_EQ(h.text, "abc");
    h.key(Key::Z, kCtrlShift);
    h.frame();
    EXPECT_EQ(h.text, "abcde");
    h.key(Key::Z, kCtrl);
    h.frame([&] { EXPECT_TRUE(h.ctx->input().consume(kCtrl, Key::Z)); });
    EXPECT_EQ(h.text, "abcde");
}

}  // namespace

namespace {

TEST(StoryEdit, CaretIsScrolledIntoViewAndSecondaryClicksReportThePointer) {
    kavrin_test::HeadlessGui gui(ImVec2(400, 300));
    Context& ctx = Context::current();
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
    float scroll = 0.0f;
    StoryEditOutput out;
    auto frame = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("scroll", nullptr, ImGuiWindowFlags_NoMove);
        StringBuffer buffer(text);
        StoryEditOptions o;
        o.id = kId;
        out = story_edit(ctx, buffer, [&](float w) {
            LayoutJob j;
            j.append(text, 0.0f, TextFormat{});
            j.wrap_width = w;
            return ctx.layout(std::move(j));
        }, o);
        scroll = ImGui::GetScrollY();
        ImGui::End();
        ImGui::Render();
    };
    select(ctx, kId, 0, 0);
    frame();
    ctx.input().key(glfw_key_of(Key::End), true, false, kCtrl);
    frame();
    frame();  // the scroll takes effect in the next frame
    const float total = out.galley->rect.GetHeight();
    EXPECT_GT(scroll, total - 400.0f);  // the last row, near the middle of the view

    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(50, 100);
    io.MouseDown[1] = true;
    frame();
    EXPECT_TRUE(out.response.secondary_clicked);
    ASSERT_TRUE(out.response.pointer);
    EXPECT_EQ(out.response.pointer->x, 50.0f);
    io.MouseDown[1] = false;
    frame();
}

}  // namespace

namespace {

// Over shaped Hindi the arrows step a whole cluster (a conjunct, a consonant with its vowel
// sign drawn before it), Shift+arrow selects whole clusters, the copy is the characters,
// Ctrl+arrows take whole words, and Backspace still takes one character: "क्षत्रिय कि"
// stops at 0, 3, 7, 8, 9 and 11.
TEST(StoryEdit, ArrowsStepOverShapedClustersWhole) {
    Harness h;
    h.ctx->set_metrics_factory([](const FontDefinitions& defs) { return freetype_metrics(defs); });
    h.ctx->set_definitions(interface_definitions());
    h.text = "क्षत्रिय कि";
    select(*h.ctx, kId, 0, 0);
    h.frame();
    std::vector<std::size_t> right, left;
    for (int i = 0; i < 6; ++i) {
        h.key(Key::ArrowRight);
        h.frame();
        right.push_back(h.cursor().caret);
    }
    EXPECT_EQ(right, (std::vector<std::size_t>{3, 7, 8, 9, 11, 11}));
    for (int i = 0; i < 6; ++i) {
        h.key(Key::ArrowLeft);
        h.frame();
        left.push_back(h.cursor().caret);
    }
    EXPECT_EQ(left, (std::vector<std::size_t>{9, 8, 7, 3, 0, 0}));
    h.key(Key::ArrowRight, kShift);
    h.key(Key::ArrowRight, kShift);
    h.frame();
    EXPECT_EQ(h.cursor(), (CursorRange{0, 7}));
    h.key(Key::C, kCtrl);
    h.frame();
    EXPECT_EQ(h.ctx->input().clipboard().get(), "क्षत्रि");
    // Ctrl+arrows go by whole words: the virama is part of its word.
    select(*h.ctx, kId, 0, 0);
    h.frame();
    h.key(Key::ArrowRight, kCtrl);
    h.frame();
    EXPECT_EQ(h.cursor().caret, 8u);
    select(*h.ctx, kId, 11, 11);
    h.frame();
    h.key(Key::ArrowLeft, kCtrl);
    h.key(Key::ArrowLeft, kCtrl);
    h.frame();
    EXPECT_EQ(h.cursor().caret, 0u);
    select(*h.ctx, kId, 11, 11);
    h.frame();
    h.key(Key::Backspace);
    h.frame();
    EXPECT_EQ(h.text, "क्षत्रिय क");
}

}  // namespace
