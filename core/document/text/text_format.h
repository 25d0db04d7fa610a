// How a plain-text or Markdown file was encoded, kept in the document so that it
// is written back the way it came. Header only: the model embeds it.
#pragma once

#include <cstdint>
#include <string_view>

namespace kavrin_core::document::text {

// One encoding of the WHATWG Encoding Standard, compared by identity. The
// descriptors live in a fixed table (encoding.cpp); this is a handle to one.
class Encoding {
public:
    // UTF-8, the encoding of every text without a recorded format.
    constexpr Encoding() = default;

    static constexpr Encoding utf8() { return Encoding(0); }
    static constexpr Encoding utf16le() { return Encoding(1); }
    static constexpr Encoding utf16be() { return Encoding(2); }
    static constexpr Encoding windows1251() { return Encoding(3); }
    static constexpr Encoding koi8r() { return Encoding(4); }
    static constexpr Encoding ibm866() { return Encoding(5); }
    static constexpr Encoding windows1252() { return Encoding(6); }
    static constexpr Encoding iso8859_5() { return Encoding(7); }

    // The standard's canonical name ("UTF-8", "windows-1251", ...).
    std::string_view name() const;

    constexpr std::uint8_t index() const { return index_; }
    static constexpr Encoding from_index(std::uint8_t i) { return Encoding(i); }
    constexpr bool operator==(const Encoding&) const = default;

private:
    constexpr explicit Encoding(std::uint8_t i) : index_(i) {}
    std::uint8_t index_ = 0;
};

enum class Newline { Lf, CrLf, Cr };

// Absent in a document means UTF-8, Lf, no byte-order mark: the default value.
struct TextFormat {
    Encoding encoding;
    Newline newline = Newline::Lf;
    bool bom = false;

    bool operator==(const TextFormat&) const = default;
};

}  // namespace kavrin_core::document::text
