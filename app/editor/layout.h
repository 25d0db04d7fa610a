// The rich editor's flow layout: the paragraphs of one story become one
// laid-out block whose glyphs are the story's flow text character for
// character, its rows views of the paragraphs' own layouts. Each paragraph is laid out at its own width; this module then
// places the rows: indents, alignment, spacing and, for paginated stories, the
// distribution over pages with room kept for footnotes. It also returns the
// list markers and quote bars the text cannot carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <imgui.h>

#include "app/editor/fonts.h"
#include "app/editor/nested_table.h"
#include "app/editor/page.h"
#include "app/text/context.h"
#include "app/text/galley.h"
#include "core/document/document.h"
#include "core/document/paragraph.h"
#include "core/shared_value.h"

namespace kavrin_desktop::editor::layout {

using kavrin_core::document::Paragraph;
using kavrin_core::document::ParagraphFormat;
using kavrin_core::document::Role;
using kavrin_core::document::Run;
using kavrin_core::document::RunStyle;

using CharSpan = std::pair<std::size_t, std::size_t>;

// The paragraphs a pass reads: a list of them, or a flow's paragraph blocks read
// where they stand in a document (a key then moves none of them).
class Paragraphs {
public:
    Paragraphs(const std::vector<Paragraph>& list) : list_(&list), size_(list.size()) {}  // NOLINT: implicit by design
    Paragraphs(const std::vector<kavrin_core::document::Block>& blocks, std::size_t first, std::size_t count)
        : blocks_(&blocks), first_(first), size_(count) {}
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // A block that is no paragraph reads as an empty one.
    const Paragraph& operator[](std::size_t i) const;
    // The list, when it is one.
    const std::vector<Paragraph>* list() const { return list_; }

private:
    const std::vector<Paragraph>* list_ = nullptr;
    const std::vector<kavrin_core::document::Block>* blocks_ = nullptr;
    std::size_t first_ = 0;
    std::size_t size_ = 0;
};

// Paragraphs read through a Paragraphs so far, this thread: a key in a long flow reads those near it.
std::size_t paragraphs_read();

struct FlowStyle {
    std::vector<std::pair<CharSpan, ImU32>> highlights;  // later entries win
    std::shared_ptr<const std::vector<float>> note_heights = std::make_shared<const std::vector<float>>();
    // Each note's mark in the text, by index (one character); none: the note's number.
    std::shared_ptr<const std::vector<std::string>> note_marks;
    // px by image index: an inline picture's room in its line (painted by the owner); none: a mark.
    std::shared_ptr<const std::vector<ImVec2>> picture_rooms;
    float zoom = 1.0f;
    // A table cell's flow: its first paragraph's space before and its last
    // one's after lie inside it, as in the export.
    bool cell = false;
};

// The pagination state handed from story to story.
struct Pager {
    std::vector<std::pair<std::size_t, std::size_t>> notes;  // (page, footnote)
    page::PageGrid grid;
    std::size_t page = 0;
    std::size_t section = 0;  // into the grid's sections
    float limit = 0.0f;
    float used = 0.0f;
    float reserved = 0.0f;
    float head = 0.0f;  // kept at the top of each next page (a table's repeated heading rows)
    // (page, room) the footnotes of other stories beside this one (a split row's other cells) take there.
    std::vector<std::pair<std::size_t, float>> kept;
    // Nothing placed yet on a page begun by the document's start or a page break: a paragraph's
    // space before counts at its top there, and only there.
    bool broken = false;
    // px of the block after this flow that a last paragraph kept with the next must share
    // a page with (a table's first line); 0: nothing.
    float then = 0.0f;
    ImVec2 origin{0.0f, 0.0f};

