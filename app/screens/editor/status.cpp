#include "app/screens/editor/screen.h"

namespace kavrin_desktop::screens::editor {

std::optional<Encoding> EditorScreen::status_bar(text::Context&, context::AppCtx&) { return std::nullopt; }
void rich_zoom_status(text::Context&, context::AppCtx&, RichEditor&) {}

}  // namespace kavrin_desktop::screens::editor
