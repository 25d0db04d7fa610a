/*
 * Maps page indices to rectangles in px and points back to page indices. begin_section adds spans
 * in increasing page order, and a binary search over them yields a page's setup, section and
 * stacked top. Print geometry takes one of three forms: equal cells of page 0's size when
 * `sections` is empty, own heights stacked when there is one column, and cells of the widest by
 * the tallest page otherwise. page_origin, size, page_at and visible_pages have to pick the same
 * form, or a click lands on another page than the one drawn.
 */
#include "app/editor/page.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace kavrin_desktop::editor::page {

// upper_bound finds the first span starting after `page`, so the one before it covers the page.
// With spans at 3 and 7, page 5 takes the first, page 7 the second and page 2 the grid's own
// setup. The reference points into the grid: do not hold it across begin_section.
const kavrin_core::document::page::PageSetup& PageGrid::setup_of(std::size_t page) const {
    const auto after = std::ranges::upper_bound(spans, page, {}, &Span::first);
    return after == spans.begin() ? setup : std::prev(after)->setup;
}

float PageGrid::widest() const {
    float w = setup.width;
    for (const auto& s : sections) w = std::max(w, s.width);
    return w * kPxPerPt * zoom;
}

float PageGrid::tallest() const {
    float h = setup.height;
    for (const auto& s : sections) h = std::max(h, s.height);
    return h * kPxPerPt * zoom;
}

namespace {

// px from the grid's top to page `page`'s in one column: each page below the last at its own height.
float stacked_top(const PageGrid& grid, std::size_t page) {
    const auto after = std::ranges::upper_bound(grid.spans, page, {}, &Span::first);
    // No span starts at or before this page, so page 0 has the same setup and its height serves
    // for the whole stretch.
    if (after == grid.spans.begin()) return (grid.page_height(0) + kPageGap) * static_cast<float>(page);
    const Span& s = *std::prev(after);
    // `top` was computed in px at the zoom of the time, so spans must be begun again after a zoom
    // change.
    return s.top + (s.setup.height * kPxPerPt * grid.zoom + kPageGap) * static_cast<float>(page - s.first);
}

}  // namespace

void PageGrid::begin_section(std::size_t page, const kavrin_core::document::page::PageSetup& next,
                             std::size_t section, bool opening) {
    // Spans from `page` on go first: this keeps the list sorted, and stacked_top then measures the
    // new top from the earlier spans alone.
    std::erase_if(spans, [&](const Span& s) { return s.first >= page; });
    spans.push_back(Span{page, next, stacked_top(*this, page), section, opening});
}

std::size_t PageGrid::section_of(std::size_t page) const {
    const auto after = std::ranges::upper_bound(spans, page, {}, &Span::first);
    return after == spans.begin() ? 0 : std::prev(after)->section;
}

// Spans of one section are walked back to the earliest. With spans of section 1 at pages 4 (its
// opening page) and 5, page 8 gives 4.
std::size_t PageGrid::section_start(std::size_t page) const {
    auto at = std::ranges::upper_bound(spans, page, {}, &Span::first);
    if (at == spans.begin()) return 0;
    --at;
    // A section's first page may be a span of its own.
    while (at != spans.begin() && std::prev(at)->section == at->section) --at;
    return at->first;
}

// Walks the spans in order, carrying the number of the current section's first page. With a start
// of 1 and a new section at page 3, the page before it has number 1 + 3 - 1 = 3, and
// next_page_number derives the section's first number from that.
std::size_t PageGrid::page_number(std::size_t page) const {
    std::size_t number = setup.number_start.value_or(1);
    std::size_t from = 0;
    std::size_t section = 0;
    for (const Span& s : spans) {
        if (s.first > page) break;
        // A second span of the same section must not count anew, and a span at page 0 is already
        // covered by the starting values.
        if (s.section == section || s.first == 0) continue;
        number = kavrin_core::document::page::next_page_number(number + (s.first - from) - 1, true, s.setup);
        from = s.first;
        section = s.section;
    }
    return number + (page - from);
}

// Keeps a gap on both outer sides too: two columns of 800 px pages need 2 * 824 + 24 = 1672 px.
// One column is given even when it does not fit.
std::size_t PageGrid::columns_for(float available) const {
    const float n = std::floor((available - kPageGap) / (widest() + kPageGap));
    return n >= 1.0f ? static_cast<std::size_t>(n) : 1;
}

ImVec2 PageGrid::page_origin(std::size_t page) const {
    if (web) return {0.0f, 0.0f};
    const std::size_t c = column_count();
    if (sections.empty())
        return {(page_width() + kPageGap) * static_cast<float>(page % c),
                (page_height() + kPageGap) * static_cast<float>(page / c)};
    const float wide = widest();
    const float x = (wide + kPageGap) * static_cast<float>(page % c) + (wide - page_width(page)) / 2.0f;
    if (c == 1) return {x, stacked_top(*this, page)};
    return {x, (tallest() + kPageGap) * static_cast<float>(page / c)};
}

