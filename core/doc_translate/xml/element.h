// A view of one start or empty-element tag of an office part, with attribute
// lookup by namespace and the canonical byte forms used to compare run
// formatting. Valid only while the reader stands on that tag.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/doc_translate/xml/ns.h"
#include "core/document/xml/reader.h"

namespace kavrin_core::doc_translate::xml {

// Says which attributes count in a canonical form.
using KeepAttribute = std::function<bool(Ns ns, std::string_view local)>;

class Element {
public:
    // The tag the reader has just returned (a Start or Empty event); the reader
    // must track namespaces.
    Element(const document::xml::Reader& reader, const document::xml::Event& tag);

    const ElementName& name() const { return name_; }
    const document::xml::Event& tag() const { return tag_; }

    bool any(std::span<const ElementName> names) const { return name_.any(names); }

    // The value of the first attribute (in document order) named `wanted`,
    // with references replaced and whitespace normalised; none when there is
    // no such attribute or its value is not valid UTF-8 or holds an entity
    // other than the predefined five.
    std::optional<std::string> attr(ElementName wanted) const;
    bool has_attr(ElementName wanted) const { return attr(wanted).has_value(); }

    // " Ns:local=raw" for every kept attribute, sorted by namespace, local
    // name and raw value; values as written, references not replaced.
    std::string canonical_attributes(const KeepAttribute& keep) const;
    // "Ns:local" of the element, its canonical attributes and ";".
    std::string canonical(const KeepAttribute& keep) const;

private:
    const document::xml::Reader& reader_;
    const document::xml::Event& tag_;
    ElementName name_;
};

}  // namespace kavrin_core::doc_translate::xml
