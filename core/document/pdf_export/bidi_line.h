// Lines with right-to-left words: the pieces of a line placed in display order.
// The typesetter keeps each piece's letters joined but in the order they are
// read; here the whole line is ordered by the bidirectional algorithm, a piece
// is cut where a run of one direction ends inside it, and a right-to-left run's
// characters are turned round (brackets mirrored), so the line is drawn as read.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/pdf_export/typeset.h"

namespace kavrin_core::document::pdf_export {

using Measure = std::function<float(std::string_view, const Look&)>;

// True when the line runs right to left: the paragraph's own direction where
// the file gives one, else when the line's first strong character is
// right-to-left. A line without right-to-left characters in a left-to-right
// paragraph is left as it is. `measure` gives the width of a cut piece.
bool order_pieces(std::vector<Piece>& pieces, std::optional<bool> right_to_left, const Measure& measure);

// Arabic letters in their joined forms, still in the order they are read
// (text without right-to-left letters comes back unchanged).
std::string joined_logical(std::string_view text);

}  // namespace kavrin_core::document::pdf_export
