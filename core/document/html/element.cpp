/*
 * Turns a start tag and its parsed declarations into the Element that the reader pushes on its
 * stack. inline_style copies the parent's run style and overrides parts of it; element_formatting
 * adds the tracked-change mark, which is inherited as well. Alignment, role, margins, indents and
 * line spacing come from this tag alone: an empty optional means the tag says nothing, and the
 * reader then looks at the elements further out.
 */
#include "core/document/html/element.h"

#include <cmath>

namespace kavrin_core::document::html {

namespace {

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) {
        if (n == name) return true;
    }
    return false;
}

// A numeric weight counts as bold from 600 up: "700" gives true, "500" false. Text that is neither
// a bold word nor a number gives false, so "normal" switches inherited bold off.
bool is_bold_weight(std::string_view value) {
    std::string v = ascii_lower(value);
    if (v == "bold" || v == "bolder") return true;
    auto weight = parse_unsigned(v, 65535);
    return weight && *weight >= 600;
}

// Gives a factor: "150%" becomes 150 / 100 = 1.5, the same as a bare "1.5". Zero, negative and
// non-finite numbers give nullopt, which leaves the spacing to an outer element.
std::optional<float> line_height(std::string_view value) {
    value = trim(value);
    std::optional<float> v;
    if (value.ends_with('%')) {
        auto percent = parse_float(trim(value.substr(0, value.size() - 1)));
        if (percent) v = *percent / 100.0f;
    } else {
        v = parse_float(value);
    }
    if (!v || !std::isfinite(*v) || *v <= 0) return std::nullopt;
    return v;
}

std::optional<Align> parse_align(std::string_view value) {
    std::string v = ascii_lower(value);
    if (v == "left" || v == "start") return Align::Left;
    if (v == "center") return Align::Center;
    if (v == "right" || v == "end") return Align::Right;
    if (v == "justify") return Align::Justify;
    return std::nullopt;
}

// The title class is tested before the tag's own meaning: an h2 with it is a Title, not a level 2
// heading, and a div with it gets no role. The headings h3 to h6 share level 3.
std::optional<Role> element_role(const Tag& tag) {
    const std::string& n = tag.name;
    if (has_class(tag, "title")) {
        if (is_one_of(n, {"p", "h1", "h2", "h3", "h4", "h5", "h6"})) return Role::Title{};
        if (n == "pre") return Role::Code{};
        if (n == "blockquote") return Role::Quote{};
        return std::nullopt;
    }
    if (n == "h1") return Role::heading(1);
    if (n == "h2") return Role::heading(2);
    if (is_one_of(n, {"h3", "h4", "h5", "h6"})) return Role::heading(3);
    if (n == "pre") return Role::Code{};
    if (n == "blockquote") return Role::Quote{};
    return std::nullopt;
}

}  // namespace

bool has_class(const Tag& tag, std::string_view word) {
    auto cls = tag.attr("class");
    if (!cls) return false;
    std::string_view rest = *cls;
    while (!rest.empty()) {
        std::size_t start = 0;
        while (start < rest.size() && is_html_space(rest[start])) ++start;
        std::size_t end = start;
        while (end < rest.size() && !is_html_space(rest[end])) ++end;
        // Whole words are compared, case included, so "subtitle" does not hold "title". The length
        // test passes over the empty word left by trailing whitespace.
        if (end > start && rest.substr(start, end - start) == word) return true;
        rest.remove_prefix(end);
    }
    return false;
}

