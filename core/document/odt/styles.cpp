/*
 * Reads OpenDocument style markup into optional properties and works out what a named style means
 * once its parents are applied. StyleSheet::build fills the sheet, font declarations before
 * styles, and the const lookups then draw on its maps. Every inheritance query goes through chain,
 * which lists styles nearest first, so callers walk it backwards and let nearer styles overwrite
 * farther ones. An absent optional means the markup gave no usable value, which is different from
 * an explicit false or zero. Percentages stay apart from lengths, because they can only be applied
 * once the inherited size is known. Lengths are held in points.
 */
#include "core/document/odt/styles.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "core/document/numbers.h"
#include "core/document/odt/markup.h"
#include "core/document/unicode.h"

namespace kavrin_core::document::odt {

namespace {

using xml::Element;

// "fo:font-weight": bold, normal, or a numeric weight (600 and above is bold).
bool weight_is_bold(std::string_view value) {
    // The keyword is tested first because it is not a number. Any other word, "normal" included,
    // fails the parse and counts as not bold, while "700" passes the threshold.
    if (value == "bold") return true;
    auto n = parse_unsigned(value, UINT64_MAX);
    return n && *n >= 600;
}

// Returns 1 for raised text, 2 for lowered and 0 for the baseline. Only the first word decides, so
// in "-33% 58%" the -33 gives 2 and the 58% is ignored. An unreadable value also gives 0.
std::uint8_t text_position(std::string_view value) {
    std::string_view rest = unicode::trim_white_space(value);
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t' && rest[end] != '\n' && rest[end] != '\r') ++end;
    std::string_view word = rest.substr(0, end);
    if (word == "super") return 1;
    if (word == "sub") return 2;
    if (!word.ends_with('%')) return 0;
    auto n = parse_decimal(unicode::trim_white_space(word.substr(0, word.size() - 1)));
    if (!n) return 0;
    return *n > 0 ? 1 : *n < 0 ? 2 : 0;
}

// Returns a fraction, so "120%" becomes 1.2. A value without the percent sign gives nothing, which
// lets callers try the same attribute as a length elsewhere.
std::optional<float> percentage(std::string_view value) {
    std::string_view v = unicode::trim_white_space(value);
    if (!v.ends_with('%')) return std::nullopt;
    auto n = parse_decimal(unicode::trim_white_space(v.substr(0, v.size() - 1)));
    if (!n) return std::nullopt;
    return *n / 100.0f;
}

// Every value without a case of its own, "start" and "left" among them, ends up as Left.
Align align_of(std::string_view value) {
    if (value == "center") return Align::Center;
    if (value == "end" || value == "right") return Align::Right;
    if (value == "justify") return Align::Justify;
    return Align::Left;
}

// Sets a field only where its attribute is present, so that overlay can tell "not mentioned" from
// "switched off": an underline style of "none" stores false and cancels an inherited underline.
TextProps read_text_props(const Element& props, const std::unordered_map<std::string, std::string>& fonts) {
    TextProps t;
    // A declared face name is looked up in the font table and takes precedence over
    // fo:font-family. A face the table does not hold is used as the family name itself, and an
    // empty family leaves the font unset.
    if (auto face = props.qattr("style:font-name")) {
        auto known = fonts.find(std::string(*face));
        std::string_view family = known != fonts.end() ? std::string_view(known->second) : *face;
        if (!family.empty()) t.font = Symbol::intern(family);
    } else if (auto family = props.qattr("fo:font-family")) {
        std::string name = family_name(*family);
        if (!name.empty()) t.font = Symbol::intern(name);
    }
    if (auto v = props.qattr("fo:font-weight")) t.bold = weight_is_bold(*v);
    // Anything but "normal" is italic, so "oblique" counts too.
    if (auto v = props.qattr("fo:font-style")) t.italic = *v != "normal";
    if (auto v = props.qattr("style:text-underline-style")) t.underline = *v != "none";
    if (auto v = props.qattr("style:text-line-through-style")) t.strike = *v != "none";
    // Lower case and title case are not modelled: their markup is kept.
    if (auto v = props.qattr("fo:text-transform"); v && (*v == "uppercase" || *v == "none")) t.caps = *v == "uppercase";
    if (auto v = props.qattr("fo:font-variant")) t.small_caps = *v == "small-caps";
    // "zxx" is the code for text with no language, so it sets none. The country is joined on only
    // when it is usable: "en" with "US" gives "en-US", and "en" with "none" gives "en".
    if (auto v = props.qattr("fo:language"); v && !v->empty() && v->size() <= 8 && *v != "zxx") {
        std::string tag(*v);
        if (auto c = props.qattr("fo:country"); c && !c->empty() && c->size() <= 8 && *c != "none") tag += "-" + std::string(*c);
        t.language = Symbol::intern(tag);
    }
    if (auto v = props.qattr("style:text-scale")) {
        // Scales outside 1% to 600% are dropped rather than clamped, which leaves the inherited
        // width in force.
        if (auto share = percentage(*v); share && *share >= 0.01f && *share <= 6.0f) t.width_scale = share;
    }
    // A relative size such as "80%" is not a length, so parse_length leaves this field empty.
    // read_layout_props picks the percentage up from the same attribute.
    if (auto v = props.qattr("fo:font-size")) t.size = parse_length(*v);
    if (auto face = props.qattr("style:font-name-complex")) {
        auto known = fonts.find(std::string(*face));
        std::string_view family = known != fonts.end() ? std::string_view(known->second) : *face;
        if (!family.empty()) t.complex.font = Symbol::intern(family);
    } else if (auto family = props.qattr("style:font-family-complex")) {
        std::string name = family_name(*family);
        if (!name.empty()) t.complex.font = Symbol::intern(name);
    }
    if (auto v = props.qattr("style:font-size-complex")) t.complex.size = parse_length(*v);
    if (auto v = props.qattr("style:font-weight-complex")) t.complex.bold = weight_is_bold(*v);
    if (auto v = props.qattr("style:font-style-complex")) t.complex.italic = *v != "normal";
    if (auto v = props.qattr("fo:color")) t.color = parse_color(*v);
    if (auto v = props.qattr("fo:background-color")) t.highlight = parse_color(*v);
    if (auto v = props.qattr("style:text-position")) t.vertical = text_position(*v);
    return t;
}

// Stores false as well as true for the yes-or-no attributes, so a style that says "auto" for a
// break undoes the break its parent asked for. Percent line heights are kept here; fixed and
// minimum heights go to read_layout_props.
ParagraphProps read_paragraph_props(const Element& props) {
    ParagraphProps p;
    if (auto v = props.qattr("fo:text-align")) p.align = align_of(*v);
    if (auto v = props.qattr("fo:break-before")) p.break_before = *v == "page";
    if (auto v = props.qattr("fo:break-after")) p.break_after = *v == "page";
    if (auto v = props.qattr("fo:line-height")) p.line_spacing = percentage(*v);
    if (auto v = props.qattr("fo:margin-top")) p.space_before = parse_length(*v);
    if (auto v = props.qattr("fo:margin-bottom")) p.space_after = parse_length(*v);
    if (auto v = props.qattr("fo:margin-left")) p.indent_left = parse_length(*v);
    if (auto v = props.qattr("fo:margin-right")) p.indent_right = parse_length(*v);
    if (auto v = props.qattr("fo:text-indent")) p.first_line = parse_length(*v);
    if (auto v = props.qattr("fo:border-bottom")) p.border_bottom = *v != "none";
    if (auto v = props.qattr("style:contextual-spacing")) p.contextual_spacing = *v == "true";
    if (auto v = props.qattr("fo:keep-with-next")) p.keep_next = *v == "always";
    // "auto" is stored as 0, so that it still overrides a number set by a parent style. A number
    // above 32767 is refused and leaves the field empty.
    if (auto v = props.qattr("style:page-number"))
        p.page_number = *v == "auto" ? std::optional<std::size_t>(0) : parse_unsigned(*v, 32767);
    if (auto v = props.qattr("fo:keep-together")) p.keep_lines = *v == "always";
    if (auto v = props.qattr("fo:orphans"))
        if (auto n = parse_unsigned(*v, 255)) p.orphans = static_cast<std::uint8_t>(*n);
    if (auto v = props.qattr("fo:widows"))
        if (auto n = parse_unsigned(*v, 255)) p.widows = static_cast<std::uint8_t>(*n);
    // This order fixes what each index of borders and padding means. StyleSheet::resolved maps the
    // same indexes to top, bottom, left and right, so the two lists must change together.
    constexpr std::string_view kSides[] = {"top", "bottom", "left", "right"};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string border = fmt::format("fo:border-{}", kSides[i]);
        const std::string padding = fmt::format("fo:padding-{}", kSides[i]);
        // The side's own attribute beats the shorthand for all sides. The text is kept as written,
        // "none" included, so that a child style can remove a parent's line; border_line
        // interprets it later.
        if (auto v = props.qattr(border)) p.borders[i] = std::string(*v);
        else if (auto all = props.qattr("fo:border")) p.borders[i] = std::string(*all);
        if (auto v = props.qattr(padding)) p.padding[i] = parse_length(*v);
        else if (auto all = props.qattr("fo:padding")) p.padding[i] = parse_length(*all);
    }
    if (auto v = props.qattr("style:join-border")) p.join_border = *v != "false";
    // The list is set even when the element holds no usable stop. Since overlay replaces the whole
    // list and does not merge it, an empty element clears the inherited stops.
    if (const Element* stops = props.child("tab-stops")) {
        TabStops tabs;
        for (const Element& t : stops->elements()) {
            // Stops past the first 64 accepted ones are ignored, which bounds the sorted insertion
            // below.
            if (!t.is("tab-stop") || tabs.size() >= 64) continue;
            const auto pos = t.qattr("style:position") ? parse_length(*t.qattr("style:position")) : std::nullopt;
            if (!pos) continue;
            TabStop stop;
            stop.pos = *pos;
            const std::string_view type = t.qattr("style:type").value_or("left");
            stop.kind = type == "right" ? TabKind::Right : type == "center" ? TabKind::Center
                        : type == "char" ? TabKind::Decimal : TabKind::Left;
            // The leader is its text where given, else drawn from its style.
            const std::string_view style = t.qattr("style:leader-style").value_or("none");
            const std::string_view text = t.qattr("style:leader-text").value_or(style == "none" ? "" : ".");
            stop.leader = text == "." ? TabLeader::Dot : text == "-" ? TabLeader::Hyphen
                          : text == "_" ? TabLeader::Underscore : text == "\u00B7" ? TabLeader::MiddleDot
                          : style == "solid" ? TabLeader::Underscore : TabLeader::None;
            // Inserting before the first stop that lies farther out keeps the list sorted by
            // position. With stops at 10 and 30, a new one at 20 goes between them, and one at 10
            // goes after the existing 10, so equal positions keep document order.
            const auto at = std::find_if(tabs.begin(), tabs.end(), [&](const TabStop& s) { return s.pos > stop.pos; });
            tabs.insert(at, stop);
        }
        p.tabs = std::move(tabs);
    }
    return p;
}

// Collects the values that depend on inherited sizes or need more than a plain ratio. Either
// pointer may be null when the style lacks that element, and the matching fields then stay empty.
LayoutProps read_layout_props(const Element* text, const Element* para) {
    LayoutProps out;
    if (text) {
        if (auto v = text->qattr("fo:font-size")) out.size_scale = percentage(*v);
        if (auto v = text->qattr("style:font-size-complex")) out.complex_scale = percentage(*v);
    }
    if (para) {
        if (auto v = para->qattr("fo:line-height")) {
            // "normal" gets its own flag because it has to cancel an inherited height, which an
            // absent value would not do. A percentage matches neither branch here, as
            // read_paragraph_props has already taken it.
            if (unicode::trim_white_space(*v) == "normal") out.line_normal = true;
            else if (auto pts = parse_length(*v)) out.line_measure = LineMeasure{*pts, false};
        }
        if (auto v = para->qattr("style:line-height-at-least")) {
            // Read after fo:line-height, so when a style gives both, the minimum height replaces
            // the exact one. The second member of LineMeasure is true for a minimum and false for
            // an exact height.
            if (auto pts = parse_length(*v)) out.line_measure = LineMeasure{*pts, true};
        }
    }
    return out;
}

// "+3", "12": a list level; anything else counts as level 1.
std::uint64_t list_level(const Element& level_style) { return count_attr(level_style, "level", UINT64_MAX); }

using NumFormatName = std::pair<NumberFormat, std::string_view>;
// Serves lookups in both directions, so each format and each name should appear once; with a
// duplicate, the first row would win. Names are compared exactly, including the spaces and dots of
// the "01, 02, 03, ..." entry.
constexpr NumFormatName kNumFormats[] = {
    {NumberFormat::Decimal, "1"},     {NumberFormat::DecimalZero, "01, 02, 03, ..."},
    {NumberFormat::LowerLetter, "a"}, {NumberFormat::UpperLetter, "A"},
    {NumberFormat::LowerRoman, "i"},  {NumberFormat::UpperRoman, "I"},
    {NumberFormat::Ordinal, "1st"},   {NumberFormat::CardinalText, "One"},
    {NumberFormat::OrdinalText, "First"}, {NumberFormat::DecimalEnclosedCircle, "\u2460"},
};

// Where a level's label stands: a level in label-alignment mode gives its indents, one
// in the older mode the label's room; a level that says neither is left to the
// program's own indents.
std::optional<LevelPlace> level_place(const Element& level, const std::unordered_map<std::string, std::string>& fonts) {
    const Element* props = level.child("list-level-properties");
    if (!props) return std::nullopt;
    LevelPlace place;
    if (const auto align = props->qattr("fo:text-align")) {
        if (*align == "end" || *align == "right") place.align = LabelAlign::End;
        else if (*align == "center") place.align = LabelAlign::Center;
    }
    // The two modes use different attributes and are never mixed. In label-alignment mode a
    // missing alignment element makes the whole placement absent, even if a text alignment was
    // read above.
    if (props->qattr("text:list-level-position-and-space-mode") == "label-alignment") {
        const Element* align = props->child("list-level-label-alignment");
        if (!align) return std::nullopt;
        if (auto v = align->qattr("fo:margin-left")) place.indent_left = parse_length(*v);
        if (auto v = align->qattr("fo:text-indent")) place.first_line = parse_length(*v);
        if (auto v = align->qattr("text:label-followed-by")) {
            if (*v == "space") place.suffix = LabelSuffix::Space;
            else if (*v == "nothing") place.suffix = LabelSuffix::Nothing;
        }
    } else {
        const auto length = [&](std::string_view name) {
            const auto v = props->qattr(name);
            return v ? parse_length(*v) : std::nullopt;
        };
        const auto before = length("text:space-before"), width = length("text:min-label-width"),
                   gap = length("text:min-label-distance");
        // One of the three lengths is enough, and the others then count as 0. With none of them
        // there is no placement at all, so the level's look and text style are not reported
        // either.
        if (!before && !width && !gap) return std::nullopt;
        // The label may stand left of the indent; its room and gap are never negative.
        const auto room = [](std::optional<float> v, float least) { return std::clamp(v.value_or(0.0f), least, 1584.0f); };
        // Clamping keeps extreme lengths within bounds: a space of -2000pt becomes -1584, while a
        // label width of -5pt becomes 0.
        place.room = LevelPlace::Room{room(before, -1584.0f), room(width, 0.0f), room(gap, 0.0f)};
    }
    if (const Element* text = level.child("text-properties")) {
        const TextProps t = read_text_props(*text, fonts);
        // Only these four properties of the label's text are carried over; the rest of what
        // read_text_props finds is dropped.
        place.look = LabelLook{t.font, t.size, t.bold, t.italic};
    }
    if (auto v = level.qattr("text:style-name"); v && !v->empty()) place.text_style = std::string(*v);
    return place;
}

// Tells two cases apart: an empty or missing number format still yields a label with its prefix
// and suffix, while a format that is not in kNumFormats yields nothing, so it is not mistaken for
// a known one.
std::optional<LevelLabel> level_label(const Element& level) {
    LevelLabel label;
    label.prefix = std::string(level.attr("num-prefix").value_or(""));
    label.suffix = std::string(level.attr("num-suffix").value_or(""));
    const std::string_view format = level.attr("num-format").value_or("");
    if (!format.empty()) {
        const auto known = std::ranges::find(kNumFormats, format, &NumFormatName::second);
        if (known == std::end(kNumFormats)) return std::nullopt;
        label.format = known->first;
    }
    // At least one level is always shown and at most ten, which matches the ten levels that
    // register_style keeps.
    label.shown = std::clamp<std::uint64_t>(count_attr(level, "display-levels", 10), 1, 10);
    return label;
}

// The one rule of inheritance here: a value that is set replaces, and an absent one leaves the
// target alone. A later style can therefore override a property but cannot return it to the unset
// state.
template <class T>
void take(std::optional<T>& into, const std::optional<T>& over) {
    if (over) into = over;
}

}  // namespace

