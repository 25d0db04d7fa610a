// Glyph measures and coverage from FreeType faces over a context's font
// definitions. Faces are opened from the shared font bytes without a copy; a
// character is served by the family's first face that has it, then the
// interface faces, then the icon font; else it is drawn as a box.
#pragma once

#include <memory>

#include "app/text/families.h"
#include "app/text/metrics.h"

namespace kavrin_desktop::text {

// Glyphs larger than this many px are rasterised at it and drawn scaled.
inline constexpr float kRasterCap = 256.0f;

std::unique_ptr<TextMetrics> freetype_metrics(const FontDefinitions& definitions);

}  // namespace kavrin_desktop::text
