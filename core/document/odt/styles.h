// The named styles of one OpenDocument text: what each paragraph and text
// style sets, list kinds per level, font faces, roles, master pages and column
// widths; and the value parsers every ODT module shares.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/document/document.h"
#include "core/document/xml/tree.h"

namespace kavrin_core::document::odt {

// Every field unset means the style says nothing about it.
struct TextProps {
    std::optional<float> size;
    std::optional<Symbol> font;
    std::optional<Rgb> color;
    std::optional<std::optional<Rgb>> highlight;  // set to nullopt: explicitly none
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<bool> strike;
    std::optional<bool> caps;        // fo:text-transform uppercase (or none)
    std::optional<bool> small_caps;  // fo:font-variant small-caps (or normal)
    std::optional<float> width_scale;  // style:text-scale
    std::optional<Symbol> language;    // fo:language and fo:country: "tr-TR"
    std::optional<std::uint8_t> vertical;  // 0 normal, 1 superscript, 2 subscript
    ComplexScript complex;                 // style:*-complex: Arabic, Hebrew ... letters' own

    // Every field `over` sets replaces this one's.
    void overlay(const TextProps& over);
    bool operator==(const TextProps&) const = default;
};

struct ParagraphProps {
    std::optional<float> line_spacing;
    std::optional<float> space_before;
    std::optional<float> space_after;
    std::optional<float> indent_left;
    std::optional<float> indent_right;
    std::optional<float> first_line;
    std::optional<bool> break_before;
    std::optional<bool> break_after;
    std::optional<bool> border_bottom;
    std::optional<Align> align;
    std::optional<bool> contextual_spacing;  // style:contextual-spacing
    std::optional<bool> keep_next;           // fo:keep-with-next
    std::optional<bool> keep_lines;          // fo:keep-together
    std::optional<std::uint8_t> orphans;     // fo:orphans
    std::optional<std::uint8_t> widows;      // fo:widows
    std::optional<std::size_t> page_number;  // style:page-number: the number a page it opens takes; 0 "auto"
    // style:tab-stops, from the paragraph's left indent: a style's list replaces its parent's.
    std::optional<TabStops> tabs;
    // Top, bottom, left, right: fo:border-top ... (fo:border for all four) as
    // written ("0.5pt solid #000000", "none"), and fo:padding-top ... (fo:padding).
    std::array<std::optional<std::string>, 4> borders;
    std::array<std::optional<float>, 4> padding;
    std::optional<bool> join_border;  // style:join-border

    void overlay(const ParagraphProps& over);
    bool operator==(const ParagraphProps&) const = default;
};

struct StyleProps {
    TextProps text;
    ParagraphProps paragraph;
};

// What a style says of its lines and text size that the writer's properties
// do not carry: a size relative to its parent's, a line height as a length.
struct LayoutProps {
    std::optional<float> size_scale;          // fo:font-size as a percentage
    std::optional<float> complex_scale;       // style:font-size-complex as a percentage
    std::optional<LineMeasure> line_measure;  // fo:line-height length, style:line-height-at-least
    bool line_normal = false;                 // fo:line-height="normal"
};

struct StyleEntry {
    xml::Element element;  // deep copy of the style:style element
    std::optional<std::string> parent;
    StyleProps props;
    LayoutProps layout;
    bool automatic = false;
};

using ListKinds = std::array<ListKind, 10>;

// A numbered list level's label: prefix, number format (absent for none),
// suffix, and how many levels' numbers it shows (text:display-levels).
struct LevelLabel {
    std::string prefix, suffix;
    std::optional<NumberFormat> format;
    std::size_t shown = 1;
};

// A list level that places its label itself (label alignment): the text's and
// the label's indents, what follows the label, and the label's own look.
struct LevelPlace {
    // The older mode's room: the label this far right of the paragraph's indent,
    // at least this wide, the text at least this far after it.
    struct Room {
        float before = 0.0f, width = 0.0f, gap = 0.0f;
    };
    std::optional<Room> room;
    std::optional<float> indent_left, first_line;
    LabelSuffix suffix = LabelSuffix::Tab;
    LabelAlign align = LabelAlign::Start;  // fo:text-align: the label's place in its room
    LabelLook look;                         // the level's own text properties (a bullet's face)
    std::optional<std::string> text_style;  // text:style-name: the label's character style
};

// The style:num-format value that writes a number format.
std::string_view num_format_name(NumberFormat format);
// The number format a style:num-format value names; absent for one labels do not draw.
std::optional<NumberFormat> num_format_of(std::string_view name);

// A style chain never holds more entries than this (it also ends parent cycles).
inline constexpr std::size_t kMaxChain = 16;

class StyleSheet {
public:
    struct KeyLess {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return std::pair<std::string_view, std::string_view>(a.first, a.second) <
                   std::pair<std::string_view, std::string_view>(b.first, b.second);
        }
    };

