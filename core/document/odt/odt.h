// OpenDocument text (ZIP packages and flat XML) and the document model.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/document.h"
#include "core/document/xml/tree.h"
#include "core/error.h"

namespace kavrin_core::document::odt {

// The body, pictures, notes, comments, page geometry and the header and footer
// bands of the chosen master page; what the model cannot hold stays as ODT
// markup for writing back into the same file, which the document keeps as its
// source.
Result<Document> read(std::span<const std::uint8_t> bytes);

// The document as ODT: written back into the package or flat file it was read
// from, keeping what the model does not hold, or as a fresh ODF 1.3 package.
// Source parts that no longer read back are left out (their names in `left_out`,
// when given) rather than failing the write.
Result<Bytes> write(const Document& document, std::vector<std::string>* left_out = nullptr);

// Page-side lookups the writer shares.

// The first text:p, text:h or table:table, looking into lists and sections only.
const xml::Element* first_styled(std::span<const xml::Node> nodes);
// The master page to use: the wanted one when it exists, else "Standard", else the first.
std::optional<std::string> chosen_master(std::span<const xml::Node> styles_root, std::optional<std::string_view> wanted);
// The style:master-page children of office:master-styles.
std::vector<const xml::Element*> master_pages(const xml::Element& master_styles);
// The style:page-layout of that name among the root's automatic styles.
const xml::Element* page_layout(std::span<const xml::Node> styles_root, std::string_view name);
// A band's height plus its margin towards the body, in points.
float band_extent(std::span<const xml::Node> layout, std::string_view band_style, std::string_view margin_attribute);

}  // namespace kavrin_core::document::odt
