// Lines with right-to-left words: the pieces of a line placed in display order.
// Each right-to-left piece already holds its letters joined and in display order
// (the typesetter shapes words before measuring them); here only the pieces
// move, each keeping its width, so the line is as long as before.
#pragma once

#include <optional>
#include <vector>

#include "core/document/pdf_export/typeset.h"

namespace kavrin_core::document::pdf_export {

// True when the line runs right to left: the paragraph's own direction where
// the file gives one, else when the line's first strong character is
// right-to-left. Pieces are reordered only then or when any piece is right-to-left.
bool order_pieces(std::vector<Piece>& pieces, std::optional<bool> right_to_left = std::nullopt);

}  // namespace kavrin_core::document::pdf_export
