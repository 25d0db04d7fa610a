// A laid-out block of text: rows of glyphs, exactly one glyph per character of
// the job's text (line feeds excepted: a row that ends in one says so), so that
// character offsets into the text are positions in the galley. Rows can be
// moved after layout; the queries follow them.
// Shaped text (conjuncts, reordered vowel signs, emoji sequences) is drawn by
// clusters: a cluster's first character carries the cluster's width and the
// font glyphs that draw it; its other characters take no room and draw nothing,
// and the caret never stands between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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
    // Shaped clusters: 0 for a character drawn as itself; else the cluster's drawn
    // glyphs (first << 8 | count) on its first character, kInsideCluster on the others.
    std::uint32_t cluster = 0;

    // A tab is never shaped: its `cluster` holds the leader mark its room is drawn with (0: none).
    static constexpr std::uint32_t kInsideCluster = 0xFFFFFFFFu;
    bool inside_cluster() const { return cluster == kInsideCluster; }
    bool heads_cluster() const { return cluster != 0 && cluster != kInsideCluster && ch != U'\t'; }
    char32_t leader() const { return ch == U'\t' ? static_cast<char32_t>(cluster) : 0; }
    std::uint32_t drawn_first() const { return cluster >> 8; }
    std::uint32_t drawn_count() const { return cluster & 0xFFu; }
};

// A font glyph of a shaped cluster, placed from its first character's pen (px, y down).
struct DrawnGlyph {
    std::uint32_t face = 0;
    std::uint32_t glyph = 0;
    float x = 0.0f;
    float y = 0.0f;
};

// Rows of a very long text keep no glyphs: each row is laid out again when its
// glyphs are asked for, and a few recently asked rows are kept.
class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    // The row's glyphs (as many as the row holds) and its shaped clusters' glyphs.
    virtual const Glyph* glyphs(std::uint32_t row) const = 0;
    virtual const DrawnGlyph* drawn(std::uint32_t row) const = 0;
};

// A row's glyphs: a view of the glyphs its galley holds (or of the galley it
// was joined from, which the joined galley keeps), so rows copy as plain
// values when paragraphs are joined and moved.
class GlyphList {
public:
    GlyphList() = default;
    GlyphList(const Glyph* data, std::size_t size) : data_(data), size_(static_cast<std::uint32_t>(size)) {}
    GlyphList(const GlyphSource* source, std::uint32_t row, std::size_t size)
        : source_(source), row_(row), size_(static_cast<std::uint32_t>(size)) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Glyph& operator[](std::size_t i) const { return data()[i]; }
    const Glyph& front() const { return data()[0]; }
    const Glyph& back() const { return data()[size_ - 1]; }
    const Glyph* begin() const { return data(); }
    const Glyph* end() const { return data() + size_; }
    // The shaped clusters' glyphs of a row laid out again; null for a row that holds its glyphs.
    const DrawnGlyph* drawn() const { return source_ && size_ ? source_->drawn(row_) : nullptr; }
    bool kept_elsewhere() const { return source_ != nullptr; }

private:
    const Glyph* data() const { return source_ && size_ ? source_->glyphs(row_) : data_; }

    const Glyph* data_ = nullptr;
    const GlyphSource* source_ = nullptr;
    std::uint32_t row_ = 0;
    std::uint32_t size_ = 0;
};

struct Row {
    GlyphList glyphs;
    // The sections of the job the row was laid out from; a glyph's `section` indexes them.
    const Section* sections = nullptr;
    std::uint32_t section_count = 0;
    bool ends_with_newline = false;
    ImRect rect;  // relative to the galley's origin
    // The shaped clusters' glyphs the row's glyphs index (none without shaped text).
    const DrawnGlyph* drawn = nullptr;

