// A paragraph's digest for the flow layout's memo: equal paragraphs (as
// Paragraph's == tells them) give equal prints, so a pass can tell that a
// paragraph is the one it laid out last time without keeping a copy of it.
#pragma once

#include <cstdint>

#include "core/document/paragraph.h"

namespace kavrin_desktop::editor::layout {

std::uint64_t paragraph_print(const kavrin_core::document::Paragraph& paragraph);

}  // namespace kavrin_desktop::editor::layout
