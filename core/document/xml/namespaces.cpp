/*
 * Keeps track of which namespace each prefix stands for as a reader enters and leaves tags.
 * Bindings lie in one stack, `scopes_` marks where each tag's begin, and `by_prefix_` lists the
 * positions of each prefix, so push and pop must change all three together. Call push for each
 * start tag, even one without declarations, before resolving its names, and pop once at its end.
 */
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
        std::string_view prefix;
        if (name == "xmlns") {
            prefix = {};
        } else if (name.starts_with("xmlns:") && name.size() > 6) {
            prefix = name.substr(6);
        } else {
            continue;
        }
        auto at = by_prefix_.find(prefix);
        if (at == by_prefix_.end()) at = by_prefix_.emplace(std::string(prefix), std::vector<std::size_t>{}).first;
        at->second.push_back(bindings_.size());
        bindings_.push_back({std::string(prefix), value});
    }
}

void NamespaceResolver::pop() {
    if (scopes_.empty()) return;
    // If "a" is bound at 0 outside and at 1 inside, closing the inner scope removes 1 and "a"
    // means binding 0 again.
    while (bindings_.size() > scopes_.back()) {
        auto at = by_prefix_.find(bindings_.back().prefix);
        at->second.pop_back();
        // lookup calls back() on any list it finds, so an empty one must not stay in the map.
        if (at->second.empty()) by_prefix_.erase(at);
        bindings_.pop_back();
    }
    scopes_.pop_back();
}

Resolution NamespaceResolver::lookup(std::string_view prefix, bool element) const {
    if (prefix.empty() && !element) return {Resolution::Kind::Unbound, {}};
    if (auto at = by_prefix_.find(prefix); at != by_prefix_.end()) {
        const Binding& innermost = bindings_[at->second.back()];
        if (innermost.uri.empty()) {
            // xmlns="" undeclares the default namespace; an empty prefixed
            // binding is not legal XML and binds nothing.
            return {prefix.empty() ? Resolution::Kind::Unbound : Resolution::Kind::Undeclared, {}};
        }
        // The result views a string held in `bindings_`: copy it if it is needed after the next
        // push or pop.
        return {Resolution::Kind::Bound, innermost.uri};
    }
    // "xml" is bound without a declaration; reached only when no declaration in scope names it.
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
