// One paragraph of the model as text:p or text:h: its style (kept, none or a
// new automatic one), its runs in spans with automatic text styles, the
// source's enclosing elements, links, tracked changes and white space.

#include <algorithm>

#include <cmath>

#include <fmt/format.h>

#include "core/document/numbers.h"
#include "core/document/xml/ruby.h"
#include "core/document/odt/reader.h"
#include "core/document/odt/writer.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::document::odt {

using xml::Element;

namespace {

// A value outside the four enumerators leaves the switch and is written as "start".
std::string_view align_value(Align align) {
    switch (align) {
        case Align::Left: return "start";
        case Align::Center: return "center";
        case Align::Right: return "end";
        case Align::Justify: return "justify";
    }
    return "start";
}

std::string hex(Rgb c) { return fmt::format("#{:02x}{:02x}{:02x}", c.red, c.green, c.blue); }

// The factor becomes a percentage rounded to a tenth: 1.0833 gives 1083.3, rounded to 1083 tenths,
// so 108.3 percent. Rounding before the division keeps float noise out of the written value.
std::string line_height(float spacing) {
    const float tenths = std::round(spacing * 100.0f * 10.0f);
    return format_decimal(tenths / 10.0f) + "%";
}

bool same_role(const Role& a, const Role& b) { return a == b; }

// Whether the run style shows what the text properties set.
bool agrees(const RunStyle& s, const TextProps& t) {
    // An unset property counts as its default, so a style that says "not bold" agrees with one
    // that says nothing about weight. The width scale's default is 1, the flags' is false.
    if (s.bold != t.bold.value_or(false) || s.italic != t.italic.value_or(false) ||
        s.underline != t.underline.value_or(false) || s.strike != t.strike.value_or(false) ||
        s.caps != t.caps.value_or(false) || s.small_caps != t.small_caps.value_or(false) ||
        s.width_scale != t.width_scale.value_or(1.0f)) {
        return false;
    }
    // These are compared as optionals: a value on one side only is a disagreement, with no default
    // put in its place.
    if (s.size != t.size || s.font != t.font || s.color != t.color) return false;
    // Each side's complex-script value falls back to that side's own Latin one. A bold run without
    // a complex value thus agrees with properties that set only bold.
    if (s.complex.bold.value_or(s.bold) != t.complex.bold.value_or(t.bold.value_or(false)) ||
        s.complex.italic.value_or(s.italic) != t.complex.italic.value_or(t.italic.value_or(false)))
        return false;
    // The outer optional says whether a highlight is stated, the inner one whether there is a
    // colour. "Not stated" and "stated as none" both come out as no highlight here.
    const std::optional<Rgb> inherited = t.highlight ? *t.highlight : std::nullopt;
    if (s.highlight != inherited) return false;
    return static_cast<std::uint8_t>(s.vertical) == t.vertical.value_or(0);
}

// Children are ignored on purpose: an element on the open stack has already gathered content,
// while the one from a run's chain is a shallow copy.
bool same_head(const Element& a, const Element& b) { return a.name == b.name && a.attrs == b.attrs; }

// The run's link on the first "a" of the chain, or a new one outermost.
void apply_link(std::vector<Element>& chain, const std::optional<Symbol>& link) {
    // A run without a link loses each "a" its kept markup still had, so a link taken off in the
    // model does not come back from the source.
    if (!link) {
        std::erase_if(chain, [](const Element& e) { return e.is("a"); });
        return;
    }
    // Only the target is replaced, so the element's other attributes survive.
    for (Element& e : chain) {
        if (e.is("a")) {
            e.set_attr("xlink:href", link->view());
            return;
        }
    }
    // Outermost, so that neighbouring runs with the same link share one element even where their
    // inner elements differ.
    chain.insert(chain.begin(), Element("text:a").with_attr("xlink:type", "simple").with_attr("xlink:href", link->view()));
}

// The name does not count: an element with neither attributes nor children says nothing and need
// not be written.
bool is_empty(const Element& e) { return e.attrs.empty() && e.children.empty(); }

// What is left of a kept automatic style goes into its replacement: its
// attributes after the new ones, its properties child (of the local name of
// `props`) as the properties to set, its other children after them.
void merge_kept(Element kept, Element& style, Element& props, std::vector<Element>& others) {
    // Appended without a look for equal names, so the kept style must already be rid of whatever
    // the caller has set on the new one.
    for (auto& attr : kept.attrs) style.attrs.push_back(std::move(attr));
    bool found = false;
    for (Element& child : kept.elements_mut()) {
        // The first match replaces the whole of `props`, so callers merge before they set any
        // property; anything set earlier would be lost. A second child of that name goes to the
        // others.
        if (!found && child.local() == props.local()) {
            props = std::move(child);
            found = true;
        } else {
            others.push_back(std::move(child));
        }
    }
}

// A family name holding white space is put in single quotes for svg:font-family, one without stays
// bare: A B becomes 'A B'.
std::string quoted_family(std::string_view family) {
    bool space = false;
    for (std::size_t i = 0; i < family.size();) {
        // The call moves `i` past the character it decodes, which is why the loop has no step of
        // its own. Testing code points also finds white space that takes several bytes.
        const char32_t c = kavrin_core::utf8::next(family, i);
        if (unicode::is_white_space(c)) space = true;
    }
    return space ? fmt::format("'{}'", family) : std::string(family);
}

// The stops a paragraph lays out that ODT can say: it has no bar stop, and a
// clear only takes a style's stop away.
TabStops laid_tabs(const ParagraphFormat& f) {
    TabStops out;
    // An unset list and an empty one both give no stops, so callers need not tell them apart.
    if (!f.tabs) return out;
    for (const TabStop& t : *f.tabs)
        if (t.kind != TabKind::Bar && t.kind != TabKind::Clear) out.push_back(t);
    return out;
}

// A style chain's stops as the reader lays them out: ODT counts them from the
// indent, the model from the margin.
TabStops shifted(TabStops tabs, float by) {
    // The sign gives the direction. With an indent of 36, a stop at 36 from the indent moves by
    // +36 to 72 from the margin, and by -36 back again.
    for (TabStop& t : tabs) t.pos += by;
    return tabs;
}

bool same_tabs(const TabStops& a, const TabStops& b) {
    // Lists of different length differ, and order counts. The tolerance absorbs the rounding left
    // by adding and subtracting an indent in floats, which would otherwise produce needless new
    // styles.
    return std::ranges::equal(a, b, [](const TabStop& x, const TabStop& y) {
        return std::fabs(x.pos - y.pos) < 0.01f && x.kind == y.kind && x.leader == y.leader;
    });
}

Element tab_stops_element(const TabStops& tabs) {
    Element out("style:tab-stops");
    for (const TabStop& t : tabs) {
        Element stop("style:tab-stop");
        stop.set_attr("style:position", points(t.pos));
        // ODT has no decimal type: it aligns on a character, so a decimal stop is "char" with the
        // point named below. Kinds not listed fall to "left".
        stop.set_attr("style:type", t.kind == TabKind::Right    ? "right"
                                    : t.kind == TabKind::Center ? "center"
                                    : t.kind == TabKind::Decimal ? "char"
                                                                 : "left");
        if (t.kind == TabKind::Decimal) stop.set_attr("style:char", ".");
        // A leader is said twice, as a line style and as the character to repeat. One that is
        // neither dot, hyphen nor underscore is a dotted line with a middle dot.
        if (t.leader != TabLeader::None) {
            const bool line = t.leader == TabLeader::Underscore;
            stop.set_attr("style:leader-style", line ? "solid" : t.leader == TabLeader::Hyphen ? "dash" : "dotted");
            stop.set_attr("style:leader-text", t.leader == TabLeader::Dot        ? "."
                                               : t.leader == TabLeader::Hyphen   ? "-"
                                               : t.leader == TabLeader::Underscore ? "_"
                                                                                   : "\u00B7");
        }
        out.push(std::move(stop));
    }
    return out;
}

// A side's room beside the text: its line (a double's two lines and their gap) and its space.
float room(const std::optional<BorderLine>& line) {
    if (!line) return 0.0f;
    return border_width(*line) + line->space;
}

bool same_box(const ParagraphFormat& a, const ParagraphFormat* b) {
    // A missing neighbour, one without borders, a different box or different indents all end the
    // shared box, as does a box that does not join. Indents count because they set where the side
    // lines stand.
    return b && a.resolved->borders && b->resolved->borders && a.resolved->borders->joins &&
           *a.resolved->borders == *b->resolved->borders && a.indent_left == b->indent_left &&
           a.indent_right == b->indent_right;
}

// The model's box as ODT says it for one paragraph: ODT has no line between,
// so inside a box that has one each paragraph after the first takes it as its
// top line, each before the last keeps the bottom line's space below its text
// with no line, and none joins its neighbours (LibreOffice's own reading of a
// DOCX's w:between).
std::optional<ParagraphBorders> odt_box(const ParagraphFormat& f,
                                        std::pair<const ParagraphFormat*, const ParagraphFormat*> beside) {
    if (!f.resolved->borders) return std::nullopt;
    ParagraphBorders b = *f.resolved->borders;
    // ODT's side lines stand inside the margins. paragraph_style takes their room off the indents
    // where the model had them outside.
    b.inside = true;
    if (b.between) {
        const bool after_one = same_box(f, beside.first), before_one = same_box(f, beside.second);
        // With three paragraphs in one box, the first keeps its top line, the second and third
        // take the between line as their top, and only the third keeps the bottom line.
        if (after_one) b.top = b.between;
        if (before_one) {
            // A line of style None still carries its space: put_box writes "none" for the border
            // but keeps the padding, so the text stays clear of the next paragraph's top line.
            if (b.bottom && b.bottom->space > 0.0f) b.bottom = BorderLine{.style = BorderStyle::None, .space = b.bottom->space};
            else b.bottom.reset();
        }
        // Joined paragraphs would merge into one box and lose the lines just placed between them.
        // A paragraph alone in its box keeps its joining and loses only the between line.
        if (after_one || before_one) b.joins = false;
        b.between.reset();
    }
    // A box with nothing left to show equals no box, so the comparison with a style that has none
    // succeeds.
    if (!b.any()) return std::nullopt;
    return b;
}

// A side's fo:border: a double's width is the whole (its two lines of the
// model's width and the gap between them, as wide).
std::string border_value(const BorderLine& l) {
    // Both dashed kinds share one ODT value, so their difference is not written; kinds not listed
    // are solid.
    const std::string_view style = l.style == BorderStyle::Double         ? "double"
                                   : l.style == BorderStyle::Dotted       ? "dotted"
                                   : l.style == BorderStyle::Dashed       ? "dashed"
                                   : l.style == BorderStyle::DashSmallGap ? "dashed"
                                   : l.style == BorderStyle::DashDot      ? "dot-dash"
                                   : l.style == BorderStyle::DashDotDot   ? "dot-dot-dash"
                                                                          : "solid";
    // A thick line is said as the width it is drawn at.
    const float width = border_width(l);
    // The mask keeps the low 24 bits, so the colour has exactly six hex digits whatever the upper
    // byte holds.
    return fmt::format("{} {} #{:06x}", points(width), style, l.colour & 0xFFFFFFu);
}

// The box's sides and padding on the paragraph properties, every side said so
// none is left to the parent style.
void put_box(Element& props, const std::optional<ParagraphBorders>& box, bool parent_joins) {
    // Removes what a kept style said about its box, shorthands such as fo:border included, so that
    // no old value stands beside the sides written below.
    std::erase_if(props.attrs, [](const auto& a) {
        return a.first.starts_with("fo:border") || a.first.starts_with("fo:padding") ||
               a.first.starts_with("style:border-line-width") || a.first == "style:join-border";
    });
    constexpr std::string_view kSides[] = {"top", "bottom", "left", "right"};
    const std::optional<BorderLine> none;
    // Without a box the four sides point at one empty line, and each is written as "none" with
    // zero padding. That is how a box from the parent style is cancelled.
    const std::optional<BorderLine>* sides[] = {box ? &box->top : &none, box ? &box->bottom : &none,
                                                box ? &box->left : &none, box ? &box->right : &none};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<BorderLine>& side = *sides[i];
        const bool drawn = side && side->style != BorderStyle::None;
        props.set_attr(fmt::format("fo:border-{}", kSides[i]), drawn ? border_value(*side) : std::string("none"));
        // The three parts are one line, the gap and the other line, all of the model's width: a
        // width of 1 gives 1, 1 and 1.
        if (drawn && side->style == BorderStyle::Double) {
            const std::string part = points(side->width);
            props.set_attr(fmt::format("style:border-line-width-{}", kSides[i]),
                           fmt::format("{} {} {}", part, part, part));
        }
        // Written for undrawn sides too, since odt_box may leave a side with space but no line.
        props.set_attr(fmt::format("fo:padding-{}", kSides[i]), points(side ? side->space : 0.0f));
    }
    // No box counts as joining, matching what the caller passes for a parent without one. The
    // attribute is written only where the two differ.
    const bool joins = box ? box->joins : true;
    if (joins != parent_joins) props.set_attr("style:join-border", joins ? "true" : "false");
}

}  // namespace

