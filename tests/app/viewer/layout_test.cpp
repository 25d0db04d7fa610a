/*
 * Checks the arithmetic behind the page view, without a window or a document. PageLayout stacks
 * scaled and turned pages into one column and then answers which pages lie at a height or within a
 * range. The other tests cover the functions around it: turning rectangles, limiting the zoom,
 * widening the window of kept pages and reading a typed page number. Many cases sit on a boundary
 * or feed in NaN, zero or overflowing values, and those results are part of the contract.
 */
#include "app/viewer/layout.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kavrin_desktop::viewer {
namespace {

using layout::PageLayout;
using layout::RectF;
using layout::Rotation;
using Sizes = std::vector<std::pair<float, float>>;

const Sizes kTwo{{600, 800}, {600, 800}};

TEST(PageLayout, PlacesPagesWithOneGapAboveAndBelowEach) {
    PageLayout upright = PageLayout::make(kTwo, 1, Rotation::R0, 16);
    // The second page starts at 16 + 800 + 16 = 832, and the column ends at 832 + 800 + 16 = 1648.
    EXPECT_EQ(upright.tops, (std::vector<float>{16, 832}));
    EXPECT_EQ(upright.sizes, kTwo);
    EXPECT_EQ(upright.total_height, 1648);
    EXPECT_EQ(upright.width, 600);

    PageLayout turned = PageLayout::make(kTwo, 1, Rotation::R90, 16);
    EXPECT_EQ(turned.sizes, (Sizes{{800, 600}, {800, 600}}));
    EXPECT_EQ(turned.tops, (std::vector<float>{16, 632}));
    EXPECT_EQ(turned.total_height, 1248);
    EXPECT_EQ(turned.width, 800);

    // A half turn does not swap the sides. The zoom doubles the pages but not the gap: 10, then
    // 100 + 10, then 40 + 10 give 170.
    PageLayout half = PageLayout::make(Sizes{{100, 50}, {300, 20}}, 2, Rotation::R180, 10);
    EXPECT_EQ(half.sizes, (Sizes{{200, 100}, {600, 40}}));
    EXPECT_EQ(half.width, 600);
    EXPECT_EQ(half.total_height, 10 + 110 + 50);
}

TEST(PageLayout, EmptyDocumentHasOnlyTheGap) {
    PageLayout empty = PageLayout::make(Sizes{}, 1, Rotation::R0, 16);
    EXPECT_EQ(empty.total_height, 16);
    EXPECT_EQ(empty.width, 0);
    // Page 0 is the answer even with no pages, so a caller must check the count before using it as
    // an index.
    EXPECT_EQ(empty.page_at(500), 0u);
    EXPECT_EQ(empty.visible(0, 1e6f), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST(PageLayout, FindsPagesByBisection) {
    PageLayout l = PageLayout::make(kTwo, 1, Rotation::R0, 16);
    struct Case { float y; std::size_t want; };
    // Page 0 ends at 816, and the gap below still belongs to it: 831.9 gives 0, while 832, the top
    // of page 1, gives 1. Heights above the column and NaN fall back to page 0.
    for (Case c : std::initializer_list<Case>{{0, 0}, {831.9f, 0}, {832, 1}, {10000, 1}, {-5, 0},
                                              {std::numeric_limits<float>::quiet_NaN(), 0}}) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(l.page_at(c.y), c.want);
    }
    // The range is half-open. 820 lies in the gap after page 0, which still counts as visible; a
    // range given backwards comes out empty.
    EXPECT_EQ(l.visible(820, 900), (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(l.visible(900, 100), (std::pair<std::size_t, std::size_t>{1, 1}));

    // A NaN width leaves the running maximum as it was.
    PageLayout odd = PageLayout::make(Sizes{{std::nanf(""), 10}, {50, 10}}, 1, Rotation::R0, 0);
    EXPECT_EQ(odd.width, 50);
}

TEST(Rotation, MapsRectanglesOntoTurnedPages) {
    RectF r{{10, 20}, {30, 60}};
    struct Case { Rotation rotation; RectF want; };
    // On a page of 100 by 200, R90 sends (x, y) to (200 - y, x). The rectangle's y from 20 to 60
    // thus becomes x from 140 to 180, and its x from 10 to 30 becomes y.
    for (Case c : std::initializer_list<Case>{{Rotation::R0, r},
                                              {Rotation::R90, {{140, 10}, {180, 30}}},
                                              {Rotation::R180, {{70, 140}, {90, 180}}},
                                              {Rotation::R270, {{20, 70}, {60, 90}}}}) {
        SCOPED_TRACE(static_cast<int>(c.rotation));
        EXPECT_EQ(layout::map_rect(c.rotation, r, {100, 200}), c.want);
    }
    float nan = std::nanf("");
    // Where one of two opposite edges is NaN, the other one is used for the result.
    RectF half_nan = layout::map_rect(Rotation::R0, {{nan, 5}, {7, nan}}, {100, 100});
    EXPECT_EQ(half_nan.min.x, 7);
    EXPECT_EQ(half_nan.max.y, 5);
    EXPECT_EQ(layout::next(Rotation::R270), Rotation::R0);
}

TEST(Zoom, ClampsAndFitsWidth) {
    EXPECT_EQ(layout::clamp_zoom(0.1f), 0.25f);
    EXPECT_EQ(layout::clamp_zoom(7), 5.0f);
    EXPECT_EQ(layout::clamp_zoom(1.5f), 1.5f);
    // NaN passes through unclamped, so this function does not protect later arithmetic from it.
    EXPECT_TRUE(std::isnan(layout::clamp_zoom(std::nanf(""))));
    // 32 of the width stay free: (632 - 32) / 600 = 1. A page of width 0 gives 1 instead of a
    // division by zero, and the last two cases hit the limits 0.25 and 5.
    EXPECT_EQ(layout::fit_width_zoom(600, 632), 1.0f);
    EXPECT_EQ(layout::fit_width_zoom(0, 500), 1.0f);
    EXPECT_EQ(layout::fit_width_zoom(600, 40), 0.25f);
    EXPECT_EQ(layout::fit_width_zoom(100, 1000), 5.0f);
}

TEST(Zoom, KeepWindowStaysInsideTheDocument) {
    using R = std::pair<std::size_t, std::size_t>;
    // Both ends grow by the margin and stop at the document: 5 - 2 = 3, and 8 + 2 = 10 is cut to
    // 9.
    EXPECT_EQ(layout::keep_window({5, 8}, 2, 9), (R{3, 9}));
    EXPECT_EQ(layout::keep_window({1, 3}, 2, 100), (R{0, 5}));
    EXPECT_EQ(layout::keep_window({0, 0}, 12, 3), (R{0, 3}));
    // Plain addition would wrap 1 + max round to 0; the end must stop at the last page instead.
    EXPECT_EQ(layout::keep_window({0, 1}, std::numeric_limits<std::size_t>::max(), 4), (R{0, 4}));
}

TEST(PageField, ReadsTypedPageNumbers) {
    struct Case { std::string_view text; std::optional<std::size_t> want; };
    // Typed numbers count from 1, results from 0. Numbers outside the document go to the nearest
    // page, so 0 gives the first and 25 the last of ten. The largest 64-bit value is still a
    // number and is limited like 25, while one more no longer parses. The literal with the
    // ideographic space is split because the 4 would otherwise join the hex escape.
    for (Case c : std::initializer_list<Case>{{"  7 ", 6},
                                              {"0", 0},
                                              {"25", 9},
                                              {"+3", 2},
                                              {"\xE3\x80\x80" "4\t", 3},
                                              {"-3", std::nullopt},
                                              {"+", std::nullopt},
                                              {"-", std::nullopt},
                                              {"", std::nullopt},
                                              {"3a", std::nullopt},
                                              {"1 000", std::nullopt},
                                              {"3.0", std::nullopt},
                                              {"++3", std::nullopt},
                                              {"18446744073709551615", 9},
                                              {"18446744073709551616", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(page_field::parse_page(c.text, 10), c.want);
    }
    // Without pages there is no nearest page to go to.
    EXPECT_EQ(page_field::parse_page("1", 0), std::nullopt);
}

}  // namespace
}  // namespace kavrin_desktop::viewer
