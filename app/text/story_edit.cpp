/*
 * Runs an editable story for one frame: it lays the text out, turns clicks and drags into a
 * cursor, applies keyboard and clipboard events to the buffer, lays out again if the text changed,
 * then paints selection, text and caret. What must outlast the frame (cursor, undo and redo, blink
 * time) sits in the context's temporary store under the story's id, where the free functions such
 * as select and push_undo_step reach it too. Positions are character offsets, turned into bytes at
 * the buffer. Rows describe the text as it was laid out, so an edit makes them stale until the
 * layouter runs again.
 */
#include "app/text/story_edit.h"

#include <algorithm>

#include <imgui_internal.h>

#include "app/text/blink.h"
#include "app/text/paint.h"
#include "core/document/edit/chars.h"
#include "core/document/edit/flow.h"
#include "core/document/unicode.h"

namespace kavrin_desktop::text {

namespace {

namespace edit = kavrin_core::document::edit;

constexpr ImU32 kSelection = IM_COL32(37, 99, 235, 70);
// Each step holds the whole text, so the count is bounded; the oldest step goes first.
constexpr std::size_t kUndoLimit = 200;

// Decides which edits share an undo step: a run of Typing or of Deleting makes one, Other opens a
// new one each time, and None makes the next edit open its own whatever it is.
enum class EditKind : std::uint8_t { None, Typing, Deleting, Other };

// The text and cursor as they stood before an edit, so restoring brings back the selection as
// well.
struct Snapshot {
    std::string text;
    CursorRange cursor;
};

// Kept by id between frames. The cursor can be set from outside before the story is drawn, so it
// may lie past the end of the text until it is clamped. desired_x is the column, in the galley's
// coordinates, that a run of vertical moves aims for even across shorter rows.
struct State {
    CursorRange cursor;
    bool shown = false;
    bool focus_request = false;
    std::optional<float> desired_x;
    std::vector<Snapshot> undo;
    std::vector<Snapshot> redo;
    EditKind last_kind = EditKind::None;
    double blink_since = 0.0;  // the caret's last move: it shows from then on for half a second
};

bool is_word(char32_t c) { return edit::is_word_char(c); }

// Moves read the text near the caret only, a window at a time, widening it
// while the boundary sought lies beyond: a key never reads a long story whole.
constexpr std::size_t kWindow = 256;

std::vector<char32_t> chars_of(const TextBuffer& b, std::size_t start, std::size_t end) {
    return decode_chars(b.text_between(start, end));
}

// The start of the word left of `at` (past the non-word characters before it).
std::size_t word_left_of(const TextBuffer& b, std::size_t at) {
    // The window grows 256, 1024, 4096 and so on until the boundary is certain.
    for (std::size_t span = kWindow;; span *= 4) {
        const std::size_t from = at > span ? at - span : 0;
        const auto t = chars_of(b, from, at);
        std::size_t i = t.size();
        while (i > 0 && !is_word(t[i - 1])) --i;
        while (i > 0 && is_word(t[i - 1])) --i;
        // Stopping at 0 in a window that starts inside the text proves nothing, as the word may
        // begin earlier, so a wider one is read. In "foo bar", from 7 this gives 4, and from 4 it
        // passes the space and gives 0.
        if (i > 0 || from == 0) return from + i;
    }
}

// The end of the word right of `at` (past the non-word characters after it).
std::size_t word_right_of(const TextBuffer& b, std::size_t at, std::size_t len) {
    for (std::size_t span = kWindow;; span *= 4) {
        const std::size_t to = std::min(len, at + span);
        const auto t = chars_of(b, at, to);
        std::size_t i = 0;
        while (i < t.size() && !is_word(t[i])) ++i;
        while (i < t.size() && is_word(t[i])) ++i;
        // Reaching the window's end settles the word just when the text ends there too. In "foo
        // bar", from 3 it passes the space and gives 7.
        if (i < t.size() || to >= len) return at + i;
    }
}

// The word at `at`, as double-clicking selects it.
edit::CharRange word_around(const TextBuffer& b, std::size_t at, std::size_t len) {
    for (std::size_t span = kWindow;; span *= 4) {
        const std::size_t from = at > span ? at - span : 0;
        const std::size_t to = std::min(len, at + span);
        const edit::CharRange w = edit::word_at(b.text_between(from, to), at - from);
        // A word touching a window edge that is not an edge of the text may go on beyond it, so it
        // is looked up again in a wider window.
        const bool cut = (w.start == 0 && from > 0) || (w.end == to - from && to < len);
        if (!cut) return {from + w.start, from + w.end};
    }
}

// The start of the line holding `at`.
std::size_t line_start(const TextBuffer& b, std::size_t at) {
    for (std::size_t span = kWindow;; span *= 4) {
        const std::size_t from = at > span ? at - span : 0;
        const auto t = chars_of(b, from, at);
        std::size_t i = t.size();
        while (i > 0 && t[i - 1] != U'\n') --i;
        // The result is the offset just after the line feed before `at`, or 0 on the first line.
        // Wrapping plays no part here.
        if (i > 0 || from == 0) return from + i;
    }
}

// The end of a row where the caret can stand: before a wrapped row's trailing space.
std::size_t row_end(const Galley& g, std::size_t row) {
    const Row& r = g.rows[row];
    std::size_t col = r.glyphs.size();
    // The offset past a wrapped row's last glyph is already the start of the next row, so End
    // would jump down a row; 10 glyphs give column 9. The last row and rows ending in a line feed
    // have no such clash.
    if (!r.ends_with_newline && row + 1 < g.rows.size() && col > 0) --col;
    return g.row_start(row) + col;
}

// Applies one frame's events, in order, to the buffer and the kept state. It holds references, the
// caller's galley pointer among them, so rows laid out here are the ones the caller goes on with.
class Editor {
public:
    Editor(Context& ctx, TextBuffer& buffer, State& state, const StoryEditOptions& options,
           const Layouter& layouter, std::shared_ptr<const Galley>& galley)
        : ctx_(ctx), buffer_(buffer), state_(state), options_(options), layouter_(layouter), galley_(galley) {}

