/*
 * Puts the characters of one text line into logical order and returns their indices. reading_order
 * counts letters by direction, sorts the indices by position, spells the sorted line in UTF-16
 * with a table from unit to character, and has ICU reorder the units before folding them back to
 * one index per character. When ICU fails or the result does not hold each character once, the
 * order by position is returned instead.
 */
#include "text_order.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <memory>
#include <numeric>

namespace kavrin_pdfengine {
namespace {

struct BidiCloser {
    void operator()(UBiDi* b) const { ubidi_close(b); }
};

// Adds one or two units, never none: U+1F600 becomes D83D DE00, and a value past U+10FFFF becomes
// U+FFFD.
void append_utf16(std::u16string& out, char32_t c) {
    if (c >= 0x10000 && c <= 0x10FFFF) {
        out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c));
    }
}

}  // namespace

bool is_right_to_left(char32_t c) {
    // No letter before Hebrew is written right to left.
    if (c < 0x590) return false;
    const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
    return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
}

std::vector<int> reading_order(const std::u32string& chars, const std::vector<float>& along) {
    std::vector<int> order(chars.size());
    std::iota(order.begin(), order.end(), 0);
    std::size_t rtl = 0, ltr = 0;
    for (char32_t c : chars) {
        if (is_right_to_left(c)) ++rtl;
        else if (u_charDirection(static_cast<UChar32>(c)) == U_LEFT_TO_RIGHT) ++ltr;
    }
    // The length check also keeps the sort below from reading past the end of `along`.
    if (rtl == 0 || along.size() != chars.size()) return order;
    // Stable, so characters at the same position keep the order they came in.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return along[a] < along[b]; });

    // The visual line in UTF-16, each unit remembering its character.
    std::u16string visual;
    std::vector<int> unit_of;
    for (int i : order) {
        const std::size_t before = visual.size();
        append_utf16(visual, chars[static_cast<std::size_t>(i)]);
        unit_of.insert(unit_of.end(), visual.size() - before, i);
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, BidiCloser> bidi(ubidi_open());
    if (!bidi) return order;
    ubidi_setReorderingMode(bidi.get(), UBIDI_REORDER_INVERSE_LIKE_DIRECT);
    // ICU keeps a pointer to the text, so `visual` must stay unchanged and outlive `bidi`. A tie
    // between the two directions counts as right to left (level 1).
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(visual.data()), static_cast<int32_t>(visual.size()),
                  rtl >= ltr ? 1 : 0, nullptr, &status);
    if (U_FAILURE(status)) return order;
    // Unit k of the logical text is unit map[k] of the visual line given.
    std::vector<int32_t> map(visual.size());
    ubidi_getVisualMap(bidi.get(), map.data(), &status);
    if (U_FAILURE(status)) return order;
    std::vector<int> logical;
    logical.reserve(chars.size());
    for (int32_t k : map) {
        if (k < 0 || static_cast<std::size_t>(k) >= unit_of.size()) continue;
        const int i = unit_of[static_cast<std::size_t>(k)];
        // Both halves of a surrogate pair carry the same index, so neighbours collapse into one.
        if (logical.empty() || logical.back() != i) logical.push_back(i);
    }
    // A surrogate pair whose halves came apart, or a unit lost, keeps the visual order.
    std::vector<int> seen = logical;
    std::sort(seen.begin(), seen.end());
    if (seen.size() != chars.size() || std::adjacent_find(seen.begin(), seen.end()) != seen.end()) return order;
    return logical;
}

}  // namespace kavrin_pdfengine
