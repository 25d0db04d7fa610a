// Edits through a story's buffer keep a journal instead of a copy of the
// story: the story before them comes back exactly, and a layout told which
// paragraphs they left alone starts placing at the edit and stops where the
// rows fall as before, yet places every row where a fresh layout does.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/editor/story_show.h"
#include "core/document/edit/chars.h"
#include "core/document/edit/flow.h"

namespace {

using namespace kavrin_desktop;
using namespace kavrin_desktop::editor;
namespace doc = kavrin_core::document;
namespace edit = kavrin_core::document::edit;

// Paragraphs of one to seven sentences, every sixth a heading, every ninth
// holding a footnote reference, every eleventh a list item: many pages.
std::vector<doc::Paragraph> story_of(std::size_t count) {
    std::vector<doc::Paragraph> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::string text;
        for (std::size_t k = 0; k <= i % 7; ++k) text += "Bugun havo juda yaxshi, biz bog'ga boramiz. ";
        doc::Paragraph p = doc::Paragraph::plain(text);
        if (i % 6 == 5) p.format.role = doc::Role::heading(2);
        if (i % 9 == 4) p.runs.push_back(doc::Run::note_run(i / 9));
        if (i % 11 == 7) p.format.list = doc::ListItem{doc::ListKind::Numbered, 0};
        out.push_back(std::move(p));
    }
    return out;
}

std::size_t start_of(const std::vector<doc::Paragraph>& ps, std::size_t k) { return edit::paragraph_start(ps, k); }

struct Edit {
    const char* what;
    std::function<void(story::StoryBuffer&, const std::vector<doc::Paragraph>&)> apply;
};

const std::vector<Edit>& edits() {
    static const std::vector<Edit> list{
        {"a letter typed", [](auto& b, auto&) { b.insert_text("a", 30); }},
        {"a row's worth typed", [](auto& b, auto& ps) { b.insert_text(std::string(90, 'x'), start_of(ps, 3) + 5); }},
        {"a paragraph split", [](auto& b, auto& ps) { b.insert_text("\n", start_of(ps, 12) + 20); }},
        {"two paragraphs joined", [](auto& b, auto& ps) { b.delete_char_range(start_of(ps, 20) - 2, start_of(ps, 20) + 2); }},
        {"typed at the very end", [](auto& b, auto& ps) { b.insert_text("end", edit::flow_len(ps)); }},
        {"typed at the very start", [](auto& b, auto&) { b.insert_text("Start ", 0); }},
        {"pages of it deleted", [](auto& b, auto& ps) { b.delete_char_range(start_of(ps, 30) + 3, start_of(ps, 70) + 9); }},
        {"paragraphs pasted", [](auto& b, auto& ps) { b.insert_text("one\ntwo\nthree", start_of(ps, 40)); }},
        {"a letter removed", [](auto& b, auto& ps) { b.delete_char_range(start_of(ps, 50) + 1, start_of(ps, 50) + 2); }},
        {"two edits far apart", [](auto& b, auto& ps) {
             b.insert_text("q", start_of(ps, 60));
             b.delete_char_range(10, 12);
         }},
        {"two edits, the later further down", [](auto& b, auto& ps) {
             b.insert_text("\n", start_of(ps, 10) + 4);
             b.insert_text("w", start_of(ps, 64) + 1);
         }},
        {"typed, then taken back", [](auto& b, auto& ps) {
             b.insert_text("zz", start_of(ps, 8));
             b.delete_char_range(start_of(ps, 8), start_of(ps, 8) + 2);
         }},
        // The notes placed below a deleted reference are counted one fewer, also by the next edit's layout.
        {"a footnote reference deleted", [](auto& b, auto& ps) {
             const auto k = static_cast<std::size_t>(std::ranges::find_if(ps, [](const doc::Paragraph& p) {
                                                          return !p.runs.empty() && p.runs.back().note == 1u;
                                                      }) - ps.begin());
             ASSERT_LT(k + 1, ps.size());
             b.delete_char_range(start_of(ps, k + 1) - 2, start_of(ps, k + 1) - 1);
         }},
        {"typed far below it", [](auto& b, auto& ps) { b.insert_text("v", start_of(ps, ps.size() - 3)); }},
    };
    return list;
}

void expect_same(const layout::FlowLayout& kept, const layout::FlowLayout& fresh) {
    ASSERT_EQ(kept.galley->rows.size(), fresh.galley->rows.size());
    EXPECT_EQ(kept.galley->chars, fresh.galley->chars);
    for (std::size_t r = 0; r < fresh.galley->rows.size(); ++r) {
        const text::Row& a = kept.galley->rows[r];
        const text::Row& b = fresh.galley->rows[r];
        ASSERT_EQ(a.glyphs.size(), b.glyphs.size()) << "row " << r;
        EXPECT_EQ(a.ends_with_newline, b.ends_with_newline) << "row " << r;
        ASSERT_EQ(a.rect.Min.x, b.rect.Min.x) << "row " << r;
        ASSERT_EQ(a.rect.Min.y, b.rect.Min.y) << "row " << r;
        EXPECT_EQ(a.rect.Max.y, b.rect.Max.y) << "row " << r;
        for (std::size_t g = 0; g < a.glyphs.size(); ++g) ASSERT_EQ(a.glyphs[g].ch, b.glyphs[g].ch) << "row " << r;
    }
    EXPECT_EQ(kept.decorations, fresh.decorations);
    ASSERT_EQ(kept.pager.has_value(), fresh.pager.has_value());
    if (fresh.pager) {
        EXPECT_EQ(kept.pager->page, fresh.pager->page);
        EXPECT_EQ(kept.pager->used, fresh.pager->used);
        EXPECT_EQ(kept.pager->reserved, fresh.pager->reserved);
        EXPECT_EQ(kept.pager->notes, fresh.pager->notes);
    }
}

