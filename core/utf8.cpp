#include "core/utf8.h"

#include <cstdint>
#include <cstring>

namespace kavrin_core::utf8 {

namespace {

constexpr char32_t kReplacementChar = 0xFFFD;

// The well-formed byte sequences of Unicode's table 3-7: a lead byte fixes the length and the
// range of the second byte; every later byte is 80..BF.
struct Step {
    std::size_t length = 0;  // 0: the byte cannot start a character
    std::uint8_t second_low = 0x80, second_high = 0xBF;
};

Step step_for(std::uint8_t lead) {
    if (lead < 0x80) return {1};
    if (lead >= 0xC2 && lead <= 0xDF) return {2};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {};
}

// The first byte at or after `i` that is not ASCII (or the end); most text is mostly ASCII,
// so eight bytes are tested at once.
std::size_t skip_ascii(std::string_view bytes, std::size_t i) {
    while (i + 8 <= bytes.size()) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if (word & 0x8080808080808080ULL) break;
        i += 8;
    }
    while (i < bytes.size() && static_cast<std::uint8_t>(bytes[i]) < 0x80) ++i;
    return i;
}

// decode's body, kept inline so the scanning loops below do not pay a call per character.
inline Decoded decode_at(std::string_view bytes, std::size_t pos) {
    const auto lead = static_cast<std::uint8_t>(bytes[pos]);
    if (lead < 0x80) return {lead, 1};
    const Step s = step_for(lead);
    if (s.length == 0) return {kReplacementChar, 1, false};
    char32_t c = lead & (0x7F >> s.length);
    for (std::size_t k = 1; k < s.length; ++k) {
        if (pos + k >= bytes.size()) return {kReplacementChar, k, false};
        const auto b = static_cast<std::uint8_t>(bytes[pos + k]);
        const std::uint8_t low = k == 1 ? s.second_low : 0x80, high = k == 1 ? s.second_high : 0xBF;
        if (b < low || b > high) return {kReplacementChar, k, false};
        c = (c << 6) | (b & 0x3F);
    }
    return {c, s.length};
}

}  // namespace

Decoded decode(std::string_view bytes, std::size_t pos) { return decode_at(bytes, pos); }

std::size_t valid_length(std::string_view bytes) {
    const Decoded d = decode_at(bytes, 0);
    return d.valid ? d.len : 0;
}

std::size_t first_invalid(std::string_view bytes) {
    for (std::size_t i = skip_ascii(bytes, 0); i < bytes.size(); i = skip_ascii(bytes, i)) {
        const Decoded d = decode_at(bytes, i);
        if (!d.valid) return i;
        i += d.len;
    }
    return std::string_view::npos;
}

bool valid(std::string_view bytes) { return first_invalid(bytes) == std::string_view::npos; }

void append_lossy(std::string& out, std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Copy the well-formed run in one go; most input is well-formed throughout.
        const std::size_t bad = first_invalid(bytes.substr(pos));
        if (bad == std::string_view::npos) {
            out.append(bytes.substr(pos));
            return;
        }
        out.append(bytes.substr(pos, bad));
        out += kReplacement;
        pos += bad + decode_at(bytes, pos + bad).len;
    }
}

std::string lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_lossy(out, bytes);
    return out;
}

std::size_t lossy_count(std::string_view bytes) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < bytes.size(); ++n) pos += decode_at(bytes, pos).len;
    return n;
}

}  // namespace kavrin_core::utf8
