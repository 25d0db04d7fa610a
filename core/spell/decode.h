// Reading Hunspell files: the encoding named by the affix file's "SET" line, the decoding
// of both files into UTF-8 text, and the structural checks the checker library does not
// report itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/document/text/text_format.h"

namespace kavrin_core::spell {

using document::text::Encoding;

// The encoding of the first counting "SET" line; UTF-8 when none counts or its label is
// unknown ("microsoft-" in front of a label is dropped).
Encoding aff_encoding(std::string_view aff);

// The bytes as UTF-8: the encoding's own byte order mark dropped, bad bytes as U+FFFD,
// "\r\n" as "\n".
std::string decode(std::string_view bytes, Encoding encoding);

// Why a decoded pair cannot be a dictionary; none when it looks sound.
std::optional<std::string> dictionary_fault(std::string_view aff, std::string_view dic);

// The decoded affix text as the checker library is given it: its SET line made
// "SET UTF-8" (added when missing), and "FLAG UTF-8" added when the files were in an
// 8-bit encoding and name no flag type, so a non-ASCII flag stays one flag.
std::string utf8_aff(std::string_view aff, Encoding original);

}  // namespace kavrin_core::spell
