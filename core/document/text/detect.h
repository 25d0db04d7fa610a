// Telling the encoding of unlabelled bytes, and binary files from text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/document/text/text_format.h"

namespace kavrin_core::document::text {

// UTF-16 without a byte-order mark, judged from the first 8192 bytes: where the
// zero (or Cyrillic 0x04) high bytes fall and whether the text is printable.
std::optional<Encoding> sniff_utf16(std::span<const std::uint8_t> bytes);

// The legacy code page of bytes that are not UTF-8: the detector's guess and
// windows-1251, KOI8-R, IBM866, windows-1252, whichever reads most plausibly.
Encoding detect_legacy(std::span<const std::uint8_t> bytes);

// How much a decoded text looks like real words: letters of one script with
// sensible case score up, mixed scripts, odd capitals and control or
// box-drawing characters score down.
float plausibility(std::string_view text);

// Looks at the first 8192 bytes: zero bytes or many control bytes mean binary;
// byte-order marks and UTF-16 text do not.
bool is_binary(std::span<const std::uint8_t> bytes);

}  // namespace kavrin_core::document::text