std::optional<NumberFormat> num_format_of(std::string_view name) {
    const auto known = std::ranges::find(kNumFormats, name, &NumFormatName::second);
    if (known == std::end(kNumFormats)) return std::nullopt;
    return known->first;
}

// A format without a row in the table is written as "1", so the result is never empty.
std::string_view num_format_name(NumberFormat format) {
    const auto known = std::ranges::find(kNumFormats, format, &NumFormatName::first);
    return known == std::end(kNumFormats) ? std::string_view("1") : known->second;
}

// Each field is taken on its own, so a style that sets only bold keeps the size and font beneath
// it. A property added to TextProps must be listed here too, or it will not be inherited.
void TextProps::overlay(const TextProps& over) {
    take(size, over.size);
    take(font, over.font);
    take(color, over.color);
    take(highlight, over.highlight);
    take(bold, over.bold);
    take(italic, over.italic);
    take(underline, over.underline);
    take(strike, over.strike);
    take(caps, over.caps);
    take(small_caps, over.small_caps);
    take(width_scale, over.width_scale);
    take(language, over.language);
    take(vertical, over.vertical);
    take(complex.size, over.complex.size);
    take(complex.font, over.complex.font);
    take(complex.bold, over.complex.bold);
    take(complex.italic, over.complex.italic);
}

