// Decoding the bytes of a text file into UTF-8 text with LF line ends.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/document/text/text_format.h"

namespace kavrin_core::document::text {

struct Decoded {
    std::string text;  // every line end already a single LF
    Encoding encoding;
    Newline newline = Newline::Lf;
    bool bom = false;

    TextFormat format() const { return {encoding, newline, bom}; }
    bool operator==(const Decoded&) const = default;
};

// Finds the encoding (byte-order mark, UTF-16 sniffing, UTF-8, else the legacy
// detector) and decodes. Never fails: malformed input becomes U+FFFD.
Decoded decode(std::span<const std::uint8_t> bytes);

// Decodes with the encoding the user picked; that encoding's own byte-order
// mark is dropped and recorded.
Decoded decode_with(std::span<const std::uint8_t> bytes, Encoding encoding);

// Counts the line-end styles of decoded text and turns every line end into LF.
Decoded finish(std::string text, Encoding encoding, bool bom);

}  // namespace kavrin_core::document::text
