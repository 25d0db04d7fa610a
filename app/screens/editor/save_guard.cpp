// A save over the file the document came from: what was opened is compared with what
// stands there now, and a file changed or replaced meanwhile is asked about, never
// written over silently nor through a link put in its place.
#include "app/screens/editor/screen.h"

namespace kavrin_desktop::screens::editor {

namespace atomic_file = kavrin_core::atomic_file;
using atomic_file::Drift;

std::optional<atomic_file::Guard> save_guard(const std::optional<std::pair<fs::path, atomic_file::FileStamp>>& opened,
                                             const fs::path& target, bool overwrite, Drift& drift) {
    drift = Drift::Same;
    if (!opened || opened->first != target) return std::nullopt;
    const atomic_file::FileStamp& was = opened->second;
    const Drift now = atomic_file::drift(was, target);
    if (now == Drift::Same) return atomic_file::Guard{was, false};
    // Removed meanwhile: made afresh at the name, never through a link that appears there.
    if (now == Drift::Gone) return atomic_file::Guard{was, true};
    if (!overwrite) {
        drift = now;
        return std::nullopt;
    }
    // The same file written by another program: replaced as it is now, links kept.
    if (now == Drift::Rewritten) {
        if (auto fresh = atomic_file::stamp(target); fresh && fresh->link == was.link) return atomic_file::Guard{*fresh, false};
    }
    return atomic_file::Guard{was, true};
}

bool EditorScreen::take_overwrite(const fs::path& target) { return std::exchange(overwrite, std::nullopt) == target; }

bool EditorScreen::ask_if_changed(const Saved& saved) {
    if (saved.drift == Drift::Same) return false;
    after_save = std::monostate{};
    prompt = Prompt::Changed{saved.drift, saved.target, saved.format, save_confirmed_};
    return true;
}

void EditorScreen::remember_written(const Saved& saved) {
    // A PDF export is a copy elsewhere: the document still belongs to the file it came from.
    if (saved.stamp && !saved.format.is<SaveFormat::Pdf>()) opened = std::pair{saved.target, *saved.stamp};
}

void EditorScreen::answer_changed(const Prompt::Changed& asked, std::uint8_t code, context::AppCtx& ctx) {
    if (code == kChoiceConfirm) {
        overwrite = asked.path;
        save_to(asked.path, asked.format, ctx, asked.confirmed);
    } else if (code == kChoiceSaveAs) {
        save_as(ctx);
    }
    drop_unstarted_follow_up();
}

}  // namespace kavrin_desktop::screens::editor
