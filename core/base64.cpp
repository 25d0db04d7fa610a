/*
 * Converts bytes to Base64 text and back. The two encoders share one routine and differ in the
 * alphabet and the padding they ask of it. Decoding looks characters up in a table built at
 * compile time from the standard alphabet alone, so text holding - or _ is refused. Nothing here
 * keeps state between calls.
 */
#include "core/base64.h"

#include <array>

namespace kavrin_core {

namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(std::span<const std::uint8_t> bytes, std::string_view alphabet, bool pad) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    // One left-over byte gives two characters and two give three, the missing low bits being zero:
    // the byte 0x4D makes n 0x4D0000, indexes 19 and 16, so TQ, then == when padded.
    const std::size_t rest = bytes.size() - i;
    if (rest == 0) return out;
    std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) n |= std::uint32_t{bytes[i + 1]} << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    if (rest == 2) out += alphabet[(n >> 6) & 63];
    if (pad) out.append(3 - rest, '=');
    return out;
}

constexpr std::array<std::int8_t, 256> decode_table() {
    std::array<std::int8_t, 256> table{};
    // Marks the bytes outside the alphabet; 0 would not do, as it is the value of A.
    for (auto& v : table) v = -1;
    for (std::size_t i = 0; i < kStandard.size(); ++i) table[static_cast<unsigned char>(kStandard[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto kDecode = decode_table();

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, kStandard, true); }

std::string base64url(std::span<const std::uint8_t> bytes) { return encode(bytes, kUrl, false); }

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (!is_space(c)) compact += c;
    }
    if (compact.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(compact.size() / 4 * 3);
    for (std::size_t i = 0; i < compact.size(); i += 4) {
        const bool last = i + 4 == compact.size();
        int padding = 0;
        // A group such as TQ=X leaves padding at 0, and its = then fails in the lookup below.
        if (last && compact[i + 3] == '=') padding = compact[i + 2] == '=' ? 2 : 1;
        std::uint32_t n = 0;
        for (int k = 0; k < 4; ++k) {
            n <<= 6;
            // Padded places still shift, which keeps the bytes at bits 16, 8 and 0.
            if (k >= 4 - padding) continue;
            const std::int8_t v = kDecode[static_cast<unsigned char>(compact[i + k])];
            if (v < 0) return std::nullopt;  // "=" inside the text lands here too
            n |= static_cast<std::uint32_t>(v);
        }
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (padding == 2) {
            // The bits below the last byte must be zero, so that a byte has one spelling: TQ==
            // gives 0x4D0000 and passes, TR== gives 0x4D1000 and is refused.
            if ((n & 0xFFFF) != 0) return std::nullopt;
            break;
        }
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (padding == 1) {
            if ((n & 0xFF) != 0) return std::nullopt;
            break;
        }
        out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

}  // namespace kavrin_core
