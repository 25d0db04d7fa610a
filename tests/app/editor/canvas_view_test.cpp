// The page canvas of a long document: only what is in view is shown, yet the
// pages come out as when everything is shown, and the story holding the
// keyboard takes its keys wherever it is.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "app/editor/rich.h"
#include "tests/app/editor/rich_harness.h"

namespace {

using namespace kavrin_desktop::editor;
using namespace kavrin_desktop::editor::rich;
namespace doc = kavrin_core::document;
using kavrin_test::Harness;

doc::Paragraph para(std::string t) { return doc::Paragraph::plain(std::move(t)); }

// Per page: prose, a 2 x 2 table whose first row is taller than the estimate, a footnote, a page break.
Document long_document(int pages) {
    Document d;
    for (int p = 0; p < pages; ++p) {
        d.blocks.emplace_back(para("Sahifa " + std::to_string(p) + " matni."));
        doc::Table t = doc::Table::grid(2, 2);
        t.rows[0].cells[0].paragraphs = {para("a"), para("b"), para("c"), para("d")};
        t.rows[1].cells[1].paragraphs = {para("katak " + std::to_string(p))};
        d.blocks.emplace_back(std::move(t));
        doc::Paragraph ref = para("Izoh");
        ref.runs.push_back(doc::Run::note_run(d.notes.size()));
        d.notes.push_back(doc::Note{{para("Izoh matni")}, std::nullopt});
        d.blocks.emplace_back(std::move(ref));
        d.blocks.emplace_back(doc::PageBreak{});
    }
    return d;
}

std::size_t story_block(const StoryId& s) {
    if (const auto* f = std::get_if<StoryId::Flow>(&s.kind)) return f->block;
    return std::get<StoryId::Cell>(s.kind).block;
}

TEST(CanvasView, OnlyStoriesOnPagesInViewAreShown) {
    Harness h(long_document(40));
    h.settle();
    h.frame();
    // The last break opens no page: the caret's closing paragraph stays on page 40, as the export sets it.
    ASSERT_EQ(h.editor.page_count(), 40u);
    // The window shows the first page and a little of the second: 4 blocks a page.
    ASSERT_FALSE(h.editor.frame.shown.empty());
    const auto beyond = std::ranges::count_if(h.editor.frame.shown, [](const ShownStory& s) { return story_block(s.story) >= 8; });
    EXPECT_EQ(beyond, 0);
}

struct Laid {
    std::size_t pages = 0;
    std::unordered_map<std::pair<std::size_t, std::size_t>, float, PairHash> rows;
    std::size_t shown = 0;
    std::size_t pages_after_edit = 0;
    float web_height = 0.0f;
};

// The document laid out in a window of `height`; then 30 lines typed at its top; then as one web page.
Laid lay_out(float height) {
    Harness h(long_document(12));
    h.size = ImVec2(1200, height);
    ImGui::GetIO().DisplaySize = h.size;
    h.settle();
    h.frame();
    Laid out{h.editor.page_count(), h.editor.frame.row_heights, h.editor.frame.shown.size()};
    EXPECT_FALSE(h.repaint);
    h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 0, 0};
    h.frame();
    for (int i = 0; i < 30; ++i) h.key(GLFW_KEY_ENTER);
    h.settle();
    out.pages_after_edit = h.editor.page_count();
    h.editor.web_view = true;
    h.settle();
    h.frame();
    out.web_height = h.editor.frame.web_height;
    return out;
}

TEST(CanvasView, PagesRowsAndFootnotesAreThoseOfAWindowShowingEverything) {
    const Laid small = lay_out(900.0f);
    const Laid whole = lay_out(12 * 1200.0f);
    EXPECT_EQ(small.pages, 12u);  // the last break opens no page for the caret's closing paragraph
    EXPECT_EQ(small.pages, whole.pages);
    // Rows shown far down measure from screen places, a few ulps apart.
    ASSERT_EQ(small.rows.size(), whole.rows.size());
    for (const auto& [row, height] : small.rows) EXPECT_NEAR(height, whole.rows.at(row), 0.01f);
    EXPECT_GT(whole.shown, small.shown);
    // An edit before the view moves every page after it, shown or not.
    EXPECT_EQ(small.pages_after_edit, small.pages + 1);
    EXPECT_EQ(small.pages_after_edit, whole.pages_after_edit);
    // One long web page, where what is out of view is told by height.
    EXPECT_GT(small.web_height, 3000.0f);
    EXPECT_NEAR(small.web_height, whole.web_height, 0.5f);
}

