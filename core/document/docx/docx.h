// WordprocessingML (DOCX) packages and the document model.
#pragma once

#include <cstdint>
#include <span>

#include "core/document/document.h"
#include "core/error.h"

namespace kavrin_core::document::docx {

// The package's body, pictures, notes, comments, page setup, headers and
// footers; what the model cannot hold stays as DOCX markup for writing back
// into the same package, which the document keeps as its source.
Result<Document> read(std::span<const std::uint8_t> bytes);

}  // namespace kavrin_core::document::docx
