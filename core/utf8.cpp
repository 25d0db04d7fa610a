#include "core/utf8.h"

#include <cstddef>
#include <cstdint>

namespace kavrin_core::utf8 {

namespace {

// The well-formed byte sequences of Unicode's table 3-7: a lead byte fixes the length and the
// range of the second byte; every later byte is 80..BF.
struct Step {
    size_t length = 0;  // 0: the byte cannot start a character
    uint8_t second_low = 0x80, second_high = 0xBF;
};

Step step_for(uint8_t lead) {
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

// Length of the character at `at` when it is well formed; otherwise 0, with `bad` set to the
// length of the ill-formed part to replace (at least 1).
size_t sequence_at(std::string_view bytes, size_t at, size_t& bad) {
    const Step s = step_for(static_cast<uint8_t>(bytes[at]));
    bad = 1;
    if (s.length == 0) return 0;
    for (size_t k = 1; k < s.length; ++k) {
        if (at + k >= bytes.size()) return 0;
        const auto b = static_cast<uint8_t>(bytes[at + k]);
        const uint8_t low = k == 1 ? s.second_low : 0x80, high = k == 1 ? s.second_high : 0xBF;
        if (b < low || b > high) return 0;
        bad = k + 1;
    }
    return s.length;
}

}  // namespace

bool valid(std::string_view bytes) {
    size_t bad = 0;
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = sequence_at(bytes, i, bad);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t bad = 0;
    for (size_t i = 0; i < bytes.size();) {
        if (const size_t n = sequence_at(bytes, i, bad)) {
            out.append(bytes, i, n);
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            i += bad;
        }
    }
    return out;
}

}  // namespace kavrin_core::utf8