// Apply from the farthest ancestor to the nearest style, as resolve_with does.
// StyleSheet::resolved does not call this but merges the fields itself, so a new property may need
// adding in both places.
void ParagraphProps::overlay(const ParagraphProps& over) {
    take(line_spacing, over.line_spacing);
    take(space_before, over.space_before);
    take(space_after, over.space_after);
    take(indent_left, over.indent_left);
    take(indent_right, over.indent_right);
    take(first_line, over.first_line);
    take(break_before, over.break_before);
    take(break_after, over.break_after);
    take(border_bottom, over.border_bottom);
    take(align, over.align);
    take(contextual_spacing, over.contextual_spacing);
    take(keep_next, over.keep_next);
    take(keep_lines, over.keep_lines);
    take(orphans, over.orphans);
    take(widows, over.widows);
    take(page_number, over.page_number);
    take(tabs, over.tabs);
    // Sides are merged one by one, so a style that changes only the top line keeps the other three
    // from its parent. Line and padding are likewise independent.
    for (std::size_t i = 0; i < 4; ++i) {
        take(borders[i], over.borders[i]);
        take(padding[i], over.padding[i]);
    }
    take(join_border, over.join_border);
}

// Roots are processed in the order given, and where two define the same font face or the same
// style, the later root wins.
StyleSheet StyleSheet::build(std::span<const Element* const> roots) {
    StyleSheet sheet;
    for (const Element* root : roots) {
        for (auto& [face, family] : font_faces(root->child("font-face-decls"))) {
            sheet.fonts.insert_or_assign(std::move(face), std::move(family));
        }
    }
    // A second pass over the roots, because register_style turns face names into families while
    // reading. A style in the first root may use a face declared only in the last one, so every
    // declaration has to be in place first.
    for (const Element* root : roots) {
        for (const Element& group : root->elements()) {
            // Only the direct children of the two style groups are registered. The flag records
            // which group a style came from, and chain and resolved rely on it.
            const bool automatic = group.is("automatic-styles");
            if (!automatic && !group.is("styles")) continue;
            for (const Element& style : group.elements()) sheet.register_style(style, automatic);
        }
    }
    return sheet;
}

