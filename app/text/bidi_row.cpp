/*
 * Gives a row with right-to-left characters its joined Arabic letters and display positions, with
 * ICU doing the shaping and the ordering. Both functions feed ICU one UTF-16 unit per character
 * and ask for a result of the same length, so one index names the same character in the row, the
 * shaped text and the bidi levels. joined_forms gives only the characters; order_right_to_left
 * also rewrites advances and x positions, leaving the glyphs' order in the vector alone.
 */
#include "app/text/bidi_row.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ushape.h>

#include <memory>

#include "core/fonts/visual_order.h"

namespace kavrin_desktop::text {

namespace {

using kavrin_core::fonts::BidiDeleter;
using kavrin_core::fonts::is_right_to_left;

constexpr char32_t kZeroWidthSpace = 0x200B;

}  // namespace

std::vector<char32_t> joined_forms(const std::vector<char32_t>& chars) {
    bool any = false;
    for (char32_t c : chars) any = any || is_right_to_left(c);
    if (!any) return {};
    const auto n = static_cast<int32_t>(chars.size());
    std::vector<UChar> logical(chars.size());
    // A surrogate pair would take two units and shift every later index.
    for (std::size_t i = 0; i < chars.size(); ++i) logical[i] = chars[i] > 0xFFFF ? UChar(0xFFFC) : static_cast<UChar>(chars[i]);
    std::vector<UChar> shaped(chars.size());
    UErrorCode err = U_ZERO_ERROR;
    u_shapeArabic(logical.data(), n, shaped.data(), n,
                  U_SHAPE_LETTERS_SHAPE | U_SHAPE_TEXT_DIRECTION_LOGICAL | U_SHAPE_LENGTH_FIXED_SPACES_NEAR, &err);
    if (U_FAILURE(err)) return {};
    std::vector<char32_t> out(chars);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] > 0xFFFF || shaped[i] == logical[i]) continue;
        // Only a space that shaping put there gets here, since a typed one equals its logical
        // unit: lam and alef become one ligature plus a filler, which must have no width.
        out[i] = shaped[i] == u' ' ? kZeroWidthSpace : shaped[i];
    }
    return out;
}

void order_right_to_left(std::vector<Glyph>& row, const std::function<float(const Glyph&, char32_t)>& advance) {
    bool any = false;
    for (const Glyph& g : row) any = any || is_right_to_left(g.ch);
    if (!any) return;
    // One UTF-16 unit per glyph: a character beyond the first plane stands in as an object mark.
    const auto n = static_cast<int32_t>(row.size());
    std::vector<UChar> logical(row.size());
    for (std::size_t i = 0; i < row.size(); ++i)
        logical[i] = row[i].ch > 0xFFFF ? UChar(0xFFFC) : static_cast<UChar>(row[i].ch);

    UErrorCode err = U_ZERO_ERROR;
    std::vector<UChar> shaped(row.size());
    // Same length: a lam-alef ligature leaves a space beside it, which takes no room.
    u_shapeArabic(logical.data(), n, shaped.data(), n,
                  U_SHAPE_LETTERS_SHAPE | U_SHAPE_TEXT_DIRECTION_LOGICAL | U_SHAPE_LENGTH_FIXED_SPACES_NEAR, &err);
    if (U_FAILURE(err)) shaped = logical;
    // ICU calls do nothing when handed a failed code, so a shaping failure is cleared and unjoined
    // letters are still ordered.
    err = U_ZERO_ERROR;

    std::unique_ptr<UBiDi, BidiDeleter> bidi(ubidi_openSized(n, 0, &err));
    if (U_FAILURE(err)) return;
    // The bidi object keeps pointing at `shaped`, which must outlive it and stay unchanged.
    ubidi_setPara(bidi.get(), shaped.data(), n, UBIDI_DEFAULT_LTR, nullptr, &err);
    if (U_FAILURE(err)) return;
    std::vector<int32_t> visual(row.size());
    ubidi_getVisualMap(bidi.get(), visual.data(), &err);
    if (U_FAILURE(err)) return;

    for (std::size_t i = 0; i < row.size(); ++i) {
        Glyph& g = row[i];
        if (g.ch > 0xFFFF) continue;
        char32_t ch = shaped[i];
        if (ch == U' ' && logical[i] != U' ') ch = kZeroWidthSpace;
        // Odd levels run right to left, where "(" must be drawn as ")".
        if (ubidi_getLevelAt(bidi.get(), static_cast<int32_t>(i)) & 1) ch = static_cast<char32_t>(u_charMirror(ch));
        if (ch == g.ch) continue;
        // The callback sees the glyph with its old character, so `ch` is stored after it.
        g.advance = ch == kZeroWidthSpace ? 0.0f : advance(g, ch);
        g.ch = ch;
    }
    // Read before any x changes. With x 10, advances 5 and 7 and visual order {1, 0}, glyph 1 goes
    // to 10 and glyph 0 to 17.
    float x = row.front().x;
    for (int32_t logical_index : visual) {
        if (logical_index < 0) continue;
        Glyph& g = row[static_cast<std::size_t>(logical_index)];
        g.x = x;
        x += g.advance;
    }
}

}  // namespace kavrin_desktop::text
