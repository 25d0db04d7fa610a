/*
 * Splits RTF bytes into tokens in one forward pass, with pos_ as the state between calls. next
 * skips line breaks, chooses by the first byte, and leaves a backslash before a letter to word,
 * which reads the name, its number and any \bin data. Broken or cut input still yields tokens, and
 * a returned token moves pos_ by at least one byte, so a reading loop ends. Names and byte runs
 * are views into the input, which must outlive them.
 */
#include "core/document/rtf/lexer.h"

#include <charconv>
#include <limits>

namespace kavrin_core::document::rtf {

namespace {

// Letters beyond this limit are left in the input and come back as text.
constexpr std::size_t kMaxWordLetters = 32;

constexpr bool is_letter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

std::optional<std::uint8_t> hex_value(std::uint8_t c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

}  // namespace

RtfToken Lexer::word() {
    // pos_ is at the first letter.
    std::size_t start = pos_;
    std::size_t n = input_.size();
    while (pos_ < n && pos_ - start < kMaxWordLetters && is_letter(input_[pos_])) ++pos_;
    std::string_view name(reinterpret_cast<const char*>(input_.data()) + start, pos_ - start);
    std::size_t after_letters = pos_;

    std::optional<std::int32_t> param;
    std::size_t digits = pos_;
    // A minus sign counts only with a digit after it; otherwise pos_ stays behind the letters and
    // the sign is read as text.
    if (digits < n && input_[digits] == '-') ++digits;
    std::size_t end = digits;
    while (end < n && is_digit(input_[end])) ++end;
    if (end > digits) {
        std::int64_t value = 0;
        const char* first = reinterpret_cast<const char*>(input_.data()) + pos_;
        const char* last = reinterpret_cast<const char*>(input_.data()) + end;
        auto [ptr, ec] = std::from_chars(first, last, value);
        if (ec == std::errc() && ptr == last) {
            // Parsing in 64 bits leaves room to clamp: 3000000000 becomes 2147483647. A number too
            // long even for 64 bits gives no parameter, and its digits become text.
            if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();
            if (value < std::numeric_limits<std::int32_t>::min()) value = std::numeric_limits<std::int32_t>::min();
            param = static_cast<std::int32_t>(value);
            pos_ = end;
        }
    }
    if (!param) pos_ = after_letters;
    // One space belongs to the control word as its end; a second one is text.
    if (pos_ < n && input_[pos_] == ' ') ++pos_;

    if (name == "bin") {
        // A missing, zero or negative count takes no bytes. Data is skipped as a block so that
        // braces inside it do not become group marks.
        std::size_t want = param && *param > 0 ? static_cast<std::size_t>(*param) : 0;
        std::size_t take = std::min(want, n - pos_);
        BinaryData data{input_.subspan(pos_, take)};
        pos_ += take;
        return data;
    }
    return ControlWord{name, param};
}

std::optional<RtfToken> Lexer::next() {
    std::size_t n = input_.size();
    while (pos_ < n && (input_[pos_] == '\r' || input_[pos_] == '\n')) ++pos_;
    if (pos_ >= n) return std::nullopt;
    std::uint8_t c = input_[pos_];
    // The start is the offset of the brace and the end is the offset after it, so their difference
    // is the length of the whole group.
    if (c == '{') return GroupStart{pos_++};
    if (c == '}') return GroupEnd{++pos_};
    if (c == '\\') {
        if (pos_ + 1 >= n) {
            ++pos_;
            return ControlSymbol{'\\'};
        }
        std::uint8_t d = input_[pos_ + 1];
        if (is_letter(d)) {
            ++pos_;
            return word();
        }
        if (d == '\'') {
            pos_ += 2;
            auto high = pos_ < n ? hex_value(input_[pos_]) : std::nullopt;
            // Without a hex digit the symbol is returned alone and the following characters are
            // read as usual.
            if (!high) return ControlSymbol{'\''};
            ++pos_;
            std::uint8_t value = *high;
            // A single digit is accepted as the value, so "4g" gives 4 and leaves the "g".
            if (auto low = pos_ < n ? hex_value(input_[pos_]) : std::nullopt) {
                value = static_cast<std::uint8_t>(value * 16 + *low);
                ++pos_;
            }
            return HexByte{value};
        }
        // The byte may be a line break, which then arrives as a symbol instead of being skipped.
        pos_ += 2;
        return ControlSymbol{static_cast<char>(d)};
    }
    std::size_t start = pos_;
    while (pos_ < n) {
        std::uint8_t b = input_[pos_];
        if (b == '\\' || b == '{' || b == '}' || b == '\r' || b == '\n') break;
        ++pos_;
    }
    return TextBytes{input_.subspan(start, pos_ - start)};
}

}  // namespace kavrin_core::document::rtf
