// Right-to-left text in a laid-out row: Arabic letters replaced by their joined
// forms and the glyphs placed in display order. The glyphs stay in storage
// order, one per character, so offsets and the caret still count characters;
// only what is drawn and where changes.
#pragma once

#include <functional>
#include <vector>

#include "app/text/galley.h"

namespace kavrin_desktop::text {

// `advance` gives the width of a glyph's new character. Rows without a
// right-to-left character are left alone.
// The characters as the joined forms they are drawn in (one for one, so a row can
// be measured before it is reordered); empty when none is right-to-left.
std::vector<char32_t> joined_forms(const std::vector<char32_t>& chars);

void order_right_to_left(std::vector<Glyph>& row, const std::function<float(const Glyph&, char32_t)>& advance);

}  // namespace kavrin_desktop::text
