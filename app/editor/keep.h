// Paragraphs kept with the next one on the editor's pages, as the export keeps them.
#pragma once

#include <cstddef>
#include <vector>

#include "app/editor/layout.h"
#include "app/text/galley.h"

namespace kavrin_desktop::editor::layout {

// The px from the top of paragraph `i`'s first row that must share a page: its
// rows (when it keeps them together or with the next one), then through a chain
// of paragraphs kept with the next, the spaces between and the next one's first
// two rows, or `then` past the flow's last one (what follows the flow). 0 when it
// keeps nothing; more than `fresh` once it is known not to fit a fresh page (then
// it breaks where it falls).
float kept_need(const Paragraphs& paragraphs, const std::vector<Placement>& placements, const text::Galley& galley,
                std::size_t i, float fresh, float then = 0.0f);

}  // namespace kavrin_desktop::editor::layout
