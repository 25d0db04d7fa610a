/*
 * Puts text that may hold right-to-left words into display order, using ICU over UTF-16 copies of
 * the UTF-8 input. Letters are joined first, while still in reading order, because the shaping
 * call is told its text is logical; ordering then works on whole pieces. It flattens them into
 * parallel arrays, one entry per character, lets the bidirectional algorithm find the visual runs,
 * and rebuilds pieces from those runs. When ICU reports an error, the text or pieces stay as they
 * came.
 */
#include "core/document/pdf_export/bidi_line.h"

#include <algorithm>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ushape.h>
#include <unicode/ustring.h>

#include "core/fonts/visual_order.h"
#include "core/utf8.h"

namespace kavrin_core::document::pdf_export {

std::string joined_logical(std::string_view text) {
    std::string unchanged(text);
    if (!fonts::has_right_to_left(text)) return unchanged;
    std::u16string logical;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = utf8::next(text, pos);
        if (c > 0xFFFF) {
            // The surrogate pair for a character above U+FFFF: 0xD7C0 is 0xD800 less 0x40, which
            // takes off the 0x10000 offset. U+1F600 gives 0xD7C0 + 0x7D = 0xD83D, then 0xDC00 |
            // 0x200 = 0xDE00.
            logical.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
            logical.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        } else {
            logical.push_back(static_cast<char16_t>(c));
        }
    }
    UErrorCode err = U_ZERO_ERROR;
    // Shaping may change the length, so the buffer has spare room; only the first n units are read
    // back.
    std::u16string shaped(logical.size() * 2 + 8, u'\0');
    const uint32_t options = U_SHAPE_LETTERS_SHAPE | U_SHAPE_TEXT_DIRECTION_LOGICAL | U_SHAPE_LENGTH_GROW_SHRINK;
    const int32_t n = u_shapeArabic(reinterpret_cast<const UChar*>(logical.data()), static_cast<int32_t>(logical.size()),
                                    reinterpret_cast<UChar*>(shaped.data()), static_cast<int32_t>(shaped.size()), options,
                                    &err);
    if (U_FAILURE(err)) return unchanged;
    std::string out;
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        U16_NEXT(shaped.data(), i, n, c);
        utf8::append(out, static_cast<char32_t>(c));
    }
    return out;
}

// The result tells the line's direction, not whether pieces changed: a right-to-left paragraph
// returns true even when an early exit leaves them alone.
bool order_pieces(std::vector<Piece>& pieces, std::optional<bool> right_to_left, const Measure& measure) {
    // The line's characters, each with its piece and its place in the piece's text.
    std::vector<char32_t> chars;
    // Indexed by character: the piece it came from and its byte range there, end exclusive.
    std::vector<std::size_t> owner, start, end;
    std::u16string units;
    // Indexed by UTF-16 unit, since ICU counts in units: both halves of a surrogate pair lead to
    // the same character.
    std::vector<std::size_t> unit_char;
    bool any_right = false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string& text = pieces[i].text;
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t from = pos;
            const char32_t c = utf8::next(text, pos);
            const auto dir = u_charDirection(static_cast<UChar32>(c));
            any_right = any_right || dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC;
            const std::size_t k = chars.size();
            chars.push_back(c);
            owner.push_back(i);
            start.push_back(from);
            end.push_back(pos);
            if (c > 0xFFFF) {
                units.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
                units.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
                unit_char.push_back(k);
            } else {
                units.push_back(static_cast<char16_t>(c));
            }
            unit_char.push_back(k);
        }
    }
    if (right_to_left == false && !any_right) return false;
    // A paragraph set right to left goes on even without such letters, as its runs may still
    // change places.
    if (!right_to_left && !any_right) return false;
    if (units.empty()) return right_to_left.value_or(false);

    UErrorCode err = U_ZERO_ERROR;
    fonts::BidiPtr bidi(ubidi_openSized(static_cast<int32_t>(units.size()), 0, &err));
    if (U_FAILURE(err)) return right_to_left.value_or(false);
    // An odd level means right to left; the default lets the first strong character decide, and
    // left to right if there is none.
    const UBiDiLevel base = right_to_left ? (*right_to_left ? 1 : 0) : UBIDI_DEFAULT_LTR;
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()), base,
                  nullptr, &err);
    if (U_FAILURE(err)) return right_to_left.value_or(false);
    const bool line_rtl = (ubidi_getParaLevel(bidi.get()) & 1) != 0;
    const int32_t runs = ubidi_countRuns(bidi.get(), &err);
    if (U_FAILURE(err)) return line_rtl;

    // Each visual run cut where its pieces change; a right-to-left cut read backwards.
    std::vector<Piece> out;
    // Only the first piece's x is kept; the others are laid end to end from there by their widths.
    float x = pieces.empty() ? 0.0f : pieces.front().x;
    for (int32_t r = 0; r < runs; ++r) {
        int32_t logical = 0, length = 0;
        const bool backwards = ubidi_getVisualRun(bidi.get(), r, &logical, &length) == UBIDI_RTL;
        const std::size_t first = unit_char[static_cast<std::size_t>(logical)];
        // Inclusive, so the run's last unit is looked up, not the one after it.
        const std::size_t last = unit_char[static_cast<std::size_t>(logical + length - 1)];
        std::vector<std::pair<std::size_t, std::size_t>> cuts;  // char ranges, one piece each
        for (std::size_t k = first; k <= last;) {
            std::size_t e = k;
            while (e + 1 <= last && owner[e + 1] == owner[k]) ++e;
            cuts.emplace_back(k, e);
            k = e + 1;
        }
        // A right-to-left run over pieces A then B is shown as B, then A.
        if (backwards) std::reverse(cuts.begin(), cuts.end());
        for (const auto& [a, b] : cuts) {
            const Piece& source = pieces[owner[a]];
            Piece piece{std::string(), source.look, x, 0.0f, source.space};
            const bool whole = start[a] == 0 && end[b] == source.text.size();
            if (backwards) {
                piece.mirrored = true;
                // Counts down from b to a inclusive without going below zero: a = 0, b = 2 visits
                // 2, 1, 0.
                for (std::size_t k = b + 1; k-- > a;) {
                    const char32_t c = chars[k];
                    utf8::append(piece.text, static_cast<char32_t>(u_charMirror(static_cast<UChar32>(c))));
                }
            } else {
                piece.text = source.text.substr(start[a], end[b] - start[a]);
            }
            // A cut piece has no width of its own yet, so its display text is measured.
            piece.width = whole ? source.width : measure(piece.text, piece.look);
            x += piece.width;
            out.push_back(std::move(piece));
        }
    }
    // Replaced only here, since the cuts above still read the source pieces. A piece with empty
    // text owns no character and drops out.
    pieces = std::move(out);
    return line_rtl;
}

}  // namespace kavrin_core::document::pdf_export
