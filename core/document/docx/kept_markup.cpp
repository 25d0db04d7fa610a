// Kept markup moved between parts: a picture pasted from the body into a
// header still names the body's relationship and may use prefixes only the
// body's root declares. Each written part gets the relationships and the
// namespace declarations its content needs, and drawing ids stay unique.
#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "core/document/docx/order.h"
#include "core/document/docx/writer.h"
#include "core/document/xml/namespaces.h"

namespace kavrin_core::document::docx {

namespace {

using xml::Element;
using xml::prefix_of;

// The first relationship with that id, internal or external.
const Element* relationship(const Relationships& rels, std::string_view id) {
    rels.index_ids();
    std::optional<std::size_t> first;
    for (const auto* ids : {&rels.internal_ids, &rels.external_ids}) {
        if (auto at = ids->find(id); at != ids->end() && (!first || at->second < *first)) first = at->second;
    }
    return first ? rels.root.children[*first].element() : nullptr;
}

// Relationship types of a document's own parts, never what a picture embeds.
bool is_story_or_setting(std::string_view type) {
    constexpr std::string_view kKinds[] = {"/styles",   "/numbering", "/settings",  "/webSettings", "/fontTable",
                                           "/theme",    "/footnotes", "/endnotes",  "/comments",    "/header",
                                           "/footer",   "/customXml", "/hyperlink", "/glossaryDocument"};
    for (std::string_view kind : kKinds) {
        if (type.ends_with(kind)) return true;
    }
    return false;
}

// An id found in the part's own relationships is taken as meant, unless a
// picture attribute names one of the document's parts there: then it came
// from another part where that id named a picture.
bool fits(std::string_view attr_local, const Element& relationship) {
    if (attr_local != "embed" && attr_local != "link") return true;
    return !is_story_or_setting(attr_or(relationship, "Type"));
}

// `target` (a part name) relative to the folder `base`.
std::string relative_to(std::string_view base, std::string_view part) {
    if (base.empty()) return std::string(part);
    std::string prefix = fmt::format("{}/", base);
    if (part.starts_with(prefix)) return std::string(part.substr(prefix.size()));
    return fmt::format("/{}", part);
}

std::optional<std::uint32_t> parse_id(std::string_view text) {
    auto v = parse_unsigned(text, 0xFFFFFFFFull);
    if (!v) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

}  // namespace

std::uint32_t Writer::take_drawing_id() {
    while (drawing_id < 0xFFFFFFFFu) {
        drawing_id = saturating_next(drawing_id);
        if (!drawing_ids.contains(drawing_id)) return drawing_id;
    }
    // Every id up to the top is taken: the smallest free one instead of wrapping.
    std::uint32_t n = 1;
    while (drawing_ids.contains(n) && n < 0xFFFFFFFFu) ++n;
    return n;
}

void Writer::settle_kept(std::span<Element> elements) {
    Relationships& rels = current_rels();
    std::set<std::string> relationship_prefixes{"r"};
    for (const auto& [prefix, uri] : source.namespaces) {
        if (is_relationships_ns(uri)) relationship_prefixes.insert(prefix);
    }
    std::map<std::pair<std::size_t, std::string>, std::string> moved;  // (source, id) -> id here

    std::vector<Element*> stack;
    for (Element& e : elements) stack.push_back(&e);
    while (!stack.empty()) {
        Element* e = stack.back();
        stack.pop_back();
        if (e->is("docPr")) {
            for (auto& [name, value] : e->attrs) {
                if (name != "id") continue;
                auto id = parse_id(value);
                if (!id) break;
                if (drawing_ids.contains(*id)) {
                    id = take_drawing_id();
                    value = fmt::format("{}", *id);
                }
                drawing_ids.insert(*id);
                break;
            }
        }
        std::vector<std::string> nowhere;  // ids no part defines (their part was left out)
        for (auto& [name, value] : e->attrs) {
            std::string_view prefix = prefix_of(name);
            if (prefix.empty() || !relationship_prefixes.contains(std::string(prefix))) continue;
            std::string_view local = xml::local(name);
            if (const Element* here = relationship(rels, value); here && fits(local, *here)) continue;
            bool found_somewhere = false;
            for (std::size_t s = 0; s < source.rels.size(); ++s) {
                const Relationships& from = source.rels[s];
                if (from.part == rels.part) continue;
                const Element* found = relationship(from, value);
                if (!found || !fits(local, *found)) continue;
                auto key = std::make_pair(s, value);
                auto done = moved.find(key);
                if (done == moved.end()) {
                    bool external = attr_or(*found, "TargetMode") == "External";
                    std::string target(attr_or(*found, "Target"));
                    if (!external) target = relative_to(rels.base, resolve_target(from.base, target));
                    std::string id = rels.insert(attr_or(*found, "Type"), target, external);
                    done = moved.emplace(key, std::move(id)).first;
                }
                value = done->second;
                found_somewhere = true;
                break;
            }
            if (!found_somewhere && !relationship(rels, value)) nowhere.push_back(name);
        }
        std::erase_if(e->attrs, [&](const auto& attr) { return std::ranges::find(nowhere, attr.first) != nowhere.end(); });
        for (Element& c : e->elements_mut()) stack.push_back(&c);
    }
}

void Writer::declare_prefixes(Element& root, std::span<const Element> also) const {
    std::set<std::string, std::less<>> declared{"xml", "xmlns"};
    for (const auto& [name, value] : root.attrs) {
        if (name.starts_with("xmlns:")) declared.insert(name.substr(6));
    }
    std::set<std::string, std::less<>> missing;
    auto use = [&](std::string_view prefix, const std::vector<std::set<std::string, std::less<>>>& scopes) {
        if (prefix.empty() || declared.contains(prefix)) return;
        for (const auto& scope : scopes) {
            if (scope.contains(prefix)) return;
        }
        missing.emplace(prefix);
    };
    auto uses_in_list = [&](std::string_view list, const auto& scopes) {
        while (!list.empty()) {
            auto space = list.find_first_of(" \t\r\n");
            use(list.substr(0, space), scopes);
            if (space == std::string_view::npos) break;
            list.remove_prefix(space + 1);
        }
    };

    // Depth-first with the declarations of every open element in scope.
    struct Frame {
        const Element* element;
        std::size_t next;
    };
    std::vector<std::set<std::string, std::less<>>> scopes;
    std::vector<Frame> stack{{&root, 0}};
    scopes.emplace_back();
    auto visit = [&](const Element& e) {
        std::set<std::string, std::less<>>& scope = scopes.back();
        for (const auto& [name, value] : e.attrs) {
            if (name.starts_with("xmlns:")) scope.insert(name.substr(6));
        }
        use(prefix_of(e.name), scopes);
        for (const auto& [name, value] : e.attrs) {
            if (name.starts_with("xmlns")) continue;
            use(prefix_of(name), scopes);
            std::string_view local = xml::local(name);
            if (local == "Ignorable" || local == "Requires" || local == "ProcessContent") uses_in_list(value, scopes);
        }
    };
    auto walk = [&]() {
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next >= top.element->children.size()) {
                stack.pop_back();
                scopes.pop_back();
                continue;
            }
            const Element* child = top.element->children[top.next++].element();
            if (!child) continue;
            scopes.emplace_back();
            visit(*child);
            stack.push_back({child, 0});
        }
    };
    visit(root);
    walk();
    // Elements still to be written into the root, each in the root's scope.
    for (const Element& e : also) {
        scopes.emplace_back();
        visit(e);
        stack.push_back({&e, 0});
        walk();
    }

    for (const std::string& prefix : missing) {
        for (const auto& [p, uri] : source.namespaces) {
            if (p == prefix) {
                root.attrs.emplace_back(fmt::format("xmlns:{}", prefix), uri);
                break;
            }
        }
    }
}

}  // namespace kavrin_core::document::docx