    // The shaped clusters' glyphs its glyphs index, wherever the row keeps them.
    const DrawnGlyph* drawn_glyphs() const { return glyphs.kept_elsewhere() ? glyphs.drawn() : drawn; }
    // The format of one of the row's glyphs (the default one for a job without sections).
    const TextFormat& format_of(const Glyph& g) const;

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

// Where the rows of a long galley start in its text, counted from the first
// row as far as a caret was asked for and then halved into: the caret's row is
// asked every frame. A copy counts again; update_rect, which follows any change
// of the rows, drops the count.
class RowStarts {
public:
    RowStarts() = default;
    RowStarts(const RowStarts&) {}
    RowStarts& operator=(const RowStarts&) {
        starts_.reset();
        return *this;
    }
    RowStarts(RowStarts&&) noexcept = default;
    RowStarts& operator=(RowStarts&&) noexcept = default;
    void drop() { starts_.reset(); }
    // The row to walk on from to find `offset`, and where that row starts: no row
    // before it holds the offset. (0, 0) for a short galley.
    std::pair<std::size_t, std::size_t> walk_from(const std::vector<Row>& rows, std::size_t offset) const;
    // Where the row starts, or none for a short galley.
    std::optional<std::size_t> start_of(const std::vector<Row>& rows, std::size_t row) const;
    // The rows [from, was_end) of the counted ones are now [from, now_end) of `rows`, the
    // rows after them moved along unchanged: counted again only there.
    void replaced(std::size_t from, std::size_t was_end, std::size_t now_end, const std::vector<Row>& rows);

private:
    // Counts on until a counted row starts past `offset` or every row is counted.
    const std::vector<std::size_t>* counted(const std::vector<Row>& rows, std::size_t offset) const;
    // [row] of the rows counted so far; with every row counted, the text's end after them.
    mutable std::unique_ptr<std::vector<std::size_t>> starts_;
};

struct Galley {
    std::shared_ptr<const LayoutJob> job;  // what it was laid out from; none for rows joined from other galleys
    std::vector<Row> rows;  // at least one
    // What the rows' glyphs and sections live in: this galley's own glyphs, or
    // the galleys its rows were taken from.
    std::vector<std::shared_ptr<const void>> storage;
    ImRect rect;            // union of the rows
    std::size_t chars = 0;  // characters of the job's text
    // Each row starts and ends no higher than the one before (one column of text,
    // page under page): the rows across a height are found by halving. Set by update_rect.
    bool rows_descend = false;
    RowStarts row_starts;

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
    // The offset in `row` nearest to x (a cluster's edge).
    std::size_t offset_in_row(std::size_t row, float x) const;
    // The caret stops one step left and right of `offset`: the edges of shaped
    // clusters, every character elsewhere.
    std::size_t step_left(std::size_t offset) const;
    std::size_t step_right(std::size_t offset) const;
    // The offset falls between the characters of one shaped cluster.
    bool inside_cluster(std::size_t offset) const;
    // Recomputes `rect` (and `rows_descend`) from the rows.
    void update_rect();
    // The rows [first, end) that may reach into [top, bottom] (galley y): all of
    // them unless the rows descend. A long flow paints its view, not its length.
    std::pair<std::size_t, std::size_t> rows_across(float top, float bottom) const;
};

// Lays the job out with `metrics`. Never fails: an empty text gives one empty row.
Galley layout(TextMetrics& metrics, std::shared_ptr<const LayoutJob> job);
Galley layout(TextMetrics& metrics, LayoutJob job);
// The same rows keeping only their places and sizes: their glyphs are laid out
// again when asked for, and those of the last few thousand galleys asked are
// kept. For the many paragraphs of a long document, most of them out of view.
Galley layout_lean(std::shared_ptr<TextMetrics> metrics, LayoutJob job);
Galley layout_lean(std::shared_ptr<TextMetrics> metrics, const std::shared_ptr<const LayoutJob>& job);
// How many lean galleys keep their glyphs now.
std::size_t kept_lean_layouts();
// Rows looked at so far to find a character's row (cursor_of, caret_rect), this thread.
std::size_t rows_looked_at();

// Characters of the text the way the layout and the editing operations count them:
// every byte that starts a character (not 10xxxxxx) begins one.
std::vector<char32_t> decode_chars(std::string_view text);

}  // namespace kavrin_desktop::text
