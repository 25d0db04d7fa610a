// What a package's style sheet gives a paragraph or a run below its own
// formatting: the document defaults, the default paragraph style, each style's
// basedOn chain, character styles and the theme's fonts. Only read for layout;
// nothing here is written back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/document/paragraph.h"
#include "core/document/xml/tree.h"

namespace kavrin_core::document::docx {

// The formatting one set of properties (a style's, the defaults') says; absent
// where it says nothing.
struct StyleProps {
    std::optional<float> size;  // points
    std::optional<std::string> font;
    std::optional<std::string> font_theme;  // "minorHAnsi" ...: the theme's font over `font`
    std::optional<float> space_before, space_after;
    std::optional<float> line;  // twentieths of a point, or 240ths of a line when auto
    std::optional<std::string> line_rule;
    std::optional<float> indent_left, indent_right, first_line;
    std::optional<Align> align;
    std::optional<bool> caps, small_caps;
    std::optional<bool> bold, italic;  // w:b, w:i: Latin letters only
    std::optional<bool> contextual_spacing;
    std::optional<bool> keep_next;
    std::optional<bool> keep_lines;
    std::optional<bool> widow_control;  // absent: on, the format's default
    std::optional<bool> bidi;  // w:bidi: a right-to-left paragraph
    // Complex-script run properties: w:szCs, w:rFonts w:cs (w:cstheme), w:bCs, w:iCs.
    std::optional<float> cs_size;
    std::optional<std::string> cs_font;
    std::optional<std::string> cs_font_theme;
    std::optional<bool> cs_bold, cs_italic;
    TabStops tabs;  // a style's clearing stops taken out of those it is based on
    // w:pBdr: each side it names (bit 1 << side, in ParagraphBorders' order), a
    // "none" or "nil" side named as absent so it takes away the base's line.
    ParagraphBorders borders;
    std::uint8_t border_sides = 0;

    // Run properties (rFonts, sz, b, i, caps, smallCaps) and paragraph properties (spacing, ind, jc,
    // contextualSpacing).
    void read_run(const xml::Element& rpr);
    void read_paragraph(const xml::Element& ppr);
    // `over` said later: what it gives replaces.
    void overlay(const StyleProps& over);
};

// The theme part's major (headings) and minor (body) fonts.
struct ThemeFonts {
    std::string major_latin, minor_latin, major_east, minor_east, major_cs, minor_cs;

    static ThemeFonts read(const xml::Element& theme);
    // The face a theme reference ("minorHAnsi", "majorBidi" ...) names; absent when the theme has none.
    std::optional<std::string> font(std::string_view reference) const;
};

// The stops of a w:tabs, in order of position, each the paragraph's own (clearing ones too).
TabStops read_tabs(const xml::Element& tabs);
// `over`'s stops laid over `under`'s: one at a position replaces, a clearing one
// takes away; clearing stops are kept only where `keep_clear`.
void overlay_tabs(TabStops& under, const TabStops& over, bool keep_clear);

// The sides a w:pBdr names over `into`; returns the sides named (bits as in StyleProps).
std::uint8_t read_borders(const xml::Element& pbdr, ParagraphBorders& into);

// The family the properties name, theme references resolved.
std::optional<std::string> family_of(const StyleProps& props, const ThemeFonts& theme);
// The space an automatic spacing (w:beforeAutospacing, w:afterAutospacing) means, in points.
inline constexpr float kAutoSpacing = 14.0f;
// Whether the w:spacing attribute ("beforeAutospacing" ...) is on.
bool spacing_on(const xml::Element& spacing, std::string_view name);

// The complex-script formatting the properties give, theme references resolved.
ComplexScript complex_of(const StyleProps& props, const ThemeFonts& theme);

// Paragraph-level resolved values from properties, lengths in points.
ResolvedFormat resolved_of(const StyleProps& props, const ThemeFonts& theme);

}  // namespace kavrin_core::document::docx
