// The writer's naming services, automatic style registration, change regions
// and the small builders the paragraph writer shares.

#include <algorithm>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "core/document/numbers.h"
#include "core/document/odt/reader.h"
#include "core/document/odt/writer.h"

namespace kavrin_core::document::odt {

using xml::Element;

namespace {

// Local names, without the text: or table: prefix; block_object takes the first one the kept
// element matches.
constexpr std::string_view kBlockObjects[] = {
    "table",        "section",          "user-index",         "table-index",        "object-index",
    "bibliography", "table-of-content", "illustration-index", "alphabetical-index", "numbered-paragraph",
};

// Preserved ODT markup parsed back when writing into the file it came from.
std::optional<Element> kept(const std::optional<Native>& native, bool write_back) {
    return package::parse_native(native, DocFormat::Odt, write_back);
}

// Turns the text gathered so far into one text node. Empty text adds no node, so callers may flush
// at any point.
void flush(std::string& pending, std::vector<xml::Node>& out) {
    if (pending.empty()) return;
    out.emplace_back(xml::Text{std::move(pending)});
    // A moved-from string has no guaranteed content, so it is cleared before it gathers text
    // again.
    pending.clear();
}

}  // namespace

// Fills the two lookup maps and leaves styles and fonts empty, so existing entries can be found by
// content or family without being listed there as new.
PartStyles PartStyles::of(std::span<const xml::Node> root_children) {
    PartStyles part;
    if (const Element* automatic = first_child(root_children, "automatic-styles")) {
        for (const Element& style : automatic->elements()) {
            // Keyed by content, not name: of two styles with equal content the later name wins,
            // and a style without a name is skipped.
            if (auto name = style.attr("name")) part.keys.insert_or_assign(style_key(style), std::string(*name));
        }
    }
    if (const Element* faces = first_child(root_children, "font-face-decls")) {
        // The pairs come as name then family and are stored the other way round, since lookups
        // start from the family.
        for (auto& [name, family] : font_faces(faces)) part.font_names.insert_or_assign(std::move(family), std::move(name));
    }
    return part;
}

std::string Writer::unique(std::string_view prefix, std::string_view suffix) {
    // The newline keeps prefix "a" with suffix "b" apart from prefix "ab" with no suffix. An
    // existing cursor is left as it is.
    auto [it, fresh] = cursors_.try_emplace(fmt::format("{}\n{}", prefix, suffix), 1);
    for (std::uint64_t& n = it->second;; ++n) {
        std::string name = fmt::format("{}{}{}", prefix, n, suffix);
        if (used_names.insert(name).second) {
            // The return skips the loop's own increment, so the cursor is moved past the taken
            // number here. With "ct1" already used, the first call for "ct" returns "ct2" and
            // leaves the cursor at 3.
            ++n;
            return name;
        }
    }
}

std::string Writer::register_style(Element element, std::string_view prefix) {
    std::string key = style_key(element);
    PartStyles& part = current_part();
    // Looked up before a name is drawn, so a repeated style uses up no number.
    if (auto found = part.keys.find(key); found != part.keys.end()) return found->second;
    std::string name = unique(prefix);
    // A name the element came with is dropped, as style_key ignored it too, and the new one goes
    // first among the attributes.
    std::erase_if(element.attrs, [](const auto& a) { return a.first == "style:name"; });
    element.attrs.insert(element.attrs.begin(), {"style:name", name});
    // The sheet must learn the style before the element is moved into the part below, so that
    // later lookups by this name can resolve it.
    sheet.register_style(element, true);
    part.keys.emplace(std::move(key), name);
    part.styles.push_back(std::move(element));
    return name;
}

std::optional<Element> Writer::block_object(const std::vector<Run>& runs) const {
    // A block object stands alone in its paragraph: with a second run beside it, or when not
    // writing back, the paragraph is not treated as one.
    if (!write_back || runs.size() != 1) return std::nullopt;
    auto element = kept(runs[0].native, true);
    if (!element) return std::nullopt;
    for (std::string_view name : kBlockObjects) {
        if (element->is(name)) return element;
    }
    return std::nullopt;
}

// Follows one path downward and copies each level without its content: A holding B holding C gives
// A, B, C. Where a level has several text:section children, the last is followed.
std::vector<Element> section_shells(const Element& chain) {
    std::vector<Element> out;
    for (const Element* at = &chain; at;) {
        out.push_back(at->shallow());
        const Element* inner = nullptr;
        for (const Element& child : at->elements())
            if (child.name == "text:section") inner = &child;
        at = inner;
    }
    return out;
}

namespace {

// Section shells nested one in the next, with no content of their own. Walked
// without recursion: sections nest as deep as the XML parser allows.
bool is_chain(const Element& e) {
    for (const Element* at = &e; at;) {
        if (at->name != "text:section") return false;
        const Element* inner = nullptr;
        for (const xml::Node& child : at->children) {
            const Element* element = child.element();
            // A text node or a second child means the section has content of its own, so the
            // element is no bare chain.
            if (!element || inner) return false;
            inner = element;
        }
        at = inner;
    }
    return true;
}

}  // namespace

std::vector<Element> take_sections(Element& kept) {
    for (auto it = kept.children.begin(); it != kept.children.end(); ++it) {
        const Element* child = it->element();
        // A section with real content fails the test and stays among the children; the search goes
        // on to the next child.
        if (!child || !is_chain(*child)) continue;
        // Copied before the erase, which destroys the node that child points into.
        std::vector<Element> shells = section_shells(*child);
        kept.children.erase(it);
        return shells;
    }
    return {};
}

NativeParagraph Writer::paragraph_native(const Paragraph& paragraph) const {
    NativeParagraph out;
    auto element = kept(paragraph.native, write_back);
    if (!element) return out;
    if (auto style = element->attr("style-name")) out.style_name = std::string(*style);
    for (const auto& [name, value] : element->attrs)
        if (name == "text:restart-numbering" || name == "text:start-value") out.numbering.emplace_back(name, value);
    // A heading's role comes from its outline level whatever its style is; other paragraphs take
    // the role the sheet gives their style name.
    if (element->is("h")) out.role = Role::heading(outline_level(element->attrs));
    else out.role = sheet.role_of(out.style_name);
    // Becomes true at the first text:span, so each marker is stored with the side of the spans it
    // stood on.
    bool after = false;
    for (const Element& child : element->elements()) {
        if (child.is("list") && !out.list) {
            out.list = child;
        } else if (child.name == "text:section" && out.sections.empty()) {
            out.sections = section_shells(child);
        } else if (child.name == "text:span") {
            after = true;
        } else {
            // A second list or section lands here as well, because the branches above take just
            // the first of each.
            out.markers.push(child, after);
        }
    }
    return out;
}

// Registers the region and returns the id that change_mark needs to point at it. The change-info
// goes in before the text, the order the ODF schema asks for.
std::string Writer::new_region(bool deletion, std::optional<Symbol> author, std::optional<std::string_view> text) {
    std::string id = unique("ct");
    Element info("office:change-info");
    if (author) info.push(Element("dc:creator").with_text(author->view()));
    info.push(Element("dc:date").with_text(change_date(now())));
    Element change(deletion ? "text:deletion" : "text:insertion");
    change.push(std::move(info));
    if (text) change.push(text_paragraph(*text));
    Element region("text:changed-region");
    region.set_attr("text:id", id);
    region.set_attr("xml:id", id);
    region.push(std::move(change));
    regions.push_back(std::move(region));
    return id;
}

BreakFlags Writer::break_flags(const std::vector<Item>& items) const {
    const std::size_t n = items.size();
    BreakFlags flags{std::vector<bool>(n), std::vector<bool>(n), std::vector<bool>(n)};
    auto paragraph_at = [&](std::size_t i) -> const Paragraph* {
        // The bounds check lets the loop ask for the item after the last one.
        if (i >= n) return nullptr;
        auto* p = std::get_if<const Paragraph*>(&items[i].value);
        return p ? *p : nullptr;
    };
    // The first paragraph keeps the break before it its style asks for (a break that starts no page).
    if (const Paragraph* first = paragraph_at(0))
        flags.before[0] = sheet.resolve_with(paragraph_native(*first).style_name, true).paragraph.break_before.value_or(false);
    // Each page break is moved onto a neighbouring paragraph where there is one. For paragraph,
    // break, break, break, paragraph: the first break sets after on the opening paragraph, the
    // middle one stands alone, and the last sets before on the closing paragraph.
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::holds_alternative<PageBreak>(items[i].value)) continue;
        const Paragraph* previous = i > 0 ? paragraph_at(i - 1) : nullptr;
        const bool next_is_paragraph = paragraph_at(i + 1) != nullptr;
        if (previous) {
            const auto style = paragraph_native(*previous).style_name;
            const bool breaks_after = sheet.resolve_with(style, true).paragraph.break_after.value_or(false);
            // The following paragraph is preferred, unless the previous one's style already breaks
            // after itself; then the break stays there and is not written twice.
            if (next_is_paragraph && !breaks_after) {
                flags.before[i + 1] = true;
            } else {
                // Also reached when the break is the last item or a non-paragraph such as a table
                // follows.
                flags.after[i - 1] = true;
                // The next one's style may break before it too: one page all the same.
                if (next_is_paragraph)
                    flags.before[i + 1] = sheet.resolve_with(paragraph_native(*paragraph_at(i + 1)).style_name, true)
                                              .paragraph.break_before.value_or(false);
            }
        } else if (next_is_paragraph) {
            flags.before[i + 1] = true;
        } else {
            flags.standalone[i] = true;
        }
    }
    return flags;
}

