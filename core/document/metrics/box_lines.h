// The strokes that draw a bordered paragraph's box, shared by the export and
// the editor so that both draw each line where LibreOffice draws it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/document/paragraph.h"

namespace kavrin_core::document::metrics {

// A line's dash pattern, points on and off (empty for a solid line): the same
// whatever the line's width, as LibreOffice draws them.
std::span<const float> border_dashes(BorderStyle style);

// One page's part of a box, in the caller's units (`scale` of them to a point):
// the text's left and right edges, its first line's top and last line's bottom.
// A part that opens the box draws the top line, one that closes it the bottom
// line; else the sides reach `above` and `below`.
struct BoxEdges {
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    bool opens = true, closes = true;
    float above = 0.0f, below = 0.0f;
};

struct BoxStroke {
    float x0, y0, x1, y1;
    float width;  // the caller's units
    std::uint32_t colour;
    std::span<const float> dashes;  // points
};

// The strokes of the part: a double line's two rings each close on the sides'
// ring of the same rank, as LibreOffice joins them.
std::vector<BoxStroke> box_strokes(const ParagraphBorders& borders, const BoxEdges& part, float scale = 1.0f);

}  // namespace kavrin_core::document::metrics
