/*
 * Converts a line from reading order to the order in which a left-to-right drawer places its
 * characters. A cheap UTF-8 scan decides whether there is anything to do; if so, the text goes to
 * UTF-16, through Arabic shaping and bidirectional reordering, and back to UTF-8. An ICU failure
 * at any stage returns the input as it came.
 */
#include "core/fonts/visual_order.h"

#include <unicode/ubidi.h>
#include <unicode/ushape.h>
#include <unicode/ustring.h>

#include <memory>
#include <vector>

namespace kavrin_core::fonts {

// Whole ranges are tested, so digits and marks inside them count as well: U+0660 gives true.
bool is_right_to_left(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

bool has_right_to_left(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the top bits and the number of bytes to follow: D7 90 starts with c
        // = 0x17, n = 1 and becomes 0x5D0.
        char32_t c = 0;
        int n = 0;
        if ((b & 0xE0) == 0xC0) c = b & 0x1F, n = 1;
        else if ((b & 0xF0) == 0xE0) c = b & 0x0F, n = 2;
        else if ((b & 0xF8) == 0xF0) c = b & 0x07, n = 3;
        else { ++i; continue; }
        if (i + static_cast<std::size_t>(n) >= s.size()) break;
        for (int k = 1; k <= n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
        if (is_right_to_left(c)) return true;
        i += static_cast<std::size_t>(n) + 1;
    }
    return false;
}

std::string visual_line(std::string_view utf8) {
    const std::string unchanged(utf8);
    if (!has_right_to_left(utf8)) return unchanged;
    UErrorCode err = U_ZERO_ERROR;
    int32_t len16 = 0;
    u_strFromUTF8(nullptr, 0, &len16, utf8.data(), static_cast<int32_t>(utf8.size()), &err);
    // Measuring with no buffer reports an overflow by design. The code must be reset afterwards,
    // because ICU calls return at once when handed a failure.
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return unchanged;
    err = U_ZERO_ERROR;
    std::vector<UChar> logical(static_cast<std::size_t>(len16) + 1);
    u_strFromUTF8(logical.data(), len16 + 1, nullptr, utf8.data(), static_cast<int32_t>(utf8.size()), &err);
    if (U_FAILURE(err)) return unchanged;

    // Joining first, on the logical order the joining rules are written for.
    const uint32_t options = U_SHAPE_LETTERS_SHAPE | U_SHAPE_TEXT_DIRECTION_LOGICAL | U_SHAPE_LENGTH_GROW_SHRINK;
    std::vector<UChar> shaped(logical.size() * 2 + 8);
    // The length can change here, as lam and alef merge into one character, so the later steps use
    // shaped_len.
    const int32_t shaped_len = u_shapeArabic(logical.data(), len16, shaped.data(), static_cast<int32_t>(shaped.size()),
                                             options, &err);
    if (U_FAILURE(err)) return unchanged;

    std::unique_ptr<UBiDi, BidiDeleter> bidi(ubidi_openSized(shaped_len, 0, &err));
    if (U_FAILURE(err)) return unchanged;
    // The bidi object keeps pointing into shaped, which has to stay unchanged until the reordered
    // text is written.
    ubidi_setPara(bidi.get(), shaped.data(), shaped_len, UBIDI_DEFAULT_LTR, nullptr, &err);
    if (U_FAILURE(err)) return unchanged;
    std::vector<UChar> visual(static_cast<std::size_t>(shaped_len) * 2 + 8);
    const int32_t visual_len =
        ubidi_writeReordered(bidi.get(), visual.data(), static_cast<int32_t>(visual.size()),
                             UBIDI_DO_MIRRORING | UBIDI_REMOVE_BIDI_CONTROLS, &err);
    if (U_FAILURE(err)) return unchanged;

    int32_t len8 = 0;
    u_strToUTF8(nullptr, 0, &len8, visual.data(), visual_len, &err);
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return unchanged;
    err = U_ZERO_ERROR;
    // There is no room for a terminator, so ICU answers with a warning, which is not a failure.
    std::string out(static_cast<std::size_t>(len8), '\0');
    u_strToUTF8(out.data(), len8, nullptr, visual.data(), visual_len, &err);
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return unchanged;
    return out;
}

}  // namespace kavrin_core::fonts
