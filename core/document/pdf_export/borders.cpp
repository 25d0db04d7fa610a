/*
 * Turns a bordered paragraph's box into rules appended to a page's items, with y growing
 * downwards. The part's flags choose which horizontal lines it gets, and the side lines run the
 * height that leaves.
 */
#include "core/document/pdf_export/borders.h"

namespace kavrin_core::document::pdf_export {

namespace {

// A side without a drawn style still takes its width and space.
float room(const std::optional<BorderLine>& line) { return line ? line->width + line->space : 0.0f; }

// The casts keep the low byte: 0x336699 gives 0x33, 0x66 and 0x99.
Rgb colour_of(const BorderLine& line) {
    return Rgb{static_cast<std::uint8_t>(line.colour >> 16), static_cast<std::uint8_t>(line.colour >> 8),
               static_cast<std::uint8_t>(line.colour)};
}

// A side that only keeps room draws nothing.
bool drawn(const std::optional<BorderLine>& line) { return line && line->style != BorderStyle::None; }

}  // namespace

void box_rules(Page& items, const ParagraphBorders& b, const BoxPart& part) {
    // Each line stands its space outside the text, its middle half its width further.
    const float x0 = part.left - room(b.left), x1 = part.right + room(b.right);
    // Where the box goes on from another part, the sides start at the given edge instead of a
    // border.
    const float y0 = part.opens ? part.top - room(b.top) : part.above;
    const float y1 = part.closes ? part.bottom + room(b.bottom) : part.below;
    const auto across = [&](const BorderLine& line, float y) {
        items.push_back(item::Rule{x0, y, x1, y, line.width, colour_of(line)});
    };
    // With top 100, space 4 and width 2 the line's middle is at 95, while the sides start at its
    // outer edge, 94.
    if (part.opens && drawn(b.top)) across(*b.top, part.top - b.top->space - b.top->width / 2.0f);
    // Drawn by the lower part alone, so a line between two parts appears once.
    if (!part.opens && drawn(b.between)) across(*b.between, part.top - b.between->space - b.between->width / 2.0f);
    if (part.closes && drawn(b.bottom)) across(*b.bottom, part.bottom + b.bottom->space + b.bottom->width / 2.0f);
    if (drawn(b.left)) {
        const float x = part.left - b.left->space - b.left->width / 2.0f;
        items.push_back(item::Rule{x, y0, x, y1, b.left->width, colour_of(*b.left)});
    }
    if (drawn(b.right)) {
        const float x = part.right + b.right->space + b.right->width / 2.0f;
        items.push_back(item::Rule{x, y0, x, y1, b.right->width, colour_of(*b.right)});
    }
}

}  // namespace kavrin_core::document::pdf_export
