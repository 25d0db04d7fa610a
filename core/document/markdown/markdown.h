// Markdown text and the document model: a CommonMark-like dialect with pipe
// tables, footnotes, strike-through, a few HTML tags and page-break markers.
#pragma once

#include <string>
#include <string_view>

#include "core/document/document.h"
#include "core/error.h"

namespace kavrin_core::document::markdown {

// Any text reads; what is not recognised stays literal text.
Result<Document> read(std::string_view text);

// Never fails; what Markdown cannot say is dropped.
std::string write(const Document& document);

}  // namespace kavrin_core::document::markdown
