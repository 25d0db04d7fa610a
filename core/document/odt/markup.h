// Questions both the ODT reader and writer ask of OpenDocument markup: the
// text a reader sees, page fields, the tracked-change regions, and what is
// left of a style once the document model has taken what it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/document/document.h"
#include "core/document/xml/tree.h"

namespace kavrin_core::document::odt {

// The first element among the nodes with that local name.
const xml::Element* first_child(std::span<const xml::Node> nodes, std::string_view local);
// Flat XML rather than a package: the first byte after a byte-order mark and
// blanks is "<".
bool is_flat_xml(std::span<const std::uint8_t> bytes);
// Bytes seen as text, for the XML parser.
inline std::string_view text_view(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// U+2028: a line break inside a paragraph, in visible text and run text alike.
inline constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";

// Counts of text:s above this are not taken as numbers (the element is one space).
inline constexpr std::uint64_t kMaxSpaceCount = 10000;

// Paragraphs separated by "\n", tabs as "\t", line breaks as U+2028; comments
// and note bodies contribute nothing.
std::string visible_text(const xml::Element& element);
void append_visible(const xml::Element& element, std::string& out);
// The text of a comment: its paragraphs and lists joined with "\n".
std::string annotation_text(std::span<const xml::Node> children);
// An unsigned attribute up to `max`; 1 where it is missing or not a number.
std::uint64_t count_attr(const xml::Element& element, std::string_view name, std::uint64_t max);
// The spaces a text:s element stands for.
std::uint64_t space_count(const xml::Element& element);

// The computed field the element shows and whether the model describes it exactly.
std::optional<std::pair<Field, bool>> field_of(const xml::Element& element);

// One declared tracked change.
struct Region {
    std::string text;
    std::optional<Symbol> author;
    std::optional<RevisionKind> kind;  // none: a format change or anything else
};
using Regions = std::unordered_map<std::string, Region>;

// The regions of the first text:tracked-changes among the nodes, by id.
Regions changed_regions(std::span<const xml::Node> nodes);

// A copy of the style element without its identity attributes and without
// the properties the model captures; empty when the model holds it all.
xml::Element strip_modeled(const xml::Element& style);
bool modeled_text(std::string_view qualified_name);
bool modeled_paragraph(std::string_view qualified_name, std::string_view value);

}  // namespace kavrin_core::document::odt