// Handles list styles, default styles and named styles in turn; other elements are ignored.
// Default styles need no name, while a named style needs both a name and a family to form its key.
void StyleSheet::register_style(const Element& element, bool automatic) {
    if (element.is("list-style")) {
        auto name = element.attr("name");
        if (!name) return;
        ListKinds kinds;
        // Levels the list style does not describe count as bullets.
        kinds.fill(ListKind::Bullet);
        std::array<std::optional<std::uint32_t>, 10> starts{};
        std::array<std::optional<LevelLabel>, 10> labels{};
        std::array<std::optional<LevelPlace>, 10> places{};
        for (const Element& level : element.elements()) {
            ListKind kind;
            if (level.is("list-level-style-number")) kind = ListKind::Numbered;
            else if (level.is("list-level-style-bullet") || level.is("list-level-style-image")) kind = ListKind::Bullet;
            else continue;
            const std::uint64_t n = list_level(level);
            // Only ten levels are kept. Level numbers start at 1 and indexes at 0, so level 3
            // fills index 2; a level of 0 is treated as the first, which also keeps the
            // subtraction from wrapping round.
            if (n > kinds.size()) continue;
            kinds[n == 0 ? 0 : n - 1] = kind;
            if (auto v = level.attr("start-value"); v && kind == ListKind::Numbered) {
                auto first = parse_unsigned(*v, std::numeric_limits<std::int32_t>::max());
                // An explicit start of 1 is left absent, just like a missing attribute, so a
                // stored value signals a list that begins elsewhere. A start of 0 is stored.
                if (first && *first != 1) starts[n == 0 ? 0 : n - 1] = static_cast<std::uint32_t>(*first);
            }
            if (kind == ListKind::Numbered) labels[n == 0 ? 0 : n - 1] = level_label(level);
            places[n == 0 ? 0 : n - 1] = level_place(level, fonts);
        }
        // The four maps share the list name as key and are written together, so a redefined list
        // replaces all of its parts and no level data from the earlier definition lingers.
        lists.insert_or_assign(std::string(*name), kinds);
        list_places.insert_or_assign(std::string(*name), places);
        list_starts.insert_or_assign(std::string(*name), starts);
        list_labels.insert_or_assign(std::string(*name), labels);
        return;
    }
    const bool is_default = element.is("default-style");
    if (!element.is("style") && !is_default) return;
    auto name = element.attr("name");
    auto family = element.attr("family");
    if ((!name && !is_default) || !family) return;
    StyleEntry entry;
    const Element* text_props = element.child("text-properties");
    const Element* para_props = element.child("paragraph-properties");
    if (text_props) entry.props.text = read_text_props(*text_props, fonts);
    if (para_props) entry.props.paragraph = read_paragraph_props(*para_props);
    entry.layout = read_layout_props(text_props, para_props);
    // Defaults are not put into the styles map. The paragraph default is held separately and the
    // table default contributes only its border model, so neither can be found by name through
    // get.
    if (is_default) {
        if (*family == "paragraph") {
            if (para_props)
                if (auto v = para_props->qattr("style:tab-stop-distance")) tab_distance = parse_length(*v);
            paragraph_default = std::move(entry);
        } else if (*family == "table") {
            if (const Element* table_props = element.child("table-properties"))
                if (auto model = table_props->qattr("table:border-model")) collapsing_tables = *model == "collapsing";
        }
        return;
    }
    if (auto parent = element.attr("parent-style-name")) entry.parent = std::string(*parent);
    entry.element = element;
    entry.automatic = automatic;
    // Family is part of the key because a paragraph style and a text style may share a name. A
    // repeated definition replaces the earlier one.
    styles.insert_or_assign(std::pair<std::string, std::string>(*family, *name), std::move(entry));
}

