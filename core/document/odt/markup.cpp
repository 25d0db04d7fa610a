/*
 * Turns parsed OpenDocument elements into plain text, page fields, tracked-change regions and
 * leftover style markup. The text side is a mutual recursion: visible_text decides what a whole
 * element contributes and hands its children to append_visible, which goes back to visible_text
 * for elements it has no rule for, so notes and comments are cut down wherever they are nested.
 * annotation_text and changed_regions build on that, each with its own separator. The style side
 * copies an element and drops what modeled_text and modeled_paragraph recognise. No state is kept
 * between calls.
 */
#include "core/document/odt/markup.h"

#include <algorithm>
#include <array>

#include "core/document/numbers.h"
#include "core/document/odt/styles.h"
#include "core/document/unicode.h"

namespace kavrin_core::document::odt {

using xml::Element;

const Element* first_child(std::span<const xml::Node> nodes, std::string_view local) {
    for (const xml::Node& node : nodes) {
        if (const Element* e = node.element(); e && e->is(local)) return e;
    }
    return nullptr;
}

bool is_flat_xml(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    // The size is tested first, so input shorter than three bytes is never read past its end.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;
    while (i < bytes.size() && (bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r' || bytes[i] == ' ')) ++i;
    // Empty input, or blanks alone, runs off the end and does not count as flat XML.
    return i < bytes.size() && bytes[i] == '<';
}

// Notes and comments are settled before their children are visited: a note gives just its
// citation, such as "1", and one without a citation gives nothing.
std::string visible_text(const Element& element) {
    if (element.is("annotation")) return {};
    if (element.is("note")) {
        const Element* citation = element.child("note-citation");
        return citation ? citation->text() : std::string();
    }
    std::string out;
    append_visible(element, out);
    return out;
}

void append_visible(const Element& element, std::string& out) {
    for (const xml::Node& node : element.children) {
        if (const xml::Text* text = node.text()) {
            out += text->value;
            continue;
        }
        const Element* child = node.element();
        if (!child) continue;
        if (child->is("p") || child->is("h")) {
            // The break goes in before a paragraph and only after text, so none leads the result:
            // "a", an empty paragraph and "b" give "a\nb", as the second break finds one already
            // there.
            if (!out.empty() && out.back() != '\n') out += '\n';
            append_visible(*child, out);
        } else if (child->is("s")) {
            out.append(static_cast<std::size_t>(space_count(*child)), ' ');
        } else if (child->is("tab")) {
            out += '\t';
        } else if (child->is("line-break")) {
            out += kLineSeparator;
        } else if (child->is("ruby-text")) {
            continue;  // the annotation over the base: the base is the text
        } else {
            // Going through visible_text lets a note or comment inside a span be cut down. The
            // child's text starts in an empty string, so its own first paragraph adds no break.
            out += visible_text(*child);
        }
    }
}

std::string annotation_text(std::span<const xml::Node> children) {
    std::string out;
    bool first = true;
    for (const xml::Node& node : children) {
        const Element* child = node.element();
        if (!child || !(child->is("p") || child->is("h") || child->is("list"))) continue;
        // The flag decides on the separator, not the length of the text, so empty paragraphs
        // count: "a", "" and "b" give "a\n\nb". Writer::annotation compares this result with the
        // comment's text, so another way of joining could make untouched comments look edited.
        if (!first) out += '\n';
        first = false;
        out += visible_text(*child);
    }
    return out;
}

std::uint64_t count_attr(const Element& element, std::string_view name, std::uint64_t max) {
    auto value = element.attr(name);
    if (!value) return 1;
    auto n = parse_unsigned(*value, max);
    // A count over the limit falls back to 1 and is not clamped: 20000 spaces against a limit of
    // 10000 become one.
    return n ? *n : 1;
}

std::uint64_t space_count(const Element& element) { return count_attr(element, "c", kMaxSpaceCount); }

std::optional<std::pair<Field, bool>> field_of(const Element& element) {
    if (element.is("page-number")) {
        // Exact means this one attribute and no other; a number format beside it, for example,
        // makes the field inexact.
        const bool exact = element.attrs.size() == 1 && element.attrs[0].first == "text:select-page" &&
                           element.attrs[0].second == "current";
        return std::pair{Field::Page, exact};
    }
    if (element.is("page-count")) return std::pair{Field::NumPages, element.attrs.empty()};
    return std::nullopt;
}

Regions changed_regions(std::span<const xml::Node> nodes) {
    Regions regions;
    const Element* tracked = first_child(nodes, "tracked-changes");
    if (!tracked) return regions;
    for (const Element& region : tracked->elements()) {
        if (!region.is("changed-region")) continue;
        auto id = region.attr("id");
        if (!id) continue;
        auto elements = region.elements();
        if (elements.begin() == elements.end()) continue;
        // The first child element alone decides the kind; a region without child elements has been
        // skipped above.
        const Element& change = *elements.begin();
        Region r;
        if (change.is("insertion")) r.kind = RevisionKind::Insertion;
        else if (change.is("deletion")) r.kind = RevisionKind::Deletion;
        if (const Element* info = change.child("change-info")) {
            if (const Element* creator = info->child("creator")) r.author = Symbol::intern(creator->text());
        }
        bool first = true;
        for (const Element& part : change.elements()) {
            if (part.is("change-info")) continue;
            if (!first) r.text += kLineSeparator;
            first = false;
            r.text += visible_text(part);
        }
        // Of two regions with the same id, the later one replaces the earlier.
        regions.insert_or_assign(std::string(*id), std::move(r));
    }
    return regions;
}

// Names match whole, prefix included. strip_modeled drops what is listed here, so a name belongs
// in the list only if the model can give the property back.
bool modeled_text(std::string_view name) {
    static constexpr std::array<std::string_view, 24> names = {
        "fo:font-variant",
        "fo:color",
        "fo:background-color",
        "fo:font-size",
        "fo:font-style",
        "style:font-style-asian",
        "style:font-style-complex",
        "fo:font-weight",
        "style:font-weight-asian",
        "style:font-weight-complex",
        "fo:font-family",
        "style:font-name",
        "style:font-pitch",
        "style:font-charset",
        "style:font-style-name",
        "style:font-family-generic",
        "style:text-underline-style",
        "style:text-underline-width",
        "style:text-underline-color",
        "style:text-line-through-type",
        "style:text-line-through-style",
        "style:text-position",
        "officeooo:rsid",
        "officeooo:paragraph-rsid",
    };
    return std::ranges::find(names, name) != names.end();
}

bool modeled_paragraph(std::string_view name, std::string_view value) {
    if (name == "fo:text-align" || name == "fo:break-before" || name == "fo:break-after") return true;
    if (name == "fo:margin-top" || name == "fo:margin-bottom" || name == "fo:margin-left" ||
        name == "fo:margin-right" || name == "fo:text-indent") {
        // A value that does not parse as a length is not modeled, so it stays in the kept markup.
        return parse_length(value).has_value();
    }
    if (name == "fo:line-height") {
        std::string_view v = unicode::trim_white_space(value);
        // Only percentages are modeled: "150%" and "150 %" pass, "normal" does not. The test for
        // the sign comes first, so the substring never starts from an empty value.
        return v.ends_with('%') && parse_decimal(unicode::trim_white_space(v.substr(0, v.size() - 1))).has_value();
    }
    return false;
}

Element strip_modeled(const Element& style) {
    Element out = style;
    std::erase_if(out.attrs, [](const auto& a) {
        return a.first == "style:name" || a.first == "style:family" || a.first == "style:display-name" ||
               a.first == "style:parent-style-name";
    });
    for (Element& child : out.elements_mut()) {
        if (child.is("paragraph-properties")) {
            std::erase_if(child.attrs, [](const auto& a) { return modeled_paragraph(a.first, a.second); });
        } else if (child.is("text-properties")) {
            std::erase_if(child.attrs, [](const auto& a) {
                return modeled_text(a.first) ||
                       (a.first == "fo:text-transform" && (a.second == "uppercase" || a.second == "none")) ||
                       (a.first == "style:text-scale" && a.second.ends_with('%'));
            });
        }
    }
    // This has to follow the attribute passes, since they are what empties the property elements.
    // One that still holds an attribute or a child, such as tab stops, stays.
    std::erase_if(out.children, [](const xml::Node& node) {
        const Element* e = node.element();
        return e && e->attrs.empty() && e->children.empty();
    });
    return out;
}

}  // namespace kavrin_core::document::odt