TEST(EditJournal, KeptLayoutsAndTheStoryBeforeMatchAFreshStart) {
    text::Context ctx;
    for (const bool paged : {true, false}) {
        SCOPED_TRACE(paged ? "on pages" : "without pages");
        std::optional<layout::Pager> pager;
        if (paged) pager = layout::Pager::start(page::PageGrid{});
        layout::FlowStyle style;
        // Footnote 1 (referenced in paragraph 13) takes no room, as one the document lacks:
        // deleting its reference moves no row, and the rows below keep their places.
        std::vector<float> note_heights(20, 30.0f);
        note_heights[1] = 0.0f;
        style.note_heights = std::make_shared<const std::vector<float>>(std::move(note_heights));
        const float wrap = 500.0f;
        std::vector<doc::Paragraph> paragraphs = story_of(120);
        layout::ParagraphMemo memo;
        (void)layout::layout_flow(ctx, paragraphs, wrap, style, pager, &memo);
        for (const Edit& e : edits()) {
            SCOPED_TRACE(e.what);
            auto model = std::make_shared<story::StoryModel>();
            model->paragraphs = paragraphs;
            story::StoryBuffer buffer(model, true);
            e.apply(buffer, paragraphs);
            EXPECT_EQ(model->journal.before(model->paragraphs), paragraphs);
            const layout::Unchanged unchanged = model->journal.unchanged(model->paragraphs.size());
            for (std::size_t i = 0; i < unchanged.head; ++i) ASSERT_EQ(model->paragraphs[i], paragraphs[i]);
            for (std::size_t i = 1; i <= unchanged.tail; ++i)
                ASSERT_EQ(model->paragraphs[model->paragraphs.size() - i], paragraphs[paragraphs.size() - i]);

            const auto kept = layout::layout_flow(ctx, model->paragraphs, wrap, style, pager, &memo, unchanged);
            layout::ParagraphMemo fresh_memo;
            const auto fresh = layout::layout_flow(ctx, model->paragraphs, wrap, style, pager, &fresh_memo);
            expect_same(kept, fresh);
            // Where each paragraph started, its footnotes counted, is what the next edit starts from.
            ASSERT_EQ(memo.placements.size(), fresh_memo.placements.size());
            for (std::size_t i = 0; i < memo.placements.size(); ++i) {
                const layout::PlaceMark& a = memo.placements[i].start;
                const layout::PlaceMark& b = fresh_memo.placements[i].start;
                ASSERT_TRUE(a.same_place(b) && a.notes == b.notes)
                    << "paragraph " << i << ": page " << a.page << " vs " << b.page << ", footnotes " << a.notes
                    << " vs " << b.notes;
            }
            paragraphs = std::move(model->paragraphs);
        }
    }
}

// Keys read the story near the caret through text_between, made from the
// paragraphs the range reaches: always the same characters as the flow text.
TEST(StoryBuffer, TextBetweenIsTheFlowTextsSlice) {
    std::vector<doc::Paragraph> paragraphs = story_of(12);
    paragraphs[3].runs.push_back(doc::Run::text_run("\u2028ikkinchi qator ʻoʻ"));
    paragraphs[7].runs.clear();
    auto model = std::make_shared<story::StoryModel>();
    model->paragraphs = paragraphs;
    const story::StoryBuffer buffer(model, true);
    const std::string flow = edit::flow_text(paragraphs);
    const std::size_t len = edit::count_chars(flow);
    for (std::size_t start = 0; start <= len + 2; start += 37)
        for (const std::size_t span : {0u, 1u, 5u, 90u, 600u, 5000u}) {
            const std::size_t b0 = edit::byte_of(flow, start);
            const std::string want = flow.substr(b0, edit::byte_of(flow, start + span) - b0);
            ASSERT_EQ(buffer.text_between(start, start + span), want) << start << " + " << span;
        }
}

// The format painter changes the shown paragraphs after the frame's typing;
// the undo step of that typing still gives the story as it was before it.
TEST(EditJournal, SettledBeforeALaterChangeKeepsTheStoryBeforeTheEdits) {
    const std::vector<doc::Paragraph> start = story_of(5);
    auto model = std::make_shared<story::StoryModel>();
    model->paragraphs = start;
    story::StoryBuffer buffer(model, true);
    buffer.insert_text("x", 3);
    model->journal.settle(model->paragraphs);
    model->paragraphs[4].runs[0].style.edit().bold = true;
    EXPECT_EQ(model->journal.before(model->paragraphs), start);
    // Nor does the layout take a paragraph the later change reached for one left as it was.
    const layout::Unchanged unchanged = model->journal.unchanged(model->paragraphs.size());
    for (std::size_t i = 0; i < unchanged.head; ++i) EXPECT_EQ(model->paragraphs[i], start[i]) << i;
    for (std::size_t i = 1; i <= unchanged.tail; ++i) EXPECT_EQ(model->paragraphs[5 - i], start[5 - i]) << 5 - i;
}

}  // namespace
