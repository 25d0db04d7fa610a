// Parts of a source package that no longer read back are left out of what we write,
// with every content type and relationship that names them.
#include <set>

#include "core/document/docx/order.h"
#include "core/document/docx/writer.h"

namespace kavrin_core::document::docx {

namespace {

using xml::Element;

// The folder a ".rels" part's targets are relative to: the one holding its "_rels".
std::string rels_base(std::string_view rels) {
    const size_t slash = rels.rfind("_rels/");
    if (slash == std::string_view::npos || slash == 0) return {};
    return std::string(rels.substr(0, slash - 1));
}

// Drops the children `gone` says so; true when any went.
template <class Gone>
bool drop_children(Element& root, Gone gone) {
    const size_t before = root.children.size();
    std::erase_if(root.children, [&](const xml::Node& n) { return n.element() && gone(*n.element()); });
    return root.children.size() != before;
}

}  // namespace

Result<std::vector<std::string>> leave_out_damaged(package::Package& package) {
    std::vector<std::string> damaged = package.drop_damaged();
    if (damaged.empty()) return damaged;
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
            changed = drop_children(*root, [&](const Element& e) {
                return e.is("Relationship") && attr_or(e, "TargetMode") != "External" &&
                       gone.contains(resolve_target(base, attr_or(e, "Target")));
            });
        }
        if (changed) package.put(entry, to_bytes(xml::serialize(*root)));
    }
    return damaged;
}

}  // namespace kavrin_core::document::docx
