// The namespaces of office packages that the translator tells apart, and names
// made of a namespace and a local name. Elements and attributes are always
// compared by namespace, never by prefix.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/document/xml/namespaces.h"

namespace kavrin_core::doc_translate::xml {

// Ordered by variant number (canonical attribute forms sort by it).
enum class Ns : uint8_t {
    None,                  // no namespace, or a prefix nothing binds
    Other,                 // a namespace not listed here
    Word,                  // WordprocessingML
    Drawing,               // DrawingML
    Sheet,                 // SpreadsheetML
    Presentation,          // PresentationML
    Relationships,         // officeDocument relationships (r:id)
    PackageRelationships,  // the package's .rels parts
    Markup,                // markup compatibility (mc:)
    Text,                  // OpenDocument text
    Office,
    Style,
    Table,
    Draw,
    OdfPresentation,
};

// The variant name: "None", "Word", "OdfPresentation" ...
std::string_view ns_name(Ns ns);

// The namespace a URI stands for: both the transitional and the strict forms
// of the OOXML namespaces, the OpenDocument URNs; Other for any other URI.
Ns ns_of_uri(std::string_view uri);

// Classifies the reader's resolution of a name: unbound and undeclared
// prefixes are None.
Ns ns_of(const document::xml::Resolution& resolution);

// A namespace and a local name. Name tables are static lists of these.
struct ElementName {
    Ns ns = Ns::None;
    std::string_view local;

    bool operator==(const ElementName&) const = default;

    // Whether this name is one of `names`.
    bool any(std::span<const ElementName> names) const;
};

// The name of a tag whose qualified name is `qualified` and whose namespace
// is `ns`: the local name is everything after the first ':'.
ElementName element_name(std::string_view qualified, Ns ns);

}  // namespace kavrin_core::doc_translate::xml
