#include "core/document/xml/namespaces.h"

namespace kavrin_core::document::xml {

std::string_view prefix_of(std::string_view qualified_name) {
    auto colon = qualified_name.find(':');
    return colon == std::string_view::npos ? std::string_view{} : qualified_name.substr(0, colon);
}

std::string_view local_after_first_colon(std::string_view qualified_name) {
    auto colon = qualified_name.find(':');
    return colon == std::string_view::npos ? qualified_name : qualified_name.substr(colon + 1);
}

void NamespaceResolver::push(const std::vector<std::pair<std::string_view, std::string>>& declarations) {
    scopes_.push_back(bindings_.size());
    for (const auto& [name, value] : declarations) {
        if (name == "xmlns") {
            bindings_.push_back({{}, value});
        } else if (name.starts_with("xmlns:") && name.size() > 6) {
            bindings_.push_back({std::string(name.substr(6)), value});
        }
    }
}

void NamespaceResolver::pop() {
    if (scopes_.empty()) return;
    bindings_.resize(scopes_.back());
    scopes_.pop_back();
}

Resolution NamespaceResolver::lookup(std::string_view prefix, bool element) const {
    if (prefix.empty() && !element) return {Resolution::Kind::Unbound, {}};
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
        if (it->prefix != prefix) continue;
        if (it->uri.empty()) {
            // xmlns="" undeclares the default namespace; an empty prefixed
            // binding is not legal XML and binds nothing.
            return {prefix.empty() ? Resolution::Kind::Unbound : Resolution::Kind::Undeclared, {}};
        }
        return {Resolution::Kind::Bound, it->uri};
    }
    if (prefix == "xml") return {Resolution::Kind::Bound, xml_namespace};
    return {prefix.empty() ? Resolution::Kind::Unbound : Resolution::Kind::Undeclared, {}};
}

Resolution NamespaceResolver::element(std::string_view qualified_name) const {
    return lookup(prefix_of(qualified_name), true);
}

Resolution NamespaceResolver::attribute(std::string_view qualified_name) const {
    return lookup(prefix_of(qualified_name), false);
}

}  // namespace kavrin_core::document::xml