    // Applies the frame's key, text and clipboard events; true when the caret moved.
    bool handle_events() {
        // Gathers whether any event acted on the cursor or the text; the caller restarts the blink
        // and scrolls the caret into view by it.
        bool moved = false;
        for (const Event& e : ctx_.input().events()) {
            switch (e.kind) {
                case Event::Kind::Text:
                    moved |= type(e.text);
                    break;
                case Event::Kind::Copy:
                case Event::Kind::Cut:
                    // With nothing selected the clipboard keeps what it had. A cut copies before
                    // it erases, and on a read-only buffer it still copies.
                    if (!state_.cursor.empty()) {
                        ctx_.input().clipboard().set(buffer_.text_between(state_.cursor.min(), state_.cursor.max()));
                        if (e.kind == Event::Kind::Cut) moved |= erase(state_.cursor.min(), state_.cursor.max(), EditKind::Other);
                    }
                    break;
                case Event::Kind::Paste:
                    // Pasted text skips the filter typed text goes through, so its line feeds and
                    // tabs stay.
                    moved |= replace_selection(e.text, EditKind::Other);
                    break;
                case Event::Kind::Key:
                    if (e.pressed) {
                        // Text and paste events need just the cursor, so the new layout waits for
                        // a key press, and several edits in a row share it. Key handling also
                        // takes the text's length from the rows, and old ones would clamp the
                        // caret wrongly.
                        if (stale_) {
                            // Moves after an edit of the same frame go by the new rows. The old
                            // ones go first: a layouter may lay the new ones into their room.
                            galley_.reset();
                            galley_ = layouter_(options_.width);
                            stale_ = false;
                        }
                        moved |= key(e, *galley_);
                    }
                    break;
                default:
                    break;
            }
        }
        return moved;
    }

    bool edited() const { return edited_; }
    bool stale() const { return stale_; }

private:
    // Call it before the buffer changes, since it saves the present text and cursor. Typing "abc"
    // a letter at a time saves one step, the text before "a". Moving the caret leaves last_kind
    // alone, so it does not split a step. A fresh edit also drops the redo steps, which no longer
    // follow from the text.
    void remember(EditKind kind) {
        if (!options_.undo) return;
        if (kind == EditKind::Other || kind != state_.last_kind) {
            state_.undo.push_back({std::string(buffer_.as_str()), state_.cursor});
            if (state_.undo.size() > kUndoLimit) state_.undo.erase(state_.undo.begin());
        }
        state_.redo.clear();
        state_.last_kind = kind;
    }

