#include "app/screens/editor/screen.h"

namespace kavrin_desktop::screens::editor {

void EditorScreen::apply_ribbon(std::vector<RibbonAction>, context::AppCtx&) {}
void EditorScreen::screen_action(ScreenAction, context::AppCtx&) {}
void EditorScreen::host_dialog(context::AppCtx&) {}

}  // namespace kavrin_desktop::screens::editor
