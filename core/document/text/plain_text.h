// Plain text as a document format: a line per paragraph, written back in the
// file's own encoding.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/document/document.h"

namespace kavrin_core::document::text {

// One paragraph per line (the last piece too, even empty); the document keeps
// the encoding, newline style and byte-order mark found.
Document read(std::span<const std::uint8_t> bytes);
// The same, letting go of the bytes as soon as they are decoded.
Document read(std::vector<std::uint8_t>&& bytes);

// The body as plain text (tables as tab-separated rows, footnotes as numbered
// lines at the end), encoded like the source or as UTF-8.
std::vector<std::uint8_t> write(const Document& document);
// The text `write` encodes.
std::string written_text(const Document& document);

// The paragraph's plain text content in the default format: note references as
// "[n]", deleted text and objects dropped.
Paragraph flat_paragraph(const Paragraph& paragraph);

// The body blocks reduced to what plain text can hold.
std::vector<Block> flatten(const std::vector<Block>& blocks);

}  // namespace kavrin_core::document::text