    bool replace_selection(std::string_view text, EditKind kind) {
        if (!buffer_.is_mutable()) return false;
        remember(kind);
        // Taken first because it is both where the selection is removed and where the new text
        // goes in. The caret then lands after the inserted characters, with nothing selected.
        const std::size_t at = state_.cursor.min();
        if (!state_.cursor.empty()) buffer_.delete_char_range(at, state_.cursor.max());
        const std::size_t n = buffer_.insert_text(text, at);
        state_.cursor = {at + n, at + n};
        edited_ = stale_ = true;
        state_.desired_x.reset();
        return true;
    }

    // Drops control bytes, leaving Enter and Tab to their key events. Bytes of multi-byte UTF-8
    // characters are 0x80 or above and pass. If nothing remains, the selection is left as it was.
    bool type(std::string_view text) {
        std::string clean;
        for (char c : text)
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
        return !clean.empty() && replace_selection(clean, EditKind::Typing);
    }

    bool erase(std::size_t start, std::size_t end, EditKind kind) {
        // An empty range stops before remember(), so Backspace at the start of the text or Delete
        // at its end adds no undo step and keeps the redo steps.
        if (!buffer_.is_mutable() || start >= end) return false;
        remember(kind);
        buffer_.delete_char_range(start, end);
        state_.cursor = {start, start};
        edited_ = stale_ = true;
        state_.desired_x.reset();
        return true;
    }

    // Swaps the whole text through the buffer's own methods. Setting the kind to None keeps typing
    // after an undo from joining the step before it.
    void restore(const Snapshot& s) {
        const std::size_t len = edit::count_chars(buffer_.as_str());
        buffer_.delete_char_range(0, len);
        buffer_.insert_text(s.text, 0);
        state_.cursor = s.cursor;
        edited_ = stale_ = true;
        state_.last_kind = EditKind::None;
    }

    // The present state goes onto the opposite stack before the saved one replaces it, so the two
    // directions mirror each other: with "ab" shown and "a" saved, undo shows "a" and keeps "ab"
    // for redo. It bypasses remember(), which would clear the redo steps.
    bool undo(bool redo) {
        auto& from = redo ? state_.redo : state_.undo;
        auto& to = redo ? state_.undo : state_.redo;
        if (from.empty() || !buffer_.is_mutable()) return false;
        to.push_back({std::string(buffer_.as_str()), state_.cursor});
        const Snapshot s = std::move(from.back());
        from.pop_back();
        restore(s);
        return true;
    }

    // Extending leaves the anchor in place, so the selection grows or shrinks from it; otherwise
    // both ends meet at `to`.
    void move_to(std::size_t to, bool extend) {
        state_.cursor.caret = to;
        if (!extend) state_.cursor.anchor = to;
    }

    // Finds the offset a number of rows away, or `pixels` away when that is not zero. The first
    // move of a run takes the caret's x and later ones reuse it, so passing a short row does not
    // lose the column.
    std::size_t vertical(const Galley& g, int rows, float pixels) {
        const ImRect caret = g.caret_rect(state_.cursor.caret);
        const RowCursor rc = g.cursor_of(state_.cursor.caret);
        const float x = state_.desired_x.value_or(caret.Min.x);
        state_.desired_x = x;
        if (pixels != 0.0f) return g.offset_at(ImVec2(x, caret.GetCenter().y + pixels));
        const long target = static_cast<long>(rc.row) + rows;
        // Going up from the first row lands at the start of the text, and down from the last row
        // at its end.
        if (target < 0) return 0;
        if (target >= static_cast<long>(g.rows.size())) return g.chars;
        const Row& from = g.rows[rc.row];
        const Row& to = g.rows[static_cast<std::size_t>(target)];
        // A row in another column of pages: keep the place relative to the row's side.
        const bool other_column = to.rect.Max.x < from.rect.Min.x || to.rect.Min.x > from.rect.Max.x;
        // For example, x 80 in a row starting at 50 becomes 430 in a row starting at 400. Storing
        // it makes the next move go on in the new column.
        const float tx = other_column ? x - from.rect.Min.x + to.rect.Min.x : x;
        state_.desired_x = tx;
        return g.offset_in_row(static_cast<std::size_t>(target), tx);
    }