std::string style_key(const Element& element) {
    // Works on a copy, so the caller's element keeps its name.
    Element copy = element;
    std::erase_if(copy.attrs, [](const auto& a) { return a.first == "style:name"; });
    return copy.to_xml();
}

// ODF readers collapse runs of spaces, so one space stays literal and the rest are counted in a
// text:s. "a", three spaces, "b" gives the text "a ", a text:s with text:c 2, then "b".
std::vector<xml::Node> text_nodes(std::string_view text, bool& after_space) {
    static constexpr std::string_view kObject = kObjectReplacement;
    std::vector<xml::Node> out;
    std::string pending;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with(kObject)) {
            // after_space is left alone: spaces on both sides of the dropped character still count
            // as neighbours, and the second becomes a text:s.
            i += kObject.size();
            continue;
        }
        const char c = text[i];
        if (c == ' ') {
            std::size_t count = 0;
            while (i < text.size() && text[i] == ' ') {
                ++count;
                ++i;
            }
            // When a space came just before, perhaps in the previous run, even the first one here
            // would be collapsed, so all of them go into the text:s.
            if (!after_space) {
                pending += ' ';
                --count;
            }
            if (count > 0) {
                flush(pending, out);
                Element s("text:s");
                // A text:s without text:c stands for one space.
                if (count > 1) s.set_attr("text:c", std::to_string(count));
                out.emplace_back(std::move(s));
            }
            after_space = true;
            continue;
        }
        if (c == '\t' || c == '\n' || c == '\v' || rest.starts_with(kLineSeparator)) {
            flush(pending, out);
            out.emplace_back(Element(c == '\t' ? "text:tab" : "text:line-break"));
            // The line separator takes several bytes and is skipped whole; the others are one
            // byte.
            i += rest.starts_with(kLineSeparator) ? kLineSeparator.size() : 1;
            after_space = false;
            continue;
        }
        // Copied byte by byte. That is fine for UTF-8, where bytes of longer characters never
        // equal the ASCII ones tested above.
        pending += c;
        ++i;
        after_space = false;
    }
    flush(pending, out);
    return out;
}