ImVec2 PageGrid::content_origin(std::size_t page) const {
    if (web) return {kWebMargin * zoom, kWebMargin * zoom};
    const ImVec2 o = page_origin(page);
    const auto& m = setup_of(page).margins;
    return {o.x + m.left * kPxPerPt * zoom, o.y + m.top * kPxPerPt * zoom + shift(page)};
}

// A span's setup holds its bands' push in its margins.
float PageGrid::shift(std::size_t page) const {
    // Compares addresses, not values: only a page outside the spans gets the grid's own `setup`
    // back. setup_of must therefore go on returning a reference.
    if (web || &setup_of(page) != &setup) return 0.0f;
    return (page == 0 ? first_shift : later_shift) * kPxPerPt * zoom;
}

float PageGrid::rise(std::size_t page) const {
    if (web || &setup_of(page) != &setup) return 0.0f;
    return (page == 0 ? first_rise : later_rise) * kPxPerPt * zoom;
}

float PageGrid::content_width(std::size_t page) const {
    // At least 1 px, so margins wider than the page never give a zero or negative width.
    if (web) return std::max(view_width - 2.0f * kWebMargin * zoom, 1.0f);
    const auto& s = setup_of(page);
    return std::max((s.width - s.margins.left - s.margins.right) * kPxPerPt * zoom, 1.0f);
}

float PageGrid::content_height(std::size_t page) const {
    if (web) return std::numeric_limits<float>::infinity();
    const auto& s = setup_of(page);
    return std::max((s.height - s.margins.top - s.margins.bottom) * kPxPerPt * zoom, 1.0f);
}

ImVec2 PageGrid::size(std::size_t page_count, float content_h) const {
    if (web) return {view_width, content_h + 2.0f * kWebMargin * zoom};
    const std::size_t n = std::max<std::size_t>(page_count, 1);
    const std::size_t c = std::min(n, column_count());
    // Rounds up: 7 pages in 3 columns take 3 rows. The subtractions below remove the gap after the
    // last row and column.
    const std::size_t r = (n + c - 1) / c;
    if (sections.empty())
        return {(page_width() + kPageGap) * static_cast<float>(c) - kPageGap,
                (page_height() + kPageGap) * static_cast<float>(r) - kPageGap};
    const float wide = (widest() + kPageGap) * static_cast<float>(c) - kPageGap;
    // Tests column_count() and not `c`: a single page in a three-column grid has c == 1, yet
    // page_origin still places it in a cell of the tallest height.
    if (column_count() == 1) return {wide, stacked_top(*this, n - 1) + page_height(n - 1)};
    return {wide, (tallest() + kPageGap) * static_cast<float>(r) - kPageGap};
}

std::size_t PageGrid::page_at(ImVec2 p, std::size_t page_count) const {
    if (web || page_count == 0) return 0;
    if (!sections.empty() && column_count() == 1) {
        // The last page whose top is at or above the point (or the first).
        std::size_t low = 0, high = page_count - 1;
        while (low < high) {
            // Rounds the middle up. With low 4 and high 5 a middle of 4 would leave `low`
            // unchanged and loop forever.
            const std::size_t mid = low + (high - low + 1) / 2;
            if (stacked_top(*this, mid) <= p.y) low = mid;
            else high = mid - 1;
        }
        return low;
    }
    const float pitch_x = (sections.empty() ? page_width() : widest()) + kPageGap;
    const float pitch_y = (sections.empty() ? page_height() : tallest()) + kPageGap;
    const float row = std::max(std::floor(p.y / pitch_y), 0.0f);
    // A point beside the grid counts for the nearest column of its row.
    const float col = std::min(std::max(std::floor(p.x / pitch_x), 0.0f), static_cast<float>(column_count() - 1));
    const double index = static_cast<double>(row) * static_cast<double>(column_count()) + col;
    // Compares in double before converting, as a value too large for size_t has no defined
    // conversion. With 5 pages in 3 columns, row 1 and column 2 give 5, which becomes the last
    // page, 4.
    return index >= static_cast<double>(page_count - 1) ? page_count - 1 : static_cast<std::size_t>(index);
}

ImRect PageGrid::page_rect(std::size_t page, ImVec2 origin, float content_h) const {
    if (web) return ImRect(origin, ImVec2(origin.x + view_width, origin.y + content_h + 2.0f * kWebMargin * zoom));
    const ImVec2 o = page_origin(page);
    const ImVec2 min(origin.x + o.x, origin.y + o.y);
    return ImRect(min, ImVec2(min.x + page_width(page), min.y + page_height(page)));
}

