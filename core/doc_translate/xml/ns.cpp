/*
 * Reduces namespace URIs to the Ns values and builds the names that the translator compares. The
 * reader's resolution of a prefix passes through ns_of and ns_of_uri to an Ns, and element_name
 * joins that to the local part. From then on neither prefix nor URI plays a part.
 */
#include "core/doc_translate/xml/ns.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kavrin_core::doc_translate::xml {

namespace {

// Strict and transitional URIs lead to the same value, so a name table needs one entry for both.
// Package relationships and markup compatibility have one URI each, which the two variants share.
constexpr std::array<std::pair<std::string_view, Ns>, 18> URIS = {{
    {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", Ns::Word},
    {"http://purl.oclc.org/ooxml/wordprocessingml/main", Ns::Word},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", Ns::Drawing},
    {"http://purl.oclc.org/ooxml/drawingml/main", Ns::Drawing},
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", Ns::Sheet},
    {"http://purl.oclc.org/ooxml/spreadsheetml/main", Ns::Sheet},
    {"http://schemas.openxmlformats.org/presentationml/2006/main", Ns::Presentation},
    {"http://purl.oclc.org/ooxml/presentationml/main", Ns::Presentation},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", Ns::Relationships},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships", Ns::Relationships},
    {"http://schemas.openxmlformats.org/package/2006/relationships", Ns::PackageRelationships},
    {"http://schemas.openxmlformats.org/markup-compatibility/2006", Ns::Markup},
    {"urn:oasis:names:tc:opendocument:xmlns:text:1.0", Ns::Text},
    {"urn:oasis:names:tc:opendocument:xmlns:office:1.0", Ns::Office},
    {"urn:oasis:names:tc:opendocument:xmlns:style:1.0", Ns::Style},
    {"urn:oasis:names:tc:opendocument:xmlns:table:1.0", Ns::Table},
    {"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0", Ns::Draw},
    {"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0", Ns::OdfPresentation},
}};

}  // namespace

// These names go into the canonical forms, so each must stay distinct, or elements of different
// namespaces could compare as equal.
std::string_view ns_name(Ns ns) {
    switch (ns) {
        case Ns::None: return "None";
        case Ns::Other: return "Other";
        case Ns::Word: return "Word";
        case Ns::Drawing: return "Drawing";
        case Ns::Sheet: return "Sheet";
        case Ns::Presentation: return "Presentation";
        case Ns::Relationships: return "Relationships";
        case Ns::PackageRelationships: return "PackageRelationships";
        case Ns::Markup: return "Markup";
        case Ns::Text: return "Text";
        case Ns::Office: return "Office";
        case Ns::Style: return "Style";
        case Ns::Table: return "Table";
        case Ns::Draw: return "Draw";
        case Ns::OdfPresentation: return "OdfPresentation";
    }
    return "Other";
}

// Compares the whole URI exactly; a difference in case or a trailing slash gives Other.
Ns ns_of_uri(std::string_view uri) {
    for (const auto& [known, ns] : URIS)
        if (uri == known) return ns;
    // Unlisted namespaces all share this value, so names from two of them are equal when their
    // local parts are.
    return Ns::Other;
}

Ns ns_of(const document::xml::Resolution& resolution) {
    // None stays apart from Other, which is for a prefix that is bound, but to an unlisted URI.
    if (resolution.kind != document::xml::Resolution::Kind::Bound) return Ns::None;
    return ns_of_uri(resolution.uri);
}

// Namespace and local part must both match; an empty list gives false.
bool ElementName::any(std::span<const ElementName> names) const {
    return std::find(names.begin(), names.end(), *this) != names.end();
}

// 'w:rPr' with Ns::Word becomes Word and rPr. The local part is a view, so the name must not
// outlive the characters behind it.
ElementName element_name(std::string_view qualified, Ns ns) {
    return ElementName{ns, document::xml::local_after_first_colon(qualified)};
}

}  // namespace kavrin_core::doc_translate::xml
