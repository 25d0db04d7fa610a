// A lean galley (text::layout_lean) held shared, in one block with its job and
// the source that lays its rows out again: what the layout cache hands out for
// each paragraph of a long document. Its `job` is none: the rows' sections are
// the formats it keeps of the job.
#pragma once

#include <memory>

#include "app/text/galley.h"

namespace kavrin_desktop::text {

std::shared_ptr<const Galley> shared_lean(std::shared_ptr<TextMetrics> metrics, LayoutJob job);

}  // namespace kavrin_desktop::text
