#include "app/screens/editor/screen.h"

namespace kavrin_desktop::screens::editor {

void encoding_menu(text::Context&, context::AppCtx&, std::string_view, std::optional<Encoding>&, Encoding&, bool&) {}
void EditorScreen::reopen_with(Encoding) {}

}  // namespace kavrin_desktop::screens::editor
