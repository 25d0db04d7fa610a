// Page geometry: margins, page size and the known paper sizes. Lengths in points.
#pragma once

#include <cstddef>
#include <optional>

#include "core/document/paragraph.h"

namespace kavrin_core::document::page {

struct Margins {
    float top = 72.0f;
    float right = 72.0f;
    float bottom = 72.0f;
    float left = 72.0f;
    float header = 35.4f;  // top edge of the page to the header
    float footer = 35.4f;  // bottom edge of the page to the footer

    bool operator==(const Margins&) const = default;
};

enum class Paper { A4, Letter, A5, Legal };

struct PaperSides {
    float short_side;
    float long_side;
};

PaperSides sides(Paper paper);

// The default is A4 portrait with 72-point margins.
struct PageSetup {
    Margins margins;
    float width = 595.27563f;
    float height = 841.8898f;
    // The section's page numbers: its first page's (none: on from the page before) and
    // how they are written (none: decimal).
    std::optional<std::size_t> number_start;
    std::optional<NumberFormat> number_format;
    // Where a section after a break starts: on the next page, or on the next odd or even
    // one (counted from the document's first page), a blank page before it where needed.
    enum class Start : std::uint8_t { NextPage, OddPage, EvenPage };
    Start start = Start::NextPage;

    // A page of that paper with the default margins; landscape exchanges the sides.
    static PageSetup make(Paper paper, bool landscape);
    bool is_landscape() const { return width > height; }
    // The paper whose sides are each within 2 points of the page's, orientation
    // ignored; absent for a custom size.
    std::optional<Paper> paper() const;

    bool operator==(const PageSetup&) const = default;
};

// The page endnotes are set on after the body: the body's paper with 2 cm margins all
// round, drawn without header or footer, as LibreOffice sets them.
PageSetup endnote_page(const PageSetup& body);

// The number of the page after one numbered `previous` (0 before the first page): its
// section's start where it `opens` a section that restarts, else one on.
// Whether a section of `setup` opening on the document's page `page` (1 for the first)
// needs a blank page before it to start on its side.
constexpr bool needs_blank_before(std::size_t page, const PageSetup& setup) {
    return (setup.start == PageSetup::Start::OddPage && page % 2 == 0) ||
           (setup.start == PageSetup::Start::EvenPage && page % 2 == 1);
}

constexpr std::size_t next_page_number(std::size_t previous, bool opens, const PageSetup& setup) {
    return opens && setup.number_start ? *setup.number_start : previous + 1;
}

}  // namespace kavrin_core::document::page
