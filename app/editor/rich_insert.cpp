// Insertions at the caret, list levels and table structure.
#include <algorithm>

#include "app/editor/rich.h"
#include "core/document/edit/chars.h"
#include "core/document/edit/flow.h"
#include "core/document/edit/lists.h"
#include "core/document/edit/text_edit.h"
#include "core/document/unicode.h"

namespace kavrin_desktop::editor::rich {

namespace edit = kavrin_core::document::edit;

// Replaces the selection, or inserts at the caret when the selection is empty. The style is read
// before the edit, since it describes the selection about to be replaced. The caret moves to the
// end of the new text only when with_story found the story.
void RichEditor::insert_text(std::string_view text) {
    if (!focus) return;
    const RunStyle style = selection_style();
    record_first();
    std::size_t end = 0;
    const bool found = with_story(*focus, [&](std::vector<Paragraph>& ps) {
        end = edit::replace(ps, selection.first, selection.second, text, style);
    });
    if (found) select_request = StorySelection{*focus, end, end};
}

// Deletes the selection first, so the run goes in where the selection started. `end` starts at
// that offset and keeps it if the edit callback doesn't run.
void RichEditor::insert_atom(const doc::Run& run) {
    if (!focus) return;
    record_first();
    std::size_t end = selection.first;
    with_story(*focus, [&](std::vector<Paragraph>& ps) {
        edit::delete_range(ps, selection.first, selection.second);
        end = edit::insert_atom(ps, selection.first, run);
    });
    select_request = StorySelection{*focus, end, end};
}

void RichEditor::insert_link(std::string_view text, std::string_view address) {
    const std::string_view trimmed = kavrin_core::document::unicode::trim_white_space(address);
    if (trimmed.empty()) return;
    const doc::Symbol link = doc::Symbol::intern(trimmed);
    std::string_view inserted = text;
    // Without link text there are two cases: a selection keeps its text and gains the link, while
    // a bare caret gets the trimmed address itself as the visible text.
    if (text.empty()) {
        if (selection.first < selection.second) {
            change_runs(edit::StyleChange::Link{link});
            return;
        }
        inserted = trimmed;
    }
    if (!focus) return;
    RunStyle style = selection_style();
    style.link = link;
    record_first();
    std::size_t end = selection.first;
    with_story(*focus, [&](std::vector<Paragraph>& ps) {
        end = edit::replace(ps, selection.first, selection.second, inserted, style);
    });
    // The same style without the link is left pending at the caret, so that text typed straight
    // after the link does not extend it.
    RunStyle after = style;
    after.link.reset();
    pending_style = PendingStyle{*focus, end, after};
    select_request = StorySelection{*focus, end, end};
}

// Splits the flow at the end of the selection and puts the block between the halves; selected text
// is kept. With no body flow in focus, nothing is changed or recorded.
void RichEditor::insert_block(doc::Block block) {
    const auto* flow = focus ? std::get_if<StoryId::Flow>(&focus->kind) : nullptr;
    if (!flow) return;
    const std::size_t b = flow->block;
    const auto end = flow_end(b);
    if (!end) return;
    // Taken before the split, because with_flow already changes document.blocks.
    Snapshot before = snapshot_state();
    const std::size_t k = edit::with_flow(document.blocks, b, *end, [&](std::vector<Paragraph>& ps) {
        return edit::split_at(ps, selection.second);
    });
    record(std::move(before));
    // `k` counts from the flow's first block: a flow starting at block 3 with k = 2 puts the new
    // block at index 5. The clamp keeps the insertion iterator within the list.
    const std::size_t at = std::min(b + k, document.blocks.size());
    document.blocks.insert(document.blocks.begin() + static_cast<std::ptrdiff_t>(at), std::move(block));
    ensure_tail();
    // The caret goes to the start of the paragraph after the new block. If another kind of block
    // follows, focus and selection are left as they were.
    if (at + 1 < document.blocks.size() && std::holds_alternative<Paragraph>(document.blocks[at + 1])) {
        focus = StoryId::Flow{at + 1};
        select_request = StorySelection{*focus, 0, 0};
    }
}

// The caret must be in a body flow before the picture joins the list: a
// picture appended for a caret elsewhere would be shown by no run.
void RichEditor::insert_image(doc::Bytes data, std::string format) {
    const auto* flow = focus ? std::get_if<StoryId::Flow>(&focus->kind) : nullptr;
    if (!flow || !flow_end(flow->block)) return;
    doc::Image image = doc::Image::from_data(std::move(data), std::move(format));
    // Written as a negation so that a NaN width is turned away along with zero and negative ones,
    // before the division below.
    if (!(image.width > 0.0f)) return;
    const doc::PageSetup& page = document.section.page;
    // The floor of 36 keeps the scale positive even when the margins use up the page width.
    // Pictures are shrunk but not enlarged: with 468 available, a width of 936 gets scale 0.5, and
    // a width of 200 stays at 1.
    const float available = std::max(page.width - page.margins.left - page.margins.right, 36.0f);
    const float scale = std::min(available / image.width, 1.0f);
    image.width *= scale;
    image.height *= scale;
    // The run refers to its picture by index, so the count before push_back is the new picture's
    // index.
    const std::size_t n = document.images.size();
    document.images.push_back(std::move(image));
    Paragraph paragraph;
    paragraph.runs.push_back(doc::Run::image_run(n));
    paragraph.format.align = doc::Align::Center;
    insert_block(std::move(paragraph));
    selected_image = n;
}

// Puts the mark after the selected text, which stays, and then moves the caret into the new note.
// A caret already in a note is refused, so notes do not nest.
void RichEditor::insert_footnote() {
    if (!focus || std::holds_alternative<StoryId::Note>(focus->kind)) return;
    const std::size_t n = document.notes.size();
    record_first();
    doc::Note note;
    // One empty paragraph gives the caret a place to land at offset 0.
    note.paragraphs.emplace_back();
    document.notes.push_back(std::move(note));
    with_story(*focus, [&](std::vector<Paragraph>& ps) {
        edit::insert_atom(ps, selection.second, doc::Run::note_run(n));
    });
    open_note = n;
    select_request = StorySelection{StoryId::Note{n}, 0, 0};
}

void RichEditor::shift_level(std::int8_t delta) {
    if (!focus) return;
    const auto [from, to] = selection;
    if (const std::optional<FlowReach> reach = flow_reach(from, to)) {
        // In a body flow the step keeps the paragraphs the selection reaches, and is made only when
        // one of them changes level: tried first on copies of them.
        std::vector<Paragraph> trial;
        trial.reserve(reach->b.paragraph - reach->a.paragraph + 1);
        for (std::size_t k = reach->a.paragraph; k <= reach->b.paragraph; ++k)
            trial.push_back(std::get<Paragraph>(document.blocks[reach->start + k]));
        // Flow offset at which the first copied paragraph starts; subtracting it makes offsets
        // relative to `trial`. With from = 25, to = 40 and a.offset = 5, base is 20 and the trial
        // range is 5 to 20.
        const std::size_t base = from - reach->a.offset;
        if (edit::shift_list_level(trial, from - base, to - base, delta))
            change_flow(from, to, [&](std::vector<Paragraph>& ps, std::size_t first) {
                edit::shift_list_level(ps, from - first, to - first, delta);
            });
        select_request = StorySelection{*focus, from, to};
        return;
    }
    // Other stories are changed in place without a trial, so the earlier state is kept aside and
    // recorded only if a level changed.
    Snapshot before = snapshot_state();
    bool changed = false;
    with_story(*focus, [&](std::vector<Paragraph>& ps) {
        changed = edit::shift_list_level(ps, selection.first, selection.second, delta);
    });
    if (changed) record(std::move(before));
    select_request = StorySelection{*focus, selection.first, selection.second};
}

// Runs one structure change on the focused cell's table, then puts the caret at the start of a
// cell chosen for that change. An operation the table refuses records nothing and leaves the focus
// alone.
void RichEditor::table_command(std::uint8_t op) {
    const auto* cell = focus ? std::get_if<StoryId::Cell>(&focus->kind) : nullptr;
    if (!cell || cell->block >= document.blocks.size()) return;
    // Copied out, because `cell` points into focus, which is reset or reassigned below.
    const auto [block, row, col] = *cell;
    auto* table = std::get_if<doc::Table>(&document.blocks[block]);
    if (!table || op > static_cast<std::uint8_t>(TableOp::Split)) return;
    Snapshot before = snapshot_state();
    // Column operations work on grid columns, which can differ from a cell's index in its row:
    // after a first cell two columns wide, cell 1 starts at grid column 2.
    const std::size_t g = row < table->rows.size() ? table->rows[row].column_of(col) : col;
    std::size_t to_row = row, to_col = col;
    bool done = true;
    switch (static_cast<TableOp>(op)) {
        // The new row takes the old index, so the caret follows its own cell: from row 1 to row 2.
        // ColumnLeft does the same with the column.
        case TableOp::RowAbove: table->insert_row(row); to_row = row + 1; break;
        case TableOp::RowBelow: table->insert_row(row + 1); break;
        case TableOp::ColumnLeft: table->insert_column(g); to_col = col + 1; break;
        case TableOp::ColumnRight: table->insert_column(g + 1); break;
        case TableOp::DeleteRow:
            done = table->delete_row(row);
            // The caret goes to the first cell of the row above, or stays in row 0 when the top
            // row was deleted.
            to_row = row == 0 ? 0 : row - 1;
            to_col = 0;
            break;
        case TableOp::DeleteColumn:
            done = table->delete_column(g);
            to_col = col == 0 ? 0 : col - 1;
            break;
        case TableOp::DeleteTable:
            document.blocks.erase(document.blocks.begin() + static_cast<std::ptrdiff_t>(block));
            ensure_tail();
            // The focused cell is gone with its table, so this case returns before the code below
            // could focus it again.
            focus.reset();
            record(std::move(before));
            return;
        case TableOp::MergeRight: done = table->merge_right(row, col); break;
        case TableOp::Split: done = table->split(row, col); break;
    }
    if (!done) return;
    record(std::move(before));
    focus = StoryId::Cell{block, to_row, to_col};
    select_request = StorySelection{*focus, 0, 0};
}

// Steps through the cells row by row and selects the whole text of the cell reached. Forward from
// the last cell asks for a new row; backward from the first cell stays there.
void RichEditor::move_cell(bool forward) {
    const auto* cell = focus ? std::get_if<StoryId::Cell>(&focus->kind) : nullptr;
    if (!cell || cell->block >= document.blocks.size()) return;
    // A copy, since the row command may replace focus, which `cell` points into.
    const StoryId::Cell at = *cell;
    const auto* table = std::get_if<doc::Table>(&document.blocks[at.block]);
    if (!table) return;
    // Cell addresses in reading order, listed row by row because rows may hold different numbers
    // of cells. Two rows of two give (0,0), (0,1), (1,0), (1,1).
    std::vector<std::pair<std::size_t, std::size_t>> order;
    for (std::size_t r = 0; r < table->rows.size(); ++r)
        for (std::size_t c = 0; c < table->rows[r].cells.size(); ++c) order.emplace_back(r, c);
    const auto it = std::find(order.begin(), order.end(), std::pair{at.row, at.col});
    if (it == order.end()) return;
    std::pair<std::size_t, std::size_t> target = *it;
    if (forward) {
        if (std::next(it) != order.end()) {
            target = *std::next(it);
        } else {
            apply(Command::Table{static_cast<std::uint8_t>(TableOp::RowBelow)});
            // From (1,1) in a table of two rows, the target is (2,0), which exists only if the
            // command added the row; the band_paragraphs check below covers the other case.
            target = {at.row + 1, 0};
        }
    } else if (it != order.begin()) {
        target = *std::prev(it);
    }
    const StoryId story = StoryId::Cell{at.block, target.first, target.second};
    if (!band_paragraphs(story)) return;  // a read-only table gets no new row
    focus = story;
    select_request = StorySelection{story, 0, edit::count_chars(story_text(story))};
}

}  // namespace kavrin_desktop::editor::rich
