/*
 * Checks an undo history that stores whole snapshots of a state, first with plain numbers and
 * strings and then with a real flow edited through insert and delete_range. A caller records the
 * state before it changes it, and hands the current state to undo or redo so that it can be put on
 * the opposite stack. Consecutive changes of one foldable kind share the first snapshot, which is
 * how a run of keystrokes becomes one step. The tests read the stacks and last_kind directly to
 * see where a run begins and ends.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/document/edit/history.h"
#include "core/document/edit/text_edit.h"
#include "tests/core/document/edit/flow_notation.h"

namespace kavrin_core::document::edit {
namespace {

using Kinds = std::vector<EditKind>;
constexpr EditKind T = EditKind::Typing, D = EditKind::Deleting, O = EditKind::Other;

TEST(History, Folding) {
    struct Case {
        const char* name;
        Kinds kinds;
        std::size_t limit;
        std::deque<int> stored;  // snapshot i is the number i
        int made;                // snapshots taken: folded changes take none
    };
    const std::vector<Case> cases = {
        {"typing folds", {T, T, T}, 200, {0}, 1},
        {"kinds alternate", {T, D, T}, 200, {0, 1, 2}, 3},
        {"deleting folds", {D, D, T, T}, 200, {0, 2}, 2},
        {"other never folds", {O, O}, 200, {0, 1}, 2},
        {"typing after other", {O, T, T}, 200, {0, 1}, 2},
        {"the oldest goes over the limit", {O, O, O}, 2, {1, 2}, 3},
        {"limit zero keeps nothing", {O, T}, 0, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        History<int> h(c.limit);
        // Counts how often the callback runs, since a folded change must not pay for a snapshot.
        // With limit zero both snapshots are still taken, though neither is kept.
        int calls = 0;
        for (std::size_t i = 0; i < c.kinds.size(); ++i)
            h.record_with(c.kinds[i], [&, i] {
                ++calls;
                return static_cast<int>(i);
            });
        EXPECT_EQ(h.undo_stack, c.stored);
        EXPECT_EQ(calls, c.made);
        // The kind is remembered even when the change folded or its snapshot was dropped by the
        // limit.
        EXPECT_EQ(h.last_kind, c.kinds.back());
    }
}

// Weighed entries: the oldest go while all together weigh more than the budget; the
// latest stays whatever it weighs. Snapshot i weighs i.
TEST(History, WeighedEntriesKeepWithinTheBudget) {
    struct Case {
        const char* name;
        std::size_t budget;
        int count;
        std::deque<int> stored;
    };
    // With budget 7, recording 4 brings the total to 0+1+2+3+4 = 10, so 0, 1 and 2 go and 3+4 = 7
    // stays. A total equal to the budget is allowed, as 2+3+4 = 9 shows.
    for (const Case& c : std::initializer_list<Case>{{"all fit", 100, 5, {0, 1, 2, 3, 4}},
                                                     {"the oldest go", 7, 5, {3, 4}},
                                                     {"exactly the budget", 9, 5, {2, 3, 4}},
                                                     {"the latest alone weighs more", 2, 5, {4}}}) {
        SCOPED_TRACE(c.name);
        History<int> h(200);
        h.budget = c.budget;
        h.weight = [](const int& s) { return static_cast<std::size_t>(s); };
        for (int i = 0; i < c.count; ++i) h.record(O, i);
        EXPECT_EQ(h.undo_stack, c.stored);
    }
}

TEST(History, UndoRedo) {
    History<std::string> h(200);
    EXPECT_FALSE(h.undo("now"));
    // An undo that finds nothing must not push the state it was given, or a later redo would offer
    // it.
    EXPECT_TRUE(h.redo_stack.empty());
    h.record(EditKind::Typing, "a");
    EXPECT_FALSE(h.redo("ab"));  // nothing undone yet
    EXPECT_EQ(h.undo("ab"), "a");
    EXPECT_FALSE(h.last_kind);
    EXPECT_EQ(h.redo("a"), "ab");
    EXPECT_FALSE(h.redo("ab"));
    // After an undo, typing starts a new step and ends the redo chain.
    EXPECT_EQ(h.undo("ab"), "a");
    h.record(EditKind::Typing, "a");
    EXPECT_TRUE(h.redo_stack.empty());
    // The undo before had emptied the stack, so this one entry is the new step.
    EXPECT_EQ(h.undo_stack.size(), 1u);
    h.record(EditKind::Typing, "ax");
    EXPECT_EQ(h.undo_stack.size(), 1u);
    // The owner ends a run of typing by hand.
    h.last_kind.reset();
    h.record(EditKind::Typing, "axy");
    EXPECT_EQ(h.undo_stack.size(), 2u);
}

TEST(History, TypingIntoAFlowUndoesInOneStep) {
    using Flow = std::vector<Paragraph>;
    History<Flow> h(200);
    Flow f = testing::flow({"ab"});
    const Flow start = f;
    std::size_t caret = 2;
    for (char c : std::string("xyz")) {
        // The snapshot is taken before the insertion; the other way round, undo would give back
        // text that already holds the first keystroke.
        h.record_with(EditKind::Typing, [&] { return f; });
        caret = insert(f, caret, std::string(1, c), {});
    }
    const Flow typed = f;
    h.record_with(EditKind::Deleting, [&] { return f; });
    delete_range(f, 4, 5);
    h.record_with(EditKind::Deleting, [&] { return f; });
    delete_range(f, 3, 4);
    EXPECT_EQ(f[0].text(), "abx");

    auto back = h.undo(f);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == typed);  // both deletions in one step
    back = h.undo(*back);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == start);  // all three keystrokes in one step
    EXPECT_FALSE(h.undo(*back));
    // Two undos left abx and then abxyz on the redo stack, so the first redo returns the typed
    // text, not the state after the deletions.
    auto again = h.redo(start);
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again == typed);
}

}  // namespace
}  // namespace kavrin_core::document::edit
