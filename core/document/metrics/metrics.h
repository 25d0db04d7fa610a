// The typographic rules that the editor's layout, the ribbon previews and the
// PDF export share, so a document looks the same everywhere. Lengths in points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/document/paragraph.h"

namespace kavrin_core::document {
struct Section;
}

namespace kavrin_core::document::metrics {

// Superscript and subscript glyphs are drawn at this share of the run size.
inline constexpr float script_scale = 0.65f;
inline constexpr float superscript_rise = 0.35f;
inline constexpr float subscript_drop = 0.15f;
inline constexpr float list_level_indent = 18.0f;
inline constexpr float quote_indent = 24.0f;
// Small capitals: a lower-case letter is drawn as its capital at this share of the run size.
inline constexpr float small_caps_scale = 0.8f;

enum class Capitals : std::uint8_t { None, All, Small };

// The default size of a paragraph role.
float role_size(const Role& role);
// The run's own size, else its character style's, the paragraph's resolved one, its role's.
float run_size(const ParagraphFormat& format, const RunStyle& style);
// The size the run or its paragraph's styles give it; none: run_size falls back
// on the role's.
std::optional<float> given_size(const ParagraphFormat& format, const RunStyle& style);
// The run's own font family, else its character style's, else the paragraph's resolved one.
std::optional<Symbol> run_font(const ParagraphFormat& format, const RunStyle& style);
// How the run's letters are drawn: its own capitals or small capitals, else
// what its character style gives (or the run turns off), else its paragraph's.
Capitals capitals(const ParagraphFormat& format, const RunStyle& style);

// The run is drawn bold (italic): its own mark, else what its paragraph's role gives
// unless the run turns that off.
bool run_bold(const ParagraphFormat& format, const RunStyle& style);
bool run_italic(const ParagraphFormat& format, const RunStyle& style);

// Letters of a complex script (Arabic, Hebrew, Syriac, Thaana, N'Ko, the Indic
// and South-East Asian scripts): the file's complex-script formatting sets them.
bool complex_script(char32_t c);
// A complex-script letter's formatting: the run's own (or its character
// style's), else its paragraph's, else what run_size, run_font, run_bold and
// run_italic give the run's other letters.
ComplexScript run_complex(const ParagraphFormat& format, const RunStyle& style);
// The run's formatting with run_complex's face, size, weight and slant: how its
// complex-script letters are set.
RunStyle complex_style(const ParagraphFormat& format, const RunStyle& style);
// Where the text's complex-script stretches start and end (byte offsets, in
// order, alternating from the text's start): its letters, and marks, digits and
// spaces of no script after them (or, at the start, before them).
std::vector<std::size_t> complex_cuts(std::string_view text);
// The run's width scale, kept between 1 % and 600 %.
float width_scale(const RunStyle& style);
// The room above and below the paragraph: its own, else the resolved, else the role's default.
float space_before(const ParagraphFormat& format);
float space_after(const ParagraphFormat& format);
// The same between two paragraphs of a flow: none where the paragraph asks for
// contextual spacing and its neighbour (`previous`, `next`; absent at the
// flow's ends or beside a table) has its style. Where the paragraph takes the
// larger of the two facing spaces, its space before is what it adds beyond the
// space after `previous`.
// Both add the room of the paragraph's borders (see border_above and border_below).
float space_before(const ParagraphFormat& format, const ParagraphFormat* previous);
float space_after(const ParagraphFormat& format, const ParagraphFormat* next);
// Whether the two paragraphs stand in one border box: equal borders, right
// indents and left edges (the left indent, or the first line's where it hangs).
bool same_box(const ParagraphFormat& a, const ParagraphFormat* b);
// The room a paragraph's borders take above it (a box's top line and its space,
// or inside a box the line between) and below it (a box's bottom line).
float border_above(const ParagraphFormat& format, const ParagraphFormat* previous);
float border_below(const ParagraphFormat& format, const ParagraphFormat* next);
// How wide a border line's strokes stand: the model's own measure.
using document::border_width;
// The room of the paragraph's top line alone: what a box a page cuts takes again
// at the next page's top.
float border_top_room(const ParagraphFormat& format);
// The room of its bottom line alone: what a box's part on a page that cuts it
// keeps at the page's foot.
float border_bottom_room(const ParagraphFormat& format);
// The room a table cell keeps inside it above its first paragraph and below
// its last: what the paragraph or its file asks (LibreOffice lays it in the
// row); none for the program's own defaults.
float cell_space_before(const ParagraphFormat& format);
float cell_space_after(const ParagraphFormat& format);

// How a paragraph's line heights come out of its faces' own line heights.
struct LineRule {
    float multiple = 1.0f;                   // of the face's height without its line gap, plus the gap
    std::optional<LineMeasure> measure;      // points: exact, or the least
};
// The paragraph's own multiple, else the file's exact or at-least height, else
// the resolved multiple, else 1.15.
LineRule line_rule(const ParagraphFormat& format);
// A line's height from its tallest face extent (ascent plus descent) and line gap.
float line_height(const LineRule& rule, float extent, float gap);
// What a multiple above single adds to a line `height` tall (0 for single, exact and at-least lines).
float line_extra(const ParagraphFormat& format, float height);
// The paragraph's indents, its own where it has them, else the resolved ones.
float indent_left(const ParagraphFormat& format);
float indent_right(const ParagraphFormat& format);
float first_line(const ParagraphFormat& format);
// The paragraph's own alignment where it is not the default left, else the resolved one.
Align align(const ParagraphFormat& format);
// Where the pagers set its lines: align(), a right-to-left paragraph's left
// (its start) at the right.
Align placed_align(const ParagraphFormat& format);
// run_size, scaled down for superscript and subscript.
float glyph_size(const ParagraphFormat& format, const RunStyle& style);
// Offset of the run's baseline, positive downwards.
float baseline_shift(const ParagraphFormat& format, const RunStyle& style);
// The paragraph's own indent (never below 0) plus its list level's and the quote's.
float left_indent(const ParagraphFormat& format);

// The style a list paragraph's label is drawn in: its level's own look over
// the paragraph's first run's `first`.
RunStyle label_style(const ParagraphFormat& format, RunStyle first);
// Where the first line's text starts, from the left indent, in a paragraph
// whose level gives its own indents, after a label that ends at `label_end`
// (from the left indent); `space` is the width of a space in the label's
// style. A tab goes to the left indent, or past a label wider than its room
// to the next default tab stop (they count from the margin).
float list_text_start(const ParagraphFormat& format, float label_end, float space);
// Where the label of such a level starts (from the left indent), `label_width`
// wide: at the first line's indent, or aligned in its room as the level says.
float label_start(const ParagraphFormat& format, float label_width, float space);
// Where a tab standing at `x` (from the margin, points) goes: the first of the
// paragraph's stops past it, else the next default stop (they count from the
// margin, an ODT's from the indent); a hanging first line's text before the
// indent goes to the indent unless a stop comes first. Clearing and bar stops
// stop no tab.
struct TabTarget {
    float pos = 0.0f;
    TabKind kind = TabKind::Left;
    TabLeader leader = TabLeader::None;
};
TabTarget next_tab(const ParagraphFormat& format, float x);
// Whether `pos` is one of the paragraph's own stops lying past `margin` (the
// text's right edge, from the margin): such a tab is cut at the line's end.
bool own_stop_past(const ParagraphFormat& format, float pos, float margin);
// The distance between default stops, points.
float tab_interval(const ParagraphFormat& format);
// The character a leader is drawn with; 0 for none.
char32_t leader_char(TabLeader leader);
// "12.", "ab.", "mcmxciv." for numbered items by level; bullets otherwise.
std::string list_marker(ListKind kind, std::uint8_t level, std::optional<std::size_t> number);
// A number in a list label's format: 3 gives "3", "03", "c", "C", "iii", "III",
// "3rd", "Three", "Third" (words in `language`, English when absent), "③".
std::string format_number(std::size_t number, NumberFormat format, std::optional<Symbol> language = std::nullopt);
// The number of the `nth` (from 0) footnote or endnote, in the section's format from its first number.
std::string note_number(const Section& section, bool endnote, std::size_t nth);
// The item's label: its file's level text with the numbers of its level
// (`number`) and of the levels above it (`levels`, as a ListCounter holds them)
// put in (a bullet's: its mark), else list_marker's.
std::string list_marker(const ListItem& item, std::optional<std::size_t> number,
                        std::span<const std::optional<std::size_t>> levels);
// The label of each paragraph of a flow, counted as the editor shows them (empty outside lists).
std::vector<std::string> list_markers(const std::vector<Paragraph>& paragraphs);

// How a paragraph of lines this tall keeps its orphans and widows, placed with
// `room` left on a page that holds something already (unless `fresh`), each
// later page `page` tall: whether it starts the next page instead, and the line
// that starts a page early so that enough lines go over with it.
struct KeptLines {
    bool next_page = false;
    std::optional<std::size_t> early;
};
KeptLines kept_lines(std::span<const float> heights, float room, bool fresh, float page, std::uint8_t orphans,
                     std::uint8_t widows);

}  // namespace kavrin_core::document::metrics
