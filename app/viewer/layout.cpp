/*
 * Computes where pages lie in a scrolled strip and which of them to show, and reads typed page
 * numbers. PageLayout::make stacks the pages from top to bottom, and the lookups then search the
 * ascending tops it stored. The functions hold no state, and indexes are 0-based with exclusive
 * range ends.
 */
#include "app/viewer/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/document/unicode.h"

namespace kavrin_desktop::viewer::layout {

namespace {

// page is the upright size. On a 100 by 200 page, (10, 20) at R90 lands at (180, 10).
Vec2 map_point(Rotation rotation, Vec2 p, Vec2 page) {
    switch (rotation) {
        case Rotation::R0: return p;
        case Rotation::R90: return {page.y - p.y, p.x};
        case Rotation::R180: return {page.x - p.x, page.y - p.y};
        case Rotation::R270: return {p.y, page.x - p.x};
    }
    return p;
}

// A NaN side gives way to the other corner's coordinate.
float lower(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
float upper(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

}  // namespace

// Turning can exchange the corners, so min and max are sorted again afterwards.
RectF map_rect(Rotation rotation, RectF rect, Vec2 page) {
    Vec2 a = map_point(rotation, rect.min, page);
    Vec2 b = map_point(rotation, rect.max, page);
    return {{lower(a.x, b.x), lower(a.y, b.y)}, {upper(a.x, b.x), upper(a.y, b.y)}};
}

PageLayout PageLayout::make(std::span<const std::pair<float, float>> sizes, float zoom, Rotation rotation,
                            float gap) {
    PageLayout out;
    out.tops.reserve(sizes.size());
    out.sizes.reserve(sizes.size());
    bool swap = swaps_sides(rotation);
    // A gap precedes the first page and follows each one. Two pages 200 high at zoom 0.5 with gap
    // 16 get tops 16 and 132 and a total height of 248.
    float top = gap;
    float width = 0;
    for (auto [w, h] : sizes) {
        float dw = (swap ? h : w) * zoom;
        float dh = (swap ? w : h) * zoom;
        out.tops.push_back(top);
        out.sizes.emplace_back(dw, dh);
        top += dh + gap;
        if (dw > width) width = dw;
    }
    out.total_height = top;
    out.width = width;
    return out;
}

std::size_t index_at(std::span<const float> tops, float y) {
    if (tops.empty()) return 0;
    std::size_t count = 0;
    // A y equal to a top belongs to that page, and the gap below a page counts as that page. NaN
    // leaves the count at 0 and yields the first index.
    if (!std::isnan(y)) count = static_cast<std::size_t>(std::upper_bound(tops.begin(), tops.end(), y) - tops.begin());
    return std::min(count == 0 ? 0 : count - 1, tops.size() - 1);
}

std::size_t PageLayout::page_at(float y) const { return index_at(tops, y); }

std::pair<std::size_t, std::size_t> PageLayout::visible(float top, float bottom) const {
    if (tops.empty()) return {0, 0};
    return {page_at(top), page_at(bottom) + 1};
}

float clamp_zoom(float zoom) {
    if (std::isnan(zoom)) return zoom;
    return std::min(std::max(zoom, kMinZoom), kMaxZoom);
}

float fit_width_zoom(float widest, float available) {
    // Written as a negation so that NaN is caught along with zero and negative widths.
    if (!(widest > 0)) return 1.0f;
    return std::clamp((available - 32) / widest, kMinZoom, kMaxZoom);
}

std::pair<std::size_t, std::size_t> keep_window(std::pair<std::size_t, std::size_t> range, std::size_t keep,
                                                std::size_t count) {
    std::size_t start = range.first > keep ? range.first - keep : 0;
    // The first test keeps the subtraction from wrapping below zero. Range 3 to 5 with keep 2 and
    // count 6 becomes 1 to 6.
    std::size_t end = range.second > count || count - range.second < keep ? count : range.second + keep;
    return {start, end};
}

}  // namespace kavrin_desktop::viewer::layout

namespace kavrin_desktop::viewer::page_field {

std::optional<std::size_t> parse_page(std::string_view text, std::size_t page_count) {
    if (page_count == 0) return std::nullopt;
    text = kavrin_core::document::unicode::trim_white_space(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying, so a number too large for 64 bits is rejected instead of
        // wrapping.
        if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    // Zero goes to the first page, and numbers past the end go to the last: 99 of 12 gives index
    // 11.
    if (n == 0) return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(n, page_count)) - 1;
}

}  // namespace kavrin_desktop::viewer::page_field
