// The page layout of the PDF export: the document's blocks set on pages as
// ordered drawing items, with paragraph spacing, page breaks, framed table rows,
// footnotes at the foot of the page that refers to them, endnotes after the
// body, and a header and footer
// per page. Points from the page's top-left corner, y downwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <span>
#include <vector>

#include "core/document/document.h"
#include "core/document/list_numbering.h"
#include "core/document/pdf_export/cells.h"
#include "core/document/pdf_export/faces.h"
#include "core/document/pdf_export/typeset.h"

namespace kavrin_core::document::pdf_export {

namespace item {
struct Text {
    std::string text;  // never blank
    Look look;
    float x, y;  // baseline start, shift included
    // Right to left in display order, brackets mirrored: the text layer names each
    // mirrored character by the one it stands for.
    bool mirrored = false;
};
struct Fill {
    float x0, y0, x1, y1;
    Rgb color;
};
// A filled polygon, corners in order; of several rings (filled even-odd) when
// `rings` says where each after the first starts.
struct Area {
    std::vector<std::pair<float, float>> points;
    Rgb color;
    std::vector<std::uint32_t> rings;
};
struct Frame {
    float x0, y0, x1, y1, width;
    Rgb color;
};
struct Rule {
    float x0, y0, x1, y1, width;
    Rgb color;
    std::span<const float> dashes{};  // points on and off; static storage
};
struct Image {
    float x0, y0, x1, y1;
    std::size_t image;  // into Document::images
};
struct Link {
    float x0, y0, x1, y1;
    Symbol target;
};
}  // namespace item
using Item = std::variant<item::Text, item::Fill, item::Frame, item::Rule, item::Image, item::Link, item::Area>;
using Page = std::vector<Item>;

// The text width and the body height of a page setup, each at least 36.
float text_width(const PageSetup& page);
float body_height(const PageSetup& page);

struct Laid {
    std::vector<Page> pages;
    FaceSet faces;
    std::vector<std::size_t> note_pages;  // by note: the page its reference stands on
    std::vector<PageSetup> setups;  // each page's: a section's own where the file gives one
    std::vector<PageFields> numbers;  // each page's number as its section counts it, and the count
};

// The document laid out on its pages; footnotes numbered by page take the pages a
// first pass gave their references.
Laid lay_out(const Document& document, const fonts::FontCatalog& catalog);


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

class Layout {
public:
    Layout(Typesetter typesetter, PageSetup page);

    // Lays out the whole document; at least one page.
    Laid run() &&;
    // `previous` and `next`: the paragraphs beside it, where the blocks beside it are paragraphs.
    void paragraph(const Paragraph& paragraph, ListCounter& counters, const Paragraph* previous = nullptr,
                   const Paragraph* next = nullptr);
    // The page and the top of a line of that height, breaking the page when
    // needed; the `below` of its foot may lie past the page's.
    std::pair<std::size_t, float> place(float height, const std::vector<std::size_t>& notes, float below = 0.0f);
    void attach(std::vector<Line> lines);
    Stack stack(const std::vector<Paragraph>& paragraphs, float width, const Context& context, bool cell = false);
    void table(const Table& table);
    // Before the block at `index`: a new page when it holds a paragraph kept with
    // the next one (or its lines together) that would part from it here.
    void keep_with_next(std::size_t index, const ListCounter& counters);

private:
    struct CellLaid {
        float offset, width;
        Stack stack;
        // The room inside its edges, its own sides over the table's.
        float top = 0.0f, bottom = 0.0f, left = 0.0f;
        // A cell merged down: its frame stays open towards the rows it shares.
        bool open_above = false, open_below = false;
    };
    struct RowLaid {
        std::vector<CellLaid> cells;
        float height = 0.0f;
        std::vector<std::size_t> notes;
    };
    // `runs_down`: per cell, whether it is part of a merge down (its first, whose
    // text runs on over the rows below, or one it covers), which the row's height leaves out.
    RowLaid lay_row(const Row& row, const std::vector<float>& widths, const std::vector<bool>& runs_down = {});
    // A merge whose lines its alignment moved down by `shift`: cell `cell` of row `row` over the rows to `last`.
    struct Shifted {
        std::size_t row = 0, cell = 0, last = 0;
        float shift = 0.0f;
    };
    // Spreads each merged-down cell's lines over the rows it covers.
    std::vector<Shifted> merge_down(const Table& table, std::vector<RowLaid>& rows);
    // Those lines (offsets from the merge's top) over the rows r to last, each row taking the lines that end in it.
    static void spread(const Table& table, std::vector<RowLaid>& rows, std::size_t r, std::size_t c, std::size_t last,
                       std::vector<std::pair<float, Line>> lines);
    static void top_merge(const Table& table, std::vector<RowLaid>& rows, const Shifted& merge);
    static RowLaid at_page_top(const RowLaid& row);
    void put_row(const RowLaid& row, std::size_t page, float top);
    // The frame of one cell, when the table is ruled.
    void frame(std::size_t page, float x0, float y0, float x1, float y1, bool open_above = false,
               bool open_below = false);
    // `under`: the rule below the row, which stays on the page with each piece of it.
    void split_row(const RowLaid& row, const std::vector<RowLaid>& headers, float under);
    void repeat(const std::vector<RowLaid>& headers);
    std::vector<Line> footnote_lines(const std::vector<std::size_t>& notes);
    float need_of(float height, const std::vector<Line>& notes) const;
    // `starts_section`: the page is its section's first, which may show bands of its own.
    void new_page(bool starts_section = false);
    void mark_note_pages(const std::vector<std::size_t>& notes);
    void push_by_bands();
    Page& page_items(std::size_t index);
    void decorate(std::size_t page, const PageFields& fields);
    // A block's heights for keep_with_next: its space before, all its lines, its
    // first two lines (a table's first row), its space after.
    struct Kept {
        float before = 0.0f, whole = 0.0f, start = 0.0f, after = 0.0f;
    };
    Kept kept_heights(std::size_t index, ListCounter& counters);
    std::vector<std::pair<std::size_t, Kept>> kept_;  // measured blocks ahead, by index

