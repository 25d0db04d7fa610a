// Parts of a source package that no longer read back are left out of what we write,
// with every content type and relationship that names them.
#include <set>

#include <fmt/format.h>

#include "core/document/docx/order.h"
#include "core/document/docx/writer.h"
#include "core/document/xml/namespaces.h"

namespace kavrin_core::document::docx {

namespace {

using xml::Element;

// The folder a ".rels" part's targets are relative to: the one holding its "_rels".
std::string rels_base(std::string_view rels) {
    const size_t slash = rels.rfind("_rels/");
    if (slash == std::string_view::npos || slash == 0) return {};
    return std::string(rels.substr(0, slash - 1));
}

// The part a ".rels" part belongs to: "word/_rels/document.xml.rels" -> "word/document.xml".
std::string rels_owner(std::string_view rels) {
    const size_t slash = rels.rfind("_rels/");
    if (slash == std::string_view::npos || !rels.ends_with(".rels")) return {};
    std::string_view file = rels.substr(slash + 6);
    file.remove_suffix(5);
    return fmt::format("{}{}", rels.substr(0, slash), file);
}

// Removes every attribute of the relationships namespace naming one of `ids`
// (a picture's r:embed, a VML r:id): the part then names nothing left out.
bool drop_references(Element& root, const std::set<std::string, std::less<>>& ids) {
    std::set<std::string, std::less<>> prefixes{"r"};
    for (const auto& [name, value] : root.attrs) {
        if (name.starts_with("xmlns:") && is_relationships_ns(value)) prefixes.insert(name.substr(6));
    }
    bool changed = false;
    std::vector<Element*> stack{&root};
    while (!stack.empty()) {
        Element* e = stack.back();
        stack.pop_back();
        changed |= std::erase_if(e->attrs, [&](const auto& attr) {
                       return prefixes.contains(xml::prefix_of(attr.first)) && ids.contains(attr.second);
                   }) > 0;
        for (Element& c : e->elements_mut()) stack.push_back(&c);
    }
    return changed;
}

// Drops the children `gone` says so; true when any went.
template <class Gone>
bool drop_children(Element& root, Gone gone) {
    const size_t before = root.children.size();
    std::erase_if(root.children, [&](const xml::Node& n) { return n.element() && gone(*n.element()); });
    return root.children.size() != before;
}

// The part itself rewritten without its references to the relationships `ids`.
Result<void> drop_part_references(package::Package& package, const std::string& part,
                                  const std::set<std::string, std::less<>>& ids) {
    if (part.empty()) return {};
    auto bytes = KV_TRY(package.read(part));
    if (!bytes) return {};
    auto root = parse_bytes(*bytes);
    if (!root) return {};  // not ours to mend: copied as it is
    if (drop_references(*root, ids)) package.put(part, to_bytes(xml::serialize(*root)));
    return {};
}

// Every value of a relationships-namespace attribute in the part: ids none of which
// resolves once its relationships are made again empty.
std::set<std::string, std::less<>> all_references(const Element& root) {
    std::set<std::string, std::less<>> prefixes{"r"};
    for (const auto& [name, value] : root.attrs) {
        if (name.starts_with("xmlns:") && is_relationships_ns(value)) prefixes.insert(name.substr(6));
    }
    std::set<std::string, std::less<>> ids;
    std::vector<const Element*> stack{&root};
    while (!stack.empty()) {
        const Element* e = stack.back();
        stack.pop_back();
        for (const auto& [name, value] : e->attrs)
            if (prefixes.contains(xml::prefix_of(name))) ids.insert(value);
        for (const Element& c : e->elements()) stack.push_back(&c);
    }
    return ids;
}

// A part's relationships that are no XML are made again, empty, and the part's own
// references to them dropped; the package's own relationships are not ours to remake.
Result<std::vector<std::string>> remake_broken_relationships(package::Package& package) {
    std::vector<std::string> remade;
    for (const std::string& entry : package.entries()) {
        if (!entry.ends_with(".rels") || entry == "_rels/.rels") continue;
        auto bytes = KV_TRY(package.read(entry));
        if (!bytes || parse_bytes(*bytes)) continue;
        package.put(entry, to_bytes(xml::serialize(Element("Relationships").with_attr("xmlns", ns::package_relationships))));
        remade.push_back(entry);
        const std::string owner = rels_owner(entry);
        auto owned = KV_TRY(package.read(owner));
        if (!owned) continue;
        auto root = parse_bytes(*owned);
        if (root) KV_CHECK(drop_part_references(package, owner, all_references(*root)));
    }
    return remade;
}

}  // namespace

Result<std::vector<std::string>> leave_out_damaged(package::Package& package) {
    std::vector<std::string> damaged = package.drop_damaged();
    std::vector<std::string> remade = KV_TRY(remake_broken_relationships(package));
    if (damaged.empty()) return remade;
    const std::set<std::string, std::less<>> gone(damaged.begin(), damaged.end());
    for (const std::string& entry : package.entries()) {
        const bool types = entry == "[Content_Types].xml";
        if (!types && !entry.ends_with(".rels")) continue;
        auto bytes = KV_TRY(package.read(entry));
        if (!bytes) continue;
        auto root = parse_bytes(*bytes);
        if (!root) continue;  // not ours to mend: copied as it is
        bool changed = false;
        if (types) {
            changed = drop_children(*root, [&](const Element& e) {
                const std::string_view name = attr_or(e, "PartName");
                return e.is("Override") && name.starts_with('/') && gone.contains(name.substr(1));
            });
        } else {
            const std::string base = rels_base(entry);
            std::set<std::string, std::less<>> ids;
            changed = drop_children(*root, [&](const Element& e) {
                const bool drop = e.is("Relationship") && attr_or(e, "TargetMode") != "External" &&
                                  gone.contains(resolve_target(base, attr_or(e, "Target")));
                if (drop) ids.emplace(attr_or(e, "Id"));
                return drop;
            });
            if (!ids.empty()) KV_CHECK(drop_part_references(package, rels_owner(entry), ids));
        }
        if (changed) package.put(entry, to_bytes(xml::serialize(*root)));
    }
    damaged.insert(damaged.end(), remade.begin(), remade.end());
    return damaged;
}

}  // namespace kavrin_core::document::docx
