/*
 * Moves edit steps between an undo and a redo list. A new change empties the redo list, since its
 * steps were made on a text that is gone. The pointers that undo and redo return lead into the
 * lists, so use them before the history changes again.
 */
#include "app/editor/plain_history.h"

namespace kavrin_desktop::editor::plain {

void History::record(EditKind kind, Change change, text::CursorRange before, text::CursorRange after) {
    // After undo, redo or cut last_ is None, so the next typed letter starts a new step.
    const bool fold = kind != EditKind::Other && kind == last_ && !undo_.empty();
    last_ = kind;
    redo_.clear();
    if (fold) {
        undo_.back().changes.push_back(std::move(change));
        undo_.back().after = after;
        return;
    }
    undo_.push_back(Step{{std::move(change)}, before, after});
    if (undo_.size() > kLimit) undo_.erase(undo_.begin());
}

const Step* History::undo() {
    if (undo_.empty()) return nullptr;
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
    last_ = EditKind::None;
    return &redo_.back();
}

const Step* History::redo() {
    if (redo_.empty()) return nullptr;
    undo_.push_back(std::move(redo_.back()));
    redo_.pop_back();
    last_ = EditKind::None;
    return &undo_.back();
}

std::size_t History::held_bytes() const {
    std::size_t n = 0;
    for (const auto* list : {&undo_, &redo_})
        for (const Step& s : *list)
            for (const Change& c : s.changes) n += c.removed.size() + c.inserted.size();
    return n;
}

}  // namespace kavrin_desktop::editor::plain