    bool key(const Event& e, const Galley& g) {
        const bool shift = e.mods.shift;
        const bool ctrl = e.mods.command;
        const std::size_t len = g.chars;
        // A reference to the kept cursor, so move_to and the edits below change it too. It is
        // clamped first because the text may have become shorter since the cursor was set.
        CursorRange& c = state_.cursor;
        c.caret = std::min(c.caret, len);
        c.anchor = std::min(c.anchor, len);
        const bool keep_x = e.key == Key::ArrowUp || e.key == Key::ArrowDown || e.key == Key::PageUp ||
                            e.key == Key::PageDown;
        // Any other key press ends the run of vertical moves, so the next one starts from the
        // caret's own x.
        if (!keep_x) state_.desired_x.reset();
        switch (e.key) {
            case Key::ArrowLeft:
                // A plain arrow with a selection drops it and goes to its near edge without a
                // further step: with 3 to 8 selected, Left gives 3 and Right gives 8. With the
                // command key it moves by a word from the caret instead.
                if (!shift && !c.empty() && !ctrl) move_to(c.min(), false);
                else move_to(ctrl ? word_left_of(buffer_, c.caret) : g.step_left(c.caret), shift);
                return true;
            case Key::ArrowRight:
                if (!shift && !c.empty() && !ctrl) move_to(c.max(), false);
                else move_to(ctrl ? word_right_of(buffer_, c.caret, len) : g.step_right(c.caret), shift);
                return true;
            case Key::ArrowUp:
                move_to(vertical(g, -1, 0.0f), shift);
                return true;
            case Key::ArrowDown:
                move_to(vertical(g, 1, 0.0f), shift);
                return true;
            case Key::PageUp:
                move_to(vertical(g, 0, -options_.page_step), shift);
                return true;
            case Key::PageDown:
                move_to(vertical(g, 0, options_.page_step), shift);
                return true;
            case Key::Home:
                // Home and End go by the row as shown, so in a wrapped paragraph they stop at the
                // wrap; with the command key they go to the ends of the text.
                move_to(ctrl ? 0 : g.row_start(g.cursor_of(c.caret).row), shift);
                return true;
            case Key::End:
                move_to(ctrl ? len : row_end(g, g.cursor_of(c.caret).row), shift);
                return true;
            case Key::A:
                if (ctrl) {
                    c = {0, len};
                    return true;
                }
                return false;
            case Key::Z:
                if (ctrl && options_.undo) return undo(shift);
                return false;
            case Key::Y:
                if (ctrl && options_.undo) return undo(true);
                return false;
            case Key::Backspace:
                // A selection is erased as it is, even with the command key held; the word or
                // single character counts just for a bare caret.
                if (!c.empty()) return erase(c.min(), c.max(), EditKind::Deleting);
                return erase(ctrl ? word_left_of(buffer_, c.caret) : (c.caret > 0 ? c.caret - 1 : 0), c.caret,
                             EditKind::Deleting);
            case Key::Delete:
                if (!c.empty()) return erase(c.min(), c.max(), EditKind::Deleting);
                return erase(c.caret, ctrl ? word_right_of(buffer_, c.caret, len) : std::min(c.caret + 1, len),
                             EditKind::Deleting);
            case Key::Enter:
                return !ctrl && replace_selection("\n", EditKind::Typing);
            case Key::Tab: {
                if (ctrl) return false;
                if (!shift) return replace_selection("\t", EditKind::Typing);
                // One leading tab, or up to four leading spaces, of the caret's line.
                const std::size_t start = line_start(buffer_, c.caret);
                const auto head = chars_of(buffer_, start, std::min(start + 4, len));
                std::size_t n = 0;
                if (!head.empty() && head[0] == U'\t') n = 1;
                else
                    while (n < head.size() && head[n] == U' ') ++n;
                if (n == 0 || !buffer_.is_mutable()) return false;
                const CursorRange before = c;
                // Saved after the checks above, so a line with no indent or a read-only buffer
                // adds no step, and before the deletion, so the step holds the indented text.
                remember(EditKind::Other);
                buffer_.delete_char_range(start, start + n);
                // Keeps both ends on the same characters. With 4 spaces removed at 10, offset 17
                // becomes 13, 12 lay inside them and becomes 10, and 5 stays.
                auto shift_back = [&](std::size_t p) { return p >= start + n ? p - n : std::min(p, start); };
                c = {shift_back(before.anchor), shift_back(before.caret)};
                edited_ = stale_ = true;
                return true;
            }
            default:
                return false;
        }
    }