// Returns null for an unknown style. The pointer refers to an entry inside this sheet, so it must
// not outlive the sheet or a change to that entry.
const StyleEntry* StyleSheet::get(std::string_view family, std::string_view name) const {
    auto it = styles.find(std::pair<std::string_view, std::string_view>(family, name));
    return it == styles.end() ? nullptr : &it->second;
}

// Lists the named style first and then its parents, all within one family. An unknown name gives
// an empty list, and an unknown parent simply ends it. With all set to false the walk stops at the
// first style that is not automatic, leaving only the direct formatting.
std::vector<const StyleEntry*> StyleSheet::chain(std::string_view family, std::optional<std::string_view> name,
                                                 bool all) const {
    std::vector<const StyleEntry*> out;
    if (!name) return out;
    const StyleEntry* entry = get(family, *name);
    while (entry) {
        if (!all && !entry->automatic) break;
        out.push_back(entry);
        // The length limit also ends the walk when styles name each other as parents in a circle.
        if (out.size() == kMaxChain || !entry->parent) break;
        entry = get(family, *entry->parent);
    }
    return out;
}

// Merges the chain without the paragraph default and without applying percentage sizes; resolved
// is the method that includes both.
StyleProps StyleSheet::resolve_with(std::optional<std::string_view> name, bool all) const {
    StyleProps props;
    auto entries = chain("paragraph", name, all);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        props.text.overlay((*it)->props.text);
        props.paragraph.overlay((*it)->props.paragraph);
    }
    return props;
}

// Lays only the automatic text styles over the base. Properties that come from a common style are
// left out, unlike in styled_span, which follows the whole chain.
TextProps StyleSheet::span(std::optional<std::string_view> name, TextProps base) const {
    auto entries = chain("text", name, false);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) base.overlay((*it)->props.text);
    return base;
}

namespace {

// One style's text size over what the ones before it gave.
std::optional<float> size_over(std::optional<float> size, const StyleEntry& entry) {
    // A size in points wins outright. A percentage multiplies what was inherited, so 80% over 12pt
    // gives 9.6pt, and with nothing inherited it has no effect. Nested percentages therefore
    // multiply, which is why styles must be applied farthest first.
    if (entry.props.text.size) return entry.props.text.size;
    if (entry.layout.size_scale && size) return *size * *entry.layout.size_scale;
    return size;
}

// One style's complex-script letters over what the ones before it gave.
void complex_over(ComplexScript& out, const StyleEntry& entry) {
    const ComplexScript& own = entry.props.text.complex;
    if (own.size) out.size = own.size;
    else if (entry.layout.complex_scale && out.size) out.size = *out.size * *entry.layout.complex_scale;
    take(out.font, own.font);
    take(out.bold, own.bold);
    take(out.italic, own.italic);
}

}  // namespace

