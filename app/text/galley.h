// A laid-out block of text: rows of glyphs, exactly one glyph per character of
// the job's text (line feeds excepted: a row that ends in one says so), so that
// character offsets into the text are positions in the galley. Rows can be
// moved after layout; the queries follow them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/text/format.h"
#include "app/text/metrics.h"

namespace kavrin_desktop::text {

struct Glyph {
    char32_t ch = 0;
    float x = 0.0f;        // left edge, relative to the row's left edge
    float advance = 0.0f;
    float y = 0.0f;        // top of the font's em box, relative to the row's top
    std::uint32_t section = 0;
};

// A row's glyphs, shared between the cached layout of a paragraph and every
// block it is joined into: rows are moved, their glyphs never change.
class GlyphList {
public:
    GlyphList() = default;
    explicit GlyphList(std::vector<Glyph> glyphs)
        : glyphs_(std::make_shared<const std::vector<Glyph>>(std::move(glyphs))) {}

    std::size_t size() const { return glyphs_ ? glyphs_->size() : 0; }
    bool empty() const { return size() == 0; }
    const Glyph& operator[](std::size_t i) const { return (*glyphs_)[i]; }
    const Glyph& front() const { return glyphs_->front(); }
    const Glyph& back() const { return glyphs_->back(); }
    const Glyph* begin() const { return glyphs_ ? glyphs_->data() : nullptr; }
    const Glyph* end() const { return glyphs_ ? glyphs_->data() + glyphs_->size() : nullptr; }

private:
    std::shared_ptr<const std::vector<Glyph>> glyphs_;
};

struct Row {
    GlyphList glyphs;
    ImRect rect;  // relative to the galley's origin
    bool ends_with_newline = false;
    std::uint32_t section_base = 0;  // added to a glyph's section to index the galley job's sections

    std::uint32_t section_of(const Glyph& g) const { return g.section + section_base; }

    // Characters the row covers: its glyphs plus the line feed that ends it.
    std::size_t char_count() const { return glyphs.size() + (ends_with_newline ? 1 : 0); }
    float width() const { return rect.GetWidth(); }
    float height() const { return rect.GetHeight(); }
    void translate(ImVec2 d) { rect.Translate(d); }
};

// A character position in rows: the row and the glyph index inside it.
struct RowCursor {
    std::size_t row = 0;
    std::size_t column = 0;
    bool operator==(const RowCursor&) const = default;
};

struct Galley {
    std::shared_ptr<const LayoutJob> job;
    std::vector<Row> rows;  // at least one
    ImRect rect;            // union of the rows
    std::size_t chars = 0;  // characters of the job's text

    // Row and column of a character offset (clamped to the text); an offset at a
    // wrap boundary belongs to the start of the next row.
    RowCursor cursor_of(std::size_t offset) const;
    std::size_t offset_of(RowCursor cursor) const;
    // The character offset where the row starts.
    std::size_t row_start(std::size_t row) const;
    // A thin rectangle left of the character at `offset` (after the last glyph
    // at the end of a row), the row's height.
    ImRect caret_rect(std::size_t offset) const;
    // The character offset nearest to a point: the row under (or nearest to) its
    // y, then the glyph edge nearest to its x.
    std::size_t offset_at(ImVec2 point) const;
    // The offset in `row` nearest to x.
    std::size_t offset_in_row(std::size_t row, float x) const;
    // Recomputes `rect` from the rows.
    void update_rect();
};

// Lays the job out with `metrics`. Never fails: an empty text gives one empty row.
Galley layout(TextMetrics& metrics, std::shared_ptr<const LayoutJob> job);
Galley layout(TextMetrics& metrics, LayoutJob job);

// Characters of the text the way the layout and the editing operations count them:
// every byte that starts a character (not 10xxxxxx) begins one.
std::vector<char32_t> decode_chars(std::string_view text);

}  // namespace kavrin_desktop::text