    Context& ctx_;
    TextBuffer& buffer_;
    State& state_;
    const StoryEditOptions& options_;
    const Layouter& layouter_;
    std::shared_ptr<const Galley>& galley_;
    bool edited_ = false;
    bool stale_ = false;
};

// Fills the selected part of each row. `at` is the galley's origin on screen, and the offsets must
// belong to the same text as its rows.
void paint_selection_rows(ImDrawList* list, ImVec2 at, const Galley& g, CursorRange c) {
    if (c.empty()) return;
    // Rows off the clip draw nothing: their glyphs, which a long text lays out again when asked, stay unasked.
    const ImVec4 clip = list->_ClipRectStack.Size ? list->_ClipRectStack.back() : ImVec4(-1e9f, -1e9f, 1e9f, 1e9f);
    std::size_t start = 0;
    for (const Row& r : g.rows) {
        // Rows carry no offset of their own, so it is summed from the row lengths, and rows
        // outside the clip must be counted too.
        const std::size_t end = start + r.char_count();
        const std::size_t a = std::max(start, c.min());
        const std::size_t b = std::min(end, c.max());
        if (at.y + r.rect.Min.y > clip.w || at.y + r.rect.Max.y < clip.y) {
            // nothing of it shows
        } else if (a < b || (a == b && r.glyphs.empty() && c.min() <= start && end <= c.max() && end > start)) {
            auto x_of = [&](std::size_t off) {
                const std::size_t col = off - start;
                // An offset past the last glyph, such as that of the line feed, takes the right
                // edge of the last glyph, or 0 on an empty row.
                if (col < r.glyphs.size()) return r.glyphs[col].x;
                return r.glyphs.empty() ? 0.0f : r.glyphs.back().x + r.glyphs.back().advance;
            };
            float x1 = x_of(b);
            // Without it a selected empty line would have no width: both ends give 0, and this
            // makes it 4 px wide.
            if (b == end && r.ends_with_newline) x1 += 4.0f;  // the line feed shows as a sliver
            list->AddRectFilled(ImVec2(at.x + r.rect.Min.x + x_of(a), at.y + r.rect.Min.y),
                                ImVec2(at.x + r.rect.Min.x + x1, at.y + r.rect.Max.y), kSelection);
        }
        start = end;
    }
}

}  // namespace

// Offsets count characters, not bytes: in "éa" with a two-byte é, the range 0 to 1 returns both
// bytes. A reversed range gives an empty string.
std::string TextBuffer::text_between(std::size_t start, std::size_t end) const {
    const std::string_view s = as_str();
    const std::size_t b0 = edit::byte_of(s, start);
    const std::size_t b1 = edit::byte_of(s, std::max(start, end));
    return std::string(s.substr(b0, b1 - b0));
}

std::size_t StringBuffer::insert_text(std::string_view text, std::size_t at) {
    if (!editable_) return 0;
    text_.insert(edit::byte_of(text_, at), text);
    // The count is in characters because the editor moves the caret by it; a read-only buffer
    // returns 0 and the caret stays.
    return edit::count_chars(text);
}

void StringBuffer::delete_char_range(std::size_t start, std::size_t end) {
    if (!editable_ || start >= end) return;
    const std::size_t b0 = edit::byte_of(text_, start);
    const std::size_t b1 = edit::byte_of(text_, end);
    text_.erase(b0, b1 - b0);
}

// Works before the story is first drawn, as the state is created on demand. The offsets are stored
// unchecked and clamped to the text when story_edit runs, which also takes the keyboard for the
// story.
void select(Context& ctx, ImGuiID id, std::size_t start, std::size_t end) {
    State& s = ctx.temp().get_or_default<State>(id);
    s.cursor = {start, end};
    s.focus_request = true;
    s.desired_x.reset();
}

std::optional<CursorRange> selection(Context& ctx, ImGuiID id) {
    // A state may exist through select alone, so nothing is reported until the story has been
    // drawn once.
    if (State* s = ctx.temp().get<State>(id); s && s->shown) return s->cursor;
    return std::nullopt;
}

// For a change made outside the editor: `before` is the text ahead of it, and the step takes the
// cursor stored at the time of the call. Later typing starts a step of its own.
void push_undo_step(Context& ctx, ImGuiID id, std::string before) {
    State& s = ctx.temp().get_or_default<State>(id);
    s.undo.push_back({std::move(before), s.cursor});
    if (s.undo.size() > kUndoLimit) s.undo.erase(s.undo.begin());
    s.redo.clear();
    s.last_kind = EditKind::None;
}

// Drops the cursor, the pending focus request and all undo and redo steps; the next use of the id
// starts afresh.
void forget(Context& ctx, ImGuiID id) { ctx.temp().remove(id); }

// Hands a pending request over once. Clearing it means story_edit will not take the focus for it
// afterwards, though the cursor stays set.
std::optional<CursorRange> take_select_request(Context& ctx, ImGuiID id) {
    State* s = ctx.temp().get<State>(id);
    if (!s || !s->focus_request) return std::nullopt;
    s->focus_request = false;
    return s->cursor;
}

std::size_t word_left(const TextBuffer& buffer, std::size_t at) { return text::word_left_of(buffer, at); }
std::size_t word_right(const TextBuffer& buffer, std::size_t at, std::size_t len) {
    return text::word_right_of(buffer, at, len);
}
std::pair<std::size_t, std::size_t> word_near(const TextBuffer& buffer, std::size_t at, std::size_t len) {
    const auto w = text::word_around(buffer, at, len);
    return {w.start, w.end};
}
void paint_selection(ImDrawList* list, ImVec2 at, const Galley& galley, CursorRange range) {
    text::paint_selection_rows(list, at, galley, range);
}

// The order matters: the mouse is read against rows that match the buffer, focus is settled next
// so that a click and the keys after it work in the same frame, and painting comes last, from the
// final rows.
StoryEditOutput story_edit(Context& ctx, TextBuffer& buffer, const Layouter& layouter,
                           const StoryEditOptions& options) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    State& state = ctx.temp().get_or_default<State>(options.id);
    StoryEditOutput out;
    out.text_pos = window->DC.CursorPos;
    std::shared_ptr<const Galley> galley = layouter(options.width);