std::string Writer::font_face(Symbol font) {
    const std::string family(font.view());
    PartStyles& part = current_part();
    // Faces are kept for each part of the package separately, so a family used in two parts is
    // declared in both.
    if (auto it = part.font_names.find(family); it != part.font_names.end()) return it->second;
    bool taken = false;
    // A face name may already stand for another family in this part. The family's own name is used
    // unless it is taken; then a generated one keeps the two apart.
    for (const auto& [f, face] : part.font_names) taken = taken || face == family;
    const std::string face = taken ? unique("KvFont") : family;
    // The sheet learns the face as well, so styles that name it can be resolved to the family
    // later in the same write.
    sheet.fonts.insert_or_assign(face, family);
    part.font_names.emplace(family, face);
    part.fonts.push_back(
        Element("style:font-face").with_attr("style:name", face).with_attr("svg:font-family", quoted_family(family)));
    return face;
}

// Returns the kept style's name if it still shows the paragraph's format, an empty string if a
// plain paragraph needs no style, and otherwise the name of a new automatic style holding only the
// differences from its parent.
std::string Writer::paragraph_style(const Paragraph& p, const NativeParagraph& kept, bool break_before,
                                    bool break_after, std::uint8_t level,
                                    std::pair<const ParagraphFormat*, const ParagraphFormat*> beside) {
    const ParagraphFormat& f = p.format;
    // Side lines another format stands in the margin stand inside ODT's, so the
    // margins give way by their room and the text stays where it was.
    const std::optional<ParagraphBorders> box = odt_box(f, beside);
    const bool outside = f.resolved->borders && !f.resolved->borders->inside;
    const float indent_left = f.indent_left - (outside ? room(f.resolved->borders->left) : 0.0f);
    const float indent_right = f.indent_right - (outside ? room(f.resolved->borders->right) : 0.0f);
    // Copies the resolved box out so it can be compared by value. No name asks for what a
    // paragraph without a style gets.
    const auto box_of = [&](std::optional<std::string_view> name) -> std::optional<ParagraphBorders> {
        const Boxed<ParagraphBorders> b = sheet.resolved(name).borders;
        return b ? std::optional<ParagraphBorders>(*b) : std::nullopt;
    };
    // The caller's level is already clamped, so it takes the place of the format's own heading
    // role here and in the choice of parent style.
    const Role role = level > 0 ? Role::heading(level) : f.role;
    std::optional<std::string> base;
    std::optional<Element> kept_content;

    // Breaks come from the whole chain, as the reader takes them; the rest from the automatic styles.
    auto breaks_of = [&](std::string_view name) { return sheet.resolve_with(name, true).paragraph; };
    const TabStops tabs = laid_tabs(f);
    // `r` holds what the automatic styles give and `breaks` what the whole chain gives. Tab stops
    // are taken from the chain too, and must be shifted by the chain's indent before they compare
    // with the model's.
    auto matches = [&](const ParagraphProps& r, const ParagraphProps& breaks) {
        return same_tabs(tabs, shifted(breaks.tabs.value_or(TabStops{}), breaks.indent_left.value_or(0.0f))) &&
               f.align == r.align.value_or(Align::Left) && f.line_spacing == r.line_spacing &&
               f.space_before == r.space_before && f.space_after == r.space_after &&
               indent_left == r.indent_left.value_or(0.0f) && indent_right == r.indent_right.value_or(0.0f) &&
               f.first_line == r.first_line.value_or(0.0f) && break_before == breaks.break_before.value_or(false) &&
               break_after == breaks.break_after.value_or(false);
    };

    // A kept style of another role is not reused even if it looks the same, since its name would
    // still carry the old role.
    const bool candidate = kept.style_name && same_role(kept.role.value_or(Role()), role);
    if (candidate) {
        if (matches(sheet.resolve_with(*kept.style_name, false).paragraph, breaks_of(*kept.style_name)) &&
            box_of(*kept.style_name) == box)
            return *kept.style_name;
        if (const StyleEntry* entry = sheet.get("paragraph", *kept.style_name)) {
            // A common style can be a parent, so the new style builds on it. An automatic one
            // cannot, so its own parent is used and the parts the model does not cover are copied
            // across.
            if (!entry->automatic) {
                base = *kept.style_name;
            } else {
                base = entry->parent;
                kept_content = strip_modeled(entry->element);
            }
        }
    } else if (!kept.style_name && role == Role() && matches(ParagraphProps{}, ParagraphProps{})) {
        // The box of an unstyled paragraph is looked up once and cached. The empty name returned
        // below makes paragraph() leave out the style attribute.
        if (!plain_box_) plain_box_ = box_of(std::nullopt);
        if (*plain_box_ == box) return {};
    }
    // Reached with no base if the kept style is absent, unknown, of another role, or automatic
    // without a parent.
    if (!base) {
        base = sheet.role_style(role);
        // A role style the sheet lacks is defined and registered before it is named as parent;
        // otherwise the new style would point at nothing. The default role is left out and gets no
        // definition.
        if (!(role == Role()) && !sheet.get("paragraph", *base)) {
            Element definition = role_definition(*base, role);
            sheet.register_style(definition, false);
            roles.emplace(*base, role);
        }
    }

    // From here all comparisons are against the parent, no longer the kept style, because that is
    // what the new style inherits.
    const ParagraphProps r = sheet.resolve_with(*base, false).paragraph;
    const ParagraphProps breaks = breaks_of(*base);
    Element style("style:style");
    style.set_attr("style:family", "paragraph");
    style.set_attr("style:parent-style-name", *base);
    Element props("style:paragraph-properties");
    std::vector<Element> others;
    // Must come before the properties are set: it replaces `props` whole, and the differences
    // written afterwards are to win over kept values.
    if (kept_content) merge_kept(std::move(*kept_content), style, props, others);
    if (f.align != r.align.value_or(Align::Left)) props.set_attr("fo:text-align", align_value(f.align));
    if (f.line_spacing && f.line_spacing != r.line_spacing) props.set_attr("fo:line-height", line_height(*f.line_spacing));
    if (f.space_before && f.space_before != r.space_before) props.set_attr("fo:margin-top", points(*f.space_before));
    if (f.space_after && f.space_after != r.space_after) props.set_attr("fo:margin-bottom", points(*f.space_after));
    if (indent_left != r.indent_left.value_or(0.0f)) props.set_attr("fo:margin-left", points(indent_left));
    if (indent_right != r.indent_right.value_or(0.0f)) props.set_attr("fo:margin-right", points(indent_right));
    // A changed box is written with all its sides, even if just one differs from the parent's.
    if (const std::optional<ParagraphBorders> under = box_of(*base); under != box)
        put_box(props, box, under ? under->joins : true);
    if (f.first_line != r.first_line.value_or(0.0f)) props.set_attr("fo:text-indent", points(f.first_line));
    // If the parent states a break, any difference is written, with "auto" to cancel it. If it is
    // silent, only a wanted break is written.
    if (breaks.break_before ? *breaks.break_before != break_before : break_before) {
        props.set_attr("fo:break-before", break_before ? "page" : "auto");
    }
    if (breaks.break_after ? *breaks.break_after != break_after : break_after) {
        props.set_attr("fo:break-after", break_after ? "page" : "auto");
    }
    // A style's list of stops replaces its parent's whole, so an empty one clears them.
    std::erase_if(props.children, [](const xml::Node& n) { return n.element() && n.element()->is("tab-stops"); });
    // The stops must be counted from the indent the reader will find: this style's own if it
    // writes fo:margin-left, else the inherited one. At an indent of 36, a model stop at 72 is
    // written as 36.
    const float indent = props.qattr("fo:margin-left") ? indent_left : breaks.indent_left.value_or(0.0f);
    const TabStops own = shifted(tabs, -indent);
    // Both lists are counted from an indent here, so they compare directly. If the parent has
    // stops and the model none, an empty element is pushed to clear them.
    if (!same_tabs(own, breaks.tabs.value_or(TabStops{}))) props.push(tab_stops_element(own));
    if (!is_empty(props)) style.push(std::move(props));
    for (Element& other : others) style.push(std::move(other));
    return register_style(std::move(style), "KvP");
}