// A row out of view that skips grid columns is measured at the columns it is shown in.
TEST(CanvasView, AnUnseenRowSkippingColumnsHasTheHeightItIsShownWith) {
    auto height_in = [](float window) {
        Document d = long_document(3);
        doc::Table t = doc::Table::grid(1, 2);
        t.widths = {400.0f, 60.0f};
        doc::Row narrow;
        narrow.skip_before = 1;
        narrow.cells = {doc::Cell::empty()};
        narrow.cells[0].paragraphs = {para("uzun matn bu yerda turadi va tor ustunda bir necha qatorga bo'linadi")};
        t.rows.push_back(std::move(narrow));
        d.blocks.emplace_back(std::move(t));
        const std::size_t table = d.blocks.size() - 1;
        Harness h(std::move(d));
        h.size = ImVec2(1200, window);
        ImGui::GetIO().DisplaySize = h.size;
        h.settle();
        return h.editor.frame.row_heights.at({table, 1});
    };
    const float unseen = height_in(900.0f);
    const float shown = height_in(6 * 1200.0f);
    EXPECT_GT(shown, 60.0f) << "the narrow column wraps the text";
    EXPECT_NEAR(unseen, shown, 0.01f);
}

TEST(CanvasView, TheFocusedStoryTakesKeysOutOfView) {
    Harness h(long_document(30));
    h.settle();
    const std::size_t last_table = 29 * 4 + 1;
    const std::size_t last_flow = 29 * 4 + 2;
    struct Case {
        StoryId story;
        std::function<std::string()> text;
    };
    const std::vector<Case> cases{
        {StoryId{StoryId::Cell{last_table, 1, 1}},
         [&] { return std::get<doc::Table>(h.editor.document.blocks[last_table]).rows[1].cells[1].paragraphs[0].text(); }},
        {StoryId{StoryId::Flow{last_flow}}, [&] { return h.editor.story_text(StoryId{StoryId::Flow{last_flow}}); }},
    };
    for (const Case& c : cases) {
        h.editor.select_request = StorySelection{c.story, 0, 0};
        h.frame();
        ImGui::SetScrollY(ImGui::FindWindowByName("doc"), 0.0f);
        h.ctx->input().text("Q");
        h.frame();
        EXPECT_EQ(c.text().substr(0, 1), "Q");
    }
}

}  // namespace

namespace {

TEST(CanvasView, AFlowKeepsItsLayoutUntilItsTextZoomOrHitsChange) {
    Harness h(long_document(3));
    h.settle();
    auto first_flow = [&]() -> std::shared_ptr<const kavrin_desktop::text::Galley> {
        for (const ShownStory& s : h.editor.frame.shown)
            if (s.story == StoryId{StoryId::Flow{0}}) return s.galley;
        return nullptr;
    };
    h.frame();
    const auto kept = first_flow();
    ASSERT_TRUE(kept);
    h.frame();
    EXPECT_EQ(first_flow(), kept);  // not laid out again

    struct Case {
        const char* change;
        std::function<void()> make;
    };
    const std::vector<Case> cases{
        {"typing", [&] {
             h.editor.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 0, 0};
             h.frame();
             h.ctx->input().text("Z");
         }},
        {"zoom", [&] { h.editor.set_zoom(1.5f); }},
        {"search hit", [&] { h.editor.search("matni", {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const auto before = first_flow();
        c.make();
        h.settle();
        h.frame();  // a scroll bar met by the change takes its width a frame later
        ASSERT_TRUE(first_flow());
        EXPECT_NE(first_flow(), before);
        const auto after = first_flow();
        h.frame();
        EXPECT_EQ(first_flow(), after);
    }
    EXPECT_EQ(h.editor.story_text(StoryId{StoryId::Flow{0}}).substr(0, 1), "Z");
    EXPECT_EQ(first_flow()->chars, h.editor.story_text(StoryId{StoryId::Flow{0}}).size());
}

}  // namespace