namespace {
// A side's line from its fo:border value ("0.5pt solid #000000"): absent for
// "none" or a hidden one.
std::optional<BorderLine> border_line(std::string_view value, float padding) {
    // Starts from a width of 0.75pt for values that name no width. The words may come in any
    // order, and a later word of the same kind replaces an earlier one.
    BorderLine line;
    line.width = 0.75f;
    line.space = std::clamp(padding, 0.0f, 72.0f);
    bool drawn = false;
    for (std::size_t at = 0; at < value.size();) {
        // On the last word find returns npos, and min turns that into the end of the text. The
        // position then moves past the end and stops the loop. Repeated spaces give empty words,
        // which are skipped.
        const std::size_t end = std::min(value.find(' ', at), value.size());
        const std::string_view word = value.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (word == "none" || word == "hidden") return std::nullopt;
        if (word == "solid" || word == "double" || word == "dotted" || word == "dashed" || word.ends_with("dash") ||
            word == "groove" || word == "ridge" || word == "inset" || word == "outset") {
            // A line counts as drawn only once a style word is seen, so "0.5pt #000000" alone
            // produces no line.
            drawn = true;
            // The two dotted dash patterns are tested before the general "dash" ending, which
            // would otherwise claim them. Groove, ridge, inset and outset fall through to a single
            // line.
            line.style = word == "double"         ? BorderStyle::Double
                         : word == "dotted"       ? BorderStyle::Dotted
                         : word == "dot-dash"     ? BorderStyle::DashDot
                         : word == "dot-dot-dash" ? BorderStyle::DashDotDot
                         : word == "dashed" || word.ends_with("dash") ? BorderStyle::Dashed
                                                                      : BorderStyle::Single;
        } else if (word.starts_with('#')) {
            // Packs the colour as red, green and blue from the high byte down, so "#ff8000"
            // becomes 0xFF8000.
            if (auto rgb = parse_color(word))
                line.colour = (std::uint32_t{rgb->red} << 16) | (std::uint32_t{rgb->green} << 8) | rgb->blue;
        } else if (word == "thin") {
            line.width = 0.75f;
        } else if (word == "medium") {
            line.width = 1.5f;
        } else if (word == "thick") {
            line.width = 3.0f;
        } else if (auto w = parse_length(word)) {
            line.width = std::clamp(*w, 0.05f, 12.0f);
        }
    }
    if (!drawn) return std::nullopt;
    // fo:border gives a double line's whole width: two lines and the gap between
    // them, taken as equal thirds.
    if (line.style == BorderStyle::Double) line.width /= 3.0f;
    return line;
}
}  // namespace

// Gives the complete format of a paragraph style: built-in values first, then the paragraph
// default, then the chain from the farthest parent to the named style. An unknown or absent name
// still yields a usable format.
ResolvedFormat StyleSheet::resolved(std::optional<std::string_view> name) const {
    std::vector<const StyleEntry*> entries = chain("paragraph", name, true);
    // The default goes at the end of a list ordered nearest first, so the backward walk below
    // applies it before any named style.
    if (paragraph_default) entries.push_back(&*paragraph_default);
    ResolvedFormat out;
    // What the format's readers set where no style names a size or face.
    out.size = 12.0f;
    out.font = Symbol::intern("Liberation Serif");
    // Border text and padding are gathered separately and combined only after the loop, because a
    // parent may give the padding and a child the line.
    std::array<std::optional<std::string>, 4> borders;
    std::array<std::optional<float>, 4> padding;
    bool joins = true;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const StyleEntry& e = **it;
        const ParagraphProps& p = e.props.paragraph;
        for (std::size_t i = 0; i < 4; ++i) {
            take(borders[i], p.borders[i]);
            take(padding[i], p.padding[i]);
        }
        if (p.join_border) joins = *p.join_border;
        // Spacing as a ratio and height as a measure exclude each other, so whichever style speaks
        // last sets one and clears the other. If a parent fixes 14pt and the child says 150%, the
        // result is 1.5 with no measure left.
        if (p.line_spacing) {
            out.line_spacing = p.line_spacing;
            out.line_measure.reset();
        } else if (e.layout.line_measure) {
            out.line_measure = e.layout.line_measure;
            out.line_spacing.reset();
        } else if (e.layout.line_normal) {
            out.line_spacing = 1.0f;
            out.line_measure.reset();
        }
        take(out.space_before, p.space_before);
        take(out.space_after, p.space_after);
        take(out.indent_left, p.indent_left);
        take(out.indent_right, p.indent_right);
        take(out.first_line, p.first_line);
        out.size = size_over(out.size, e);
        take(out.font, e.props.text.font);
        complex_over(out.complex, e);
        if (p.contextual_spacing) out.contextual_spacing = *p.contextual_spacing;
        if (p.keep_next) out.keep_next = *p.keep_next;
        if (p.keep_lines) out.keep_lines = *p.keep_lines;
        if (p.orphans) out.orphans = *p.orphans;
        if (p.widows) out.widows = *p.widows;
        if (e.props.text.caps) out.caps = *e.props.text.caps;
        if (e.props.text.small_caps) out.small_caps = *e.props.text.small_caps;
    }
    // An ODT's lines and their padding stand inside the paragraph's margins;
    // LibreOffice keeps a side's padding as room without a line too.
    ParagraphBorders box;
    box.inside = true;
    box.joins = joins;
    std::optional<BorderLine>* sides[] = {&box.top, &box.bottom, &box.left, &box.right};
    for (std::size_t i = 0; i < 4; ++i) {
        if (borders[i]) *sides[i] = border_line(*borders[i], padding[i].value_or(0.0f));
        // Reached when a side has no line, whether none was named or "none" was given. The padding
        // then survives as a border of style None that only holds space.
        if (!*sides[i] && padding[i].value_or(0.0f) > 0.0f)
            *sides[i] = BorderLine{.style = BorderStyle::None, .space = std::clamp(*padding[i], 0.0f, 72.0f)};
    }
    if (box.any()) out.borders = box;
    // LibreOffice sets default stops 2 cm apart where the file names no distance,
    // counting them from the paragraph's indent.
    out.tab_interval = tab_distance.value_or(2.0f / 2.54f * 72.0f);
    out.tabs_from_indent = true;
    // Contextual spacing compares the common style under the automatic ones.
    for (const StyleEntry* e : entries) {
        // Takes the nearest style that is neither automatic nor the paragraph default. The default
        // is skipped because its entry never had its element filled in by register_style.
        if (e->automatic || (paragraph_default && e == &*paragraph_default)) continue;
        if (auto n = e->element.attr("name")) out.style = Symbol::intern(*n);
        break;
    }
    // Complex-script letters take their own weight and slant, never the Latin ones.
    if (!out.complex.bold) out.complex.bold = false;
    if (!out.complex.italic) out.complex.italic = false;
    // What the format means where no style says: single lines, no margins.
    if (!out.line_spacing && !out.line_measure) out.line_spacing = 1.0f;
    if (!out.space_before) out.space_before = 0.0f;
    if (!out.space_after) out.space_after = 0.0f;
    return out;
}

