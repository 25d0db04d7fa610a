/*
 * Limits a zoom to the shared range: 0.2 becomes 0.5, 4 becomes 3.
 */
#include "app/editor/body.h"

#include <algorithm>

namespace kavrin_desktop::editor {

float clamp_zoom(float zoom) { return std::min(std::max(zoom, kMinZoom), kMaxZoom); }

}  // namespace kavrin_desktop::editor
