// Finding a story's paragraphs in the document from its id.
#include <span>
#include <utility>
#include <variant>

#include "app/editor/rich.h"
#include "core/document/edit/flow.h"

namespace kavrin_desktop::editor::rich {

namespace edit = kavrin_core::document::edit;

namespace {

// Resolves story ids to paragraphs, for reading, editing and undo snapshots. A body flow is a
// range of the document's blocks, found by segmenting them and named by its first block, while
// cells, headers, footers and notes each own a paragraph list that band_in looks up. So
// with_story, story_text and snapshot_with treat flows first and use the lookup for the rest. Ids
// are positions, not lasting handles: inserting or erasing blocks can make one name another story
// or none. The lookups visit the id's variant with this overload set, which merges one lambda per
// story kind.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

// Gives the end, one past the flow's last block, and only for the block that starts it: a flow
// over blocks 3 to 5 gives 6 for block 3 and nothing for block 4. Each call segments the whole
// document again.
std::optional<std::size_t> RichEditor::flow_end(std::size_t block) const {
    for (const edit::Segment& segment : edit::segments(document.blocks))
        if (const auto* flow = segment.flow(); flow && flow->start == block) return flow->end;
    return std::nullopt;
}

// The headers and footers a band story names (every page's, the first page's, the even
// pages'): those of the section its page break at `block` closes, else the document's; null
// where there are none.
template <class Blocks, class Section>
auto bands_in(Blocks& blocks, Section& section, std::optional<std::size_t> block) {
    // `every` is null when there are no bands at all. `first` and `even` point at optional sets,
    // so a caller has to test what they point to as well.
    struct Bands {
        decltype(&section.header_footer) every;
        decltype(&section.first_page) first, even;
    };
    if (!block) return Bands{&section.header_footer, &section.first_page, &section.even_page};
    if (*block >= blocks.size()) return Bands{nullptr, nullptr, nullptr};
    auto* br = std::get_if<doc::PageBreak>(&blocks[*block]);
    // A break without bands of its own gives nulls; it does not fall back to the document's
    // section.
    if (!br || !br->bands) return Bands{nullptr, nullptr, nullptr};
    return Bands{&br->bands->header_footer, &br->bands->first_page, &br->bands->even_page};
}

// The paragraph list of a band, cell or note story inside these parts of a
// document (const or not); null for a flow or a story that does not exist.
template <class Blocks, class Section, class Notes>
auto band_in(Blocks& blocks, Section& section, Notes& notes, const StoryId& story)
    -> decltype(&section.header_footer.header) {
    using Ptr = decltype(&section.header_footer.header);
    return std::visit(
        Overloaded{
            [](const StoryId::Flow&) -> Ptr { return nullptr; },
            [&](const StoryId::Cell& c) -> Ptr {
                if (c.block >= blocks.size()) return nullptr;
                auto* table = std::get_if<doc::Table>(&blocks[c.block]);
                // The row is checked before its cells are counted, and the column against that
                // very row, as rows may differ in length.
                if (!table || c.row >= table->rows.size() || c.col >= table->rows[c.row].cells.size()) return nullptr;
                return &table->rows[c.row].cells[c.col].paragraphs;
            },
            [&](const StoryId::Header& h) -> Ptr {
                const auto [every, first, even] = bands_in(blocks, section, h.block);
                if (!every) return nullptr;
                if (!h.first && !h.even) return &every->header;
                // With both flags set the first page wins. A missing set gives null, not the band
                // of every page.
                auto* own = h.first ? first : even;
                return *own ? &(*own)->header : nullptr;
            },
            [&](const StoryId::Footer& f) -> Ptr {
                const auto [every, first, even] = bands_in(blocks, section, f.block);
                if (!every) return nullptr;
                if (!f.first && !f.even) return &every->footer;
                auto* own = f.first ? first : even;
                return *own ? &(*own)->footer : nullptr;
            },
            [&](const StoryId::Note& n) -> Ptr {
                return n.index < notes.size() ? &notes[n.index].paragraphs : nullptr;
            },
        },
        story.kind);
}

const std::vector<Paragraph>* RichEditor::band_paragraphs(const StoryId& story) const {
    return band_in(document.blocks, document.section, document.notes, story);
}

std::vector<Paragraph>* RichEditor::band_paragraphs(const StoryId& story) {
    return band_in(document.blocks, document.section, document.notes, story);
}

// Builds the document's state as if the story consisted of `pieces`, leaving the document itself
// alone. For a flow, `ends` counts the paragraphs at its head and tail that still stand in the
// document, so the pieces need to hold only what lies between. With a flow over blocks 2 to 7 and
// ends {1, 2}, blocks 0 to 2 come first, then the pieces, then block 6 onward.
Snapshot RichEditor::snapshot_with(const StoryId& story, const std::vector<std::span<const Paragraph>>& pieces,
                                   std::pair<std::size_t, std::size_t> ends) const {
    auto joined = [&] {
        std::vector<Paragraph> out;
        for (const auto& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
        return out;
    };
    if (const auto* flow = std::get_if<StoryId::Flow>(&story.kind)) {
        for (const edit::Segment& seg : edit::segments(document.blocks)) {
            const auto* f = seg.flow();
            if (!f || f->start != flow->block) continue;
            // The blocks around the flow, and the flow's paragraphs in their place.
            std::vector<BlockSource> sources;
            sources.reserve(document.blocks.size());
            for (std::size_t b = 0; b < f->start + ends.first; ++b) sources.push_back({&document.blocks[b], nullptr});
            for (const auto& piece : pieces)
                for (const Paragraph& p : piece) sources.push_back({nullptr, &p});
            for (std::size_t b = f->end - ends.second; b < document.blocks.size(); ++b)
                sources.push_back({&document.blocks[b], nullptr});
            return snapshot_of(share_blocks(sources, last_blocks_));
        }
    }
    // A flow id that matches no segment also gets here; band_in gives null for it, so the plain
    // snapshot is returned.
    Snapshot snap = snapshot_state();
    // A cell's table, or the break closing a section with its own bands: the story's block.
    std::optional<std::size_t> in_block;
    StoryId inside = story;
    // The block index is taken out and set to 0 because the block is looked up below in a list of
    // its own. A header or footer without a block gets 0 here too, which is why the other branch
    // looks up `story` and not `inside`.
    std::visit(Overloaded{[&](StoryId::Cell& c) { in_block = std::exchange(c.block, 0); },
                          [&](StoryId::Header& h) { in_block = std::exchange(h.block, 0); },
                          [&](StoryId::Footer& f) { in_block = std::exchange(f.block, 0); }, [](auto&) {}},
               inside.kind);
    if (in_block) {
        // The block is copied, changed and shared anew.
        if (*in_block >= snap.blocks.size()) return snap;
        // The snapshot's blocks are shared and const, so the change goes into a copy that replaces
        // the pointer in this snapshot alone.
        doc::Block block = *snap.blocks[*in_block];
        std::vector<doc::Block> one;
        one.push_back(std::move(block));
        // Empty fillers for band_in: an id with a block is resolved through the blocks and never
        // reads them.
        doc::Section section;
        std::vector<doc::Note> notes;
        if (auto* band = band_in(one, section, notes, inside)) {
            *band = joined();
            snap.blocks[*in_block] = std::make_shared<const doc::Block>(std::move(one.front()));
            // Kept in step with the new block, since the next flow snapshot hands this list to
            // share_blocks.
            last_blocks_ = snap.blocks;
        }
    } else {
        std::vector<doc::Block> none;  // a band lives outside the blocks
        if (auto* band = band_in(none, snap.section, snap.notes, story)) *band = joined();
    }
    return snap;
}

// Returns false, without running `op`, when the story does not exist. It records no undo step, so
// that is left to the caller, as replace_current and replace_all do.
bool RichEditor::with_story(const StoryId& story, const std::function<void(std::vector<Paragraph>&)>& op) {
    auto run = [&](std::vector<Paragraph>& paragraphs) {
        op(paragraphs);
        // A story keeps at least one paragraph, even when `op` removes them all.
        if (paragraphs.empty()) paragraphs.emplace_back();
    };
    if (const auto* flow = std::get_if<StoryId::Flow>(&story.kind)) {
        const auto end = flow_end(flow->block);
        if (!end) return false;
        edit::with_flow(document.blocks, flow->block, *end, run);
        return true;
    }
    auto* paragraphs = band_paragraphs(story);
    if (!paragraphs) return false;
    run(*paragraphs);
    return true;
}

// Paragraphs are joined by one newline, which counts as a character in hit and selection offsets:
// "ab" and "cd" give "ab\ncd", with 'c' at 3. An unknown story gives an empty string.
std::string RichEditor::story_text(const StoryId& story) const {
    if (const auto* flow = std::get_if<StoryId::Flow>(&story.kind)) {
        const auto end = flow_end(flow->block);
        std::string text;
        if (!end) return text;
        ++flow_texts_made;
        for (std::size_t b = flow->block; b < *end; ++b) {
            if (b > flow->block) text.push_back('\n');
            if (const auto* p = std::get_if<Paragraph>(&document.blocks[b])) text += p->text();
        }
        return text;
    }
    const auto* paragraphs = band_paragraphs(story);
    return paragraphs ? edit::flow_text(*paragraphs) : std::string();
}

// Lists flows and table cells in document order, cells row by row, then the notes. Headers and
// footers are not listed, so find_all and replace_all do not reach them.
std::vector<StoryId> RichEditor::stories() const {
    std::vector<StoryId> out;
    for (const edit::Segment& segment : edit::segments(document.blocks)) {
        if (const auto* flow = segment.flow()) {
            out.emplace_back(StoryId::Flow{flow->start});
            continue;
        }
        const std::size_t b = segment.block()->index;
        const auto* table = std::get_if<doc::Table>(&document.blocks[b]);
        if (!table) continue;
        for (std::size_t r = 0; r < table->rows.size(); ++r)
            for (std::size_t c = 0; c < table->rows[r].cells.size(); ++c) out.emplace_back(StoryId::Cell{b, r, c});
    }
    for (std::size_t i = 0; i < document.notes.size(); ++i) out.emplace_back(StoryId::Note{i});
    return out;
}

void RichEditor::focus_start() {
    for (const edit::Segment& segment : edit::segments(document.blocks)) {
        if (const auto* flow = segment.flow()) {
            focus = StoryId::Flow{flow->start};
            // story_input applies this when it next prepares the story, putting the caret at its
            // start. A document without a flow leaves the focus as it was.
            select_request = StorySelection{*focus, 0, 0};
            return;
        }
    }
}

}  // namespace kavrin_desktop::editor::rich