std::vector<Shape> page_shapes(ImRect page, ImU32 border) {
    ImRect shadow = page;
    shadow.Translate(ImVec2(0.0f, 2.0f));
    return {
        Shape{shadow, IM_COL32(0, 0, 0, 28), 0.0f, 0, 12.0f},
        Shape{page, IM_COL32_WHITE, 0.0f, 0, 0.0f},
        Shape{page, 0, 1.0f, border, 0.0f},
    };
}

std::vector<Segment> corner_marks(ImRect a, ImU32 color, float len) {
    const ImVec2 tl = a.Min, br = a.Max, tr(a.Max.x, a.Min.y), bl(a.Min.x, a.Max.y);
    auto seg = [&](ImVec2 p, float dx, float dy) { return Segment{p, ImVec2(p.x + dx, p.y + dy), 1.0f, color}; };
    return {
        seg(tl, -len, 0), seg(tl, 0, -len),
        seg(tr, len, 0),  seg(tr, 0, -len),
        seg(bl, -len, 0), seg(bl, 0, len),
        seg(br, len, 0),  seg(br, 0, len),
    };
}

std::vector<std::size_t> visible_pages(const PageGrid& grid, ImVec2 origin, ImRect clip, std::size_t page_count) {
    if (grid.web) return {0};
    std::vector<std::size_t> out;
    if (page_count == 0) return out;
    auto meets = [&](std::size_t i) {
        const ImRect p = grid.page_rect(i, origin, 0.0f);
        return p.Min.x <= clip.Max.x && p.Max.x >= clip.Min.x && p.Min.y <= clip.Max.y && p.Max.y >= clip.Min.y;
    };
    if (!grid.sections.empty() && grid.column_count() == 1) {
        // Pages of their own heights: from the one at the clip's top down to the first below its bottom.
        for (std::size_t i = grid.page_at(ImVec2(0.0f, clip.Min.y - origin.y), page_count); i < page_count; ++i) {
            // Tops grow with the index in a single column, so no later page can meet the clip.
            if (grid.page_rect(i, origin, 0.0f).Min.y > clip.Max.y) break;
            if (meets(i)) out.push_back(i);
        }
        return out;
    }
    // Only the rows of pages that can meet the clip are looked at.
    const float height = grid.sections.empty() ? grid.page_height() : grid.tallest();
    const float pitch_y = height + kPageGap;
    const std::size_t cols = grid.column_count();
    const std::size_t rows = (page_count + cols - 1) / cols;
    // The first row whose bottom may reach the clip. The floor can take one row too many: height
    // 1000, pitch 1024 and a clip top at 2100 give row 1, which ends at 2024 and is left out by
    // meets().
    const float first = std::floor((clip.Min.y - origin.y - height) / pitch_y);
    const float last = std::floor((clip.Max.y - origin.y) / pitch_y);
    // Must come before the conversions below, since a negative float has no defined unsigned
    // value.
    if (last < 0.0f || first >= static_cast<float>(rows)) return out;
    const std::size_t r0 = first < 0.0f ? 0 : static_cast<std::size_t>(first);
    const std::size_t r1 = std::min(static_cast<std::size_t>(last), rows - 1);
    for (std::size_t r = r0; r <= r1; ++r)
        for (std::size_t c = 0; c < cols; ++c) {
            const std::size_t i = r * cols + c;
            if (i >= page_count) break;
            if (meets(i)) out.push_back(i);
        }
    return out;
}

void paint(ImDrawList* list, const Shape& s) {
    if (s.blur > 0.0f) {
        // A soft edge from a few widening layers of the fill's alpha.
        constexpr int kLayers = 4;
        // Each layer gets a quarter of the alpha, so they add up to about the fill's where all
        // overlap: 28 gives four layers of 7. With a blur of 12 they reach 0, 1.5, 3 and 4.5 px
        // beyond the rectangle.
        const float alpha = static_cast<float>((s.fill >> IM_COL32_A_SHIFT) & 0xFF) / kLayers;
        const ImU32 layer = (s.fill & ~IM_COL32_A_MASK) | (static_cast<ImU32>(alpha) << IM_COL32_A_SHIFT);
        for (int i = 0; i < kLayers; ++i) {
            const float grow = s.blur * 0.5f * static_cast<float>(i) / kLayers;
            list->AddRectFilled(ImVec2(s.rect.Min.x - grow, s.rect.Min.y - grow),
                                ImVec2(s.rect.Max.x + grow, s.rect.Max.y + grow), layer, grow);
        }
        return;
    }
    // A fill of alpha 0 is skipped, so the border shape draws its stroke alone.
    if (s.fill & IM_COL32_A_MASK) list->AddRectFilled(s.rect.Min, s.rect.Max, s.fill);
    if (s.stroke_width > 0.0f) list->AddRect(s.rect.Min, s.rect.Max, s.stroke, 0.0f, 0, s.stroke_width);
}

void paint(ImDrawList* list, const Segment& s) { list->AddLine(s.a, s.b, s.color, s.width); }

}  // namespace kavrin_desktop::editor::page
