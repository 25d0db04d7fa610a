// Writing text back in its encoding, newline style and byte-order mark, and the
// names of encodings shown to the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/text/text_format.h"

namespace kavrin_core::document {
struct Document;
}

namespace kavrin_core::document::text {

using Bytes = std::vector<std::uint8_t>;

// Characters the target encoding cannot represent (each written as "?").
struct Unmappable {
    std::size_t count = 0;
    char32_t first = 0;

    // "{count} character(s) cannot be encoded, first: '{first}'"
    std::string display() const;
    bool operator==(const Unmappable&) const = default;
};

struct Encoded {
    Bytes bytes;
    std::optional<Unmappable> unmappable;
};

Encoded encode_reporting(std::string_view text, const TextFormat& format);
// The bytes alone; unmappable characters stay "?".
Bytes encode(std::string_view text, const TextFormat& format);
// The bytes, or the report when some character could not be encoded.
std::expected<Bytes, Unmappable> encode_checked(std::string_view text, const TextFormat& format);
// encode() with the document's recorded format, UTF-8/LF/no mark without one.
Bytes encode_like(std::string_view text, const Document& document);

// "UTF-16 LE", "UTF-16 BE", "CP866", "Windows-1251", else the canonical name.
std::string encoding_label(Encoding encoding);
// encoding_label, plus " BOM" for UTF-8 with a byte-order mark.
std::string label(const TextFormat& format);

}  // namespace kavrin_core::document::text
