// What the toolbar's document actions decide, apart from drawing them.
#pragma once

#include "app/context.h"
#include "app/screens/editor/screen.h"

namespace kavrin_desktop::screens::editor {

// The Translate button: closes an open panel; else opens the panel for an office
// file read directly; else hands the body's text to the text translation screen.
void translate_document(EditorScreen& screen, context::AppCtx& ctx);
// The conversion menu's rule: no conversion held and an editable body.
bool can_transliterate(const EditorScreen& screen);

}  // namespace kavrin_desktop::screens::editor