    // At the top of the grid's first page.
    static Pager start(const page::PageGrid& grid);
    // The `below` of its foot may lie past the page's (a table row's last space after).
    ImVec2 place(float height, float below = 0.0f);
    ImVec2 cursor() const;
    void next_page();
    // Past a break closing a section: the next page takes the next section's setup.
    void next_section();
};

struct FontSpec {
    std::string family;
    float size = 0.0f;
    bool operator==(const FontSpec&) const = default;
};

struct Marker {
    FontSpec font;
    std::string text;
    std::size_t row = 0;
    float x = 0.0f;  // where the mark ends; with `from_left`, where it begins
    bool from_left = false;
    float top = 0.0f;  // px from the row's top to the mark's, which stands on the row's baseline
    bool operator==(const Marker&) const = default;
};

struct Bar {
    CharSpan rows;  // [first, end)
    float x = 0.0f;
    bool operator==(const Bar&) const = default;
};

// The text an inline source object keeps (a text box's words, a reference
// field's result), shown read-only in the room its one character holds: the
// block of `text` wrapped at `wrap` ends at x on the row's bottom. A table
// nested in a cell is shown so too, set as a table.
// A text taller than a page (a nested table's words) goes on over the pages:
// each band shows its lines from `line_top` (in the text's own space) at `top`
// down to `bottom`, in the story's space, `shift` right of the row's place
// (pages side by side).
struct ObjectBand {
    float line_top = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    float shift = 0.0f;
    bool operator==(const ObjectBand&) const = default;
};

struct ObjectText {
    FontSpec font;
    std::string text;
    std::size_t row = 0;
    float x = 0.0f;
    float wrap = 0.0f;
    std::vector<ObjectBand> bands;  // none: the whole text in its row's room
    // A nested table shows set as a table instead of its words.
    std::shared_ptr<const nested::Laid> table;
    bool operator==(const ObjectText&) const = default;
};

// A bordered paragraph's part of its box, drawn by its rows: a part for each
// run of rows on one page. It opens (draws the top line) where the paragraph
// begins its box and closes (the bottom line) where it ends it; else its sides
// reach `above` or `below` px past its rows, over the spaces it shares with the
// box's paragraphs beside it. `left` and `right`: the text's edges, px from the
// flow's left; the borders in points.
struct Box {
    CharSpan rows;  // [first, end)
    float left = 0.0f, right = 0.0f;
    float above = 0.0f, below = 0.0f;
    bool opens = true, closes = true;
    kavrin_core::document::ParagraphBorders borders;
    bool operator==(const Box&) const = default;
};

using Decoration = std::variant<Marker, Bar, ObjectText, Box>;

// Where the placing stood before a paragraph: enough to start again there.
struct PlaceMark {
    std::size_t page = 0;
    float used = 0.0f;
    float reserved = 0.0f;
    std::uint32_t notes = 0;  // entries of the pager's note list
    float y = 0.0f;         // without a pager
    // Equal marks before equal paragraphs place them alike.
    bool same_place(const PlaceMark& o) const {
        return page == o.page && used == o.used && reserved == o.reserved && y == o.y;
    }
};

// What few paragraphs hold: footnote anchors and objects shown by their text.
struct PlacementMarks {
    std::vector<std::pair<std::size_t, std::size_t>> anchors;  // (offset in paragraph, footnote)
    std::vector<std::pair<std::size_t, const Run*>> objects;    // (offset in paragraph, run shown by its text); this pass only
    std::vector<std::pair<std::size_t, std::vector<ObjectBand>>> bands;  // (galley row, bands) of an object run over pages
};

struct Placement {
    // Apart, made for the paragraphs that have any: a long flow keeps two placements a paragraph.
    std::unique_ptr<PlacementMarks> marks;
    std::pair<std::size_t, std::size_t> rows;                  // (first, count)
    float indent = 0.0f;
    float right = 0.0f;
    float space_before = 0.0f;
    float space_after = 0.0f;
    PlaceMark start;
    // Its entry's `sole_row_bottom`, beside what the rows moved along after an edit read: they
    // are moved without reading the entries.
    float sole_row_bottom = -1.0f;

