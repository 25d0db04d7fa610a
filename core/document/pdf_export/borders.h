// The lines of a bordered paragraph's box on a page.
#pragma once

#include "core/document/paragraph.h"
#include "core/document/pdf_export/layout.h"

namespace kavrin_core::document::pdf_export {

void box_rules(Page& items, const ParagraphBorders& borders, const BoxPart& part);

}  // namespace kavrin_core::document::pdf_export