// Declarations are applied after the tag's own meaning and so win over it: a b element with
// "font-weight: normal" ends up not bold.
RunStyle inline_style(const Tag& tag, const Declarations& declarations, const RunStyle& parent) {
    RunStyle style = parent;
    const std::string& n = tag.name;
    if (n == "a") {
        auto href = tag.attr("href");
        // Targets starting with "#fn" lead to and from footnotes; the reader turns them into note
        // runs or skips them, so they set no link here.
        if (href && !href->empty() && !href->starts_with("#fn")) style.link = Symbol::intern(*href);
    } else if (n == "b" || n == "strong") {
        style.bold = true;
    } else if (is_one_of(n, {"i", "em", "var", "dfn", "cite"})) {
        style.italic = true;
    } else if (n == "u") {
        style.underline = true;
    } else if (n == "s" || n == "strike") {
        style.strike = true;
    } else if (n == "sup") {
        style.vertical = VerticalAlign::Superscript;
    } else if (n == "sub") {
        style.vertical = VerticalAlign::Subscript;
    } else if (n == "mark") {
        style.highlight = Rgb{255, 255, 0};
    } else if (n == "font") {
        if (auto c = tag.attr("color")) {
            if (auto rgb = parse_color(*c)) style.color = rgb;
        }
        if (auto face = tag.attr("face")) {
            if (auto family = font_family(*face)) style.font = family;
        }
    }

    if (auto v = lookup(declarations, "font-weight")) style.bold = is_bold_weight(*v);
    if (auto v = lookup(declarations, "font-style")) {
        std::string s = ascii_lower(*v);
        style.italic = s == "italic" || s == "oblique";
    }
    auto decoration = lookup(declarations, "text-decoration-line");
    // The longer property name wins wherever the two stand in the attribute; the shorthand is read
    // only in its absence.
    if (!decoration) decoration = lookup(declarations, "text-decoration");
    if (decoration) {
        std::string s = ascii_lower(*decoration);
        // One declaration sets both flags, so "underline" inside an s element clears the strike,
        // and "none" clears both.
        style.underline = s.find("underline") != std::string::npos;
        style.strike = s.find("line-through") != std::string::npos;
    }
    if (auto v = lookup(declarations, "text-transform")) style.caps = ascii_lower(*v) == "uppercase";
    if (auto v = lookup(declarations, "font-variant")) style.small_caps = ascii_lower(*v).starts_with("small-caps");
    if (auto v = lookup(declarations, "color")) {
        // A colour that does not parse leaves the inherited one in place. Size, font family and
        // highlight below follow the same rule.
        if (auto rgb = parse_color(*v)) style.color = rgb;
    }
    if (auto v = lookup(declarations, "font-size")) {
        if (auto size = parse_signed_length(*v); size && *size > 0) style.size = size;
    }
    if (auto v = lookup(declarations, "font-family")) {
        if (auto family = font_family(*v)) style.font = family;
    }
    auto background = lookup(declarations, "background-color");
    if (!background) background = lookup(declarations, "background");
    if (background) {
        if (auto rgb = parse_color(*background)) style.highlight = rgb;
    }
    if (auto v = lookup(declarations, "vertical-align")) {
        std::string s = ascii_lower(*v);
        if (s == "sub") style.vertical = VerticalAlign::Subscript;
        else if (s == "super") style.vertical = VerticalAlign::Superscript;
        else if (s == "baseline") style.vertical = VerticalAlign::Baseline;
    }
    return style;
}

Element element_formatting(const Tag& tag, const Declarations& declarations, const Element* parent) {
    Element e;
    e.name = tag.name;
    e.style = inline_style(tag, declarations, parent ? parent->style : RunStyle{});
    if (parent) e.change = parent->change;
    if (tag.name == "ins" || tag.name == "del") {
        Revision mark;
        mark.kind = tag.name == "ins" ? RevisionKind::Insertion : RevisionKind::Deletion;
        if (auto author = tag.attr("data-author"); author && !author->empty()) mark.author = Symbol::intern(*author);
        // A nested mark replaces the inherited one whole: a del inside an ins is a deletion, and
        // without data-author it has no author, not the outer one's.
        e.change = mark;
    }
    // A missing property and one that does not parse both give nullopt. Negative lengths pass, so
    // a hanging first line such as "text-indent: -18pt" is kept.
    auto length = [&](std::string_view property) -> std::optional<float> {
        auto v = lookup(declarations, property);
        return v ? parse_signed_length(*v) : std::nullopt;
    };
    e.space_before = length("margin-top");
    e.space_after = length("margin-bottom");
    e.indent_left = length("margin-left");
    e.indent_right = length("margin-right");
    e.first_line = length("text-indent");
    if (auto v = lookup(declarations, "line-height")) e.line_spacing = line_height(*v);

    // The first source present decides: the declaration, then the align attribute, then the center
    // element itself.
    if (auto v = lookup(declarations, "text-align")) e.align = parse_align(*v);
    else if (auto a = tag.attr("align")) e.align = parse_align(*a);
    else if (tag.name == "center") e.align = Align::Center;

    e.role = element_role(tag);
    e.break_after = has_page_break(declarations, "after");
    return e;
}

}  // namespace kavrin_core::document::html
