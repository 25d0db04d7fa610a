// Markdown text and the document model: a CommonMark-like dialect with pipe
// tables, footnotes, strike-through, a few HTML tags and page-break markers.
#pragma once

#include <string>
#include <string_view>

#include "core/document/document.h"
#include "core/error.h"

namespace kavrin_core::document::markdown {

// Any text reads; what is not recognised stays literal text. A paragraph keeps
// in its Markdown markup how it was marked where the model has no place for it:
// a heading's "#"s past level 3, a list item's bullet character or number
// delimiter, a fenced code line's opening fence line (with the fence's number, so
// adjacent fences stay apart).
Result<Document> read(std::string_view text);

// Never fails; what Markdown cannot say is dropped.
std::string write(const Document& document);

}  // namespace kavrin_core::document::markdown