// `b` is what the run inherits from the paragraph and enclosing spans. The result is the kept name
// if it still fits, no value if the run needs no span, or a new style with the differences from
// `b`.
std::optional<std::string> Writer::span_style(const RunStyle& s, const std::optional<std::string>& kept_span,
                                              const TextProps& b) {
    std::optional<Element> kept_content;
    if (kept_span) {
        const StyleEntry* entry = sheet.get("text", *kept_span);
        // The kept style is laid over the inherited properties before comparing, because what it
        // leaves unsaid comes from them. An unknown name adds nothing.
        const TextProps e = entry ? sheet.span(*kept_span, b) : b;
        if (agrees(s, e)) return kept_span;
        if (entry && entry->automatic) {
            Element rest = strip_modeled(entry->element);
            // Only a remainder the model does not cover is worth carrying over. A style made
            // solely of modelled properties is rebuilt from the differences.
            if (!is_empty(rest)) kept_content = std::move(rest);
        }
    }
    // With a remainder the span is needed even if the run looks just like its surroundings, or
    // those properties would be dropped.
    if (!kept_content && agrees(s, b)) return std::nullopt;

    Element style("style:style");
    style.set_attr("style:family", "text");
    Element props("style:text-properties");
    std::vector<Element> others;
    if (kept_content) merge_kept(std::move(*kept_content), style, props, others);
    // Complex-script letters take the run's own weight and slant where it has
    // them, else the Latin ones.
    const bool bold_differs = s.bold != b.bold.value_or(false);
    if (bold_differs) {
        for (std::string_view n : {"fo:font-weight", "style:font-weight-asian"}) props.set_attr(n, s.bold ? "bold" : "normal");
    }
    const bool complex_bold = s.complex.bold.value_or(s.bold);
    // Also written whenever the Latin weight changes, so the two stay explicit. A bold run whose
    // complex value is false, over plain text, gets "bold" for the Latin weight and "normal" for
    // the complex one.
    if (bold_differs || complex_bold != b.complex.bold.value_or(b.bold.value_or(false)))
        props.set_attr("style:font-weight-complex", complex_bold ? "bold" : "normal");
    const bool italic_differs = s.italic != b.italic.value_or(false);
    if (italic_differs) {
        for (std::string_view n : {"fo:font-style", "style:font-style-asian"}) props.set_attr(n, s.italic ? "italic" : "normal");
    }
    const bool complex_italic = s.complex.italic.value_or(s.italic);
    if (italic_differs || complex_italic != b.complex.italic.value_or(b.italic.value_or(false)))
        props.set_attr("style:font-style-complex", complex_italic ? "italic" : "normal");
    if (s.underline != b.underline.value_or(false)) {
        // Turning a line on needs style, width and colour; turning an inherited one off needs only
        // the style.
        if (s.underline) {
            props.set_attr("style:text-underline-style", "solid");
            props.set_attr("style:text-underline-width", "auto");
            props.set_attr("style:text-underline-color", "font-color");
        } else {
            props.set_attr("style:text-underline-style", "none");
        }
    }
    if (s.strike != b.strike.value_or(false)) props.set_attr("style:text-line-through-style", s.strike ? "solid" : "none");
    if (s.caps != b.caps.value_or(false)) props.set_attr("fo:text-transform", s.caps ? "uppercase" : "none");
    if (s.small_caps != b.small_caps.value_or(false))
        props.set_attr("fo:font-variant", s.small_caps ? "small-caps" : "normal");
    // The factor is rounded to whole percent: 0.8 becomes 80%.
    if (s.width_scale != b.width_scale.value_or(1.0f))
        props.set_attr("style:text-scale", fmt::format("{}%", std::lround(s.width_scale * 100.0f)));
    if (s.size && s.size != b.size) props.set_attr("fo:font-size", points(*s.size));
    if (s.color && s.color != b.color) props.set_attr("fo:color", hex(*s.color));
    if (s.font && s.font != b.font) props.set_attr("style:font-name", font_face(*s.font));
    const std::optional<Rgb> inherited = b.highlight ? *b.highlight : std::nullopt;
    if (s.highlight != inherited && (s.highlight || inherited)) {
        // "transparent" covers an inherited highlight that the run does not have; leaving the
        // attribute out would let it show through.
        props.set_attr("fo:background-color", s.highlight ? hex(*s.highlight) : "transparent");
    }
    if (static_cast<std::uint8_t>(s.vertical) != b.vertical.value_or(0)) {
        // The first value is the shift and the second the letter size. "0% 100%" puts a run back
        // on the baseline at full size inside a raised or lowered span.
        props.set_attr("style:text-position", s.vertical == VerticalAlign::Superscript ? "super 58%"
                                              : s.vertical == VerticalAlign::Subscript ? "sub 58%"
                                                                                       : "0% 100%");
    }
    if (!is_empty(props)) style.push(std::move(props));
    for (Element& other : others) style.push(std::move(other));
    return register_style(std::move(style), "KvT");
}

