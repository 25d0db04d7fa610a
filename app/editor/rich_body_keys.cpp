// The caret keys that leave one story of the body for another: the body is
// cut into flows and table cells, each its own text widget, yet Ctrl+Home and
// Ctrl+End reach the whole body's ends and the arrows cross table edges.
#include <algorithm>

#include "app/editor/rich.h"
#include "app/text/input.h"
#include "core/document/edit/chars.h"

namespace kavrin_desktop::editor::rich {

namespace edit = kavrin_core::document::edit;

namespace {

// A press of `key` with Ctrl as given and neither Shift nor Alt: a selecting
// press stays with the story's own widget.
bool bare_press(const text::InputFrame& input, text::Key key, bool command) {
    return std::ranges::any_of(input.events(), [&](const text::Event& e) {
        return e.kind == text::Event::Kind::Key && e.pressed && e.key == key && e.mods.command == command &&
               !e.mods.shift && !e.mods.alt;
    });
}

}  // namespace

void RichEditor::body_keys(text::InputFrame& input) {
    if (!focus || selection.first != selection.second) return;
    // Most frames press none of these: the stories and texts below are not looked at then.
    const bool any = std::ranges::any_of(input.events(), [](const text::Event& e) {
        using text::Key;
        return e.kind == text::Event::Kind::Key && e.pressed &&
               (e.key == Key::Home || e.key == Key::End || e.key == Key::ArrowLeft || e.key == Key::ArrowRight ||
                e.key == Key::ArrowUp || e.key == Key::ArrowDown);
    });
    if (!any) return;
    const auto* cell = std::get_if<StoryId::Cell>(&focus->kind);
    if (!cell && !std::holds_alternative<StoryId::Flow>(focus->kind)) return;
    std::vector<StoryId> body = stories();
    std::erase_if(body, [](const StoryId& s) { return std::holds_alternative<StoryId::Note>(s.kind); });
    const auto here = std::ranges::find(body, *focus);
    if (here == body.end()) return;
    const auto index = static_cast<std::size_t>(here - body.begin());
    const std::size_t caret = selection.first;
    const std::size_t length = edit::count_chars(story_text(*focus));

    auto go = [&](text::Key key, bool command, const StoryId& to, bool at_end) {
        input.consume(command ? text::Modifiers{.command = true} : text::kNone, key);
        const std::size_t at = at_end ? edit::count_chars(story_text(to)) : 0;
        select_request = StorySelection{to, at, at};
        reveal_request = std::pair{to, at};
    };
    // A cell a merge from above covers shows the merge's text: the caret goes to the merge's cell.
    auto shown_cell = [&](StoryId to) {
        const auto* c = std::get_if<StoryId::Cell>(&to.kind);
        const auto* table = c ? std::get_if<doc::Table>(&document.blocks[c->block]) : nullptr;
        if (!table || !doc::covered_by_merge(*table, c->row, c->col)) return to;
        const std::size_t g = table->rows[c->row].column_of(c->col);
        for (std::size_t r = c->row; r-- > 0;) {
            const auto k = table->rows[r].cell_at(g);
            if (k && !table->rows[r].cells[*k].merged_above) return StoryId{StoryId::Cell{c->block, r, *k}};
        }
        return to;
    };
    // The story after (before) the current one, past the rest of its table's
    // cells when `leave_table` is set.
    auto neighbour = [&](bool forward, bool leave_table) -> std::optional<StoryId> {
        std::size_t i = index;
        while (forward ? i + 1 < body.size() : i > 0) {
            i = forward ? i + 1 : i - 1;
            const auto* c = std::get_if<StoryId::Cell>(&body[i].kind);
            if (!leave_table || !cell || !c || c->block != cell->block) {
                const StoryId to = shown_cell(body[i]);
                if (to != *focus) return to;
            }
        }
        return std::nullopt;
    };
    // The cell of the next (previous) row in the same grid column, when the table has one; down
    // from a merge, the row after the rows it covers.
    auto row_step = [&](bool down) -> std::optional<StoryId> {
        const auto* table = std::get_if<doc::Table>(&document.blocks[cell->block]);
        if (!table || cell->row >= table->rows.size()) return std::nullopt;
        const std::size_t span = down ? doc::rows_covered(*table, cell->row, cell->col) : 1;
        if (down ? cell->row + span >= table->rows.size() : cell->row == 0) return std::nullopt;
        const std::size_t row = down ? cell->row + span : cell->row - 1;
        if (table->rows[row].cells.empty()) return std::nullopt;
        const auto at = cell->col < table->rows[cell->row].cells.size()
                            ? table->rows[row].cell_at(table->rows[cell->row].column_of(cell->col))
                            : std::nullopt;
        return shown_cell(StoryId{StoryId::Cell{cell->block, row, at ? *at : table->rows[row].cells.size() - 1}});
    };

    if (bare_press(input, text::Key::Home, true) && index > 0) return go(text::Key::Home, true, body.front(), false);
    if (bare_press(input, text::Key::End, true) && index + 1 < body.size())
        return go(text::Key::End, true, body.back(), true);
    if (bare_press(input, text::Key::ArrowRight, false) && caret >= length)
        if (const auto next = neighbour(true, false)) return go(text::Key::ArrowRight, false, *next, false);
    if (bare_press(input, text::Key::ArrowLeft, false) && caret == 0)
        if (const auto previous = neighbour(false, false)) return go(text::Key::ArrowLeft, false, *previous, true);

    // Up and down leave the story from its first and last rows, as laid out in the last frame.
    const auto shown = std::ranges::find_if(frame.shown, [&](const ShownStory& s) { return s.story == *focus; });
    if (shown == frame.shown.end() || shown->galley->rows.empty()) return;
    const std::size_t row = shown->galley->cursor_of(caret).row;
    if (bare_press(input, text::Key::ArrowDown, false) && row + 1 >= shown->galley->rows.size()) {
        const auto next = cell ? row_step(true) : std::nullopt;
        if (next) return go(text::Key::ArrowDown, false, *next, false);
        if (const auto after = neighbour(true, true)) return go(text::Key::ArrowDown, false, *after, false);
    }
    if (bare_press(input, text::Key::ArrowUp, false) && row == 0) {
        const auto previous = cell ? row_step(false) : std::nullopt;
        if (previous) return go(text::Key::ArrowUp, false, *previous, true);
        if (const auto before = neighbour(false, true)) return go(text::Key::ArrowUp, false, *before, true);
    }
}

}  // namespace kavrin_desktop::editor::rich