    // (family, name) to the style.
    std::map<std::pair<std::string, std::string>, StyleEntry, KeyLess> styles;
    std::unordered_map<std::string, ListKinds> lists;
    // The numbers a list style's levels start at, where not 1.
    std::unordered_map<std::string, std::array<std::optional<std::uint32_t>, 10>> list_starts;
    // The labels of a list style's numbered levels, where their format is one labels draw.
    std::unordered_map<std::string, std::array<std::optional<LevelLabel>, 10>> list_labels;
    // The levels of a list style that place their labels themselves.
    std::unordered_map<std::string, std::array<std::optional<LevelPlace>, 10>> list_places;
    std::unordered_map<std::string, std::string> fonts;  // face name to family
    std::optional<StyleEntry> paragraph_default;         // style:default-style of the paragraph family
    std::optional<float> tab_distance;                   // its style:tab-stop-distance, points
    // Whether tables whose own style names no table:border-model share the
    // line between two cells (the default table style's model); absent: apart.
    std::optional<bool> collapsing_tables;

    // Font faces of every root first, then the styles of every root in order:
    // a later root's style replaces an earlier one of the same family and name.
    static StyleSheet build(std::span<const xml::Element* const> roots);
    // A style:style or text:list-style; anything else is ignored.
    void register_style(const xml::Element& element, bool automatic);

    const StyleEntry* get(std::string_view family, std::string_view name) const;
    // The style and its ancestors, the style first; with `all` false it stops
    // before the first common (non-automatic) style.
    std::vector<const StyleEntry*> chain(std::string_view family, std::optional<std::string_view> name,
                                         bool all) const;
    // The paragraph style's chain folded, the farthest ancestor first.
    StyleProps resolve_with(std::optional<std::string_view> name, bool all) const;
    // The automatic text style chain folded over `base`.
    TextProps span(std::optional<std::string_view> name, TextProps base) const;
    // The default style and the paragraph style's whole chain folded: what the
    // styles give a paragraph below its own formatting.
    ResolvedFormat resolved(std::optional<std::string_view> name) const;
    // A text style's whole chain folded over what the styles gave so far, for a
    // span's face and size.
    StyledRun styled_span(std::string_view name, StyledRun base, std::optional<float> paragraph_size) const;
    // The same for a span's complex-script face, size, weight and slant.
    ComplexScript complex_span(std::string_view name, ComplexScript base,
                               std::optional<float> paragraph_complex_size) const;
    std::optional<Role> role_of(std::optional<std::string_view> name) const;
    std::string role_style(const Role& role) const;
    std::string heading_style(std::uint8_t level) const;
    // The master page a paragraph, heading or table asks for through its style.
    std::optional<std::string> master_page(const xml::Element* element) const;
    // The widths of the columns the definitions stand for; empty when any
    // column lacks a readable width or the table is wider than kMaxTableColumns.
    std::vector<float> column_widths(std::span<const xml::Element* const> definitions) const;
};

// A length with a lower-case unit (pt, pc, in, cm, mm, px) in points; finite only.
std::optional<float> parse_length(std::string_view text);
// Exactly "#rrggbb" (hex digits of either case).
std::optional<Rgb> parse_color(std::string_view text);
// The first family of a font-family list, trimmed and unquoted.
std::string family_name(std::string_view text);
// (face name, family) of every named style:font-face of the declarations.
std::vector<std::pair<std::string, std::string>> font_faces(const xml::Element* declarations);

// The column definitions among a table's children (local names containing "column").
std::vector<const xml::Element*> column_elements(const xml::Element& table);
// Each table-column the definitions stand for, with its repeat count.
std::vector<std::pair<const xml::Element*, std::uint64_t>> expand_columns(
    std::span<const xml::Element* const> definitions);

}  // namespace kavrin_core::document::odt