    // The item covers the full width and minimum height even if the text is smaller, so a click in
    // the blank part still places the caret.
    const ImVec2 size(std::max(options.width, galley->rect.Max.x), std::max({galley->rect.Max.y, options.min_height, 1.0f}));
    const ImRect rect(out.text_pos, ImVec2(out.text_pos.x + size.x, out.text_pos.y + size.y));
    ImGui::ItemSize(rect);
    // Being out of view skips the painting alone; a story scrolled away goes on taking keys, and
    // the caret can be scrolled back.
    const bool visible = ImGui::ItemAdd(rect, options.id);
    ctx.note_item(options.id, rect);
    out.response.id = options.id;
    out.response.rect = rect;
    state.shown = true;

    if (state.focus_request) {
        state.blink_since = g.Time;
        ImGui::SetActiveID(options.id, window);
        ImGui::SetFocusID(options.id, window);
        ImGui::FocusWindow(window);
        state.focus_request = false;
    }
    ImGuiIO& io = ImGui::GetIO();
    bool moved = false;
    if (options.interactive) {
        const bool hovered = ImGui::ItemHoverable(rect, options.id);
        out.response.hovered = hovered;
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
        // Rows are placed from the text's own origin, so the pointer is moved into their
        // coordinates before asking for an offset.
        const ImVec2 local(io.MousePos.x - out.text_pos.x, io.MousePos.y - out.text_pos.y);
        if (hovered && io.MouseClicked[0]) {
            ImGui::SetActiveID(options.id, window);
            ImGui::SetFocusID(options.id, window);
            ImGui::FocusWindow(window);
            const std::size_t at = galley->offset_at(local);
            out.response.clicked = true;
            out.response.pointer = io.MousePos;
            // A second click selects the word; a third counts 3 and places the caret again, as a
            // single one does.
            if (io.MouseClickedCount[0] == 2) {
                const auto w = word_around(buffer, at, galley->chars);
                state.cursor = {w.start, w.end};
                out.response.double_clicked = true;
            } else {
                state.cursor.caret = at;
                // With Shift the anchor stays, so the click extends the selection.
                if (!io.KeyShift) state.cursor.anchor = at;
            }
            state.desired_x.reset();
            state.blink_since = g.Time;
        } else if (g.ActiveId == options.id && io.MouseDown[0] && !io.MouseClicked[0] &&
                   io.MouseDragMaxDistanceSqr[0] > 1.0f && io.MouseClickedCount[0] < 2) {
            // A drag moves the caret end alone. It needs more than a pixel of travel, and a double
            // click is left out, so a slight shake of the hand does not undo the word selection.
            state.cursor.caret = galley->offset_at(local);
        }
        if (hovered && io.MouseClicked[1]) {
            out.response.secondary_clicked = true;
            out.response.pointer = io.MousePos;
        }
        // A press anywhere outside gives the keyboard up, and the caret and selection are no
        // longer drawn.
        if (g.ActiveId == options.id && io.MouseClicked[0] && !hovered) ImGui::ClearActiveID();
    }
    out.has_focus = g.ActiveId == options.id;
    if (out.has_focus) {
        ImGui::KeepAliveID(options.id);
        // Keeping the keyboard must not keep the mouse: a press on another control
        // (a toolbar button drawn before this story) goes to that control.
        g.ActiveIdAllowOverlap = !io.MouseDown[0];
        g.ActiveIdUsingKeyInputMask = ~static_cast<ImU64>(0);  // the toolkit's navigation leaves our keys alone
        g.WantTextInputNextFrame = 1;
        // A story that is not interactive can still hold the focus and show its caret, but its
        // events are not applied here.
        if (options.interactive) {
            Editor editor(ctx, buffer, state, options, layouter, galley);
            moved = editor.handle_events();
            out.response.changed = editor.edited();
            if (moved || editor.edited()) state.blink_since = g.Time;
            // Edits after the last key press have not been laid out yet. Doing it here lets the
            // clamp, the returned galley and the painting all go by the final text.
            if (editor.stale()) {
                galley.reset();
                galley = layouter(options.width);
            }
        }
    }
    const std::size_t len = galley->chars;
    // Covers offsets set through select and text that became shorter, before anything looks the
    // caret up in the rows.
    state.cursor.caret = std::min(state.cursor.caret, len);
    state.cursor.anchor = std::min(state.cursor.anchor, len);
    out.cursor = state.cursor;
    out.galley = galley;
    out.response.has_focus = out.has_focus;

