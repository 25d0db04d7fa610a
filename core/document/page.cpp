/*
 * Converts between named papers and page sizes in points, and derives the endnote page from the
 * body's.
 */
#include "core/document/page.h"

#include <algorithm>
#include <cmath>

namespace kavrin_core::document::page {

PaperSides sides(Paper paper) {
    switch (paper) {
        case Paper::A4: return {595.27563f, 841.8898f};
        case Paper::Letter: return {612.0f, 792.0f};
        case Paper::A5: return {419.52756f, 595.27563f};
        case Paper::Legal: return {612.0f, 1008.0f};
    }
    // Reached only by a value outside the enum, which gets A4.
    return {595.27563f, 841.8898f};
}

PageSetup PageSetup::make(Paper paper, bool landscape) {
    PaperSides s = sides(paper);
    PageSetup page;
    page.width = landscape ? s.long_side : s.short_side;
    page.height = landscape ? s.short_side : s.long_side;
    return page;
}

std::optional<Paper> PageSetup::paper() const {
    float short_side = std::min(width, height);
    float long_side = std::max(width, height);
    for (Paper p : {Paper::A4, Paper::Letter, Paper::A5, Paper::Legal}) {
        PaperSides s = sides(p);
        // Both sides must match: 595 x 842 differs from A4 by about 0.28 and 0.11, so it is A4.
        if (std::fabs(s.short_side - short_side) <= 2.0f && std::fabs(s.long_side - long_side) <= 2.0f) return p;
    }
    return std::nullopt;
}

PageSetup endnote_page(const PageSetup& body) {
    // 2 cm in points, about 56.69.
    constexpr float kMargin = 72.0f * 2.0f / 2.54f;
    // Copying first keeps the body's size, numbering, start and header and footer distances; only
    // the four margins change.
    PageSetup out = body;
    out.margins.top = out.margins.right = out.margins.bottom = out.margins.left = kMargin;
    return out;
}

}  // namespace kavrin_core::document::page
