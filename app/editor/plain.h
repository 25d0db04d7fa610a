// The body for text files: an editable page with highlighted matches, a
// read-only line view that lays out only the visible rows of a large file,
// and a table preview of comma- or tab-separated text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/editor/body.h"
#include "app/editor/plain_history.h"
#include "app/editor/plain_text.h"
#include "app/text/galley.h"
#include "app/text/story_edit.h"
#include "app/text/format.h"
#include "core/document/document.h"
#include "core/document/delimited/delimited.h"
#include "core/document/text/text_format.h"

namespace kavrin_desktop::editor::plain {

using kavrin_core::document::Bytes;
using kavrin_core::document::edit::CharRange;

// Files above this are opened read-only in the line view.
inline constexpr std::size_t kLargeFile = 20u * 1024u * 1024u;
inline constexpr std::size_t kPreviewRows = 500;
// Columns past these are not shown, so not kept either.
inline constexpr std::size_t kPreviewColumns = 64;
inline constexpr ImU32 kCurrentHit = text::premultiplied(169, 109, 8, 176);
inline constexpr ImU32 kHit = text::premultiplied(100, 82, 8, 102);

enum class Delimiter : std::uint8_t { Comma = 0, Tab = 1 };

std::optional<Delimiter> delimiter_for_extension(std::string_view extension);
char separator(Delimiter delimiter);
// Prose extensions (and none) read better in the proportional family.
bool monospace_for_extension(std::string_view extension);

// Byte offsets of ascending character offsets, in one pass; past the end gives the text's size.
std::vector<std::size_t> char_to_bytes(std::string_view text, std::span<const std::size_t> chars);
// Byte ranges of the lines (line feeds excluded): n line feeds give n + 1 lines.
std::vector<std::pair<std::size_t, std::size_t>> line_index(std::string_view text);
// The line holding a byte offset: the number of lines ending before it, at most the last line.
std::size_t line_of(const std::vector<std::pair<std::size_t, std::size_t>>& lines, std::size_t byte);

// The plain body's look, shared by its layout and its view.
inline constexpr ImU32 kInk = IM_COL32(31, 35, 40, 255);
inline constexpr float kTextSize = 14.0f;
inline constexpr float kLineHeight = 1.35f;
inline constexpr float kPageGap = 16.0f;
// A line longer than this many characters is laid out in pieces of it, only
// the pieces in view: below one another when wrapping, side by side when not.
inline constexpr std::size_t kPiece = 4096;

class PlainEditor final : public EditorBody {
public:
    PlainEditor(std::string text, kavrin_core::document::text::TextFormat format, Bytes file_bytes, bool large,
                ImGuiID id);

    // A new text from outside the edit (a conversion), as one undo step.
    void set_text(std::string value);
    // Drops the caret and the undo steps: a new document or another decoding.
    void forget_history();
    // The layout of one line (its line feed excluded) with the matches as backgrounds.
    text::LayoutJob line_job(std::size_t line, float wrap_width) const;
    // The same of the characters [from, to) of a line.
    text::LayoutJob piece_job(std::size_t from, std::size_t to, float wrap_width) const;

    void ui(text::Context& ui);

    // ---- EditorBody ----
    void ui(text::Context& ui, context::AppCtx&) override { this->ui(ui); }
    bool is_dirty() const override { return dirty; }
    void mark_saved() override { dirty = false; }
    Stats stats() override;
    float zoom() const override { return zoom_; }
    void set_zoom(float value) override { zoom_ = clamp_zoom(value); }
    std::pair<std::size_t, std::size_t> search(std::string_view query, const FindOptions& options) override;
    void step_search(bool forward) override;
    void reveal_current() override;
    void replace_current(std::string_view replacement) override;
    std::size_t replace_all(std::string_view replacement) override;
    void clear_search() override;
    std::string plain_text() const override { return text.str(); }
    bool read_only() const override { return large; }

    PlainText text;
    Bytes file_bytes;
    kavrin_core::document::text::TextFormat format;
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    std::vector<CharRange> hits;
    std::string query;
    FindOptions options;
    std::optional<std::uint64_t> searched;
    std::size_t current = 0;
    std::uint64_t revision = 0;
    std::optional<std::size_t> reveal;
    std::optional<std::pair<std::uint64_t, Stats>> stats_cache;
    float zoom_ = 1.0f;
    bool monospace = true;
    bool wrap = true;
    bool large = false;
    bool table_preview = false;
    bool dirty = false;
    // Set while a background job is to replace the text: no edit reaches it.
    bool locked = false;
    std::optional<Delimiter> delimiter;
    ImGuiID id = 0;

