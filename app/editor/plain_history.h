// Undo steps of the plain body as the changes they undo: a step holds the
// text it removed and inserted, never a copy of the rest, so two hundred
// steps of single letters in a long text cost a few kilobytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/text/story_edit.h"

namespace kavrin_desktop::editor::plain {

enum class EditKind : std::uint8_t { None, Typing, Deleting, Other };

// [at, at + inserted characters) now holds `inserted` where `removed` was.
struct Change {
    std::size_t at = 0;
    std::string removed;
    std::string inserted;
};

struct Step {
    std::vector<Change> changes;  // in the order they were made
    text::CursorRange before;     // the selection before the first
    text::CursorRange after;      // and after the last
};

class History {
public:
    static constexpr std::size_t kLimit = 200;

    // A change of `kind`: typing and deleting runs fold into one step.
    void record(EditKind kind, Change change, text::CursorRange before, text::CursorRange after);
    // The step to undo (its changes to be reverted last to first), moved to the redo list.
    const Step* undo();
    // The step to make again (its changes in order), moved back to the undo list.
    const Step* redo();
    // The next change starts a step of its own.
    void cut() { last_ = EditKind::None; }
    void clear() {
        undo_.clear();
        redo_.clear();
        last_ = EditKind::None;
    }
    std::size_t steps() const { return undo_.size(); }
    // Bytes of text the steps hold.
    std::size_t held_bytes() const;

private:
    std::vector<Step> undo_, redo_;
    EditKind last_ = EditKind::None;
};

}  // namespace kavrin_desktop::editor::plain
