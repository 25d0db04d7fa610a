// Run properties: direct character formatting into a RunStyle, with what the
// style now represents exactly pruned from the copy kept as markup.
#include <array>

#include <fmt/format.h>

#include "core/document/docx/order.h"
#include "core/document/docx/reader.h"

namespace kavrin_core::document::docx {

namespace {

// Ties a highlight name in the markup to the colour used in a RunStyle.
struct Highlight {
    std::string_view name;
    Rgb color;
};

// Names and colours are each unique, so read_highlight and highlight_name undo one another. A
// repeated colour would make highlight_name return the earlier name, and the pruning in run_style
// would then miss the later one.
constexpr std::array<Highlight, 16> kHighlights = {{
    {"yellow", {0xFF, 0xFF, 0x00}},      {"green", {0x00, 0xFF, 0x00}},      {"cyan", {0x00, 0xFF, 0xFF}},
    {"magenta", {0xFF, 0x00, 0xFF}},     {"blue", {0x00, 0x00, 0xFF}},       {"red", {0xFF, 0x00, 0x00}},
    {"darkBlue", {0x00, 0x00, 0x80}},    {"darkCyan", {0x00, 0x80, 0x80}},   {"darkGreen", {0x00, 0x80, 0x00}},
    {"darkMagenta", {0x80, 0x00, 0x80}}, {"darkRed", {0x80, 0x00, 0x00}},    {"darkYellow", {0x80, 0x80, 0x00}},
    {"darkGray", {0x80, 0x80, 0x80}},    {"lightGray", {0xC0, 0xC0, 0xC0}}, {"black", {0x00, 0x00, 0x00}},
    {"white", {0xFF, 0xFF, 0xFF}},
}};

// One element that is on is enough, even if another of the same name is off. The second name is
// optional, and strike uses it to fold dstrike into the same flag.
bool any_on(const Element& rpr, std::string_view a, std::string_view b = {}) {
    for (const Element& c : rpr.elements()) {
        if ((c.is(a) || (!b.empty() && c.is(b))) && is_on(c)) return true;
    }
    return false;
}

// Gives -1 for a character that is not a hex digit, which parse_hex relies on to reject the text.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// A bare element is on, and so is a value outside the four listed. That lets the same test serve
// underline, where "single" or "wave" means on and "none" means off.
bool is_on(const Element& toggle) {
    auto v = toggle.attr("val");
    return !v || !(*v == "0" || *v == "off" || *v == "none" || *v == "false");
}

// Takes exactly six digits in either case, without a leading sign. "1F4E79" gives 31, 78 and 121,
// while "auto" gives nothing.
std::optional<Rgb> parse_hex(std::string_view text) {
    if (text.size() != 6) return std::nullopt;
    std::array<std::uint8_t, 3> c{};
    for (std::size_t i = 0; i < 3; ++i) {
        int hi = hex_digit(text[2 * i]), lo = hex_digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        c[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return Rgb{c[0], c[1], c[2]};
}

// Upper case matters because pruning compares this text with the markup exactly, so a colour
// written in lower case keeps its element.
std::string hex_upper(Rgb color) { return fmt::format("{:02X}{:02X}{:02X}", color.red, color.green, color.blue); }

// A highlight read from shading can have a colour outside the table, and then there is no name.
std::optional<std::string_view> highlight_name(Rgb color) {
    for (const Highlight& h : kHighlights) {
        if (h.color == color) return h.name;
    }
    return std::nullopt;
}

// A highlight element decides alone: with an unknown name or "none" the result is empty and the
// shading behind it is not consulted.
std::optional<Rgb> read_highlight(const Element& rpr) {
    if (const Element* h = rpr.child("highlight")) {
        auto v = h->attr("val");
        if (!v) return std::nullopt;
        for (const Highlight& entry : kHighlights) {
            if (entry.name == *v) return entry.color;
        }
        return std::nullopt;
    }
    if (const Element* shd = rpr.child("shd")) {
        if (auto fill = shd->attr("fill")) return parse_hex(*fill);
    }
    return std::nullopt;
}

// Guards pruning: one more attribute or a child would carry something the style does not hold, so
// such an element fails the test.
bool only_val(const Element& element, std::string_view value) {
    return element.children.empty() && element.attrs.size() == 1 && xml::local(element.attrs[0].first) == "val" &&
           element.attrs[0].second == value;
}

// Matches the plain fill form alone, as a pattern, a pattern colour or a theme attribute would be
// lost if the element were dropped.
bool is_shading(const Element& element, Rgb color) {
    if (!element.is("shd") || !element.children.empty() || element.attrs.size() != 3) return false;
    return element.attr("val") == "clear" && element.attr("color") == "auto" && element.attr("fill") == hex_upper(color);
}

// Gathers what lies beneath the run's direct formatting. It must see the properties before
// run_style prunes them, because it looks at the run's own toggles and font references.
StyledRun Reader::styled_of(const Element& rpr) const {
    // The character style's chain, and a theme font the run names itself
    // (its markup keeps that reference).
    StyleProps props;
    if (const Element* rs = rpr.child("rStyle")) {
        if (auto id = rs->attr("val")) props = parts->styles.props(*id, true);
    }
    if (const Element* fonts = rpr.child("rFonts"); fonts && (fonts->attr("asciiTheme") || fonts->attr("hAnsiTheme"))) {
        StyleProps own;
        own.read_run(rpr);
        // The run's own size belongs in RunStyle::size, so the size reported here stays the
        // character style's.
        own.size.reset();
        props.overlay(own);
    }
    StyledRun out;
    out.size = props.size;
    if (auto family = family_of(props, parts->styles.theme)) out.font = Symbol(*family);
    out.caps = props.caps;
    out.small_caps = props.small_caps;
    // The run's own "off" stands over its styles'; its own "on" is its style.
    if (const Element* c = rpr.child("caps"); c && !is_on(*c)) out.caps = false;
    if (const Element* c = rpr.child("smallCaps"); c && !is_on(*c)) out.small_caps = false;
    // A bold or italic character style stands over its paragraph's.
    out.bold = props.bold;
    out.italic = props.italic;
    // Turned off, the weight and slant a bold or italic paragraph style (a heading) gives go too.
    if (rpr.child("b") && !any_on(rpr, "b")) out.bold = false;
    // A missing element leaves the character style's value, and one that is present but off forces
    // false.
    if (rpr.child("i") && !any_on(rpr, "i")) out.italic = false;
    return out;
}

// Reads everything first and prunes `properties` in place at the end, so the caller is left with
// the markup the style cannot express. Without properties the style carries just the link.
RunStyle Reader::run_style(std::optional<Element>& properties, std::optional<Symbol> link) const {
    RunStyle style;
    style.link = link;
    if (!properties) return style;
    Element& rpr = *properties;
    style.styled = styled_of(rpr);
    {
        // The character style's complex-script formatting, the run's own over it.
        StyleProps props;
        if (const Element* rs = rpr.child("rStyle")) {
            if (auto id = rs->attr("val")) props = parts->styles.props(*id, true);
        }
        // read_run fills the ordinary fields too, but complex_of looks at the complex-script ones
        // and ignores the rest.
        StyleProps own;
        own.read_run(rpr);
        props.overlay(own);
        style.complex = complex_of(props, parts->styles.theme);
    }

    style.bold = any_on(rpr, "b");
    style.italic = any_on(rpr, "i");
    style.underline = any_on(rpr, "u");
    style.strike = any_on(rpr, "strike", "dstrike");
    style.caps = any_on(rpr, "caps");
    style.small_caps = any_on(rpr, "smallCaps");
    if (const Element* lang = rpr.child("lang")) {
        // An empty or overlong tag leaves the language unset, and the element stays in the markup
        // either way.
        if (auto v = lang->attr("val"); v && !v->empty() && v->size() <= 35) style.language = Symbol(*v);
    }
    if (const Element* w = rpr.child("w")) {
        if (auto v = w->attr("val")) {
            // A percentage, "150" (or "150%" as some writers put it).
            std::string_view text = *v;
            if (text.ends_with('%')) text.remove_suffix(1);
            // "150" gives a scale of 1.5. Values outside 1 to 600 are ignored and their element is
            // kept.
            if (auto n = parse_length(text); n && *n >= 1.0f && *n <= 600.0f) style.width_scale = *n / 100.0f;
        }
    }
    if (const Element* sz = rpr.child("sz")) {
        if (auto v = sz->attr("val")) {
            // Half-points again: 21 gives 10.5.
            if (auto n = parse_length(*v)) style.size = *n * 0.5f;
        }
    }
    if (const Element* color = rpr.child("color")) style.color = parse_hex(attr_or(*color, "val"));
    // With an asciiTheme the direct font stays unset, as styled_of has already resolved the
    // reference. Otherwise ascii is preferred to hAnsi.
    if (const Element* fonts = rpr.child("rFonts"); fonts && !fonts->attr("asciiTheme")) {
        if (auto v = fonts->attr("ascii")) {
            style.font = Symbol(*v);
        } else if (auto h = fonts->attr("hAnsi")) {
            style.font = Symbol(*h);
        }
    }
    style.highlight = read_highlight(rpr);
    if (const Element* va = rpr.child("vertAlign")) {
        auto v = attr_or(*va, "val");
        style.vertical = v == "superscript" ? VerticalAlign::Superscript
                         : v == "subscript" ? VerticalAlign::Subscript
                                            : VerticalAlign::Baseline;
    }

    // These are worked out before removal begins, since the shading test must know whether a
    // highlight element was there at the start.
    bool has_highlight_child = rpr.child("highlight") != nullptr;
    std::string color_hex = style.color ? hex_upper(*style.color) : std::string();
    auto highlight_label = style.highlight ? highlight_name(*style.highlight) : std::nullopt;
    // Returning true drops the child. Each test asks whether the style alone could reproduce the
    // element, and names not listed are kept.
    remove_children(rpr, [&](const Element& c) {
        std::string_view n = c.local();
        // An explicit off such as a val of "0" stays, because a false flag in the style cannot
        // tell "off" from "not said".
        if (n == "b" || n == "i" || n == "strike" || n == "caps" || n == "smallCaps")
            return c.attrs.empty() && c.children.empty();
        // The style holds underline as a plain yes or no, so other kinds of line must keep their
        // element.
        if (n == "u") return only_val(c, "single");
        if (n == "sz") return style.size.has_value();
        // A width of 100 equals the default scale, so its element is kept as the style would show
        // no trace of it.
        if (n == "w") return style.width_scale != 1.0f && c.attrs.size() == 1;
        if (n == "color") return style.color.has_value() && only_val(c, color_hex);
        if (n == "highlight") return highlight_label.has_value() && only_val(c, *highlight_label);
        if (n == "vertAlign") {
            return (style.vertical == VerticalAlign::Superscript && only_val(c, "superscript")) ||
                   (style.vertical == VerticalAlign::Subscript && only_val(c, "subscript"));
        }
        // Shading beside a highlight element is kept, since the style's colour came from the
        // highlight and not from the fill.
        if (n == "shd") return !has_highlight_child && style.highlight && is_shading(c, *style.highlight);
        return false;
    });

    // The style has room for one font, so the names are removed when ascii and hAnsi agree or one
    // is missing. If they differ, both stay, as the hAnsi name would otherwise be lost. A themed
    // hAnsi also leaves the element untouched.
    if (style.font && !rpr.children.empty()) {
        if (Element* fonts = rpr.child_mut("rFonts"); fonts && !fonts->attr("hAnsiTheme")) {
            auto ascii = fonts->attr("ascii");
            auto hansi = fonts->attr("hAnsi");
            if (!ascii || !hansi || *ascii == *hansi) {
                remove_attrs(*fonts, {"ascii", "hAnsi"});
                prune(rpr, "rFonts");
            }
        }
    }
    return style;
}

}  // namespace kavrin_core::document::docx
