// The paragraph scanner: one forward pass of the XML pull reader over an
// office part that turns every translatable paragraph into markup with the
// exact byte ranges of its text. What counts as a paragraph, run, text
// element or wrapper comes from the package family's vocabulary.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/doc_translate/locate.h"
#include "core/doc_translate/markup.h"
#include "core/doc_translate/xml/element.h"
#include "core/doc_translate/xml/ns.h"
#include "core/error.h"

namespace kavrin_core::doc_translate::scan {

using xml::ElementName;
using xml::Ns;

// A space element such as OpenDocument text:s and its count attribute.
struct SpaceElement {
    ElementName element;
    ElementName count;
};

// What the canonical run-property key leaves out.
struct VolatileProps {
    std::optional<ElementName> prefix;  // attributes of that namespace whose local name starts so
    std::span<const ElementName> elements;
    std::span<const ElementName> attributes;

    bool keeps(Ns ns, std::string_view local) const;
};

struct Vocabulary {
    std::span<const ElementName> paragraphs;
    std::span<const ElementName> runs;
    std::span<const ElementName> run_properties;
    std::span<const ElementName> texts;
    std::span<const ElementName> wrappers;
    std::span<const ElementName> skipped;
    std::optional<SpaceElement> space;
    VolatileProps volatile_props;
    bool loose_text = false;      // text directly in a paragraph or wrapper is translatable
    bool preserve_space = false;  // text elements take xml:space="preserve" for edge whitespace
};

extern const Vocabulary WORD_VOCABULARY;
extern const Vocabulary DRAWING_VOCABULARY;
extern const Vocabulary SHEET_VOCABULARY;
extern const Vocabulary ODF_VOCABULARY;

// Space counts above this are not taken as numbers (the element counts 1).
inline constexpr uint64_t max_space_count = 10000;

struct Scanned {
    markup::Paragraph paragraph;
    size_t start = 0;  // where the paragraph's start tag begins
};

// Every translatable paragraph of the part, in document order.
Result<std::vector<Scanned>> scan(std::string_view part, const Vocabulary& vocabulary, locate::Locator& locator);

// One row per element named `element` (start or empty tag, document order):
// the values of `attributes`, each absent when missing or undecodable.
Result<std::vector<std::vector<std::optional<std::string>>>> attribute_rows(
    std::string_view part, ElementName element, std::span<const ElementName> attributes);

// A start or empty element, or a decoded text.
struct Visit {
    const xml::Element* element = nullptr;  // set for an element
    std::string_view text;                  // the decoded text otherwise
};

Result<void> visit(std::string_view part, const std::function<void(const Visit&)>& visitor);

}  // namespace kavrin_core::doc_translate::scan
