#include "app/screens/editor/screen.h"

namespace kavrin_desktop::screens::editor {

void EditorScreen::document_actions(text::Context&, context::AppCtx&) {}
void EditorScreen::transliterate(context::AppCtx&, Transliteration) {}
void EditorScreen::poll_transliteration(context::AppCtx&) {}
void EditorScreen::host_panel(text::Context&, context::AppCtx&) {}

}  // namespace kavrin_desktop::screens::editor
