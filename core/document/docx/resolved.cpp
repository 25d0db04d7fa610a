/*
 * Turns run and paragraph property elements into StyleProps, layers those sets over one another,
 * and flattens the result into values for layout. read_run and read_paragraph fill the fields the
 * markup names and leave the rest alone, so an empty optional means nothing was said. overlay lays
 * a later set over an earlier one, which makes the order of calls matter: the base goes first,
 * what overrides it after. Theme font references stay as names until family_of, complex_of or
 * resolved_of looks them up in ThemeFonts. Defaults such as widow control being on are filled in
 * by resolved_of, not before.
 */
#include "core/document/docx/resolved.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/document/docx/order.h"
#include "core/document/docx/reader.h"

namespace kavrin_core::document::docx {

// Fields without a matching element keep their old value, so reading into a set that is already
// filled acts as an override.
void StyleProps::read_run(const xml::Element& rpr) {
    if (const xml::Element* c = rpr.child("caps")) caps = is_on(*c);
    if (const xml::Element* c = rpr.child("smallCaps")) small_caps = is_on(*c);
    if (const xml::Element* b = rpr.child("b")) bold = is_on(*b);
    if (const xml::Element* i = rpr.child("i")) italic = is_on(*i);
    // Sizes are in half-points, so a val of 24 gives 12 points. A zero, negative or unreadable
    // size is passed over and the earlier one stands.
    if (const xml::Element* sz = rpr.child("sz")) {
        if (auto v = sz->attr("val")) {
            if (auto n = parse_length(*v); n && *n > 0) size = *n * 0.5f;
        }
    }
    if (const xml::Element* sz = rpr.child("szCs")) {
        if (auto v = sz->attr("val")) {
            if (auto n = parse_length(*v); n && *n > 0) cs_size = *n * 0.5f;
        }
    }
    if (const xml::Element* b = rpr.child("bCs")) cs_bold = is_on(*b);
    if (const xml::Element* i = rpr.child("iCs")) cs_italic = is_on(*i);
    // An explicit complex-script face has to drop the theme reference, since complex_of tries the
    // reference first and would otherwise hide the new face. An empty cstheme counts as absent and
    // lets cs be read.
    if (const xml::Element* fonts = rpr.child("rFonts")) {
        if (auto t = fonts->attr("cstheme"); t && !t->empty()) {
            cs_font_theme = std::string(*t);
        } else if (auto c = fonts->attr("cs"); c && !c->empty()) {
            cs_font = std::string(*c);
            cs_font_theme.reset();
        }
    }
    // The first attribute found decides: asciiTheme, hAnsiTheme, ascii, then hAnsi. A theme
    // reference leaves `font` in place, because family_of falls back to it when the theme has no
    // such face.
    if (const xml::Element* fonts = rpr.child("rFonts")) {
        // A theme reference supersedes the explicit name beside it.
        if (auto t = fonts->attr("asciiTheme"); t) {
            font_theme = std::string(*t);
        } else if (auto h = fonts->attr("hAnsiTheme"); h) {
            font_theme = std::string(*h);
        } else if (auto a = fonts->attr("ascii"); a && !a->empty()) {
            font = std::string(*a);
            font_theme.reset();
        } else if (auto ha = fonts->attr("hAnsi"); ha && !ha->empty()) {
            font = std::string(*ha);
            font_theme.reset();
        }
    }
}

// An absent attribute means off here, unlike in is_on, where a missing val means on.
bool spacing_on(const xml::Element& spacing, std::string_view name) {
    auto v = spacing.attr(name);
    return v && (*v == "1" || *v == "true" || *v == "on");
}

TabStops read_tabs(const xml::Element& tabs) {
    TabStops out;
    for (const xml::Element& tab : tabs.elements()) {
        if (!tab.is("tab")) continue;
        const auto pos = twips(tab, "pos");
        // A stop without a readable position cannot be placed or matched, so it is dropped.
        if (!pos) continue;
        const std::string_view val = tab.attr("val").value_or("left");
        TabStop stop;
        stop.pos = *pos;
        stop.kind = val == "right" || val == "end"  ? TabKind::Right
                    : val == "center"               ? TabKind::Center
                    : val == "decimal"              ? TabKind::Decimal
                    : val == "bar"                  ? TabKind::Bar
                    : val == "clear"                ? TabKind::Clear
                                                    : TabKind::Left;  // left, start, num
        const std::string_view leader = tab.attr("leader").value_or("none");
        stop.leader = leader == "dot"                          ? TabLeader::Dot
                      : leader == "hyphen"                     ? TabLeader::Hyphen
                      : leader == "underscore" || leader == "heavy" ? TabLeader::Underscore
                      : leader == "middleDot"                  ? TabLeader::MiddleDot
                                                               : TabLeader::None;
        // Going through overlay_tabs keeps the list sorted whatever the markup's order, and lets a
        // later stop at the same position replace an earlier one. Clearing stops are kept, as they
        // still have to take away inherited stops when this list is laid over another.
        overlay_tabs(out, TabStops{stop}, true);
    }
    return out;
}

// Expects `under` sorted by position and leaves it sorted. With stops at 36 and 72 below, a
// clearing stop at 72 and a left stop at 54 give 36 and 54.
void overlay_tabs(TabStops& under, const TabStops& over, bool keep_clear) {
    constexpr float kSame = 0.03f;  // half a twip and then some
    for (const TabStop& stop : over) {
        // Erasing comes before the test for clearing, so a clearing stop removes its match even
        // when it is not itself inserted. The tolerance absorbs rounding in the converted
        // positions.
        std::erase_if(under, [&](const TabStop& t) { return std::abs(t.pos - stop.pos) < kSame; });
        if (stop.kind == TabKind::Clear && !keep_clear) continue;
        const auto at = std::find_if(under.begin(), under.end(), [&](const TabStop& t) { return t.pos > stop.pos; });
        under.insert(at, stop);
    }
}

namespace {
// A template so that both const and mutable borders work. The order here fixes the bit of each
// side in border_sides and must match kNames in read_borders. The pointers refer into `b` and last
// no longer than it does.
template <class Borders>
auto sides_of(Borders& b) {
    return std::array{&b.top, &b.bottom, &b.left, &b.right, &b.between};
}
}  // namespace

// The bits are top 1, bottom 2, left 4, right 8 and between 16, so a pBdr naming top and left
// returns 5. Sides it does not name are left untouched in `into`.
std::uint8_t read_borders(const xml::Element& pbdr, ParagraphBorders& into) {
    constexpr std::string_view kNames[] = {"top", "bottom", "left", "right", "between"};
    const auto sides = sides_of(into);
    std::uint8_t said = 0;
    for (std::size_t i = 0; i < sides.size(); ++i) {
        const xml::Element* side = pbdr.child(kNames[i]);
        // The start and end names are tried just when left or right is missing, so the physical
        // name wins if both are there.
        if (!side && i == 2) side = pbdr.child("start");
        if (!side && i == 3) side = pbdr.child("end");
        if (!side) continue;
        // The bit is set before the value is looked at, so a side switched off still counts as
        // named and overlay can remove the inherited line.
        said |= static_cast<std::uint8_t>(1u << i);
        const std::string_view val = side->attr("val").value_or("none");
        if (val == "none" || val == "nil") {
            sides[i]->reset();
            continue;
        }
        // The exact name dashSmallGap has to be tested before the "dash" prefix, which would
        // otherwise catch it. A value not matched by name or prefix is drawn as a single line.
        BorderLine line;
        // As LibreOffice draws them: a triple line as a double one.
        line.style = val == "double" || val == "triple" ? BorderStyle::Double
                     : val == "dotted"                  ? BorderStyle::Dotted
                     : val == "dashSmallGap"            ? BorderStyle::DashSmallGap
                     : val == "dotDash"                 ? BorderStyle::DashDot
                     : val == "dotDotDash"              ? BorderStyle::DashDotDot
                     : val.starts_with("dash")          ? BorderStyle::Dashed
                     : val == "thick"                   ? BorderStyle::Thick
                                                        : BorderStyle::Single;
        // w:sz in eighths of a point (2 to 96), w:space in points (up to 31).
        if (auto sz = side->attr("sz")) {
            // A sz of 12 gives 1.5 points, and a sz of 1 is raised to 2 and gives 0.25.
            if (auto n = parse_length(*sz)) line.width = std::clamp(*n, 2.0f, 96.0f) / 8.0f;
        } else {
            line.width = 0.25f;
        }
        if (auto space = side->attr("space")) {
            if (auto n = parse_length(*space)) line.space = std::clamp(*n, 0.0f, 31.0f);
        }
        if (auto colour = side->attr("color")) {
            // The colour is packed as 0xRRGGBB. A value that is not six hex digits, such as
            // "auto", leaves the line's initial colour.
            if (auto rgb = parse_hex(*colour))
                line.colour = (std::uint32_t{rgb->red} << 16) | (std::uint32_t{rgb->green} << 8) | rgb->blue;
        }
        *sides[i] = line;
    }
    return said;
}

// As in read_run, absent elements leave their fields alone. Borders add up side by side, while a
// tabs element replaces the whole list.
void StyleProps::read_paragraph(const xml::Element& ppr) {
    if (const xml::Element* b = ppr.child("pBdr")) border_sides |= read_borders(*b, borders);
    if (const xml::Element* t = ppr.child("tabs")) {
        tabs = read_tabs(*t);
        // read_tabs serves a paragraph's own stops as well, so those coming from a style are
        // marked as not its own here.
        for (TabStop& stop : tabs) stop.own = false;
    }
    if (const xml::Element* c = ppr.child("contextualSpacing")) contextual_spacing = is_on(*c);
    if (const xml::Element* k = ppr.child("keepNext")) keep_next = is_on(*k);
    if (const xml::Element* k = ppr.child("keepLines")) keep_lines = is_on(*k);
    if (const xml::Element* w = ppr.child("widowControl")) widow_control = is_on(*w);
    if (const xml::Element* b = ppr.child("bidi")) bidi = is_on(*b);
    if (const xml::Element* spacing = ppr.child("spacing")) {
        if (auto v = twips(*spacing, "before")) space_before = v;
        if (auto v = twips(*spacing, "after")) space_after = v;
        // Automatic spacing (as pages made into documents ask) stands over the lengths beside it.
        if (spacing_on(*spacing, "beforeAutospacing")) space_before = kAutoSpacing;
        // These tests must follow the reading of before and after, or the plain lengths would
        // overwrite the automatic value.
        if (spacing_on(*spacing, "afterAutospacing")) space_after = kAutoSpacing;
        if (auto line_attr = spacing->attr("line")) {
            if (auto v = parse_length(*line_attr)) {
                // The number means nothing without its rule, so both are set together and a
                // missing lineRule becomes "auto" instead of keeping an older rule.
                line = *v;
                line_rule = std::string(spacing->attr("lineRule").value_or("auto"));
            }
        }
    }
    if (const xml::Element* ind = ppr.child("ind")) {
        if (auto v = twips(*ind, "left")) indent_left = v;
        else if (auto s = twips(*ind, "start")) indent_left = s;
        if (auto v = twips(*ind, "right")) indent_right = v;
        else if (auto e = twips(*ind, "end")) indent_right = e;
        // A hanging indent is stored as a negative first-line offset and wins over firstLine when
        // both are given.
        if (auto h = twips(*ind, "hanging")) first_line = -*h;
        else if (auto f = twips(*ind, "firstLine")) first_line = f;
    }
    if (const xml::Element* jc = ppr.child("jc")) {
        if (auto v = jc->attr("val")) align = read_align(*v);
    }
}

// Each field `over` leaves empty keeps this set's value. Fields that depend on one another, such
// as a font and its theme reference, or a line value and its rule, are not taken one by one but
// handled as pairs.
void StyleProps::overlay(const StyleProps& over) {
    auto take = [](auto& mine, const auto& theirs) {
        if (theirs) mine = theirs;
    };
    take(size, over.size);
    take(caps, over.caps);
    take(small_caps, over.small_caps);
    take(bold, over.bold);
    take(italic, over.italic);
    take(contextual_spacing, over.contextual_spacing);
    take(keep_next, over.keep_next);
    take(keep_lines, over.keep_lines);
    take(widow_control, over.widow_control);
    take(bidi, over.bidi);
    take(cs_size, over.cs_size);
    take(cs_bold, over.cs_bold);
    take(cs_italic, over.cs_italic);
    if (over.cs_font_theme) {
        cs_font_theme = over.cs_font_theme;
    } else if (over.cs_font) {
        cs_font = over.cs_font;
        cs_font_theme.reset();
    }
    // A plain font from above must clear the theme reference below it, since family_of would
    // otherwise go on choosing the theme's face.
    if (over.font_theme) {
        font_theme = over.font_theme;
    } else if (over.font) {
        font = over.font;
        font_theme.reset();
    }
    take(space_before, over.space_before);
    take(space_after, over.space_after);
    if (over.line) {
        line = over.line;
        line_rule = over.line_rule;
    }
    take(indent_left, over.indent_left);
    take(indent_right, over.indent_right);
    take(first_line, over.first_line);
    take(align, over.align);
    // Clearing stops in `over` have done their work once the matching stops are gone, so they are
    // not carried on.
    overlay_tabs(tabs, over.tabs, false);
    auto mine = sides_of(borders);
    auto theirs = sides_of(over.borders);
    for (std::size_t i = 0; i < mine.size(); ++i) {
        // The bit decides, not whether the line is present: a named side with no line copies its
        // emptiness and so removes the inherited one.
        if (over.border_sides & (1u << i)) *mine[i] = *theirs[i];
    }
    border_sides |= over.border_sides;
}

// Missing groups, scripts or typefaces give empty strings, which font() reports as absent.
ThemeFonts ThemeFonts::read(const xml::Element& theme) {
    ThemeFonts out;
    const xml::Element* elements = theme.child("themeElements");
    const xml::Element* scheme = elements ? elements->child("fontScheme") : nullptr;
    if (!scheme) return out;
    auto face = [](const xml::Element* group, std::string_view script) {
        const xml::Element* e = group ? group->child(script) : nullptr;
        return e ? std::string(e->attr("typeface").value_or("")) : std::string();
    };
    const xml::Element* major = scheme->child("majorFont");
    const xml::Element* minor = scheme->child("minorFont");
    out.major_latin = face(major, "latin");
    out.minor_latin = face(minor, "latin");
    out.major_east = face(major, "ea");
    out.minor_east = face(minor, "ea");
    out.major_cs = face(major, "cs");
    out.minor_cs = face(minor, "cs");
    return out;
}

// The endings are tested first because "majorBidi" also begins with "major" and would otherwise
// get the Latin face. "minorHAnsi" has neither ending and gives minor_latin. A reference that fits
// no pattern gives nothing.
std::optional<std::string> ThemeFonts::font(std::string_view reference) const {
    const bool major = reference.starts_with("major");
    const std::string* name = nullptr;
    if (reference.ends_with("EastAsia")) name = major ? &major_east : &minor_east;
    else if (reference.ends_with("Bidi")) name = major ? &major_cs : &minor_cs;
    else if (reference.starts_with("major") || reference.starts_with("minor")) name = major ? &major_latin : &minor_latin;
    if (!name || name->empty()) return std::nullopt;
    return *name;
}

// A theme reference that cannot be resolved falls back to the explicit font, which may itself be
// absent.
std::optional<std::string> family_of(const StyleProps& props, const ThemeFonts& theme) {
    if (props.font_theme) {
        if (auto f = theme.font(*props.font_theme)) return f;
    }
    return props.font;
}

// The font follows the same fallback as family_of. Size, weight and slant stay optional, so a
// caller can tell "not said" from "off".
ComplexScript complex_of(const StyleProps& props, const ThemeFonts& theme) {
    ComplexScript out;
    out.size = props.cs_size;
    if (props.cs_font_theme) {
        if (auto f = theme.font(*props.cs_font_theme)) out.font = Symbol(*f);
    }
    if (!out.font && props.cs_font) out.font = Symbol(*props.cs_font);
    out.bold = props.cs_bold;
    out.italic = props.cs_italic;
    return out;
}

// Toggles that layout needs settled get a definite value here, while bold, italic, sizes, indents
// and spacing stay absent when no style gave them.
ResolvedFormat resolved_of(const StyleProps& props, const ThemeFonts& theme) {
    ResolvedFormat out;
    out.complex = complex_of(props, theme);
    out.size = props.size;
    if (auto family = family_of(props, theme)) out.font = Symbol(*family);
    out.caps = props.caps.value_or(false);
    out.small_caps = props.small_caps.value_or(false);
    out.bold = props.bold;
    out.italic = props.italic;
    out.contextual_spacing = props.contextual_spacing.value_or(false);
    out.keep_next = props.keep_next.value_or(false);
    out.keep_lines = props.keep_lines.value_or(false);
    // Widow control keeps two lines at either side of a break.
    out.orphans = out.widows = props.widow_control.value_or(true) ? 2 : 0;
    // A paragraph without w:bidi is left-to-right, whatever its letters.
    out.right_to_left = props.bidi.value_or(false);
    out.space_before = props.space_before;
    out.space_after = props.space_after;
    // With "exact" or "atLeast" the value is in twentieths of a point, so 240 gives 12 points, and
    // the flag marks a minimum. Otherwise it is a multiple of 240ths, so 360 gives 1.5 lines. A
    // zero or negative value sets neither.
    if (props.line && *props.line > 0) {
        if (props.line_rule == "exact" || props.line_rule == "atLeast") {
            out.line_measure = LineMeasure{*props.line / 20.0f, props.line_rule == "atLeast"};
        } else {
            out.line_spacing = *props.line / 240.0f;
        }
    }
    out.indent_left = props.indent_left;
    out.indent_right = props.indent_right;
    out.first_line = props.first_line;
    out.align = props.align;
    if (props.borders.any()) out.borders = props.borders;
    return out;
}

}  // namespace kavrin_core::document::docx
