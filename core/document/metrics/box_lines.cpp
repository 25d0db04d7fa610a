#include "core/document/metrics/box_lines.h"

#include <algorithm>

#include "core/document/metrics/metrics.h"

namespace kavrin_core::document::metrics {

namespace {

// A line's strokes from the text outward: each one's middle and outer edge,
// points from the line's inner side, and its width.
struct Ring {
    float middle, outer, width;
};

std::vector<Ring> rings(const BorderLine& line) {
    const float w = border_width(line);
    if (line.style == BorderStyle::Double)
        return {{line.width / 2.0f, line.width, line.width}, {w - line.width / 2.0f, w, line.width}};
    return {{w / 2.0f, w, w}};
}

// Where ring `k` of a side ends a line across it: the outer edge of the side's
// ring of that rank (its outermost when it has fewer), points from the text.
float reach(const std::optional<BorderLine>& side, std::size_t k) {
    if (!side) return 0.0f;
    const std::vector<Ring> r = rings(*side);
    return side->space + r[std::min(k, r.size() - 1)].outer;
}

// A side that only keeps room (an ODT's padding without a line) draws nothing.
bool drawn(const std::optional<BorderLine>& line) { return line && line->style != BorderStyle::None; }

}  // namespace

std::span<const float> border_dashes(BorderStyle style) {
    static constexpr float kDotted[] = {0.5f, 1.0f}, kDashed[] = {8.0f, 2.5f}, kSmallGap[] = {3.0f, 1.0f},
                           kDashDot[] = {8.0f, 2.5f, 2.5f, 2.5f}, kDashDotDot[] = {8.0f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f};
    switch (style) {
    case BorderStyle::Dotted: return kDotted;
    case BorderStyle::Dashed: return kDashed;
    case BorderStyle::DashSmallGap: return kSmallGap;
    case BorderStyle::DashDot: return kDashDot;
    case BorderStyle::DashDotDot: return kDashDotDot;
    default: return {};
    }
}

std::vector<BoxStroke> box_strokes(const ParagraphBorders& b, const BoxEdges& part, float scale) {
    std::vector<BoxStroke> out;
    const auto colour = [](const BorderLine& l) { return l.colour; };
    // A line across the box, `up` the way from the text to the line.
    const auto across = [&](const BorderLine& line, float edge, float up) {
        const std::vector<Ring> r = rings(line);
        for (std::size_t k = 0; k < r.size(); ++k) {
            const float y = edge + up * (line.space + r[k].middle) * scale;
            const float x0 = part.left - reach(b.left, k) * scale, x1 = part.right + reach(b.right, k) * scale;
            // Drawn round the box as LibreOffice draws it, so the dashes start where its do: the
            // bottom line right to left.
            if (up > 0.0f) out.push_back({x1, y, x0, y, r[k].width * scale, colour(line), border_dashes(line.style)});
            else out.push_back({x0, y, x1, y, r[k].width * scale, colour(line), border_dashes(line.style)});
        }
    };
    if (part.opens && drawn(b.top)) across(*b.top, part.top, -1.0f);
    if (!part.opens && drawn(b.between)) across(*b.between, part.top, -1.0f);
    if (part.closes && drawn(b.bottom)) across(*b.bottom, part.bottom, 1.0f);
    const auto side = [&](const BorderLine& line, float edge, float out_way) {
        const std::vector<Ring> r = rings(line);
        for (std::size_t k = 0; k < r.size(); ++k) {
            const float x = edge + out_way * (line.space + r[k].middle) * scale;
            const float y0 = part.opens ? part.top - reach(b.top, k) * scale : part.above;
            const float y1 = part.closes ? part.bottom + reach(b.bottom, k) * scale : part.below;
            // The right side downward, the left one upward.
            const float from = out_way > 0.0f ? y0 : y1, to = out_way > 0.0f ? y1 : y0;
            out.push_back({x, from, x, to, r[k].width * scale, colour(line), border_dashes(line.style)});
        }
    };
    if (drawn(b.left)) side(*b.left, part.left, -1.0f);
    if (drawn(b.right)) side(*b.right, part.right, 1.0f);
    return out;
}

}  // namespace kavrin_core::document::metrics
