// The lexical layer of the RTF reader: control words, symbols, hex bytes,
// binary data, group marks and runs of text bytes. It never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

namespace kavrin_core::document::rtf {

struct ControlWord {
    std::string_view name;              // 1 to 32 ASCII letters, case kept
    std::optional<std::int32_t> param;  // clamped to 32 bits
    bool operator==(const ControlWord&) const = default;
};
struct GroupStart {
    std::size_t offset;  // of the "{"
    bool operator==(const GroupStart&) const = default;
};
struct GroupEnd {
    std::size_t offset;  // just after the "}"
    bool operator==(const GroupEnd&) const = default;
};
struct ControlSymbol {
    char symbol;  // the byte after the backslash
    bool operator==(const ControlSymbol&) const = default;
};
struct HexByte {
    std::uint8_t value;
    bool operator==(const HexByte&) const = default;
};
struct BinaryData {
    std::span<const std::uint8_t> bytes;  // the N bytes after \binN, cut at the end of the input
    bool operator==(const BinaryData& o) const { return bytes.data() == o.bytes.data() && bytes.size() == o.bytes.size(); }
};
struct TextBytes {
    std::span<const std::uint8_t> bytes;
    bool operator==(const TextBytes& o) const { return bytes.data() == o.bytes.data() && bytes.size() == o.bytes.size(); }
};

using RtfToken = std::variant<ControlWord, GroupStart, GroupEnd, ControlSymbol, HexByte, BinaryData, TextBytes>;

class Lexer {
public:
    explicit Lexer(std::span<const std::uint8_t> input) : input_(input) {}

    // The next token; nullopt at the end of the input.
    std::optional<RtfToken> next();
    std::size_t position() const { return pos_; }

private:
    RtfToken word();

    std::span<const std::uint8_t> input_;
    std::size_t pos_ = 0;
};

}  // namespace kavrin_core::document::rtf
