// The child order of WordprocessingML property elements, and the small tree
// edits the reader and writer share: find-or-create, removal, lengths in twips.
// Names are compared by local name; everything created is named "w:" + local.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/numbers.h"
#include "core/document/xml/tree.h"

namespace kavrin_core::document::docx {

using xml::Element;
using xml::Node;

extern const std::array<std::string_view, 40> RPR_ORDER;
extern const std::array<std::string_view, 36> PPR_ORDER;
extern const std::array<std::string_view, 18> TCPR_ORDER;
extern const std::array<std::string_view, 15> TRPR_ORDER;
extern const std::array<std::string_view, 22> SECTPR_ORDER;

// Stable sort of `children` by rank in `order`; unlisted elements and other
// nodes rank last. Children already in order are left alone, without allocating.
void sort_by_schema(std::vector<Node>& children, std::span<const std::string_view> order);

// The first child named `local`, created as an empty "w:<local>" at the end when missing.
Element& child_entry(Element& parent, std::string_view local);

// Removes the child elements the predicate picks; text and raw nodes stay.
void remove_children(Element& parent, const std::function<bool(const Element&)>& pick);
// Removes the child elements of that local name.
void remove_named(Element& parent, std::string_view local);

// Removes every attribute whose local name is listed.
void remove_attrs(Element& element, std::span<const std::string_view> locals);
void remove_attrs(Element& element, std::initializer_list<std::string_view> locals);

// Removes the children of that local name that have no attributes and no children.
void prune(Element& parent, std::string_view local);

// A decimal floating-point number: optional sign, digits, fraction, exponent;
// nothing else (no spaces, no units, no "inf"/"nan").
std::optional<float> parse_length(std::string_view text);
using document::parse_unsigned;
std::optional<std::uint8_t> parse_u8(std::string_view text);

// The attribute's twips value in points.
std::optional<float> twips(const Element& element, std::string_view local);
// Writes points as "w:<local>" in twips, unless the stored value is within 0.01 pt.
void set_twips(Element& element, std::string_view local, float points);
// Points to whole twips: halves away from zero, saturating, NaN gives 0.
std::int64_t to_twips(float points);

// The gridCol widths of a table grid in points (0 for a missing or bad width).
std::vector<float> grid_widths(const Element& grid);

// The first attribute of that local name, as a view.
inline std::string_view attr_or(const Element& e, std::string_view local, std::string_view fallback = {}) {
    auto v = e.attr(local);
    return v ? *v : fallback;
}

}  // namespace kavrin_core::document::docx