Element text_paragraph(std::string_view text) {
    Element p("text:p");
    // Starts as if after a space, because readers drop white space at the start of a paragraph; a
    // leading space thus becomes a text:s.
    bool after_space = true;
    for (xml::Node& node : text_nodes(text, after_space)) p.children.push_back(std::move(node));
    return p;
}

Element change_mark(std::string_view kind, std::string_view id) {
    return Element(fmt::format("text:{}", kind)).with_attr("text:change-id", id);
}

std::string change_date(std::chrono::system_clock::time_point time) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    if (seconds < 0) return "1970-01-01T00:00:00";
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 2 print as 2026-03.
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec);
}

std::string points(float value) { return format_decimal(value) + "pt"; }

}  // namespace kavrin_core::document::odt

namespace kavrin_core::document::odt {

void set_length(Element& element, std::string_view qualified_name, float value) {
    if (auto old = element.qattr(qualified_name)) {
        // Keeps the source's own unit and spelling: "1cm" is about 28.346 pt, so setting 28.35
        // leaves it untouched. A value that cannot be parsed is replaced.
        if (auto v = parse_length(*old); v && std::fabs(*v - value) <= 0.01f) return;
    }
    element.set_attr(qualified_name, points(value));
}

// Acts on the first child with the local name and then stops; the erase has made the iterator
// unusable by that point.
void set_text_child(Element& element, std::string_view qualified_name, std::optional<std::string_view> text,
                    std::optional<std::string_view> follower) {
    const std::string_view local = xml::local(qualified_name);
    for (auto it = element.children.begin(); it != element.children.end(); ++it) {
        Element* child = it->element();
        if (!child || !child->is(local)) continue;
        if (!text) {
            element.children.erase(it);
        } else if (child->text() != *text) {
            // Reached when the text differs, so an unchanged child keeps any markup inside it. The
            // child's attributes stay in either case.
            child->children.clear();
            child->children.emplace_back(xml::Text{std::string(*text)});
        }
        return;
    }
    if (!text) return;
    Element fresh = Element(qualified_name).with_text(*text);
    // Without a follower, or when no child has that name, the new child goes first; otherwise it
    // goes right after the first match.
    auto at = element.children.begin();
    if (follower) {
        const std::string_view follow = xml::local(*follower);
        for (auto it = element.children.begin(); it != element.children.end(); ++it) {
            if (const Element* child = it->element(); child && child->is(follow)) {
                at = std::next(it);
                break;
            }
        }
    }
    element.children.insert(at, xml::Node(std::move(fresh)));
}

Element& ensure_child(Element& parent, std::string_view qualified_name, std::initializer_list<std::string_view> before) {
    const std::string_view local = xml::local(qualified_name);
    for (Element& child : parent.elements_mut()) {
        if (child.is(local)) return child;
    }
    // With none of the named children present, the new one is appended at the end.
    auto at = parent.children.end();
    for (auto it = parent.children.begin(); it != parent.children.end(); ++it) {
        const Element* child = it->element();
        if (child && std::ranges::find(before, child->local()) != before.end()) {
            at = it;
            break;
        }
    }
    at = parent.children.insert(at, xml::Node(Element(qualified_name)));
    // The reference points into the parent's child list, so adding or removing children there can
    // invalidate it.
    return *at->element();
}

}  // namespace kavrin_core::document::odt
