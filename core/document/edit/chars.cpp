#include "core/document/edit/chars.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/utf8.h"

namespace kavrin_core::document::edit {

namespace {

constexpr std::uint64_t kHigh = 0x8080808080808080ull;
constexpr std::uint64_t kLowHalves = 0x00FF00FF00FF00FFull;

std::uint64_t load(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// One per continuation byte (10xxxxxx), in the low bit of its byte lane.
std::uint64_t continuation_bits(std::uint64_t w) { return ((w & ~(w << 1)) & kHigh) >> 7; }

// Sum of the eight byte lanes (each at most 255).
std::size_t lane_sum(std::uint64_t acc) {
    std::uint64_t pairs = (acc & kLowHalves) + ((acc >> 8) & kLowHalves);  // four 16-bit lanes
    return static_cast<std::size_t>((pairs * 0x0001000100010001ull) >> 48);
}

std::size_t count_tail(const char* p, std::size_t n) {
    std::size_t leads = 0;
    for (std::size_t i = 0; i < n; ++i) leads += utf8::is_lead(static_cast<unsigned char>(p[i]));
    return leads;
}

}  // namespace

std::size_t count_chars(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    std::size_t continuation = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step: a byte that starts a character is, read as signed,
    // above -65 (continuation bytes 0x80-0xBF are -128 to -65).
    const __m128i above = _mm_set1_epi8(-65);
    std::size_t leads = 0;
    while (n - i >= 16) {
        // At most 255 steps a round so no byte lane overflows.
        const std::size_t steps = std::min<std::size_t>((n - i) / 16, 255);
        __m128i acc = _mm_setzero_si128();
        for (std::size_t k = 0; k < steps; ++k, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            acc = _mm_sub_epi8(acc, _mm_cmpgt_epi8(v, above));
        }
        const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
        leads += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    }
    continuation = i - leads;
#endif
    while (n - i >= 8) {
        // At most 255 words per round so no byte lane overflows.
        std::size_t words = std::min<std::size_t>((n - i) / 8, 255);
        std::uint64_t acc = 0;
        for (std::size_t k = 0; k < words; ++k, i += 8) acc += continuation_bits(load(p + i));
        continuation += lane_sum(acc);
    }
    return (i - continuation) + count_tail(p + i, n - i);
}

std::size_t paragraph_len(const Paragraph& paragraph) {
    std::size_t n = 0;
    for (const Run& run : paragraph.runs) n += run_len(run);
    return n;
}

std::size_t byte_of(std::string_view text, std::size_t chars) {
    const char* p = text.data();
    std::size_t n = text.size();
    std::size_t pos = 0;
    // Whole words while the character sought lies beyond them.
    while (n - pos >= 8) {
        std::size_t leads = 8 - lane_sum(continuation_bits(load(p + pos)));
        if (leads > chars) break;
        chars -= leads;
        pos += 8;
    }
    for (; pos < n; ++pos) {
        if (utf8::is_lead(static_cast<unsigned char>(p[pos]))) {
            if (chars == 0) return pos;
            --chars;
        }
    }
    return n;
}

}  // namespace kavrin_core::document::edit
