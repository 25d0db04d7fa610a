// Namespace scopes of an XML document as a pull reader walks it. Prefixes are
// split at the first ":"; a prefix that nothing binds is reported as such,
// never as an error.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin_core::document::xml {

inline constexpr std::string_view xml_namespace = "http://www.w3.org/XML/1998/namespace";

struct Resolution {
    enum class Kind {
        Bound,      // `uri` holds the namespace name
        Unbound,    // no prefix and no default namespace in effect
        Undeclared, // a prefix that no declaration in scope binds
    };
    Kind kind = Kind::Unbound;
    std::string_view uri;
};

class NamespaceResolver {
public:
    // Opens the scope of a start or empty-element tag: `declarations` are the
    // tag's (name, raw value) attribute pairs; only xmlns and xmlns:* count.
    void push(const std::vector<std::pair<std::string_view, std::string>>& declarations);
    // Closes the innermost scope; nothing when none is open.
    void pop();

    // An element name: unprefixed names take the default namespace.
    Resolution element(std::string_view qualified_name) const;
    // An attribute name: unprefixed names are never in a namespace.
    Resolution attribute(std::string_view qualified_name) const;

    std::size_t depth() const { return scopes_.size(); }

private:
    struct Binding {
        std::string prefix;  // empty for the default namespace
        std::string uri;     // empty undeclares the default namespace
    };
    Resolution lookup(std::string_view prefix, bool element) const;

    std::vector<Binding> bindings_;
    std::vector<std::size_t> scopes_;  // bindings_.size() when each scope opened
    // The bindings_ indices of each prefix, innermost last: a lookup costs the
    // same however many declarations a hostile document piles up.
    std::map<std::string, std::vector<std::size_t>, std::less<>> by_prefix_;
};

// The prefix of a qualified name (before its first ":") and the local part
// after it; a name without ":" has no prefix.
std::string_view prefix_of(std::string_view qualified_name);
std::string_view local_after_first_colon(std::string_view qualified_name);

}  // namespace kavrin_core::document::xml
