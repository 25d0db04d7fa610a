// The state of one HTML read: the open elements, the paragraph being filled,
// the open tables and the footnote labels.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/document/document.h"
#include "core/document/html/element.h"
#include "core/document/html/kept.h"
#include "core/document/html/note_labels.h"
#include "core/document/html/tokenizer.h"
#include "core/document/style_table.h"

namespace kavrin_core::document::html {

// Past this many open elements a start tag opens none (its text is still read),
// so unclosed tags cannot make the stack scans grow with the input.
inline constexpr std::size_t kMaxOpenElements = 1000;
// Spans and col widths may take a table to this many columns at most.
inline constexpr std::size_t kMaxTableColumns = 1024;

struct TableState {
    Table table;
    std::optional<Cell> cell;
    std::size_t row_columns = 0;  // columns of the cells closed into the last row
    bool row_all_th = false;      // every cell of the open row so far is a th
    bool row_in_head = false;     // the open row is in the table's thead
    // Rows still covered by a rowspan cell, per grid column; each covered place is
    // an empty cell going on with the one above, as wide as the spanning cell
    // (`covered_span`, at its first column).
    std::vector<std::size_t> covered;
    std::vector<std::size_t> covered_span;
    std::size_t source = 0;  // where its start tag begins in the input
};

// The declarations of a style attribute the model does not read, as "name: value" joined by ";".
std::string unmodelled_css(const Declarations& declarations);

class Reader {
public:
    Document read(std::string_view text);

private:
    struct Current {
        Paragraph paragraph;
        std::optional<std::size_t> owner;  // stack index of the element that started it
    };

    void text(std::string_view text);
    void start(Tag tag);
    void end(std::string_view name);
    void pop_to(std::size_t index);
    Paragraph new_paragraph() const;
    // The item is numbered and the paragraph before it an item of a numbered list at its level.
    bool follows_list_item(const Paragraph& item) const;
    void finish_paragraph(bool keep_empty);
    Paragraph& paragraph();  // the current one, opened implicitly when there is none
    void flush_pending_space();
    void literal(std::string_view chars);
    void pre_line_feed();
    void continue_pre_line();
    void start_pre_line();
    void close_pre();
    void append(std::string_view chars, const RunStyle& style, const std::optional<Revision>& mark);
    const RunStyle& top_style() const;
    const std::string& top_spans() const;
    // Text in that style, inside the kept spans `spans` (start tags, outermost first).
    void push_text(std::string_view chars, const RunStyle& style, const std::optional<Revision>& mark,
                   const std::string& spans);
    const std::optional<Revision>& top_change() const;
    void image(const Tag& tag, const Declarations& declarations);
    void col(const Tag& tag, const Declarations& declarations);
    void implicit_close(std::string_view name);
    void start_row();
    void start_cell(const Tag& tag);
    void end_cell();
    void end_table();
    // Empty cells for the places a rowspan covers at the end of the last row.
    void close_covered(TableState& table);
    // The covered cell at the open row's next column, if a rowspan covers it.
    static bool fill_covered(TableState& table);
    // A table closed inside a cell becomes one object of that cell: its words
    // shown, its own source written back by a save as a page.
    void keep_nested(const Table& table, std::size_t source);

    std::string_view input_;
    std::size_t token_start_ = 0;  // the token being read, as offsets in the input
    std::size_t token_end_ = 0;
    bool closing_table_ = false;   // the token is a table end tag not yet matched
    std::optional<std::size_t> footnotes_;
    std::optional<Current> current_;
    std::vector<Element> stack_;
    std::vector<Block> blocks_;
    std::vector<Image> images_;
    std::vector<TableState> tables_;
    NoteLabels note_labels_;
    std::size_t pre_ = 0;
    bool pre_head_ = false;  // nothing read yet since the pre start tag
    bool pre_line_ = false;  // a line feed in pre waits for more of the pre
    struct PendingSpace {
        RunStyle style;
        std::optional<Revision> mark;
        std::string spans;
    };
    std::optional<PendingSpace> pending_space_;
    std::size_t skipping_ = 0;  // open elements whose text is not read
    // Stack indices, ascending, of the open elements new_paragraph looks at, so it
    // need not walk the whole stack.
    std::vector<std::size_t> formatted_;  // elements with a paragraph property
    std::vector<std::size_t> items_;      // li
    std::vector<std::size_t> lists_;      // ul and ol
    std::vector<std::size_t> pres_;       // pre
    // The start number of an ol (by stack index) its first item has not taken yet.
    std::vector<std::pair<std::size_t, std::string>> list_starts_;
    // The start number of each open ol that gives one other than 1, by stack index.
    std::vector<std::pair<std::size_t, std::uint32_t>> ol_starts_;
    // The open ol elements whose first item has not begun yet.
    std::vector<std::size_t> fresh_lists_;
    // An id met inside a paragraph, waiting for the paragraph to keep it.
    std::optional<std::string> pending_id_;
    // An element the model does not read, kept whole from its start tag through its end.
    void keep_element(const Tag& tag, KeptKind kind);
    // Markup kept between blocks: a block of its own, or a paragraph of its own in a cell or note.
    void keep_block(std::string markup, std::string text);
    KeptFinder kept_{""};
    StyleTable styles_;  // the formats its runs share
    std::optional<std::size_t> resume_;  // where reading goes on after a kept element
    // Adds `attributes` to the element markup the paragraph keeps.
    void keep_attributes(Paragraph& p, std::string_view attributes);
};

bool is_block_tag(std::string_view name);

}  // namespace kavrin_core::document::html
