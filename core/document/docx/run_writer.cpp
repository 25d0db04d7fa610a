// Runs: the model's character style applied to the kept run properties, then
// the run's content (note reference, field result, picture, kept object, text).
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/document/docx/order.h"
#include "core/document/docx/writer.h"
#include "core/utf8.h"

namespace kavrin_core::document::docx {

namespace {

using xml::Element;


bool named(const Element& e, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) {
        if (e.is(n)) return true;
    }
    return false;
}

// Half-points of a size in points: halves away from zero, saturating.
std::uint32_t half_points(float size) {
    // 10.25 points is 20.5 half-points and gives 21. NaN, zero and negative sizes give 0. The
    // upper bound is tested before the cast, because converting a double outside the integer's
    // range is undefined.
    double v = std::round(static_cast<double>(size) * 2.0);
    if (std::isnan(v) || v <= 0) return 0;
    if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// No value means there is no color written as hex: the element is missing, has no val, or says
// something like "auto".
std::optional<Rgb> current_color(const Element& rpr) {
    const Element* c = rpr.child("color");
    if (!c) return std::nullopt;
    auto v = c->attr("val");
    return v ? parse_hex(*v) : std::nullopt;
}

bool hex_val(const Element& e, std::string_view attr) {
    auto v = e.attr(attr);
    return v && parse_hex(*v).has_value();
}

// A theme font takes precedence over a named one, so with asciiTheme present there is no named
// font to report. Otherwise ascii is preferred and hAnsi is the second choice.
std::optional<std::string_view> current_font(const Element& rpr) {
    const Element* f = rpr.child("rFonts");
    if (!f || f->attr("asciiTheme")) return std::nullopt;
    if (auto a = f->attr("ascii")) return a;
    return f->attr("hAnsi");
}

VerticalAlign current_vertical(const Element& rpr) {
    const Element* v = rpr.child("vertAlign");
    if (!v) return VerticalAlign::Baseline;
    auto val = v->attr("val");
    // A missing val equals neither word and so counts as Baseline, like an unknown one.
    if (val == "superscript") return VerticalAlign::Superscript;
    if (val == "subscript") return VerticalAlign::Subscript;
    return VerticalAlign::Baseline;
}

// No size in the model leaves the markup as it is. Sizes are compared in points, so a val of "21"
// already matches 10.5 and is not rewritten.
void apply_size(Element& rpr, const std::optional<float>& size) {
    if (!size) return;
    if (const Element* sz = rpr.child("sz")) {
        if (auto v = sz->attr("val")) {
            if (auto n = parse_length(*v); n && *n / 2.0f == *size) return;
        }
    }
    remove_named(rpr, "sz");
    rpr.push(wel("sz").with_attr("w:val", fmt::format("{}", half_points(*size))));
}

void apply_color(Element& rpr, const std::optional<Rgb>& color) {
    auto current = current_color(rpr);
    if (current && color && *current == *color) return;
    // With no color in the model just hex colors are removed; "auto" says nothing the model could
    // have dropped, so it stays. A new color below replaces whatever color element there is.
    if (current) remove_children(rpr, [](const Element& e) { return e.is("color") && hex_val(e, "val"); });
    if (color) {
        remove_named(rpr, "color");
        rpr.push(wel("color").with_attr("w:val", hex_upper(*color)));
    }
}

// Touches the attributes for Latin text alone. Fonts for East Asian and complex scripts in the
// same rFonts stay, which is why the element is edited and not replaced.
void apply_font(Element& rpr, const std::optional<Symbol>& font) {
    auto current = current_font(rpr);
    if (font && current && Symbol(*current) == *font) return;
    if (!font && !current) return;
    if (font) {
        Element& f = child_entry(rpr, "rFonts");
        // The theme attributes have to go as well, since they would win over the names set next.
        remove_attrs(f, {"ascii", "hAnsi", "asciiTheme", "hAnsiTheme"});
        f.set_attr("w:ascii", font->view());
        f.set_attr("w:hAnsi", font->view());
    } else if (Element* f = rpr.child_mut("rFonts")) {
        remove_attrs(*f, {"ascii", "hAnsi", "asciiTheme", "hAnsiTheme"});
    }
    prune(rpr, "rFonts");
}

void apply_highlight(Element& rpr, const std::optional<Rgb>& highlight) {
    auto current = read_highlight(rpr);
    if (current && highlight && *current == *highlight) return;
    if (!current && !highlight) return;
    // Both forms are cleared first, because a highlight can be stored either way and a leftover
    // would compete with the new one. Shading without a hex fill is not a highlight and stays.
    remove_children(rpr, [](const Element& e) { return e.is("highlight") || (e.is("shd") && hex_val(e, "fill")); });
    if (!highlight) return;
    // The highlight element knows a fixed set of named colors; any other color is written as
    // shading, where "clear" means no pattern over the fill.
    if (auto name = highlight_name(*highlight)) {
        rpr.push(wel("highlight").with_attr("w:val", *name));
    } else {
        rpr.push(wel("shd").with_attr("w:val", "clear").with_attr("w:color", "auto").with_attr("w:fill",
                                                                                            hex_upper(*highlight)));
    }
}

void apply_vertical(Element& rpr, VerticalAlign vertical) {
    // Equal alignment leaves the markup alone. A change to Baseline just removes the element, as
    // neither line below then adds one.
    if (current_vertical(rpr) == vertical) return;
    remove_named(rpr, "vertAlign");
    if (vertical == VerticalAlign::Superscript) rpr.push(wel("vertAlign").with_attr("w:val", "superscript"));
    if (vertical == VerticalAlign::Subscript) rpr.push(wel("vertAlign").with_attr("w:val", "subscript"));
}

void apply_width_scale(Element& rpr, float scale) {
    remove_named(rpr, "w");
    // 1.5 becomes "150". 100 percent is the default and needs no element, and for a value outside
    // 1 to 600 none is written.
    const long percent = std::lround(static_cast<double>(scale) * 100.0);
    if (percent != 100 && percent >= 1 && percent <= 600) rpr.push(wel("w").with_attr("w:val", fmt::format("{}", percent)));
}

// A character style already in place wins. The properties are sorted again because callers add the
// style after `apply_run_style` has done its own sorting.
void add_style(Element& rpr, std::string_view id) {
    if (rpr.child("rStyle")) return;
    rpr.push(wel("rStyle").with_attr("w:val", id));
    sort_by_schema(rpr.children, RPR_ORDER);
}

// The element a character stands for, when it has one of its own. U+000B
// (vertical tab) is a line break and U+000C (form feed) a page break: XML
// cannot hold them as text.
std::optional<Element> special(char32_t c) {
    switch (c) {
        case U'\t': return wel("tab");
        case U'\n':
        case U'\v':
        // The reader stores both cr and br as U+2028, so a cr comes back as a br.
        case U'\u2028': return wel("br");
        case U'\f': return wel("br").with_attr("w:type", "page");
        case U'\u00AD': return wel("softHyphen");
        case U'\u2011': return wel("noBreakHyphen");
        default: return std::nullopt;
    }
}

}  // namespace

// Changes the markup only where it disagrees with the model. With `on`, an element that is already
// on stays in its own form, so dstrike is not turned into strike. With `on` false, an explicit off
// such as b with val "0" is left, since it may cancel what a style turns on.
void apply_toggle(Element& rpr, std::initializer_list<std::string_view> names, bool on, Element element) {
    bool present = false;
    for (const Element& c : rpr.elements()) {
        if (named(c, names) && is_on(c)) present = true;
    }
    if (on && !present) {
        // Elements that say off are removed first, or they would sit beside the new one and
        // contradict it.
        remove_children(rpr, [&](const Element& e) { return named(e, names); });
        rpr.push(std::move(element));
    } else if (!on && present) {
        remove_children(rpr, [&](const Element& e) { return named(e, names) && is_on(e); });
    }
}

// Brings the kept properties in line with the model's style, leaving alone properties the model
// does not know. The helpers append at the end, so the sort at the end is needed to restore the
// order the schema demands.
void apply_run_style(Element& rpr, const RunStyle& style) {
    // Complex-script letters: the run's own weight and slant, where it has them.
    if (style.complex.bold) apply_toggle(rpr, {"bCs"}, *style.complex.bold, wel("bCs"));
    if (style.complex.italic) apply_toggle(rpr, {"iCs"}, *style.complex.italic, wel("iCs"));
    apply_toggle(rpr, {"b"}, style.bold, wel("b"));
    apply_toggle(rpr, {"i"}, style.italic, wel("i"));
    apply_toggle(rpr, {"u"}, style.underline, wel("u").with_attr("w:val", "single"));
    apply_toggle(rpr, {"strike", "dstrike"}, style.strike, wel("strike"));
    apply_toggle(rpr, {"caps"}, style.caps, wel("caps"));
    apply_toggle(rpr, {"smallCaps"}, style.small_caps, wel("smallCaps"));
    apply_size(rpr, style.size);
    apply_color(rpr, style.color);
    apply_font(rpr, style.font);
    apply_highlight(rpr, style.highlight);
    apply_vertical(rpr, style.vertical);
    if (style.width_scale != 1.0f) apply_width_scale(rpr, style.width_scale);
    sort_by_schema(rpr.children, RPR_ORDER);
}

// The properties have to be the first child of a run, so they are pushed ahead of the content.
// Without them no rPr is written.
Element run_with(std::optional<Element> properties, std::vector<Element> elements) {
    Element r("w:r");
    r.children.reserve(elements.size() + 1);
    if (properties) r.push(std::move(*properties));
    for (Element& e : elements) r.push(std::move(e));
    return r;
}

// Cuts the text wherever a character has an element of its own: "a\tb" gives a text element "a", a
// tab and a text element "b". `text_name` is "t", or "delText" for deleted text.
Element text_run(std::string_view text, std::optional<Element> properties, std::string_view text_name) {
    std::vector<Element> out;
    std::string buffer;
    std::string name = fmt::format("w:{}", text_name);
    auto flush = [&] {
        if (buffer.empty()) return;
        // Without xml:space="preserve" a reader may drop spaces at the ends of the text.
        out.push_back(Element(name).with_attr("xml:space", "preserve").with_text(buffer));
        buffer.clear();
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const utf8::Decoded d = utf8::decode(text, pos);
        pos += d.len;
        if (!d.valid) {
            // An ill-formed part would make the part unreadable: it shows as U+FFFD.
            buffer += utf8::kReplacement;
        } else if (auto e = special(d.ch)) {
            flush();
            out.push_back(std::move(*e));
        } else if (d.ch == U'\uFFFC') {
            // The object replacement character has no written form here. It is left out, and the
            // text on its two sides goes into separate elements.
            flush();
        } else {
            buffer.append(text.substr(at, pos - at));
        }
    }
    flush();
    return run_with(std::move(properties), std::move(out));
}

std::vector<Element> Writer::run(const Run& r, std::optional<Element> properties, bool deleted, LinkChange link,
                                 ObjectSpacing& spacing) {
    // Asks the model's run, not the `properties` argument. A note reference that has kept
    // properties brings its look along; one without them gets the reference style below.
    bool had_properties = r.properties.has_value();
    Element rpr = properties ? std::move(*properties) : wel("rPr");
    apply_run_style(rpr, r.style);

    if (r.note && !had_properties) {
        add_style(rpr, parts->styles.ensure(Preset::footnote_reference()));
    } else if (link == LinkChange::Added) {
        add_style(rpr, parts->styles.ensure(Preset::hyperlink()));
    }
    if (link == LinkChange::Dropped) {
        const Element* style = rpr.child("rStyle");
        auto value = style ? style->attr("val") : std::nullopt;
        // Just the hyperlink style goes when a link is dropped; another character style was not
        // put there by the link and stays.
        if (value && *value == Styles::canonical(parts->styles.defs, Preset::hyperlink())) {
            remove_named(rpr, "rStyle");
        }
    }
    std::optional<Element> props;
    // An empty rPr would say nothing, so it is left out.
    if (!rpr.children.empty()) props = std::move(rpr);

    std::vector<Element> out;
    // The first matching kind decides, and the order matters: a comment run that also carries
    // native markup falls through to the native branch when `new_comments` is not set. A note
    // index past `note_ids` writes nothing.
    if (r.note) {
        if (*r.note < note_ids.size()) {
            std::vector<Element> content;
            bool end = *r.note < document->notes.size() && document->notes[*r.note].endnote;
            content.push_back(wel(note_kind(end).reference).with_attr("w:id", note_ids[*r.note]));
            out.push_back(run_with(std::move(props), std::move(content)));
        }
    } else if (r.field) {
        // What goes out here is the field's result, the text "1", dressed like any other run.
        out.push_back(text_run("1", std::move(props), "t"));
    } else if (r.image) {
        if (auto e = picture(*r.image, std::move(props))) out.push_back(std::move(*e));
    } else if (r.comment && new_comments) {
        if (auto e = comment_reference(r, std::move(props))) out.push_back(std::move(*e));
    } else if (r.native) {
        if (auto kept = package::parse_native(r.native, DocFormat::Docx, in_source)) {
            if (kept->is("r")) {
                // The kept run is opened and its children are put under `props`, so formatting
                // changed in the model reaches them. Markup that is not a run, such as a content
                // control, goes out as it is and does not take `props`.
                std::vector<Element> content;
                for (const Element& c : kept->elements()) content.push_back(c);
                out.push_back(run_with(std::move(props), std::move(content)));
            } else {
                out.push_back(std::move(*kept));
            }
        } else if (!r.native->text.empty()) {
            // Markup of another format goes in as its text, kept apart from the words beside it.
            const bool space = spacing.space_before(r.native->text, !r.is_inline_text());
            out.push_back(text_run(space ? " " + r.native->text : r.native->text, std::move(props), "t"));
        }
    } else if (!r.text.empty()) {
        // The spacing is asked before `deleted` is looked at, so the call is made for deleted text
        // too; deleted text itself never gets the extra space.
        const bool space = spacing.space_before(r.text, false) && !deleted;
        out.push_back(text_run(space ? " " + r.text : r.text, std::move(props), deleted ? "delText" : "t"));
    }
    return out;
}

}  // namespace kavrin_core::document::docx
