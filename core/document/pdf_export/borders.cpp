#include "core/document/pdf_export/borders.h"

#include "core/document/metrics/box_lines.h"

namespace kavrin_core::document::pdf_export {

void box_rules(Page& items, const ParagraphBorders& b, const BoxPart& part) {
    const metrics::BoxEdges edges{part.left,  part.right,  part.top,   part.bottom,
                                  part.opens, part.closes, part.above, part.below};
    for (const metrics::BoxStroke& s : metrics::box_strokes(b, edges)) {
        const Rgb colour{static_cast<std::uint8_t>(s.colour >> 16), static_cast<std::uint8_t>(s.colour >> 8),
                         static_cast<std::uint8_t>(s.colour)};
        items.push_back(item::Rule{s.x0, s.y0, s.x1, s.y1, s.width, colour, s.dashes});
    }
}

}  // namespace kavrin_core::document::pdf_export
