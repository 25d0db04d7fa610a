// Unicode helpers for the translation code over text that may hold ill-formed
// bytes (read through the foundation's UTF-8 decoding): white space and the
// characters an XML document cannot hold.
#pragma once

#include <string>
#include <string_view>

#include "core/document/unicode.h"

namespace kavrin_core::translate::unicode {

// The Unicode White_Space property and trimming by it (the program's shared ICU helper).
using document::unicode::is_white_space;
using document::unicode::trim_white_space;

// Removes the characters an XML document cannot hold: C0 controls other than
// tab, line feed and carriage return, and the noncharacters U+FFFE and U+FFFF.
std::string without_xml_forbidden(std::string text);

}  // namespace kavrin_core::translate::unicode