    PlacementMarks& marked() {
        if (!marks) marks = std::make_unique<PlacementMarks>();
        return *marks;
    }
    const std::vector<std::pair<std::size_t, std::size_t>>& anchors() const;
    const std::vector<std::pair<std::size_t, const Run*>>& objects() const;
};

// Face answers for one layout pass.
class FontCache {
public:
    explicit FontCache(text::Context& ctx) : ctx_(ctx) {}
    fonts::Resolved resolve(const ParagraphFormat& format, const RunStyle& style);
    text::TextFormat format(const ParagraphFormat& format, const Run& run, float zoom, ImU32 highlight);
    FontSpec font(const ParagraphFormat& format, const RunStyle& style, float zoom);
    // The laid-out size of an object's own text wrapped at `width`.
    ImVec2 measure(const FontSpec& font, std::string_view text, float width);
    // One character's advance in that font, px.
    float advance(const FontSpec& font, char32_t ch);
    text::FontMetrics metrics(const FontSpec& font);
    // The pass's formats, each held once by every paragraph's job that has it.
    text::FormatTable& formats() { return formats_; }

private:
    text::Context& ctx_;
    text::FormatTable formats_;
    std::unordered_map<fonts::FaceRequest, fonts::Resolved, fonts::FaceRequestHash> map_;
};

// One paragraph's layout from an earlier pass, kept with everything its job
// was made from so that it is reused only for an equal paragraph.
struct ParagraphLayout {
    // The paragraph's print, not a copy of it: a pass compares a paragraph only when nobody vouched for it.
    std::uint64_t print = 0;
    // Relative to the paragraph; one word where none reach it, as nearly everywhere in a long flow.
    kavrin_core::SharedValue<std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, ImU32>>> highlights;
    std::size_t length = 0;  // characters
    float width = 0.0f;
    float zoom = 0.0f;
    std::uint64_t fonts = 0;
    float lead = 0.0f;  // px before the first line's text (a list label's room)
    // The bottom of `laid`'s one row when it is one row from y 0 and the paragraph keeps with
    // neither its lines nor the next, else negative: an edit above moves such a paragraph
    // without reading it or its galley (room the struct had spare).
    float sole_row_bottom = -1.0f;
    std::shared_ptr<const text::Galley> laid;
};

struct FlowLayout {
    std::vector<Decoration> decorations;
    std::optional<Pager> pager;
    std::shared_ptr<const text::Galley> galley;
};

// The inputs of a flow's layout other than its paragraphs.
struct FlowInputs {
    float wrap = 0.0f;
    float zoom = 0.0f;
    std::uint64_t fonts = 0;
    std::vector<std::pair<CharSpan, ImU32>> highlights;
    std::vector<float> note_heights;
    std::optional<Pager> pager;
};

// The paragraph layouts of a flow's last pass, for the next pass over it.
struct ParagraphMemo {
    std::vector<ParagraphLayout> entries;
    // The last pass's placements, to start placing again where an edit began
    // and stop where the rows fall as they fell before.
    std::vector<Placement> placements;
    // Emptied vectors and the galleys this memo made, their room used again
    // rather than asked of the system at every keystroke.
    std::vector<ParagraphLayout> spare;
    std::vector<Placement> spare_placements;
    std::vector<std::shared_ptr<text::Galley>> galleys;
    // Where each paragraph of the last pass starts in the flow's characters: the
    // edits find the caret's paragraph by it rather than counting from the start.
    std::vector<std::size_t> starts;
    // The last pass whole, given again while its paragraphs and inputs are.
    std::optional<std::pair<FlowInputs, FlowLayout>> whole;
    // The joined layout's size, to reserve room for the next one.
    std::size_t rows = 0;
    // Paragraphs the last pass went through (laid out, taken over or placed): a
    // key's pass should not grow with the flow.
    std::size_t visited = 0;
    // Of those, the ones read again (laid out, compared or measured) rather than taken over.
    std::size_t read = 0;
    // Paragraphs past an edit it only moved up or down the pages, their rows kept.
    std::size_t shifted = 0;
    // Of those, the ones whose paragraph or own galley was read to move them (more rows than one).
    std::size_t chased = 0;
    // Paragraphs laid out anew: no layout of the last pass fitted them.
    std::size_t made = 0;
    // The last pass's rows' extent across and how many rows reach each side: an edit that
    // only moves the rows after it up or down keeps the galley's rect without reading them.
    struct Across {
        float left = 0.0f;
        float right = 0.0f;
        std::size_t at_left = 0;
        std::size_t at_right = 0;
        bool valid = false;
    } across;
    // Rows looked at to make the galley's rect this pass.
    std::size_t boxed = 0;
};

// The paragraphs a caller knows to be those of the memo's last pass, unedited
// since: the first `head` and the last `tail`. The rest are compared.
struct Unchanged {
    std::size_t head = 0;
    std::size_t tail = 0;
    bool whole = false;  // every paragraph, with `head` their count: another story was edited
};

// With `memo`, paragraphs equal to one of its last pass (at the same width,
// zoom, fonts and highlights) keep their layout, and the memo is replaced by
// this pass's.
FlowLayout layout_flow(text::Context& ui, const Paragraphs& paragraphs, float wrap, const FlowStyle& style,
                       std::optional<Pager> pager, ParagraphMemo* memo = nullptr, Unchanged unchanged = {});
inline FlowLayout layout_flow(text::Context& ui, const std::vector<Paragraph>& paragraphs, float wrap,
                              const FlowStyle& style, std::optional<Pager> pager, ParagraphMemo* memo = nullptr,
                              Unchanged unchanged = {}) {
    return layout_flow(ui, Paragraphs(paragraphs), wrap, style, std::move(pager), memo, unchanged);
}
// `lead`: px before the first line's text where a list label takes its room (negative: into the hanging indent).
text::LayoutJob paragraph_job(FontCache& cache, const Paragraph& paragraph, std::size_t offset,
                              const FlowStyle& style, float width, float lead = 0.0f);
// The footnotes a run refers to in reading order: its own, or those of the
// cells of the nested table it holds, however deep.
void run_notes(const Run& run, std::vector<std::size_t>& out);
// A nested table set at that text width (pixels), its note marks labelled as the
// flow's (`note_marks`, none: numbered from 1), or an object's drawing at its own
// size; none for other objects.
std::shared_ptr<const nested::Laid> object_table(const Run& run, float width, float zoom,
                                                 const std::vector<std::string>* note_marks);
// The job that lays out an object's own text, for measuring and painting alike.
// A format for a document's own text, whatever draws it: unkerned, as the export
// sets it and LibreOffice sets a file that does not ask for kerning.
inline text::TextFormat document_format() {
    text::TextFormat f;
    f.kerning = false;
    return f;
}

text::LayoutJob object_text_job(const FontSpec& font, std::string_view text, float wrap);
std::string display_atom(const Run& run, const std::vector<std::string>* note_marks = nullptr);
// A picture's paragraph without its pictures, when what stays shows text (a
// caption in a text box, words beside the picture); none otherwise.
std::optional<Paragraph> beside_pictures(const Paragraph& paragraph);

inline float px(float pt, float zoom) { return pt * page::kPxPerPt * zoom; }

}  // namespace kavrin_desktop::editor::layout
