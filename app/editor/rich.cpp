/*
 * Carries out the editor's commands on the document's blocks and keeps undo, word counts and caret
 * requests in step with them. `apply` sends each command to a method that works on `focus` and
 * `selection`; a method that edits the document has the state before the edit recorded, then asks
 * for the selection back through `select_request`. `record` and `after_history` raise `revision`,
 * against which the cached counts and the dirty state are compared. Undo and redo exchange the
 * present state for a kept one, then find the caret's place by comparing the story's text before
 * and after.
 */
#include "app/editor/rich.h"

#include <algorithm>

#include "app/editor/paragraph_print.h"
#include "core/document/edit/flow.h"
#include "core/document/edit/stats.h"
#include "core/document/edit/style.h"
#include "core/document/edit/text_edit.h"
#include "core/document/edit/chars.h"
#include "core/siphash.h"

namespace kavrin_desktop::editor::rich {

namespace edit = kavrin_core::document::edit;

RichEditor::RichEditor(Document doc_in, ImGuiID widget) : document(std::move(doc_in)), id(widget) {
    history.budget = kHistoryBlocks;
    // A step weighs as many blocks as it holds, so long documents reach the budget before the step
    // limit: with 1,000,000 blocks, 16 whole snapshots already weigh 16,000,000. A splice weighs
    // just the blocks it kept.
    history.weight = [](const Snapshot& s) { return s.blocks.size(); };
    // Done without recording a step or raising `revision`, so an added paragraph leaves a freshly
    // opened document unchanged in the eyes of `is_dirty`.
    ensure_tail();
}

void RichEditor::set_zoom(float value) {
    // Clearing `fit` ends a page-width or multiple-page view, which would otherwise go on choosing
    // the zoom itself.
    zoom_ = clamp_zoom(value);
    fit = 0;
}

namespace {

// The counts are unsigned, so `take_away` may be used only with counts that were added to this
// same total before; anything else would wrap around.
void add(Stats& total, const Stats& s, bool take_away = false) {
    auto apply = [&](std::size_t& to, std::size_t v) { to = take_away ? to - v : to + v; };
    apply(total.words, s.words);
    apply(total.characters, s.characters);
    apply(total.characters_without_spaces, s.characters_without_spaces);
    apply(total.lines, s.lines);
}

Stats count_block(const doc::Block& block) { return edit::stats(Document::plain_text_of(block)); }

// What a block's counts are kept against: a paragraph's print, or another block's text.
std::uint64_t block_print(const doc::Block& block) {
    if (const auto* p = std::get_if<Paragraph>(&block)) return layout::paragraph_print(*p);
    return kavrin_core::siphash13_pair("block", Document::plain_text_of(block));
}

}  // namespace

// The document's counts are the sums of its blocks': no word or line runs
// from one block into the next.
Stats RichEditor::stats() {
    if (stats_cache && stats_cache->first == revision) return stats_cache->second;
    const std::size_t n = document.blocks.size();
    const std::vector<std::uint64_t>& last = counted_prints;
    // The two lists run in parallel, one entry per block. If their lengths differ, an index found
    // in the prints says nothing about the counts, and every block is counted anew.
    const bool kept_counts = block_counts.size() == last.size();
    std::vector<std::uint64_t> prints;
    prints.reserve(n);
    std::vector<Stats> counts;
    counts.reserve(n);
    Stats s;
    for (std::size_t i = 0; i < n; ++i) {
        prints.push_back(block_print(document.blocks[i]));
        // A block counted before at its place from the start, or from the end after blocks came or went.
        std::optional<std::size_t> from;
        // With 10 blocks before and one inserted at the front, n = 11 and block 5 is tried at old
        // place 5, then at 5 + 10 - 11 = 4, where it stood. The `from_end >= n` test comes first
        // because the subtraction is unsigned. A block found at neither place is just counted
        // again.
        if (i < last.size() && last[i] == prints.back()) from = i;
        else if (const std::size_t from_end = i + last.size(); from_end >= n && from_end - n < last.size() &&
                                                               last[from_end - n] == prints.back())
            from = from_end - n;
        counts.push_back(kept_counts && from ? block_counts[*from] : count_block(document.blocks[i]));
        add(s, counts.back());
    }
    // Replaced only after the loop, since `last` refers to this very list.
    counted_prints = std::move(prints);
    block_counts = std::move(counts);
    stats_cache = std::pair{revision, s};
    return s;
}

void RichEditor::recount(std::size_t first, std::size_t removed, std::size_t added, std::uint64_t counted_at) {
    // The old counts must belong to the revision before the edit and the sizes must add up: 100
    // blocks with 1 replaced by 2 must now be 101. The range test stands before the subtraction so
    // that it cannot wrap.
    const bool fits = stats_cache && stats_cache->first == counted_at && first + removed <= counted_prints.size() &&
                      counted_prints.size() - removed + added == document.blocks.size() &&
                      block_counts.size() == counted_prints.size();
    // Nothing is lost by giving up: the next `stats` call compares prints and counts what differs.
    if (!fits) return;
    Stats total = stats_cache->second;
    // Taken off while `block_counts` still holds the old entries; `replace` overwrites them below.
    for (std::size_t i = first; i < first + removed; ++i) add(total, block_counts[i], true);
    std::vector<std::uint64_t> prints;
    std::vector<Stats> counts;
    for (std::size_t i = first; i < first + added; ++i) {
        prints.push_back(block_print(document.blocks[i]));
        counts.push_back(count_block(document.blocks[i]));
        add(total, counts.back());
    }
    // Written over in place, the later entries moved once by the difference: an Enter in a
    // long document moves them by one, not out and back.
    const auto replace = [&](auto& v, const auto& by) {
        // One block replaced by two overwrites one entry and inserts one; two replaced by one
        // overwrites one and erases one.
        const std::size_t common = std::min(removed, by.size());
        std::copy_n(by.begin(), common, v.begin() + static_cast<std::ptrdiff_t>(first));
        const auto from = v.begin() + static_cast<std::ptrdiff_t>(first + common);
        if (by.size() > removed)
            v.insert(from, by.begin() + static_cast<std::ptrdiff_t>(common), by.end());
        else
            v.erase(from, from + static_cast<std::ptrdiff_t>(removed - common));
    };
    replace(counted_prints, prints);
    replace(block_counts, counts);
    // Stamped with the present `revision`, so the edit must have raised it before this call.
    stats_cache = std::pair{revision, total};
}

// ---- Undo ----

Snapshot RichEditor::snapshot_state() const {
    return snapshot_of(share_blocks(document.blocks, last_blocks_));
}

Snapshot RichEditor::snapshot_of(std::vector<SharedBlock> blocks) const {
    Snapshot s;
    s.blocks = std::move(blocks);
    // Kept so that the next snapshot can share the blocks that are still equal, instead of copying
    // them.
    last_blocks_ = s.blocks;
    snapshot_rest(s);
    return s;
}

// Takes `blocks` as the whole body. A step kept as a splice holds only part of it and must go
// through `splice_step`, which `history_step` tries first.
void RichEditor::restore(const Snapshot& snapshot) {
    document.blocks = own_blocks(snapshot.blocks);
    last_blocks_ = snapshot.blocks;
    document.section = snapshot.section;
    document.notes = snapshot.notes;
    // Pictures added after the snapshot stay in the list with their present size: with 3 pictures
    // now and 2 sizes kept, the third is left alone.
    const std::size_t n = std::min(document.images.size(), snapshot.image_sizes.size());
    for (std::size_t i = 0; i < n; ++i) {
        document.images[i].width = snapshot.image_sizes[i].first;
        document.images[i].height = snapshot.image_sizes[i].second;
    }
}

void RichEditor::after_history() {
    // Undo moves the revision forward too, so counts cached for the state before it are not taken
    // for the present ones.
    ++revision;
    // A pending style belongs to an offset in the text that was just replaced.
    pending_style.reset();
    if (!focus) return;
    const std::size_t len = edit::count_chars(story_text(*focus));
    // The restored story can be shorter than the old offset; this is the fallback place when
    // `caret_to_change` finds no difference in the text.
    const std::size_t c = std::min(selection.first, len);
    select_request = StorySelection{*focus, c, c};
}

// `snapshot` must be the state before the change: either call `record_first` before editing, or
// take the snapshot first and record it afterwards, as `update_texts` does.
void RichEditor::record(Snapshot snapshot) {
    history.record(EditKind::Other, std::move(snapshot));
    ++revision;
}

void RichEditor::record_first() { record(snapshot_state()); }

void RichEditor::history_step(bool undo) {
    // Read before anything is restored, as `caret_to_change` needs the old text to compare with.
    const std::optional<std::string> before = focus ? std::optional(story_text(*focus)) : std::nullopt;
    if (!splice_step(undo)) {
        Snapshot current = snapshot_state();
        auto taken = undo ? history.undo(std::move(current)) : history.redo(std::move(current));
        // With no step to take, the document, `revision` and caret are left as they were.
        if (!taken) return;
        restore(*taken);
        after_history();
    }
    // Runs last so that its request replaces the clamped one from `after_history`.
    if (before) caret_to_change(*before);
}

// After an undo or a redo the caret stands at the end of what the step changed
// in the story (where undone typing began, after redone typing), not at its old
// offset, which now points into other words.
void RichEditor::caret_to_change(const std::string& before) {
    if (!focus) return;
    const std::string now = story_text(*focus);
    if (now == before) return;
    // Bytes both texts share at the start. Undoing " two" in "one two" gives head 3, tail 0 and
    // the caret at 3; redoing it gives head 3, tail 0 and the caret at 7.
    std::size_t head = 0;
    while (head < before.size() && head < now.size() && before[head] == now[head]) ++head;
    std::size_t tail = 0;
    // Bounded by what `head` left over, so the two shared parts cannot overlap: from "aa" to "aaa"
    // head is 2 and tail must stay 0, which puts the caret at 3.
    while (tail < before.size() - head && tail < now.size() - head &&
           before[before.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    std::size_t end = now.size() - tail;
    // The change's end is a character's end, not the middle of one.
    while (end < now.size() && (static_cast<unsigned char>(now[end]) & 0xC0) == 0x80) ++end;
    const std::size_t c = edit::count_chars(std::string_view(now).substr(0, end));
    select_request = StorySelection{*focus, c, c};
}

// ---- Commands ----

void RichEditor::apply(Command command) {
    // Comes before undo and redo, which would otherwise change the document under the background
    // job.
    if (locked()) return;
    if (command.get<Command::Undo>()) return history_step(true);
    if (command.get<Command::Redo>()) return history_step(false);
    // A second press puts the painter away. Picking up a style changes no text, so it is handled
    // before the `editable` test.
    if (command.get<Command::FormatPainter>()) {
        if (painter) painter.reset();
        else painter = selection_style();
        return;
    }
    if (!editable) return;
    std::visit(
        [&](auto&& c) {
            using C = std::decay_t<decltype(c)>;
            // Paragraph and section commands are recognised by whether their variant can be built
            // from them, so a new alternative there needs its case in `change_paragraphs` or
            // `change_section` rather than a branch here. A kind that matches no branch is
            // ignored.
            if constexpr (std::is_same_v<C, Command::Bold>) toggle(Flag::Bold);
            else if constexpr (std::is_same_v<C, Command::Italic>) toggle(Flag::Italic);
            else if constexpr (std::is_same_v<C, Command::Underline>) toggle(Flag::Underline);
            else if constexpr (std::is_same_v<C, Command::Strikethrough>) toggle(Flag::Strike);
            else if constexpr (std::is_same_v<C, Command::Style>) change_runs(c.change);
            else if constexpr (std::is_same_v<C, Command::FontStep>)
                change_runs(edit::StyleChange::Grow{c.grow ? 1.0f : -1.0f});
            else if constexpr (std::is_same_v<C, Command::RemoveLink>) change_runs(edit::StyleChange::Link{});
            else if constexpr (std::is_constructible_v<ParagraphChange, C>) change_paragraphs(c);
            else if constexpr (std::is_constructible_v<SectionChange, C>) change_section(c);
            else if constexpr (std::is_same_v<C, Command::ListLevel>) shift_level(c.delta);
            else if constexpr (std::is_same_v<C, Command::InsertText>) insert_text(c.text);
            else if constexpr (std::is_same_v<C, Command::InsertTable>) insert_block(doc::Table::grid(c.rows, c.columns));
            else if constexpr (std::is_same_v<C, Command::InsertImage>) insert_image(std::move(c.data), std::move(c.format));
            else if constexpr (std::is_same_v<C, Command::InsertLink>) insert_link(c.text, c.address);
            else if constexpr (std::is_same_v<C, Command::PageBreak>) insert_block(doc::PageBreak{});
            else if constexpr (std::is_same_v<C, Command::HorizontalLine>) insert_block(doc::Rule{});
            else if constexpr (std::is_same_v<C, Command::InsertField>) insert_atom(doc::Run::field_run(c.field));
            else if constexpr (std::is_same_v<C, Command::InsertFootnote>) insert_footnote();
            else if constexpr (std::is_same_v<C, Command::Table>) table_command(c.op);
            else if constexpr (std::is_same_v<C, Command::EditHeaderFooter>) {
                // The same command leads out again: while a band is open it closes it and returns
                // the focus to the start.
                if (header_footer_page) {
                    header_footer_page.reset();
                    focus_start();
                    return;
                }
                const std::size_t p = frame.caret_page.value_or(frame.current_page);
                header_footer_page = p;
                // Before a grid exists the story is chosen from the document's own section: the
                // first page's header on page 0 if there is one, else the common header.
                focus = frame.grid ? band_story(*frame.grid, p, true)
                                   : StoryId{StoryId::Header{p == 0 && document.section.first_page.has_value()}};
                select_request = StorySelection{*focus, 0, 0};
            }
        },
        std::move(command.kind));
}

RunStyle RichEditor::selection_style() const {
    // A pending style counts only while the caret stands, with nothing selected, exactly where the
    // style was set; moving away or selecting falls back to `caret_style`.
    if (pending_style && focus && pending_style->story == *focus && selection.first == pending_style->at &&
        selection.second == pending_style->at)
        return pending_style->style;
    return caret_style;
}

// Applies the change to the selected characters, or, with nothing selected, keeps it as a pending
// style at the caret. The second case touches no block, so it records no undo step.
void RichEditor::change_runs(const edit::StyleChange& change) {
    if (!focus) return;
    const auto [start, end] = selection;
    if (start < end) {
        // `ps` may be just the paragraphs the selection reaches, `base` being where the first one
        // starts in the story: a selection of 120 to 125 with base 100 becomes 20 to 25.
        const auto in = [&](std::vector<Paragraph>& ps, std::size_t base) {
            edit::apply(ps, start - base, end - base, change);
        };
        // For a body flow `change_flow` keeps its own, smaller undo step. Otherwise it has done
        // nothing, and the whole state is recorded before the story is edited from base 0.
        if (!change_flow(start, end, in)) {
            record_first();
            with_story(*focus, [&](std::vector<Paragraph>& ps) { in(ps, 0); });
        }
    } else {
        // Starts from the pending style if there is one, so Bold followed by Italic at the same
        // caret gives both.
        RunStyle style = selection_style();
        change.apply(style);
        pending_style = PendingStyle{*focus, start, style};
    }
    select_request = StorySelection{*focus, start, end};
}

void RichEditor::toggle(Flag flag) {
    // One style decides for the whole selection, so a mixed selection becomes uniform instead of
    // each run being flipped.
    const RunStyle style = selection_style();
    switch (flag) {
        case Flag::Bold: return change_runs(edit::StyleChange::Bold{!style.bold});
        case Flag::Italic: return change_runs(edit::StyleChange::Italic{!style.italic});
        case Flag::Underline: return change_runs(edit::StyleChange::Underline{!style.underline});
        case Flag::Strike: return change_runs(edit::StyleChange::Strike{!style.strike});
    }
}

// Changes the format of whole paragraphs, even if the selection covers only part of them. As in
// `change_runs`, a body flow is edited through `change_flow`, other stories after a full snapshot.
void RichEditor::change_paragraphs(const ParagraphChange& change) {
    if (!focus) return;
    const auto in = [&](std::vector<Paragraph>& ps, std::size_t base) {
        const edit::IndexRange range = edit::paragraphs_in(ps, selection.first - base, selection.second - base);
        for (std::size_t i = range.start; i < range.end && i < ps.size(); ++i) {
            ParagraphFormat& f = ps[i].format;
            // Most commands set a value outright, but `Indent` is relative, 36 points a step and
            // never below 0: a left indent of 18 with -1 step gives max(18 - 36, 0) = 0.
            std::visit(
                [&](const auto& c) {
                    using C = std::decay_t<decltype(c)>;
                    if constexpr (std::is_same_v<C, Command::Role>) f.role = c.role;
                    else if constexpr (std::is_same_v<C, Command::List>) {
                        // Choosing a kind sets a new list item with 0 as its second member,
                        // whatever the paragraph had; no kind takes the paragraph out of its list.
                        if (c.kind) f.list = doc::ListItem{*c.kind, 0};
                        else f.list.reset();
                    } else if constexpr (std::is_same_v<C, Command::Align>) f.align = c.align;
                    else if constexpr (std::is_same_v<C, Command::LineSpacing>) f.line_spacing = c.value;
                    else if constexpr (std::is_same_v<C, Command::SpaceBefore>) f.space_before = c.points;
                    else if constexpr (std::is_same_v<C, Command::SpaceAfter>) f.space_after = c.points;
                    else if constexpr (std::is_same_v<C, Command::Indents>) {
                        f.indent_left = c.left;
                        f.indent_right = c.right;
                        f.first_line = c.first_line;
                    } else if constexpr (std::is_same_v<C, Command::Indent>)
                        f.indent_left = std::max(f.indent_left + static_cast<float>(c.steps) * 36.0f, 0.0f);
                },
                change);
        }
    };
    if (!change_flow(selection.first, selection.second, in)) {
        record_first();
        with_story(*focus, [&](std::vector<Paragraph>& ps) { in(ps, 0); });
    }
    select_request = StorySelection{*focus, selection.first, selection.second};
}

void RichEditor::change_section(const SectionChange& change) {
    record_first();
    if (const auto* setup = std::get_if<Command::PageSetup>(&change)) {
        document.section.page = setup->setup;
    } else if (std::get<Command::DifferentFirstPage>(change).on) {
        // Switching on what is already on keeps the existing first-page bands rather than emptying
        // them.
        if (!document.section.first_page) document.section.first_page = doc::HeaderFooter{};
    } else {
        // The bands' contents go with it: switching on again starts with empty ones, and only undo
        // brings the old ones back.
        document.section.first_page.reset();
    }
}

CaretInfo RichEditor::caret() const {
    CaretInfo info;
    if (focus && selection.second > selection.first) {
        // In a body flow from the paragraphs the selection reaches: the report is read every frame.
        std::string text;
        std::size_t base = 0;
        // The paragraphs are joined by one line break each, so offsets count as they do in the
        // whole story. `base` is where the first of them starts: a selection from 120 that lies 20
        // into its paragraph gives base 100.
        if (const std::optional<FlowReach> reach = flow_reach(selection.first, selection.second)) {
            for (std::size_t k = reach->a.paragraph; k <= reach->b.paragraph; ++k) {
                if (k > reach->a.paragraph) text.push_back('\n');
                text += std::get<Paragraph>(document.blocks[reach->start + k]).text();
            }
            base = selection.first - reach->a.offset;
        } else {
            text = story_text(*focus);
        }
        // Selections count characters while `substr` counts bytes, and the two differ as soon as
        // the text is not plain ASCII.
        const std::size_t from = edit::byte_of(text, selection.first - base);
        const std::size_t to = edit::byte_of(text, selection.second - base);
        info.selected = text.substr(from, to - from);
    }
    info.link = selection_style().link;
    info.story = focus;
    info.in_table = focus && std::holds_alternative<StoryId::Cell>(focus->kind);
    // Pages count from 0 inside the editor and from 1 in the report.
    info.page = frame.caret_page.value_or(frame.current_page) + 1;
    info.page_count = page_count();
    return info;
}

void RichEditor::update_texts(const std::vector<std::string>& texts) {
    // Taken before the texts are written, so that all of them are undone as one step.
    Snapshot before = snapshot_state();
    edit::set_run_texts(document.blocks, texts);
    record(std::move(before));
}

void RichEditor::set_locked(bool on) {
    // Locking twice must not store the flag again: it is already false by then, and unlocking
    // would leave the document read-only.
    if (on && !locked()) {
        unlocked_editable_ = editable;
        editable = false;
    } else if (!on && locked()) {
        editable = *unlocked_editable_;
        unlocked_editable_.reset();
    }
}

// The other document's pictures are appended rather than put in place of this
// one's: undo restores blocks but never the picture list, so the old blocks'
// picture runs must keep naming their own pictures.
void RichEditor::replace_document(Document other) {
    record_first();
    // Read before any picture is appended: with 3 pictures here, the other document's picture 0
    // becomes 3, which is where it lands below.
    const std::size_t shift = document.images.size();
    for (doc::Block& block : other.blocks) {
        // Runs in table cells hold picture numbers as well, so both block kinds are walked.
        auto shift_runs = [&](Paragraph& p) {
            for (doc::Run& run : p.runs)
                if (run.image) run.image = *run.image + shift;
        };
        if (auto* p = std::get_if<Paragraph>(&block)) shift_runs(*p);
        if (auto* t = std::get_if<doc::Table>(&block))
            for (doc::Row& row : t->rows)
                for (doc::Cell& cell : row.cells)
                    for (Paragraph& p : cell.paragraphs) shift_runs(p);
    }
    document.blocks = std::move(other.blocks);
    for (doc::Image& image : other.images) document.images.push_back(std::move(image));
    // The new body can end in a table or picture just as an opened one can.
    ensure_tail();
}

void RichEditor::ensure_tail() {
    const std::size_t before = document.blocks.size();
    edit::ensure_editable(document.blocks);
    // Growth is the sign that a paragraph was added. The flag is not cleared here, so
    // `document_to_save` looks at the last blocks again before it drops anything.
    if (document.blocks.size() > before) added_tail_ = true;
}

// Works on a copy, so the paragraph stays in the open document for the caret. A table followed by
// the added empty paragraph is saved as the table alone.
Document RichEditor::document_to_save() const {
    Document out = document;
    // An empty last paragraph that came with the document is kept, and a body of a single block is
    // not emptied.
    if (!added_tail_ || out.blocks.size() < 2) return out;
    const auto* last = std::get_if<Paragraph>(&out.blocks.back());
    // Compared with a default paragraph, so a changed format is enough to keep it, even without
    // text.
    if (!last || !(*last == Paragraph{})) return out;
    // Left out only while the block before is one the caret cannot stay in.
    const auto* before = std::get_if<Paragraph>(&out.blocks[out.blocks.size() - 2]);
    if (!before || edit::has_image(*before)) out.blocks.pop_back();
    return out;
}

}  // namespace kavrin_desktop::editor::rich
