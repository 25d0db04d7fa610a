// The inline parser of one Markdown paragraph: emphasis, links, images, code
// spans, escapes, references and a few HTML tags.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/document/document.h"
#include "core/document/html/note_labels.h"

namespace kavrin_core::document::markdown {

// Parses `text` into `paragraph`'s runs; images go to `images`, note
// references carry label ids of `labels`.
void parse_inline(std::string_view text, Paragraph& paragraph, std::vector<Image>& images,
                  html::NoteLabels& labels);

}  // namespace kavrin_core::document::markdown
