#include "core/document/pdf_export/bidi_line.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include "core/utf8.h"

namespace kavrin_core::document::pdf_export {

namespace {

enum class Strong { None, Left, Right, Number };

// The piece's direction from its first strong character (digits count as a number).
Strong direction(std::string_view text) {
    Strong weak = Strong::None;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = utf8::next(text, pos);
        switch (u_charDirection(static_cast<UChar32>(c))) {
            case U_LEFT_TO_RIGHT: return Strong::Left;
            case U_RIGHT_TO_LEFT:
            case U_RIGHT_TO_LEFT_ARABIC: return Strong::Right;
            case U_EUROPEAN_NUMBER:
            case U_ARABIC_NUMBER: weak = Strong::Number; break;
            default: break;
        }
    }
    return weak;
}

}  // namespace

bool order_pieces(std::vector<Piece>& pieces, std::optional<bool> right_to_left) {
    const std::size_t n = pieces.size();
    std::vector<Strong> dirs(n);
    bool any_right = false;
    int paragraph = -1;
    for (std::size_t i = 0; i < n; ++i) {
        dirs[i] = pieces[i].space ? Strong::None : direction(pieces[i].text);
        any_right = any_right || dirs[i] == Strong::Right;
        if (paragraph < 0 && dirs[i] == Strong::Left) paragraph = 0;
        if (paragraph < 0 && dirs[i] == Strong::Right) paragraph = 1;
    }
    if (right_to_left) paragraph = *right_to_left ? 1 : 0;
    if (!any_right && paragraph != 1) return false;
    if (paragraph < 0) paragraph = 0;

    // Levels as the bidirectional algorithm gives them at piece granularity: right-to-left
    // words 1, left-to-right words 0 (2 inside a right-to-left line), numbers 2.
    std::vector<UBiDiLevel> levels(n);
    for (std::size_t i = 0; i < n; ++i) {
        switch (dirs[i]) {
            case Strong::Right: levels[i] = 1; break;
            case Strong::Left: levels[i] = paragraph == 1 ? 2 : 0; break;
            case Strong::Number: levels[i] = 2; break;
            case Strong::None: {
                // Between two of one direction it takes theirs; else the paragraph's. The
                // line's ends count as the paragraph's direction.
                int before = paragraph, after = paragraph;
                for (std::size_t k = i; k-- > 0;)
                    if (dirs[k] != Strong::None) {
                        before = dirs[k] == Strong::Left ? 0 : 1;
                        break;
                    }
                for (std::size_t k = i + 1; k < n; ++k)
                    if (dirs[k] != Strong::None) {
                        after = dirs[k] == Strong::Left ? 0 : 1;
                        break;
                    }
                const int dir = before == after ? before : paragraph;
                levels[i] = static_cast<UBiDiLevel>(dir == 1 ? 1 : paragraph == 1 ? 2 : 0);
                break;
            }
        }
    }
    std::vector<int32_t> visual(n);
    ubidi_reorderVisual(levels.data(), static_cast<int32_t>(n), visual.data());
    float x = n > 0 ? pieces[0].x : 0.0f;
    for (std::size_t v = 0; v < n; ++v) {
        Piece& p = pieces[static_cast<std::size_t>(visual[v])];
        p.x = x;
        x += p.width;
    }
    return paragraph == 1;
}

}  // namespace kavrin_core::document::pdf_export
