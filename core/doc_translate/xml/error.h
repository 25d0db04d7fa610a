// Failures of the XML reader while translating an office part.
#pragma once

#include <string_view>

#include "core/document/xml/reader.h"
#include "core/error.h"

namespace kavrin_core::doc_translate::xml {

// A Conversion error "document xml: <the reader's message>".
CoreError xml_error(const document::xml::SyntaxError& error);
// The same for a failure to decode a part's text into Unicode.
CoreError xml_error(std::string_view message);

}  // namespace kavrin_core::doc_translate::xml
