#include "app/screens/editor/screen.h"

namespace kavrin_desktop::screens::editor {

EditorScreen::EditorScreen() : id(ImHashStr("editor")) {}

void EditorScreen::show(context::AppCtx&) {}
void EditorScreen::open_files(std::vector<fs::path>, context::AppCtx&) {}
void EditorScreen::apply_intent(context::Intent) {}
bool EditorScreen::has_unsaved_changes() const { return false; }
void EditorScreen::handle_keys(text::Context&, context::AppCtx&) {}
void EditorScreen::empty_state(text::Context&, context::AppCtx&) {}
bool EditorScreen::locked() const { return transliterate_job.has_value(); }
void EditorScreen::request(std::optional<fs::path>, context::AppCtx&) {}
void EditorScreen::open(const fs::path&, context::AppCtx&) {}
void EditorScreen::save(context::AppCtx&) {}
void EditorScreen::save_as(context::AppCtx&) {}
void EditorScreen::save_to(const fs::path&, SaveFormat, context::AppCtx&, bool) {}
bool EditorScreen::saving() const { return save_job.has_value(); }
std::optional<std::uint8_t> EditorScreen::prompts(text::Context&, context::AppCtx&, const Prompt&) { return std::nullopt; }
void EditorScreen::answer(const Prompt&, std::uint8_t, context::AppCtx&) {}
void EditorScreen::request_reopen(Encoding, context::AppCtx&) {}
void EditorScreen::print(context::AppCtx&) {}

EditorBody* Body::editor() const {
    if (auto* r = rich()) return r;
    return plain();
}
RichEditor* Body::rich() const {
    auto* p = std::get_if<std::unique_ptr<RichEditor>>(&kind);
    return p ? p->get() : nullptr;
}
PlainEditor* Body::plain() const {
    auto* p = std::get_if<std::unique_ptr<PlainEditor>>(&kind);
    return p ? p->get() : nullptr;
}

}  // namespace kavrin_desktop::screens::editor
