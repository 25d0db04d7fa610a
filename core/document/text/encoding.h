// The encodings of the WHATWG Encoding Standard, and the Mac Greek, Central
// European and Turkish code pages RTF files name: canonical names, labels and
// the conversions between their bytes and UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/text/text_format.h"

namespace kavrin_core::document::text {

// Every encoding of the standard, the eight named in Encoding first.
std::span<const Encoding> all_encodings();

// The encoding a label names ("cp1251", "latin1", " UTF-8 "), matched the way the
// standard does: ASCII whitespace trimmed, ASCII case ignored.
std::optional<Encoding> encoding_for_label(std::string_view label);

// Decodes the whole input with the encoding, appending UTF-8 to `out`. Malformed
// or unmapped input becomes U+FFFD; no byte-order mark is looked for.
void decode_into(Encoding encoding, std::span<const std::uint8_t> bytes, std::string& out);

// Strict UTF-16 decoding: absent at the first unpaired surrogate or odd byte.
std::optional<std::u32string> decode_utf16_strict(std::span<const std::uint8_t> bytes, bool little_endian);

// The code point each byte of a single-byte encoding decodes to (U+FFFD where the
// encoding maps nothing); absent for the other encodings.
const char32_t* single_byte_table(Encoding encoding);

struct EncodeReport {
    std::size_t count = 0;  // characters written as "?"
    char32_t first = 0;     // the first of them
};

// Encodes UTF-8 text (no byte-order mark), each character the encoding cannot
// represent written as one "?" and counted.
void encode_into(Encoding encoding, std::string_view text, std::vector<std::uint8_t>& out, EncodeReport& report);

}  // namespace kavrin_core::document::text
