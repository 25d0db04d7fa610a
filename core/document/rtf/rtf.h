// RTF documents and RTFD bundles into the document model.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/document/document.h"
#include "core/error.h"

namespace kavrin_core::document::rtf {

// The face the writer gives text in no font of its own (its \deff font).
inline constexpr std::string_view kDefaultFace = "Arial";

// A paragraph's bookmarks, kept as its native markup: a line for each, "b" or "a"
// (before or after the text) then "s" or "e" (start or end) then the name; or "m",
// "s" or "e", the number of characters before it and a space, then the name, for
// one inside the text, with a last line "l" and the paragraph's characters.
inline constexpr std::string_view kRtfMarks = "bookmarks\n";

// The reader: RTF bytes, and the bundle folder attachments are read from (none
// for plain RTF). Fails only for input without the "{\rtf" header.
Result<Document> parse(std::span<const std::uint8_t> bytes, const std::optional<std::filesystem::path>& folder);
Result<Document> read(std::span<const std::uint8_t> bytes);
// "TXT.rtf" of an RTFD bundle folder, with the folder's pictures.
Result<Document> read_rtfd(const std::filesystem::path& folder);

// The document as RTF 1: ASCII apart from kept RTF markup; never fails, drops
// what RTF cannot say.
Bytes write(const Document& document);

// Hex digits in order, everything else skipped; an odd last digit is dropped.
Bytes decode_hex(std::string_view text);
// An RTF date-time number as "YYYY-MM-DDThh:mm:00Z"; the trimmed text itself
// when it is no number or has no day or month.
std::string decode_dttm(std::string_view text);

}  // namespace kavrin_core::document::rtf