    // The rows the table preview shows, split again only when the text changed.
    const std::vector<kavrin_core::document::delimited::Row>& preview_rows();

    // The edit view's state: the selection in characters, the undo steps, the
    // rows each line took when last laid out at the current width.
    text::CursorRange cursor;
    History history;
    // The lines (the pieces of a long line) laid out in the last frame, in order: what the view drew.
    std::vector<std::pair<std::size_t, std::shared_ptr<const text::Galley>>> shown;
    // Rows of every line (estimated until it is laid out) and their running total.
    std::size_t rows_before(std::size_t line) const;
    std::size_t total_rows() const;
    // Makes an edit: the characters [start, end) become `inserted`, as one change of `kind`.
    void edit(std::size_t start, std::size_t end, std::string_view inserted, EditKind kind);
    bool undo(bool redo);

private:
    struct Preview {
        std::uint64_t revision;
        std::size_t size;
        Delimiter delimiter;
        std::vector<kavrin_core::document::delimited::Row> rows;
    };
    std::optional<Preview> preview_;

    void table_view();
    void line_view(text::Context& ui);
    void editor_view(text::Context& ui);
    text::TextFormat base_format() const;
    void reveal_hit();
    // Start and end bytes of every hit, in one pass over the text.
    std::vector<std::size_t> hit_bytes() const;
    // A change of the whole text: one undo step, every line measured again.
    void replace_whole(std::string value);

    // ---- rows per piece of a line, kept in a Fenwick tree so a line's place costs log n ----
    struct Rows {
        std::vector<std::uint32_t> rows;   // per piece (without wrapping: 1 for a line's first, 0 for the rest)
        std::vector<std::uint8_t> exact;   // laid out at the current width
        std::vector<float> widths;         // per piece without wrapping: its advance, estimated until laid out
        std::vector<std::size_t> first;    // the first piece of every line, and the pieces in all at the end
        std::vector<std::size_t> tree;     // Fenwick sums of rows
        float width = -1.0f;               // what they were measured for
        float zoom = 0.0f;
        bool monospace = false;
        bool wrap = false;
        void build();
        void add(std::size_t line, long delta);
        std::size_t before(std::size_t line) const;
        // The piece holding row r (the last piece past the end).
        std::size_t line_at(std::size_t r) const;
        std::size_t line_of_piece(std::size_t piece) const;
    };
    // A piece: characters [start, start + chars) of a line.
    struct Piece {
        std::size_t line = 0, index = 0, start = 0, chars = 0;
    };
    Piece piece(std::size_t index) const;
    std::size_t piece_of(std::size_t offset) const;
    // Where a piece is drawn, from the text's top left.
    ImVec2 piece_origin(std::size_t index) const;
    // The piece of a line under x without wrapping, and where it starts.
    std::pair<std::size_t, float> piece_at_x(std::size_t line, float x) const;
    float line_width(std::size_t line) const;
    Rows rows_;
    float widest_ = 0.0f;      // the widest line laid out, for the page's width without wrapping
    float char_width_ = 7.0f;  // a typical advance, for estimating unmeasured lines
    double blink_since_ = 0.0;
    std::optional<float> desired_x_;
    bool scroll_to_caret_ = false;

    void estimate_rows(float width);
    std::uint32_t estimate(std::size_t chars, float width) const;
    // The estimated rows and advances of a line's pieces, appended.
    void estimate_line(std::size_t chars, float width, std::vector<std::uint32_t>& rows,
                       std::vector<float>& widths) const;
    void lines_replaced(std::size_t first, std::size_t old_count, std::size_t new_count);
    std::shared_ptr<const text::Galley> piece_galley(text::Context& ui, std::size_t index, float width);
    void handle_keys(text::Context& ui, float width, float page);
    bool key(text::Context& ui, const text::Event& e, float width, float page);
    std::size_t vertical(text::Context& ui, int rows, float pixels, float width);
    void apply(const Change& change, bool forward);
};

}  // namespace kavrin_desktop::editor::plain
