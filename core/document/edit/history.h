// Undo and redo of whole snapshots of an editor's state. Consecutive typing (or
// deleting) folds into one step: only the snapshot before the first is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace kavrin_core::document::edit {

enum class EditKind : std::uint8_t {
    Typing = 0,
    Deleting = 1,
    Other = 2,  // never folded
};

template <class S>
struct History {
    std::deque<S> undo_stack;  // oldest first; the last is the state before the latest change
    std::vector<S> redo_stack;  // the last is the state before the latest undo
    std::size_t limit = 200;    // the most undo entries recording keeps
    // With a weight, the most all undo entries may weigh together (the latest is kept
    // whatever it weighs): snapshots that grow with the document are kept fewer for a
    // long one, so that its undo steps cannot take the memory a short one's take 200 times.
    std::size_t budget = 0;
    std::size_t (*weight)(const S&) = nullptr;
    // The kind of the last recorded change; the owner resets it when typing must
    // not run on into the next change (another story, say).
    std::optional<EditKind> last_kind;

    History() = default;
    explicit History(std::size_t max_entries) : limit(max_entries) {}

    // Records a change of `kind`; `make` (returning an S) is called only when an
    // entry is stored, so folded typing takes no snapshot.
    template <class Make>
    void record_with(EditKind kind, Make&& make) {
        bool folded = kind != EditKind::Other && last_kind == kind;
        last_kind = kind;
        redo_stack.clear();
        if (folded) return;
        undo_stack.push_back(std::forward<Make>(make)());
        while (undo_stack.size() > limit) undo_stack.pop_front();
        if (!weight) return;
        std::size_t total = 0;
        for (const S& s : undo_stack) total += weight(s);
        while (undo_stack.size() > 1 && total > budget) {
            total -= weight(undo_stack.front());
            undo_stack.pop_front();
        }
    }

    void record(EditKind kind, S snapshot) {
        record_with(kind, [&] { return std::move(snapshot); });
    }

    // The snapshot to restore, or none; `current` becomes redoable.
    std::optional<S> undo(S current) { return step(undo_stack, redo_stack, std::move(current)); }
    // The snapshot to restore, or none; `current` becomes undoable.
    std::optional<S> redo(S current) { return step(redo_stack, undo_stack, std::move(current)); }

private:
    template <class From, class To>
    std::optional<S> step(From& from, To& to, S current) {
        if (from.empty()) return std::nullopt;
        std::optional<S> taken(std::move(from.back()));
        from.pop_back();
        to.push_back(std::move(current));
        last_kind.reset();
        return taken;
    }
};

}  // namespace kavrin_core::document::edit