std::string Writer::opening_style(const std::string& style, const Opening& opening) {
    // An automatic style gains the master itself; a common one is the parent of a new one.
    const StyleEntry* entry = style.empty() ? nullptr : sheet.get("paragraph", style);
    // Works on a copy, so other paragraphs using the same automatic style do not gain the master
    // page.
    Element out = entry && entry->automatic ? entry->element : Element("style:style");
    if (!entry || !entry->automatic) {
        out.set_attr("style:family", "paragraph");
        // With no style at all the new one simply has no parent.
        if (!style.empty()) out.set_attr("style:parent-style-name", style);
    }
    out.set_attr("style:master-page-name", opening.master);
    // The master starts the page: no break of its own besides.
    Element& props = ensure_child(out, "style:paragraph-properties", {"text-properties"});
    std::erase_if(props.attrs, [](const auto& a) { return a.first == "fo:break-before"; });
    // Without a number the attribute is not set here.
    if (opening.number) props.set_attr("style:page-number", std::to_string(*opening.number));
    return register_style(std::move(out), "KvM");
}

Result<Element> Writer::paragraph(const Paragraph& p, bool break_before, bool break_after) {
    // Taken and cleared before the early return below, so one paragraph's neighbours can never be
    // applied to the next.
    const auto beside = std::exchange(beside_, {});
    // An object that stands for the whole block replaces the paragraph. A pending opening is not
    // used up in that case and waits for the next paragraph.
    if (auto object = block_object(p.runs)) return std::move(*object);
    const NativeParagraph kept = paragraph_native(p);
    std::uint8_t level = 0;
    // Levels beyond the range move to its nearest end: a level 5 heading is written as level 3.
    // Zero stays reserved for "not a heading".
    if (auto heading = p.format.role.heading_level()) level = static_cast<std::uint8_t>(std::clamp<int>(*heading, 1, 3));
    std::string style = paragraph_style(p, kept, break_before, break_after, level, beside);
    // The exchange empties the member, so a single paragraph starts the page with the master.
    if (opening_) style = opening_style(style, *std::exchange(opening_, std::nullopt));

    Element out(level > 0 ? "text:h" : "text:p");
    if (!style.empty()) out.set_attr("text:style-name", style);
    if (level > 0) out.set_attr("text:outline-level", std::to_string(level));
    if (level > 0)
        for (const auto& [name, value] : kept.numbering) out.set_attr(name, value);
    for (const Element& marker : kept.markers.before) out.push(marker);

    // Text properties as the chosen style gives them, worked out after the opening style so they
    // belong to the name really written. Each run's span is measured against these.
    TextProps base = sheet.resolve_with(style.empty() ? std::nullopt : std::optional<std::string_view>(style), false).text;
    // What the whole style chain gives complex-script letters, as the runs were read over it.
    if (!base.complex.bold) base.complex.bold = p.format.resolved->complex.bold;
    if (!base.complex.italic) base.complex.italic = p.format.resolved->complex.italic;

    // An insertion region this call has started but not ended. The author is kept so that
    // following runs by the same one can join it.
    struct OpenRegion {
        std::string id;
        std::optional<Symbol> author;
    };
    std::optional<std::string> pending_deletion;
    std::optional<OpenRegion> open_region;
    // Starts true because ODT drops white space at the start of a paragraph, so a leading space
    // needs its own element to survive.
    bool after_space = true;
    ObjectSpacing spacing;
    std::vector<xml::Node> top;
    // Elements still open, outermost first. Finished content goes into the last one, or into `top`
    // when none is open.
    std::vector<Element> stack;
    auto push_node = [&](xml::Node node) {
        if (stack.empty()) top.push_back(std::move(node));
        else stack.back().children.push_back(std::move(node));
    };
    auto close_innermost = [&] {
        // Popped before it is pushed, so it lands in its parent and not in itself.
        Element e = std::move(stack.back());
        stack.pop_back();
        push_node(std::move(e));
    };

    for (const Run& run : p.runs) {
        std::optional<Element> native = package::parse_native(run.native, DocFormat::Odt, write_back);
        const bool mark = native && (native->is("change-start") || native->is("change-end") || native->is("change"));
        // A kept change marker is written as it stands. Its own revision is ignored, or a second
        // region would be made around it.
        const std::optional<Revision> change = mark ? std::nullopt : run.change;
        const bool deletion = change && change->kind == RevisionKind::Deletion;
        const bool insertion = change && change->kind == RevisionKind::Insertion;

        // Holds for the very next run only. The reset is needed because a moved-from optional
        // still counts as holding a value.
        std::optional<std::string> covered = std::move(pending_deletion);
        pending_deletion.reset();
        // The marker just written already stands for this deleted text. If the text has changed,
        // the run falls through and gets a new region.
        if (covered && deletion && run.text == *covered) continue;

        if (open_region) {
            // Anything but another new insertion by the same author ends the region. The end mark
            // is pushed before the open elements change, so it follows directly on the inserted
            // text.
            const bool may_join = insertion && !in_kept_insertion && change->author == open_region->author;
            if (!may_join) {
                push_node(change_mark("change-end", open_region->id));
                open_region.reset();
            }
        }

        std::vector<Element> chain;
        std::optional<std::string> kept_span;
        if (auto props = package::parse_native(run.properties, DocFormat::Odt, write_back)) {
            const Element* e = &*props;
            // Follows the first child at each level, giving the run's enclosing elements from the
            // outside in, each without its content.
            while (e) {
                chain.push_back(e->shallow());
                auto children = e->elements();
                e = children.begin() == children.end() ? nullptr : &*children.begin();
            }
            // The innermost span is the run's own style. It is taken off the chain so span_style
            // can decide whether it still fits; outer spans stay as context.
            if (!chain.empty() && chain.back().is("span")) {
                if (auto name = chain.back().attr("style-name")) kept_span = std::string(*name);
                chain.pop_back();
            }
        }
        apply_link(chain, run.style->link);
        // Elements shared with the previous run stay open. With a link and span A open and a run
        // in the same link and span B, k is 1: A is closed, B opened, and the link goes on.
        std::size_t k = 0;
        while (k < chain.size() && k < stack.size() && same_head(chain[k], stack[k])) ++k;
        while (stack.size() > k) close_innermost();
        for (std::size_t i = k; i < chain.size(); ++i) stack.push_back(std::move(chain[i]));

        // Comes after the elements are opened, so the start mark stands next to the text. Inside
        // an insertion kept from the source no second region is made.
        if (insertion && !in_kept_insertion && !open_region) {
            std::string id = new_region(false, change->author, std::nullopt);
            push_node(change_mark("change-start", id));
            open_region = OpenRegion{std::move(id), change->author};
        }
        // A deletion leaves only a point in the text, its words going into the region. Skipping
        // the rest also leaves the white space state untouched.
        if (deletion) {
            push_node(change_mark("change", new_region(true, change->author, run.text)));
            continue;
        }

        TextProps inherited = base;
        // Outermost first, so an inner span overrides an outer one as it would when read.
        for (const Element& open : stack) {
            if (!open.is("span")) continue;
            if (auto name = open.attr("style-name")) inherited = sheet.span(*name, inherited);
        }
        const std::optional<std::string> span = span_style(run.style, kept_span, inherited);

        std::vector<xml::Node> nodes;
        // True for content written as one object; only the text branch clears it.
        bool atomic = true;
        if (run.image) {
            // An image that yields no element adds nothing, and with no nodes no span is written
            // either.
            if (auto e = image(*run.image)) nodes.emplace_back(std::move(*e));
        } else if (run.note) {
            auto e = KV_TRY(footnote(*run.note));
            if (e) nodes.emplace_back(std::move(*e));
        } else if (run.comment) {
            if (auto e = annotation(run, *run.comment)) nodes.emplace_back(std::move(*e));
        } else if (run.field) {
            nodes.emplace_back(field(run, *run.field));
        } else if (native) {
            nodes.emplace_back(*native);
        } else if (auto ruby = run.native ? xml::ruby_of(run.native->markup) : std::nullopt) {
            // Another format's ruby: its base with the annotation over it.
            nodes.emplace_back(Element("text:ruby")
                                   .with_child(Element("text:ruby-base").with_text(ruby->base))
                                   .with_child(Element("text:ruby-text").with_text(ruby->annotation)));
        } else {
            atomic = false;
            // Markup of another format that is not plain inline text is represented by its text
            // alone, and counts as an object for the spacing around it.
            const bool object = run.native.has_value() && !run.is_inline_text();
            std::string shown = run.native ? run.native->text : run.text;
            // The added space must go in before text_nodes runs, so it takes part in the white
            // space handling like any other.
            if (spacing.space_before(shown, object)) shown.insert(0, 1, ' ');
            nodes = text_nodes(shown, after_space);
        }
        if (atomic && !mark) after_space = false;  // a change marker holds no character of its own

        if (span && !nodes.empty()) {
            // The span goes around this run's nodes only and is never put on the stack, so the
            // next run's chain is compared without it.
            Element wrapper = Element("text:span").with_attr("text:style-name", *span);
            wrapper.children = std::move(nodes);
            push_node(std::move(wrapper));
        } else {
            for (xml::Node& node : nodes) push_node(std::move(node));
        }

        if (mark) {
            const std::string id(native->attr("change-id").value_or(""));
            const auto region = changes.find(id);
            const Region* r = region == changes.end() ? nullptr : &region->second;
            // An empty text is not remembered: there would be nothing to match a following run
            // against.
            if (native->is("change") && r && r->kind == RevisionKind::Deletion && !r->text.empty()) {
                pending_deletion = r->text;
            } else if (native->is("change-start") && r && r->kind == RevisionKind::Insertion) {
                // A member, not a local: a kept insertion can run over several paragraphs and
                // lasts until its change-end is met.
                in_kept_insertion = true;
            } else if (native->is("change-end")) {
                in_kept_insertion = false;
            }
        }
    }
    // A region started here never outlives the paragraph. It is closed while the elements are
    // still open, so the mark lands inside the innermost one.
    if (open_region) push_node(change_mark("change-end", open_region->id));
    while (!stack.empty()) close_innermost();
    // Only now is `top` complete, since an open element joins it when it is closed.
    for (xml::Node& node : top) out.children.push_back(std::move(node));
    for (const Element& marker : kept.markers.after) out.push(marker);
    return out;
}

}  // namespace kavrin_core::document::odt
