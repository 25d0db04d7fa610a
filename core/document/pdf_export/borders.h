// The lines of a bordered paragraph's box on a page.
#pragma once

#include "core/document/paragraph.h"
#include "core/document/pdf_export/layout.h"

namespace kavrin_core::document::pdf_export {

// One page's part of a paragraph in its box, page points: the text's left and
// right edges, its first line's top and last line's bottom. A part that opens
// the box (its first paragraph, or the first on a page that cuts the box)
// draws the top line, one that closes it the bottom line; else the sides reach
// `above` and `below`, where the paragraphs beside it in the box begin and end.
struct BoxPart {
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    bool opens = true, closes = true;
    float above = 0.0f, below = 0.0f;
};

void box_rules(Page& items, const ParagraphBorders& borders, const BoxPart& part);

}  // namespace kavrin_core::document::pdf_export
