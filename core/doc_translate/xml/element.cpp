/*
 * Answers questions about the tag the reader stands on, walking its attributes afresh on each
 * call. Names are resolved through the reader's namespace bindings, so prefixes do not matter.
 * attr gives a decoded value, while the canonical forms keep raw bytes for comparison. An Element
 * holds references to the reader and the event, so both must outlive it.
 */
#include "core/doc_translate/xml/element.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "core/utf8.h"

namespace kavrin_core::doc_translate::xml {

namespace dx = document::xml;

namespace {

// An attribute value as XML normalises it before references are replaced:
// each literal line end (CR LF, CR or LF) and tab becomes one space.
std::string normalise_whitespace(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r') {
            // Steps over the LF so that the pair yields one space, not two.
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
            out += ' ';
        } else if (c == '\n' || c == '\t') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> decode_value(std::string_view raw) {
    std::string unknown;
    // Whitespace goes first: a literal tab becomes a space, but a tab written as a character
    // reference survives.
    auto value = dx::unescape(normalise_whitespace(raw), &unknown);
    if (!value || !unknown.empty() || !utf8::valid(*value)) return std::nullopt;
    return std::move(*value);
}

}  // namespace

Element::Element(const dx::Reader& reader, const dx::Event& tag)
    : reader_(reader), tag_(tag), name_(element_name(tag.name, ns_of(reader.namespaces().element(tag.name)))) {}

std::optional<std::string> Element::attr(ElementName wanted) const {
    auto cursor = reader_.attributes(tag_);
    while (auto a = cursor.next()) {
        const ElementName name = element_name(a->name, ns_of(reader_.namespaces().attribute(a->name)));
        // The first match ends the search, even when its value cannot be decoded.
        if (name == wanted) return decode_value(a->value);
    }
    return std::nullopt;
}

std::string Element::canonical_attributes(const KeepAttribute& keep) const {
    struct Triple {
        Ns ns;
        std::string_view local;
        std::string_view raw;
    };
    std::vector<Triple> kept;
    auto cursor = reader_.attributes(tag_);
    while (auto a = cursor.next()) {
        const ElementName name = element_name(a->name, ns_of(reader_.namespaces().attribute(a->name)));
        // An empty keep would throw when called, so it is tested first and keeps nothing.
        if (keep && keep(name.ns, name.local)) kept.push_back({name.ns, name.local, a->value});
    }
    // Attribute order means nothing in XML, so sorting lets tags that differ only in it compare as
    // equal.
    std::stable_sort(kept.begin(), kept.end(), [](const Triple& a, const Triple& b) {
        return std::tie(a.ns, a.local, a.raw) < std::tie(b.ns, b.local, b.raw);
    });
    std::string out;
    for (const Triple& t : kept) {
        out += ' ';
        out += ns_name(t.ns);
        out += ':';
        out += t.local;
        out += '=';
        out += t.raw;
    }
    return out;
}

// A Word element b with val kept as 0 gives 'Word:b Word:val=0;'.
std::string Element::canonical(const KeepAttribute& keep) const {
    std::string out(ns_name(name_.ns));
    out += ':';
    out += name_.local;
    out += canonical_attributes(keep);
    out += ';';
    return out;
}

}  // namespace kavrin_core::doc_translate::xml
