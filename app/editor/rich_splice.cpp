// Undo steps of typing in the body keep only the blocks the typing changed: a
// long document's first key would otherwise copy every block into the step.
#include <algorithm>
#include <iterator>

#include "app/editor/rich.h"
#include "core/document/block_shift.h"
#include "core/document/edit/flow.h"

namespace kavrin_desktop::editor::rich {

namespace edit = kavrin_core::document::edit;

namespace {

// A frame's edit of the flow at `start`, read against the document as it stood before it.
struct FlowEdit {
    const std::vector<doc::Block>& blocks;  // the document, holding `slots` places of the flow
    std::size_t start = 0;
    const layout::Paragraphs& now;
    // The flow's places in `blocks`: its paragraphs where it was edited in place, else
    // emptied places (as many as edits where they stood left before it was taken).
    std::size_t slots = 0;
    const story::EditJournal::Parts& before;

    std::size_t old_count() const { return before.head + before.middle.size() + before.tail; }
    // A flow left empty is given one empty paragraph when it goes back.
    std::size_t new_count() const { return std::max<std::size_t>(now.size(), 1); }
    bool fits() const {
        return start + slots <= blocks.size() && before.head + before.tail <= now.size();
    }
    // The document's length before the edit and after it.
    std::size_t old_size() const { return blocks.size() - slots + old_count(); }
    std::size_t after_size() const { return blocks.size() - slots + new_count(); }
    // The blocks before and after the changed ones, the same in both.
    std::size_t head() const { return start + before.head; }
    std::size_t tail() const { return old_size() - start - old_count() + before.tail; }
    // Block `j` of the document before the edit.
    SharedBlock old_block(std::size_t j) const {
        if (j < start) return std::make_shared<const doc::Block>(blocks[j]);
        if (j >= start + old_count()) return std::make_shared<const doc::Block>(blocks[j - old_count() + slots]);
        const std::size_t p = j - start;
        if (p < before.head) return std::make_shared<const doc::Block>(now[p]);
        if (p >= old_count() - before.tail) return std::make_shared<const doc::Block>(now[p + now.size() - old_count()]);
        return std::make_shared<const doc::Block>(before.middle[p - before.head]);
    }
};

}  // namespace

void RichEditor::snapshot_rest(Snapshot& s) const {
    s.section = document.section;
    s.notes = document.notes;
    s.image_sizes.clear();
    s.image_sizes.reserve(document.images.size());
    for (const doc::Image& image : document.images) s.image_sizes.emplace_back(image.width, image.height);
}

std::optional<Snapshot> RichEditor::flow_splice(std::size_t start, const layout::Paragraphs& now, std::size_t slots,
                                                const story::EditJournal::Parts& before) const {
    const FlowEdit edit{document.blocks, start, now, slots, before};
    if (!edit.fits()) return std::nullopt;
    Snapshot s;
    s.splice = Snapshot::Splice{edit.head(), edit.tail(), edit.after_size()};
    s.blocks.reserve(before.middle.size());
    for (std::size_t j = edit.head(); j < edit.old_size() - edit.tail(); ++j) s.blocks.push_back(edit.old_block(j));
    snapshot_rest(s);
    return s;
}

bool RichEditor::fold_into_splice(std::size_t start, const layout::Paragraphs& now, std::size_t slots,
                                  const story::EditJournal::Parts& before, Snapshot& latest) const {
    const FlowEdit edit{document.blocks, start, now, slots, before};
    if (!edit.fits()) return false;
    const std::size_t n = edit.old_size();
    Snapshot::Splice& was = *latest.splice;
    if (was.after != n || was.head + was.tail > n) return false;
    // The step's own state is its head, its blocks and its tail of the document
    // before the edit; the blocks of those the edit changed are taken into it.
    const std::size_t head = std::min(was.head, edit.head());
    const std::size_t tail = std::min(was.tail, edit.tail());
    std::vector<SharedBlock> blocks;
    blocks.reserve(was.head - head + latest.blocks.size() + was.tail - tail);
    for (std::size_t j = head; j < was.head; ++j) blocks.push_back(edit.old_block(j));
    blocks.insert(blocks.end(), std::make_move_iterator(latest.blocks.begin()), std::make_move_iterator(latest.blocks.end()));
    for (std::size_t j = n - was.tail; j < n - tail; ++j) blocks.push_back(edit.old_block(j));
    latest.blocks = std::move(blocks);
    was = Snapshot::Splice{head, tail, edit.after_size()};
    return true;
}

std::optional<RichEditor::FlowReach> RichEditor::flow_reach(std::size_t from, std::size_t to) const {
    const auto* flow = focus ? std::get_if<StoryId::Flow>(&focus->kind) : nullptr;
    if (!flow) return std::nullopt;
    const std::size_t start = flow->block;
    // The flow's end and paragraph starts from its last layout, while it was of the document as it is:
    // finding them again reads every block.
    const auto memo = flow_memos.find(start);
    const bool laid = memo != flow_memos.end() && memo->second.key.revision == revision;
    const std::optional<std::size_t> end = laid ? std::optional(memo->second.key.end) : flow_end(start);
    if (!end || *end <= start || *end > document.blocks.size()) return std::nullopt;
    const std::size_t count = *end - start;
    const layout::Paragraphs now(document.blocks, start, count);
    const std::vector<std::size_t>* starts = laid ? &memo->second.memo->paragraphs.starts : nullptr;
    const edit::Location a = story::locate(now, starts, from);
    const edit::Location b = story::locate(now, starts, std::max(from, to));
    if (b.paragraph < a.paragraph || a.offset > from) return std::nullopt;
    for (std::size_t j = start + a.paragraph; j <= start + b.paragraph; ++j)
        if (!std::holds_alternative<Paragraph>(document.blocks[j])) return std::nullopt;
    return FlowReach{start, count, a, b};
}

bool RichEditor::change_flow(std::size_t from, std::size_t to,
                             const std::function<void(std::vector<Paragraph>&, std::size_t)>& op) {
    const std::optional<FlowReach> reach = flow_reach(from, to);
    if (!reach) return false;
    const std::size_t start = reach->start;
    const std::size_t count = reach->count;
    const edit::Location a = reach->a;
    const edit::Location b = reach->b;
    const std::size_t first = start + a.paragraph;
    const std::size_t last = start + b.paragraph;

    const std::size_t n = document.blocks.size();
    Snapshot step;
    step.splice = Snapshot::Splice{first, n - last - 1, n};
    step.blocks.reserve(last - first + 1);
    for (std::size_t j = first; j <= last; ++j) step.blocks.push_back(std::make_shared<const doc::Block>(document.blocks[j]));
    snapshot_rest(step);
    std::vector<Paragraph> local;
    local.reserve(last - first + 1);
    for (std::size_t j = first; j <= last; ++j) local.push_back(std::move(std::get<Paragraph>(document.blocks[j])));
    op(local, from - a.offset);
    // A change of formats keeps the paragraph count; should one not, its paragraphs still all go back.
    if (local.size() == last - first + 1) {
        for (std::size_t j = first; j <= last; ++j) document.blocks[j] = std::move(local[j - first]);
    } else {
        const auto at = document.blocks.begin() + static_cast<std::ptrdiff_t>(first);
        document.blocks.erase(at, at + static_cast<std::ptrdiff_t>(last - first + 1));
        document.blocks.insert(document.blocks.begin() + static_cast<std::ptrdiff_t>(first),
                               std::make_move_iterator(local.begin()), std::make_move_iterator(local.end()));
    }
    const std::uint64_t was = revision;
    const std::uint64_t stamp = block_stamp(document.blocks);
    record(std::move(step));
    // Only the changed blocks are counted again: a count over every block would cost a long document's command.
    recount(first, last - first + 1, local.size(), was);
    if (local.size() != last - first + 1) return true;
    flow_memos[start].changed = FlowMemoEntry::Changed{was, revision, {a.paragraph, count - b.paragraph - 1}};
    for (std::size_t j = first; j <= last; ++j)
        if (edit::has_image(std::get<Paragraph>(document.blocks[j]))) return true;
    // No block came, went or became a picture: the segments and the sections' setups stand.
    segments_kept_ = std::pair{was, revision};
    if (closed_at_ == std::pair{was, stamp}) closed_at_ = {revision, stamp};
    return true;
}

bool RichEditor::splice_step(bool undo) {
    auto step = [&](auto& from, auto& to) {
        if (from.empty() || !from.back().splice) return false;
        Snapshot taken = std::move(from.back());
        from.pop_back();
        history.last_kind.reset();
        const Snapshot::Splice at = *taken.splice;
        const std::size_t n = document.blocks.size();
        // Only a document changed outside the steps fails this: the step is dropped, the document kept.
        if (at.after != n || at.head + at.tail > n) return true;
        Snapshot back;
        back.splice = Snapshot::Splice{at.head, at.tail, at.head + taken.blocks.size() + at.tail};
        snapshot_rest(back);
        const std::size_t removed = n - at.head - at.tail;
        back.blocks.reserve(removed);
        // The blocks change places with the step's, in place where their counts allow.
        const std::size_t common = std::min(removed, taken.blocks.size());
        for (std::size_t k = 0; k < common; ++k) {
            doc::Block& slot = document.blocks[at.head + k];
            back.blocks.push_back(std::make_shared<const doc::Block>(std::move(slot)));
            slot = *taken.blocks[k];
        }
        const auto from_here = document.blocks.begin() + static_cast<std::ptrdiff_t>(at.head + common);
        if (removed > common) {
            const auto end = from_here + static_cast<std::ptrdiff_t>(removed - common);
            for (auto it = from_here; it != end; ++it) back.blocks.push_back(std::make_shared<const doc::Block>(std::move(*it)));
            doc::erase_blocks(document.blocks, at.head + common, removed - common);
        } else if (taken.blocks.size() > common) {
            std::vector<doc::Block> more;
            more.reserve(taken.blocks.size() - common);
            for (std::size_t k = common; k < taken.blocks.size(); ++k) more.push_back(*taken.blocks[k]);
            doc::insert_blocks(document.blocks, at.head + common, std::move(more));
        }
        document.section = std::move(taken.section);
        document.notes = std::move(taken.notes);
        const std::size_t sizes = std::min(document.images.size(), taken.image_sizes.size());
        for (std::size_t i = 0; i < sizes; ++i) {
            document.images[i].width = taken.image_sizes[i].first;
            document.images[i].height = taken.image_sizes[i].second;
        }
        to.push_back(std::move(back));
        after_history();
        // The blocks after the step's stand as they were, moved along by its change of count.
        if (taken.blocks.size() != removed)
            move_measures(n - at.tail, static_cast<std::ptrdiff_t>(taken.blocks.size()) - static_cast<std::ptrdiff_t>(removed),
                          revision - 1);
        return true;
    };
    return undo ? step(history.undo_stack, history.redo_stack) : step(history.redo_stack, history.undo_stack);
}

}  // namespace kavrin_desktop::editor::rich
