// The code pages and character sets of RTF as encodings of the Encoding Standard.
#pragma once

#include <cstdint>
#include <optional>

#include "core/document/text/text_format.h"

namespace kavrin_core::document::rtf {

// The encoding of a Windows code page; nullopt for one the reader does not know,
// so the caller keeps its current choice.
std::optional<text::Encoding> codepage_encoding(std::int32_t codepage);

// The code page of an RTF character set (\fcharset); nullopt for 1 and any
// set not listed, which follow the document's default encoding (Mac Johab and
// Mac Arabic among them: LibreOffice has no table for either).
std::optional<std::int32_t> charset_codepage(std::int32_t charset);

}  // namespace kavrin_core::document::rtf