    if (visible) {
        ImDrawList* list = window->DrawList;
        // Painted before the text so that the glyphs stay on top of the tint.
        if (out.has_focus) paint_selection_rows(list, out.text_pos, *galley, state.cursor);
        paint_galley(list, out.text_pos, *galley, ctx, &options.fields);
        if (out.has_focus && caret_shown(g.Time, state.blink_since)) {
            const ImRect c = galley->caret_rect(state.cursor.caret);
            list->AddLine(ImVec2(out.text_pos.x + c.Min.x, out.text_pos.y + c.Min.y),
                          ImVec2(out.text_pos.x + c.Min.x, out.text_pos.y + c.Max.y), options.caret, 1.5f);
        }
    }
    // Asks for a frame at the next blink change, so the caret goes on blinking without any input.
    if (out.has_focus) ctx.request_repaint_after(until_blink(g.Time, state.blink_since));
    // Limited to moves by keys and edits: a click lands on something in view, and scrolling then
    // would pull the text from under the pointer.
    if (moved && out.has_focus) {
        // The caret, when out of view, scrolled to the middle of it.
        const ImRect c = galley->caret_rect(state.cursor.caret);
        const float y = out.text_pos.y + c.GetCenter().y;
        // Compared in screen coordinates, while the scroll call takes a position within the
        // window, hence the subtraction. With a view from 100 to 500, a caret at 620 is brought to
        // the middle and one at 480 scrolls nothing.
        if (y < window->InnerRect.Min.y || y > window->InnerRect.Max.y)
            ImGui::SetScrollFromPosY(y - window->Pos.y, 0.5f);
    }
    return out;
}

}  // namespace kavrin_desktop::text