// Resolves a text style over the run that surrounds it, following the whole chain. The paragraph
// size serves only as the base for percentages.
StyledRun StyleSheet::styled_span(std::string_view name, StyledRun base, std::optional<float> paragraph_size) const {
    std::vector<const StyleEntry*> entries = chain("text", name, true);
    std::optional<float> size = base.size ? base.size : paragraph_size;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const StyleEntry& e = **it;
        // The size is written back only when a style in the chain speaks of size. Otherwise
        // base.size stays as it came, so a run that merely follows its paragraph does not gain a
        // size of its own. With a 12pt paragraph, a 50% span gets 6pt.
        if (e.props.text.size || e.layout.size_scale) {
            size = size_over(size, e);
            base.size = size;
        }
        take(base.font, e.props.text.font);
        take(base.caps, e.props.text.caps);
        take(base.small_caps, e.props.text.small_caps);
    }
    return base;
}

ComplexScript StyleSheet::complex_span(std::string_view name, ComplexScript base,
                                       std::optional<float> paragraph_complex_size) const {
    std::vector<const StyleEntry*> entries = chain("text", name, true);
    ComplexScript out = base;
    // Lends the paragraph's size to the calculation so that percentages have something to
    // multiply; the check after the loop takes it away again if it is unchanged.
    if (!out.size) out.size = paragraph_complex_size;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) complex_over(out, **it);
    // A size the spans leave as the paragraph's stays the paragraph's.
    if (!base.size && out.size == paragraph_complex_size) out.size = base.size;
    return out;
}

// The nearest matching style in the chain decides, so a custom style derived from "Title" is a
// title too. The names must match exactly, and they are the same ones role_style writes.
std::optional<Role> StyleSheet::role_of(std::optional<std::string_view> name) const {
    for (const StyleEntry* entry : chain("paragraph", name, true)) {
        auto n = entry->element.attr("name");
        if (!n) continue;
        if (*n == "Title") return Role(Role::Title{});
        if (*n == "Quotations") return Role(Role::Quote{});
        if (*n == "Preformatted_20_Text") return Role(Role::Code{});
    }
    return std::nullopt;
}

std::string StyleSheet::role_style(const Role& role) const {
    if (role.is<Role::Title>()) return "Title";
    if (role.is<Role::Quote>()) return "Quotations";
    if (role.is<Role::Code>()) return "Preformatted_20_Text";
    if (auto level = role.heading_level()) return heading_style(*level);
    // Roles that have no style of their own are written as ordinary body text.
    return "Standard";
}

// Finds the common paragraph style that declares this outline level. The usual name,
// "Heading_20_2" for level 2, is preferred if it is among the matches and is also the answer when
// nothing matches, so the returned style may not exist in the sheet.
std::string StyleSheet::heading_style(std::uint8_t level) const {
    const std::string wanted = std::to_string(level);
    const std::string fallback = "Heading_20_" + wanted;
    std::vector<std::string_view> names;
    for (const auto& [key, entry] : styles) {
        if (key.first != "paragraph" || entry.automatic) continue;
        if (entry.element.attr("default-outline-level") == wanted) names.push_back(key.second);
    }
    if (names.empty() || std::ranges::find(names, fallback) != names.end()) return fallback;
    // Taking the alphabetically first name makes the choice independent of the order in which the
    // map is walked. The name is copied because the collected views point into the map's keys.
    return std::string(*std::ranges::min_element(names));
}

// Looks for the page style named by the element's own style or, failing that, its nearest parent.
// Tables use their own style family; every other element is looked up as a paragraph.
std::optional<std::string> StyleSheet::master_page(const Element* element) const {
    if (!element) return std::nullopt;
    const std::string_view family = element->is("table") ? "table" : "paragraph";
    for (const StyleEntry* entry : chain(family, element->attr("style-name"), true)) {
        if (auto page = entry->element.attr("master-page-name")) {
            // An empty name is an explicit "no page style", so it ends the search instead of
            // letting a parent's value through.
            if (page->empty()) return std::nullopt;
            return std::string(*page);
        }
    }
    return std::nullopt;
}

