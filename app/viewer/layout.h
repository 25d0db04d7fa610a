// The geometry of a page strip: where each page sits at a zoom and rotation,
// which pages a viewport touches, and the zoom bounds. Built afresh every frame.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <span>
#include <utility>
#include <vector>

namespace kavrin_desktop::viewer::layout {

struct Vec2 {
    float x = 0, y = 0;
    bool operator==(const Vec2&) const = default;
};

struct RectF {
    Vec2 min, max;
    bool operator==(const RectF&) const = default;
};

// Quarter turns clockwise about the page's centre.
enum class Rotation : unsigned char { R0 = 0, R90 = 1, R180 = 2, R270 = 3 };

inline Rotation next(Rotation r) { return static_cast<Rotation>((static_cast<unsigned>(r) + 1) % 4); }
inline bool swaps_sides(Rotation r) { return r == Rotation::R90 || r == Rotation::R270; }

// A rectangle on the upright page of size `page` in the coordinates of the turned page.
RectF map_rect(Rotation rotation, RectF rect, Vec2 page);

struct PageLayout {
    std::vector<float> tops;                      // y of each page's top edge
    std::vector<std::pair<float, float>> sizes;  // displayed (width, height)
    float total_height = 0;
    float width = 0;  // widest displayed page

    static PageLayout make(std::span<const std::pair<float, float>> sizes, float zoom, Rotation rotation, float gap);
    // The page at or nearest above y.
    std::size_t page_at(float y) const;
    // [first, end) of the pages a viewport from top to bottom touches.
    std::pair<std::size_t, std::size_t> visible(float top, float bottom) const;
};

// The index of the last top at or above y, 0 when none is (tops ascending).
std::size_t index_at(std::span<const float> tops, float y);

inline constexpr float kGap = 16;
inline constexpr float kMinZoom = 0.25f;
inline constexpr float kMaxZoom = 5.0f;

float clamp_zoom(float zoom);
float fit_width_zoom(float widest, float available);
std::pair<std::size_t, std::size_t> keep_window(std::pair<std::size_t, std::size_t> range, std::size_t keep,
                                                std::size_t count);

}  // namespace kavrin_desktop::viewer::layout

namespace kavrin_desktop::viewer::page_field {

// A typed 1-based page number as a 0-based index, pulled into the document.
std::optional<std::size_t> parse_page(std::string_view text, std::size_t page_count);

}  // namespace kavrin_desktop::viewer::page_field
