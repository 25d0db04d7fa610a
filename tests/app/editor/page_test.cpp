/*
 * Checks the editor's page arithmetic and a few small helpers by value, without opening a window
 * or drawing a frame. The page tests share one grid builder whose numbers make points and pixels
 * equal, so expected positions can be read straight off the page sizes. They take that grid
 * through print, mixed-section and web layout, then ask which pages a clip rectangle meets. The
 * remaining tests cover the shapes drawn around a page, field and note text, and the ids that keep
 * story widgets apart.
 */
#include <gtest/gtest.h>

#include "app/editor/page.h"
#include "app/editor/rich_records.h"
#include "app/editor/story.h"
#include "app/editor/view.h"
#include "core/document/document.h"

namespace {

using namespace kavrin_desktop::editor;
using kavrin_core::document::Field;
using kavrin_core::document::Paragraph;
using kavrin_core::document::Run;

// A 300 x 600 pt page with 30 pt margins at zoom 0.75: 300 x 600 px.
page::PageGrid grid(std::size_t columns = 2) {
    // At 96 pixels to 72 points, 300 pt * 0.75 * 96 / 72 = 300 px. Changing the zoom alone breaks
    // the literal pixel values in the tests below.
    page::PageGrid g;
    g.setup.width = 300.0f;
    g.setup.height = 600.0f;
    g.setup.margins = {30.0f, 30.0f, 30.0f, 30.0f, 10.0f, 10.0f};
    g.columns = columns;
    g.zoom = 0.75f;
    g.view_width = 1000.0f;
    return g;
}

TEST(PageGrid, GeometryOfPrintLayout) {
    const page::PageGrid g = grid();
    EXPECT_NEAR(g.page_width(), 300.0f, 1e-3);
    // With two columns, page 3 sits in the second column of the second row, one page and one 24 px
    // gap along each axis.
    EXPECT_EQ(g.page_origin(3).x, g.page_width() + 24.0f);
    EXPECT_EQ(g.page_origin(3).y, g.page_height() + 24.0f);
    EXPECT_NEAR(g.content_origin(0).x, 30.0f, 1e-3);
    EXPECT_NEAR(g.content_width(), 240.0f, 1e-3);
    EXPECT_NEAR(g.content_height(), 540.0f, 1e-3);

    // Five pages in two columns need three rows. The gap after the last column and row is not
    // counted: 2 * 324 - 24 = 624 wide, 3 * 624 - 24 = 1848 high.
    const ImVec2 five = g.size(5, 0.0f);
    EXPECT_NEAR(five.x, 2 * (300.0f + 24.0f) - 24.0f, 1e-2);
    EXPECT_NEAR(five.y, 3 * (600.0f + 24.0f) - 24.0f, 1e-2);
    // An empty document still takes the room of one page.
    const ImVec2 none = g.size(0, 0.0f);
    EXPECT_NEAR(none.x, 300.0f, 1e-2);
    EXPECT_NEAR(none.y, 600.0f, 1e-2);

    EXPECT_EQ(grid(0).page_origin(1).x, 0.0f);  // 0 columns count as 1
    // A view narrower than a page still gets one column.
    EXPECT_EQ(g.columns_for(200.0f), 1u);
    EXPECT_EQ(g.columns_for(24.0f + 3 * 324.0f), 3u);

    struct Case {
        ImVec2 point;
        std::size_t want;
    };
    // Every point resolves to some page. x = 310 falls in the gap (300 to 324) and goes to the
    // page before it, x = 5000 is held to the last column, y = 630 is past the row pitch of 624,
    // and points beyond either end are held to the first or last page.
    for (const Case& c : std::initializer_list<Case>{
             {{10, 10}, 0}, {{310, 10}, 0}, {{330, 10}, 1}, {{5000, 10}, 1}, {{10, 630}, 2}, {{10, 99999}, 4}, {{-5, -5}, 0}}) {
        EXPECT_EQ(g.page_at(c.point, 5), c.want) << c.point.x << "," << c.point.y;
    }
    // With no pages the answer is still 0, so a caller must check the count before using it as an
    // index.
    EXPECT_EQ(g.page_at({10, 10}, 0), 0u);

    page::PageGrid narrow = g;
    // Margins of 400 on each side exceed the 300 px page. The width is held at 1 rather than going
    // negative.
    narrow.setup.margins.left = narrow.setup.margins.right = 400.0f;
    EXPECT_EQ(narrow.content_width(), 1.0f);
}

// Pages of two sections, 300 x 600 px and 600 x 300 px (pages 2 and 3), then the
// first's again: stacked at their own heights, each centred in the widest's
// room; clicks and the clip find the page under them; in columns each page
// takes a cell of the widest and the tallest.
TEST(PageGrid, PagesOfSectionsTakeTheirOwnSizes) {
    page::PageGrid g = grid(1);
    kavrin_core::document::page::PageSetup wide = g.setup;
    wide.width = 600.0f;
    wide.height = 300.0f;
    // The uneven left margin gives a content width of 600 - 60 - 30 = 510 and shows that each page
    // uses its own section's margins.
    wide.margins.left = 60.0f;
    g.sections = {g.setup, wide, g.setup};
    g.begin_section(2, wide);
    g.begin_section(4, g.setup);
    const float pitch = 600.0f + 24.0f;
    const float low = 300.0f + 24.0f;
    // The tops come to 0, 624, 1248, 1572 and 1896, since a page moves the next one down by its
    // own height plus the gap.
    const std::vector<float> tops{0.0f, pitch, 2 * pitch, 2 * pitch + low, 2 * pitch + 2 * low};
    for (std::size_t p = 0; p < tops.size(); ++p) {
        SCOPED_TRACE(p);
        const bool landscape = p == 2 || p == 3;
        EXPECT_NEAR(g.page_origin(p).y, tops[p], 1e-2);
        EXPECT_NEAR(g.page_origin(p).x, landscape ? 0.0f : 150.0f, 1e-2);  // (600 - 300) / 2
        EXPECT_NEAR(g.page_width(p), landscape ? 600.0f : 300.0f, 1e-2);
        EXPECT_NEAR(g.content_width(p), landscape ? 510.0f : 240.0f, 1e-2);
        EXPECT_NEAR(g.content_height(p), landscape ? 240.0f : 540.0f, 1e-2);
        EXPECT_NEAR(g.content_origin(p).x, landscape ? 60.0f : 180.0f, 1e-2);
        EXPECT_EQ(g.page_at(ImVec2(200.0f, tops[p] + 1.0f), 5), p);
    }
    EXPECT_EQ(g.page_at(ImVec2(200.0f, tops[3] - 1.0f), 5), 2u);  // the gap above a page counts as the one before
    const ImVec2 all = g.size(5, 0.0f);
    EXPECT_NEAR(all.x, 600.0f, 1e-2);
    EXPECT_NEAR(all.y, tops[4] + 600.0f, 1e-2);
    // The clip over the landscape pages and the next page's top.
    EXPECT_EQ(page::visible_pages(g, ImVec2(0, 0), ImRect(0, tops[2] + 10.0f, 600, tops[4] + 5.0f), 5),
              (std::vector<std::size_t>{2, 3, 4}));

    // Cells are now 600 by 600 px. Page 3 is only 300 px high but starts at the top of its cell,
    // while the narrow page 4 is centred across its own.
    page::PageGrid two = g;
    two.columns = 2;
    EXPECT_NEAR(two.page_origin(3).x, 600.0f + 24.0f, 1e-2);
    EXPECT_NEAR(two.page_origin(3).y, pitch, 1e-2);
    EXPECT_NEAR(two.page_origin(4).x, 150.0f, 1e-2);
    EXPECT_NEAR(two.page_origin(4).y, 2 * pitch, 1e-2);
    EXPECT_EQ(two.page_at(ImVec2(650.0f, pitch + 5.0f), 5), 3u);
    EXPECT_EQ(two.columns_for(24.0f + 2 * 624.0f), 2u);  // by the widest page
}

TEST(PageGrid, WebLayoutIsOneEndlessPage) {
    page::PageGrid g = grid();
    // Columns stay at 2 here, yet web layout ignores them and every page index maps to the single
    // page.
    g.web = true;
    EXPECT_EQ(g.page_at({900, 9000}, 7), 0u);
    EXPECT_EQ(g.page_origin(3).x, 0.0f);
    EXPECT_EQ(g.content_origin(3).x, 48.0f * 0.75f);
    EXPECT_EQ(g.content_width(), 1000.0f - 96.0f * 0.75f);
    EXPECT_TRUE(std::isinf(g.content_height()));
    // The second argument is the content's height, which counts only in web layout: 500 plus 72 of
    // padding at this zoom.
    EXPECT_EQ(g.size(3, 500.0f).y, 500.0f + 72.0f);
    EXPECT_EQ(page::visible_pages(g, {0, 0}, ImRect(0, 0, 10, 10), 9), std::vector<std::size_t>{0});
}

TEST(PageGrid, VisiblePagesMeetTheClipEdgesIncluded) {
    const page::PageGrid g = grid();
    const ImVec2 origin(100.0f, 50.0f);
    // The clip's top edge touches the bottom of the first row of pages.
    const float row_bottom = origin.y + g.page_height();
    // The clip runs from y = 650 to 680. The first row ends exactly at 650 and the second starts
    // at 674, so both rows count.
    EXPECT_EQ(page::visible_pages(g, origin, ImRect(0, row_bottom, 2000, row_bottom + 30), 5),
              (std::vector<std::size_t>{0, 1, 2, 3}));
    // The clip ends at x = 99, one pixel short of the pages' left edge at 100.
    EXPECT_EQ(page::visible_pages(g, origin, ImRect(0, 0, 99, 9999), 5), std::vector<std::size_t>{});
    EXPECT_EQ(page::visible_pages(g, origin, ImRect(0, -500, 2000, 0), 5), std::vector<std::size_t>{});
    EXPECT_EQ(page::visible_pages(g, origin, ImRect(0, 0, 2000, 99999), 5), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

TEST(PageMarks, ShapesAndCornerMarksInOrder) {
    const ImRect r(10, 20, 110, 220);
    const auto shapes = page::page_shapes(r, IM_COL32(201, 207, 216, 255));
    ASSERT_EQ(shapes.size(), 3u);
    // The shadow comes first and lies 2 px lower than the page, so the white fill that follows
    // covers all but its rim.
    EXPECT_EQ(shapes[0].rect.Min.y, 22.0f);
    EXPECT_EQ(shapes[0].fill, IM_COL32(0, 0, 0, 28));
    EXPECT_EQ(shapes[0].blur, 12.0f);
    EXPECT_EQ(shapes[1].fill, IM_COL32_WHITE);
    EXPECT_EQ(shapes[2].stroke_width, 1.0f);

    const auto marks = page::corner_marks(r, IM_COL32_BLACK, 5.0f);
    ASSERT_EQ(marks.size(), 8u);
    // Each corner gives a horizontal mark and then a vertical one, both running 5 px outward from
    // the page.
    const ImVec2 ends[] = {{5, 20}, {10, 15}, {115, 20}, {110, 15}, {5, 220}, {10, 225}, {115, 220}, {110, 225}};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(marks[i].b.x, ends[i].x) << i;
        EXPECT_EQ(marks[i].b.y, ends[i].y) << i;
    }
}

TEST(View, NoteSizesAndSubstitutedFields) {
    Paragraph p;
    p.runs.push_back(Run::text_run("Page "));
    p.runs.push_back(Run::field_run(Field::Page));
    p.runs.push_back(Run::text_run(" of "));
    p.runs.push_back(Run::field_run(Field::NumPages));
    p.runs[0].style.edit().size = 14.0f;
    p.runs[3].style.edit().bold = true;
    // Substitution turns the field runs into plain text but keeps each run's style, so the bold
    // page count stays bold.
    const auto shown = view::substitute_fields(std::vector<Paragraph>{p}, "3", "12");
    EXPECT_EQ(shown[0].text(), "Page 3 of 12");
    EXPECT_FALSE(shown[0].runs[1].field);
    EXPECT_TRUE(shown[0].runs[3].style->bold);
    const auto notes = view::note_paragraphs(std::vector<Paragraph>{p});
    EXPECT_EQ(notes[0].runs[0].style->size, 14.0f);
    // Runs without a size of their own get 9, while the explicit 14 is kept.
    EXPECT_EQ(notes[0].runs[2].style->size, 9.0f);
}

TEST(StoryId, VariantsAndFieldsGiveDistinctWidgetIds) {
    using story::StoryId;
    // The three cells hold the same values in different places, so an id that merely added the
    // fields up would collide.
    const std::vector<StoryId> ids{StoryId::Flow{1}, StoryId::Note{1},  StoryId::Cell{1, 0, 0},
                                   StoryId::Cell{0, 1, 0}, StoryId::Cell{0, 0, 1}, StoryId::Header{true},
                                   StoryId::Header{false}, StoryId::Footer{true}, StoryId::Footer{false}};
    for (std::size_t i = 0; i < ids.size(); ++i)
        for (std::size_t j = 0; j < ids.size(); ++j) {
            EXPECT_EQ(ids[i] == ids[j], i == j);
            EXPECT_EQ(story::widget_id(7, ids[i]) == story::widget_id(7, ids[j]), i == j) << i << " " << j;
        }
    EXPECT_EQ(ids[0].tag(), 0u);
    EXPECT_EQ(ids[1].tag(), 4u);
    EXPECT_NE(story::widget_id(7, ids[0]), story::widget_id(8, ids[0]));

    const rich::FrameInfo frame;
    EXPECT_FALSE(frame.grid);
    EXPECT_EQ(frame.page_count, 0u);
    EXPECT_TRUE(frame.row_heights.empty());
    const rich::Search search;
    EXPECT_TRUE(search.query.empty());
    EXPECT_EQ(search.revision, 0u);
}

}  // namespace
