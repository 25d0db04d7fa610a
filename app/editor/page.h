// Where the editor's pages sit on its canvas: print layout as pages of their
// sections' page setups in columns with 24 px gaps (pages of different sizes
// stacked, each centred in the widest's room), or web layout as one endless
// page as wide as the view. Also the shapes of a page and the marks at
// the corners of its text area. Results in px.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "core/document/page.h"

namespace kavrin_desktop::editor::page {

// A point in px: 1 pt is 4/3 px times the zoom.
inline constexpr float kPxPerPt = 1.3333334f;
inline constexpr float kPageGap = 24.0f;
inline constexpr float kWebMargin = 48.0f;

// From page `first` on, until the next span, pages take `setup` (its margins
// already pushed by its bands) instead of the grid's own.
struct Span {
    std::size_t first = 0;
    kavrin_core::document::page::PageSetup setup;
    float top = 0.0f;  // px from the grid's top to its first page, pages stacked in one column
    std::size_t section = 0;  // into the grid's sections
    bool opening = false;     // the section's first page, in its own bands' setup: the next page takes the section's
    bool operator==(const Span&) const = default;
};

struct PageGrid {
    kavrin_core::document::page::PageSetup setup;  // the first section's
    // Every section's setup in document order, band-pushed as a later page's, where the
    // document has more than one; `setup` is the first's.
    std::vector<kavrin_core::document::page::PageSetup> sections;
    // The pages in another section's setup, as the pager found them.
    std::vector<Span> spans;
    // The sections have headers and footers of their own: each begins a span, whatever its setup.
    bool banded = false;
    // A later section's first page's setup where its own bands push it otherwise than the section's others.
    std::vector<std::optional<kavrin_core::document::page::PageSetup>> firsts;
    // Blank pages put before a section kept to odd or even pages: they show no bands.
    std::vector<std::size_t> blanks;
    std::size_t columns = 1;  // 0 counts as 1
    float zoom = 1.0f;
    float view_width = 0.0f;
    bool web = false;
    // pt the first page's text, and the others', starts below `setup`'s top margin and ends above its
    // bottom margin (their headers and footers differ).
    float first_shift = 0.0f;
    float later_shift = 0.0f;
    float first_rise = 0.0f;
    float later_rise = 0.0f;

    const kavrin_core::document::page::PageSetup& setup_of(std::size_t page) const;
    float page_width(std::size_t page = 0) const { return setup_of(page).width * kPxPerPt * zoom; }
    float page_height(std::size_t page = 0) const { return setup_of(page).height * kPxPerPt * zoom; }
    // px of the widest and the tallest section's page: the room of each page in the grid.
    float widest() const;
    float tallest() const;
    std::size_t column_count() const { return columns == 0 ? 1 : columns; }
    // Pages from `page` on take `next` (a new section's); nothing changes where they are in it already.
    void begin_section(std::size_t page, const kavrin_core::document::page::PageSetup& next, std::size_t section = 0,
                       bool opening = false);
    // The section of the page (0 before any span), and its first page.
    std::size_t section_of(std::size_t page) const;
    std::size_t section_start(std::size_t page) const;
    // The page's number as its section counts it (a section may start its pages anew).
    std::size_t page_number(std::size_t page) const;

    std::size_t columns_for(float available) const;
    ImVec2 page_origin(std::size_t page) const;
    ImVec2 content_origin(std::size_t page) const;
    // px the page's text starts below `setup`'s top margin, and ends above its bottom margin.
    float shift(std::size_t page) const;
    float rise(std::size_t page) const;
    // px of the page's content height its text does not take: shift and rise.
    float kept(std::size_t page) const { return shift(page) + rise(page); }
    float content_width(std::size_t page = 0) const;
    float content_height(std::size_t page = 0) const;
    ImVec2 size(std::size_t page_count, float content_height) const;
    std::size_t page_at(ImVec2 point, std::size_t page_count) const;
    ImRect page_rect(std::size_t page, ImVec2 origin, float content_height) const;

    bool operator==(const PageGrid&) const = default;
};

// A rectangle to paint: filled, stroked, or a soft shadow.
struct Shape {
    ImRect rect;
    ImU32 fill = 0;
    float stroke_width = 0.0f;
    ImU32 stroke = 0;
    float blur = 0.0f;
};

struct Segment {
    ImVec2 a;
    ImVec2 b;
    float width = 1.0f;
    ImU32 color = 0;
};

// Shadow, page and border, in painting order.
std::vector<Shape> page_shapes(ImRect page, ImU32 border);
// Two segments at each corner pointing away from the rectangle: top-left, top-right,
// bottom-left, bottom-right, the horizontal one first.
std::vector<Segment> corner_marks(ImRect area, ImU32 color, float length);
// The pages whose rectangle meets `clip` (touching counts), in increasing order.
std::vector<std::size_t> visible_pages(const PageGrid& grid, ImVec2 origin, ImRect clip, std::size_t page_count);

void paint(ImDrawList* list, const Shape& shape);
void paint(ImDrawList* list, const Segment& segment);

}  // namespace kavrin_desktop::editor::page
