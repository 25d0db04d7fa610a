#include "app/screens/editor/screen.h"

namespace kavrin_desktop::screens::editor {

void EditorScreen::toolbar(text::Context&, context::AppCtx&) {}
void EditorScreen::rich_toolbar(text::Context&, context::AppCtx&, bool) {}
void EditorScreen::file_controls(text::Context&, context::AppCtx&) {}
void EditorScreen::find_button(text::Context&, context::AppCtx&) {}

}  // namespace kavrin_desktop::screens::editor