// Returns one width per column after repeats, or an empty list if a single width is missing or
// unreadable, so callers never get a partial set. Only the column's own style is consulted, not
// its parents.
std::vector<float> StyleSheet::column_widths(std::span<const Element* const> definitions) const {
    std::vector<float> widths;
    for (const auto& [column, repeat] : expand_columns(definitions)) {
        // Checked before inserting, because the repeat count comes straight from the file and
        // could be enormous. Comparing with the room left avoids an overflowing sum, and the
        // subtraction cannot wrap since the list never exceeds the limit.
        if (repeat > kMaxTableColumns - widths.size()) return {};
        auto name = column->attr("style-name");
        const StyleEntry* style = name ? get("table-column", *name) : nullptr;
        const Element* props = style ? style->element.child("table-column-properties") : nullptr;
        auto width_text = props ? props->qattr("style:column-width") : std::nullopt;
        auto width = width_text ? parse_length(*width_text) : std::nullopt;
        if (!width) return {};
        widths.insert(widths.end(), static_cast<std::size_t>(repeat), *width);
    }
    return widths;
}

// Converts a length with a unit to points: "2.54cm" gives about 72 and "16px" gives 12. Bare
// numbers, percentages and unknown units give nothing, and several readers rely on that to tell
// lengths from other values.
std::optional<float> parse_length(std::string_view text) {
    struct Unit {
        std::string_view suffix;
        float factor;
    };
    static constexpr Unit units[] = {
        {"pt", 1.0f},
        {"pc", 12.0f},
        {"in", 72.0f},
        {"cm", static_cast<float>(72.0 / 2.54)},
        {"mm", static_cast<float>(72.0 / 25.4)},
        {"px", 0.75f},
    };
    std::string_view value = unicode::trim_white_space(text);
    if (value.size() < 2) return std::nullopt;
    for (const Unit& unit : units) {
        if (!value.ends_with(unit.suffix)) continue;
        // Removing two characters is right for every row because all the suffixes are two letters
        // long. A longer or shorter unit would need its own length here.
        auto number = parse_decimal(unicode::trim_white_space(value.substr(0, value.size() - 2)));
        if (!number) return std::nullopt;
        const float points = *number * unit.factor;
        // A very large number can overflow to infinity when multiplied, so the product is checked
        // as well.
        if (!std::isfinite(points)) return std::nullopt;
        return points;
    }
    return std::nullopt;
}

// Accepts only a hash and six hex digits in either case: "#ff8000" gives 255, 128, 0. Colour
// names, "transparent" and the three-digit form give nothing.
std::optional<Rgb> parse_color(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::uint8_t channel[3];
    for (int i = 0; i < 3; ++i) {
        const int hi = nibble(text[1 + 2 * i]);
        const int lo = nibble(text[2 + 2 * i]);
        if (hi < 0 || lo < 0) return std::nullopt;
        channel[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return Rgb{channel[0], channel[1], channel[2]};
}

// Takes the first family of a comma-separated list and strips its quotes, so "'Liberation Sans',
// Arial" gives Liberation Sans. Without a comma the whole text is used, and the result may be
// empty.
std::string family_name(std::string_view text) {
    std::string_view first = unicode::trim_white_space(text.substr(0, text.find(',')));
    auto quote = [](char c) { return c == '\'' || c == '"'; };
    while (!first.empty() && quote(first.front())) first.remove_prefix(1);
    while (!first.empty() && quote(first.back())) first.remove_suffix(1);
    return std::string(first);
}

std::vector<std::pair<std::string, std::string>> font_faces(const Element* declarations) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!declarations) return out;
    for (const Element& face : declarations->elements()) {
        if (!face.is("font-face")) continue;
        auto name = face.attr("name");
        if (!name) continue;
        auto family = face.attr("font-family");
        // A face declared without a family stands for itself, so looking it up returns its own
        // name.
        out.emplace_back(std::string(*name), family ? family_name(*family) : std::string(*name));
    }
    return out;
}

// Matching on part of the name catches single columns as well as the elements that group them, in
// document order. The pointers lead into the table, which must outlive them.
std::vector<const Element*> column_elements(const Element& table) {
    std::vector<const Element*> out;
    for (const Element& child : table.elements()) {
        if (child.local().find("column") != std::string_view::npos) out.push_back(&child);
    }
    return out;
}

// Flattens grouped columns into pairs of column and repeat count. Repeats are not unrolled here,
// so a huge count costs nothing until a caller checks it, as column_widths does.
std::vector<std::pair<const Element*, std::uint64_t>> expand_columns(std::span<const Element* const> definitions) {
    std::vector<std::pair<const Element*, std::uint64_t>> out;
    auto repeat_of = [](const Element& column) -> std::uint64_t {
        auto v = column.attr("number-columns-repeated");
        auto n = v ? parse_unsigned(*v, UINT64_MAX) : std::nullopt;
        // A missing or unreadable count means one column. An explicit 0 is passed on as 0.
        return n ? *n : 1;
    };
    for (const Element* definition : definitions) {
        if (definition->is("table-column")) {
            out.emplace_back(definition, repeat_of(*definition));
            continue;
        }
        for (const Element* column : definition->descendants("table-column")) out.emplace_back(column, repeat_of(*column));
    }
    return out;
}

}  // namespace kavrin_core::document::odt