    Typesetter typesetter_;
    std::vector<Page> pages_;
    std::vector<std::vector<Line>> notes_;
    std::vector<Line> pending_;
    std::vector<std::size_t> note_pages_;
    PageSetup page_;
    std::size_t page_index_ = 0;
    float body_height_;  // the current page's
    float top_;          // the current page's body top
    // The body's top and height on the first page, on every other, and on even pages
    // where they show bands of their own.
    struct Extent {
        float top, height;
    };
    Extent first_, other_, even_;
    // Each page begun so far: its section's page setup and its body.
    struct Frame {
        PageSetup setup;
        Extent body;
        const HeaderFooter* bands = nullptr;  // none on the endnotes' pages
        bool opens = false;                   // its section's first page
    };
    std::vector<Frame> frames_;
    // The bands of the section laid out now: on every page, and on its first and its even
    // pages where it has their own.
    const HeaderFooter* every_band_ = nullptr;
    const HeaderFooter* first_band_ = nullptr;
    const HeaderFooter* even_band_ = nullptr;
    std::size_t number_ = 0;  // the shown number of the page begun last
    void take_setup(const PageSetup& setup);
    float y_ = 0.0f;
    // Nothing placed yet on a page begun by the document's start or a page break: a paragraph's
    // space before counts at its top there, and only there.
    bool broken_ = true;
    float last_extra_ = 0.0f;  // what the last body line's spacing above single added to it
    // A bordered paragraph's last part whose box goes on in the next paragraph.
    struct BoxTail {
        std::size_t page;
        BoxPart part;
        const ParagraphBorders* borders;
    };
    std::optional<BoxTail> box_tail_;
    void close_box_tail();
    bool bands_ = true;  // the pages begun now show the header and footer
    float notes_height_ = 0.0f;
    // The table being laid out: the room inside its cells and its rules.
    float inset_top_ = 4.0f, inset_bottom_ = 4.0f, inset_left_ = 4.0f, inset_right_ = 4.0f;
    float rule_ = 0.0f;  // the line above the row being laid, in `inset_top_` and above each cell's own top
    bool ruled_ = true;
    bool own_tops_ = false;
    float table_left_ = 0.0f;  // the table's left edge on the page
};

namespace layout {
// Appends the items of a line whose box starts at (x, y).
void emit(const std::vector<Loaded>& faces, Page& items, const Line& line, float x, float y);
// An object's drawing in its box from (x, y), `width` wide.
void sketch(const std::vector<Loaded>& faces, Page& items, const Sketch& drawn, float x, float y, float width);
}  // namespace layout

}  // namespace kavrin_core::document::pdf_export
