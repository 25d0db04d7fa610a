// A story's turn in a frame: its input, what its widget did (selection, focus,
// copy, caret style and page, reveal, marks, right-click word), the undo step
// of its edits, and writing it back.
#include <algorithm>
#include <span>

#include <imgui_internal.h>

#include "app/editor/rich.h"
#include "core/document/edit/chars.h"
#include "core/document/edit/flow.h"
#include "core/document/edit/style.h"
#include "core/document/edit/text_edit.h"
#include "core/siphash.h"

namespace kavrin_desktop::editor::rich {

namespace edit = kavrin_core::document::edit;

namespace {

constexpr ImU32 kCurrentHit = text::premultiplied(169, 109, 8, 176);
constexpr ImU32 kHit = text::premultiplied(100, 82, 8, 102);
constexpr ImU32 kWavy = IM_COL32(224, 47, 47, 255);
constexpr std::size_t kMarkCacheLimit = 20000;

// The paragraph holding a flow offset, by bisection over the paragraph starts.
// Atomic runs are one space each, so offsets stay those of the story.
std::string spelling_text(const Paragraph& p) {
    std::string out;
    for (const doc::Run& run : p.runs) {
        if (run.is_atomic()) {
            out.push_back(' ');
            continue;
        }
        for (std::size_t i = 0; i < run.text.size();) {
            if (run.text.compare(i, doc::kObjectReplacement.size(), doc::kObjectReplacement) == 0) {
                out.push_back(' ');
                i += doc::kObjectReplacement.size();
            } else {
                out.push_back(run.text[i++]);
            }
        }
    }
    return out;
}

}  // namespace

std::vector<std::pair<CharSpan, ImU32>> RichEditor::highlights(const StoryId& story) const {
    std::vector<std::pair<CharSpan, ImU32>> out;
    for (std::size_t i = 0; i < search_state.hits.size(); ++i)
        if (search_state.hits[i].story == story)
            out.emplace_back(search_state.hits[i].range, i == search_state.current ? kCurrentHit : kHit);
    return out;
}

story::StoryInput RichEditor::story_input(text::Context& ui, const StoryId& s, float width, float zoom) {
    story::StoryInput input;
    input.id = story::widget_id(id, s);
    if (select_request && select_request->story == s) {
        story::select(ui, input.id, select_request->start, select_request->end);
        select_request.reset();
    }
    if (pending_style && pending_style->story == s && selection.first == pending_style->at &&
        selection.second == pending_style->at)
        input.pending = pending_style->style;
    input.style.highlights = highlights(s);
    input.style.zoom = zoom;
    input.style.note_marks = note_marks_;
    input.style.cell = std::holds_alternative<StoryId::Cell>(s.kind);
    input.width = width;
    input.editable = editable;
    input.interactive = true;
    return input;
}

bool RichEditor::turn_needs_paragraphs(const StoryId& s, const story::StoryOutput& out) const {
    if (out.response.secondary_clicked) return true;
    if (!out.has_focus) return false;
    // The caret's style is read again where the caret or the focus moved, or for a copy or a paint.
    return copy_selection || painter || !focus || *focus != s || !out.cursor || *out.cursor != selection;
}

bool RichEditor::caret_style_in_place(const story::StoryOutput& out, std::size_t first, std::size_t end) {
    if (copy_selection || painter || out.response.secondary_clicked || !out.cursor || end > document.blocks.size())
        return false;
    const layout::Paragraphs now(document.blocks, first, end - first);
    if (now.empty()) return false;
    const auto [from, to] = *out.cursor;
    const edit::Location at = story::locate(now, out.starts, from);
    if (to < from) return false;
    // From the caret's paragraph on, as over the story taken out: nothing before it reaches the selection.
    const std::size_t base = from - at.offset;
    caret_style = edit::range_style(
        now.size() - at.paragraph, [&](std::size_t k) -> const Paragraph& { return now[at.paragraph + k]; }, from - base,
        to - base);
    caret_format = now[at.paragraph].format;
    return true;
}

void RichEditor::finish_story(text::Context& ui, const StoryId& s, story::StoryOutput& out) {
    const text::Galley* block = out.text_block.get();
    if (out.has_focus) {
        if (std::exchange(copy_selection, false)) {
            std::vector<Paragraph> slice = out.edited() ? edit::slice(out.before(), selection.first, selection.second)
                                                        : edit::slice(out.paragraphs, selection.first, selection.second);
            clipboard = std::pair{edit::flow_text(slice), std::move(slice)};
        }
        if (!focus || *focus != s) {
            history.last_kind.reset();
            selected_image.reset();
        }
        focus = s;
        if (out.cursor) {
            const bool released = ImGui::GetCurrentContext() && ImGui::IsMouseReleased(ImGuiMouseButton_Left);
            if (painter && out.cursor->first < out.cursor->second && released) {
                // The story is out of the document while shown, so the paint goes
                // into the paragraphs that will be put back.
                selection = *out.cursor;
                const RunStyle style = *std::exchange(painter, std::nullopt);
                out.journal.settle(out.paragraphs);
                record(snapshot_with(s, {out.paragraphs}));
                edit::apply(out.paragraphs, selection.first, selection.second, edit::StyleChange::Set{style});
                out.starts = nullptr;
                select_request = StorySelection{s, selection.first, selection.second};
            }
            selection = *out.cursor;
        }
        if (!out.pending && out.kind != story::kNoEdit) pending_style.reset();
        const auto* flow = std::get_if<StoryId::Flow>(&s.kind);
        const auto memo = out.in_place && flow ? flow_memos.find(flow->block) : flow_memos.end();
        if (memo != flow_memos.end()) {
            // Edited where they stand (the caret alone, no selection): its paragraph is read there.
            const layout::Paragraphs now(document.blocks, flow->block, out.count);
            const edit::Location at = story::locate(now, out.starts, selection.first);
            const Paragraph& p = now[at.paragraph];
            caret_style = edit::range_style(std::span(&p, 1), at.offset, at.offset + selection.second - selection.first);
            caret_format = p.format;
        } else if (!out.taken) {
            // Nothing moved: the caret's style and format stand.
        } else if (out.paragraphs.empty()) {
            caret_style = edit::range_style(out.paragraphs, selection.first, selection.second);
            caret_format = ParagraphFormat{};
        } else {
            // From the caret's paragraph on: nothing before it reaches the selection.
            const edit::Location at = story::locate(out.paragraphs, out.starts, selection.first);
            const std::size_t base = selection.first - at.offset;
            caret_style = edit::range_style(std::span(out.paragraphs).subspan(at.paragraph), selection.first - base,
                                            selection.second - base);
            caret_format = out.paragraphs[at.paragraph].format;
        }
        if (frame.grid && block) {
            if (frame.grid->web) {
                frame.caret_page = 0;
            } else {
                const ImRect r = story::row_rect(*block, out.text_pos, selection.second);
                const ImVec2 c = r.GetCenter();
                frame.caret_page =
                    frame.grid->page_at(ImVec2(c.x - frame.origin.x, c.y - frame.origin.y), frame.page_count);
            }
        }
    }
    if (reveal_request && reveal_request->first == s && block) {
        const ImRect r = story::row_rect(*block, out.text_pos, reveal_request->second);
        if (ImGuiWindow* window = ImGui::GetCurrentContext() ? ImGui::GetCurrentWindow() : nullptr) {
            ImGui::SetScrollFromPosY(r.GetCenter().y - window->Pos.y, 0.5f);
            ImGui::SetScrollFromPosX(r.GetCenter().x - window->Pos.x, 0.5f);
        }
        reveal_request.reset();
    }
    if (speller && block) {
        const auto* flow = std::get_if<StoryId::Flow>(&s.kind);
        const auto memo = flow ? flow_memos.find(flow->block) : flow_memos.end();
        if (out.taken) {
            spelling_marks(out, out.paragraphs.size(), [&](std::size_t k) -> const Paragraph& { return out.paragraphs[k]; });
        } else if (memo != flow_memos.end() && flow->block + out.count <= document.blocks.size()) {
            // The paragraphs are still in the document, at the flow's blocks.
            spelling_marks(out, out.count, [&](std::size_t k) -> const Paragraph& {
                return std::get<Paragraph>(document.blocks[flow->block + k]);
            });
        }
    }
    if (out.response.secondary_clicked && out.response.pointer && block) {
        const ImVec2 p = *out.response.pointer;
        const std::size_t at = block->offset_at(ImVec2(p.x - out.text_pos.x, p.y - out.text_pos.y));
        const std::string flow = edit::flow_text(out.paragraphs);
        const edit::CharRange range = edit::word_at(flow, at);
        const std::size_t from = edit::byte_of(flow, range.start);
        const std::string word = flow.substr(from, edit::byte_of(flow, range.end) - from);
        const bool misspelled = !word.empty() && speller && !speller->misspelled(word).empty();
        context_target = ContextTarget{word, std::nullopt, s, {range.start, range.end}, misspelled};
    }
    frame.responses.push_back(out.response);
    if (block) frame.shown.push_back({s, out.text_block, out.text_pos});
    (void)ui;
}

void RichEditor::spelling_marks(const story::StoryOutput& out, std::size_t count,
                                const std::function<const Paragraph&(std::size_t)>& paragraph) {
    const text::Galley& block = *out.text_block;
    ImDrawList* list = ImGui::GetCurrentContext() ? ImGui::GetWindowDrawList() : nullptr;
    ImRect clip(ImVec2(-1e30f, -1e30f), ImVec2(1e30f, 1e30f));
    if (list) clip = ImRect(list->GetClipRectMin(), list->GetClipRectMax());

    // The paragraphs with a row in view, where they start and the first of
    // those rows: paragraphs are measured only as far as the view reaches.
    struct Seen {
        std::size_t paragraph = 0;
        std::size_t start = 0;      // character offset in the story
        std::size_t row = 0;        // its first row in view
        std::size_t row_start = 0;  // that row's first character
    };
    std::vector<Seen> visible;
    std::size_t k = 0, paragraph_start = 0;
    std::size_t next_start = count == 0 ? 0 : edit::paragraph_len(paragraph(0)) + 1;
    std::size_t row_start = 0;
    for (std::size_t i = 0; i < block.rows.size(); ++i) {
        const text::Row& row = block.rows[i];
        ImRect r = row.rect;
        r.Translate(out.text_pos);
        if (count != 0 && (r.Overlaps(clip) || (r.GetWidth() == 0.0f && clip.Contains(r.Min)))) {
            while (k + 1 < count && row_start >= next_start) {
                paragraph_start = next_start;
                next_start += edit::paragraph_len(paragraph(++k)) + 1;
            }
            if (visible.empty() || visible.back().paragraph < k) visible.push_back({k, paragraph_start, i, row_start});
        }
        row_start += row.char_count();
    }
    if (misspellings.size() > kMarkCacheLimit) misspellings.clear();
    for (const Seen& seen : visible) {
        const std::string text = spelling_text(paragraph(seen.paragraph));
        const std::uint64_t key = kavrin_core::siphash13_pair(speller->code(), text);
        auto it = misspellings.find(key);
        if (it == misspellings.end()) it = misspellings.emplace(key, speller->misspelled(text)).first;
        if (!list) continue;
        for (const edit::CharRange& range : it->second) {
            const std::span<const text::Row> from(block.rows.begin() + static_cast<std::ptrdiff_t>(seen.row),
                                                  block.rows.end());
            for (const ImRect& rect : story::char_rects(from, seen.row_start, out.text_pos,
                                                        {range.start + seen.start, range.end + seen.start})) {
                if (!rect.Overlaps(clip)) continue;
                std::vector<ImVec2> points;
                bool up = true;
                for (float x = rect.Min.x; x <= rect.Max.x; x += 2.0f, up = !up)
                    points.emplace_back(x, up ? rect.Max.y - 3.0f : rect.Max.y);
                if (points.size() >= 2)
                    list->AddPolyline(points.data(), static_cast<int>(points.size()), kWavy, ImDrawFlags_None, 1.0f);
            }
        }
    }
}

std::vector<Paragraph> RichEditor::commit_story(const StoryId& s, story::StoryOutput& out) {
    if (!out.edited() || out.kind == story::kNoEdit) return std::move(out.paragraphs);
    const auto kind = static_cast<EditKind>(out.kind);
    const auto* flow = std::get_if<StoryId::Flow>(&s.kind);
    const auto memo = out.in_place && flow ? flow_memos.find(flow->block) : flow_memos.end();
    // Edited where they stand, the flow's paragraphs are read in the document; else the story holds them.
    const layout::Paragraphs now = memo != flow_memos.end() ? layout::Paragraphs(document.blocks, flow->block, out.count)
                                                            : layout::Paragraphs(out.paragraphs);
    // The story before the edits, made again only where they touched it.
    const story::EditJournal::Parts before = out.journal.before_parts(now);
    const bool in_place = memo != flow_memos.end();
    // Typing that runs on keeps its step a splice of the document it now leaves.
    if (flow && kind != EditKind::Other && history.last_kind == kind && !history.undo_stack.empty() &&
        history.undo_stack.back().splice && !fold_into_splice(flow->block, now, out.count, before, history.undo_stack.back()))
        history.last_kind.reset();
    history.record_with(kind, [&] {
        if (flow)
            if (std::optional<Snapshot> step = flow_splice(flow->block, now, out.count, before)) return std::move(*step);
        // Edited where they stand: the untouched ends are in the document as they were.
        if (in_place) return snapshot_with(s, {before.middle}, {before.head, before.tail});
        const std::span<const Paragraph> list(out.paragraphs);
        return snapshot_with(s, {list.first(before.head), before.middle, list.last(before.tail)});
    });
    const std::uint64_t was = revision++;
    // A note, a band or a cell edited leaves every body flow's paragraphs as they were.
    if (!flow)
        for (auto& [start, entry] : flow_memos)
            if (entry.key.revision == was && entry.key.end > start)
                entry.changed = FlowMemoEntry::Changed{was, revision, {entry.key.end - start, 0, true}};
    return std::move(out.paragraphs);
}

void RichEditor::put_story(const StoryId& s, std::vector<Paragraph> paragraphs) {
    if (paragraphs.empty()) paragraphs.emplace_back();
    if (std::holds_alternative<StoryId::Flow>(s.kind)) return;
    if (auto* band = band_paragraphs(s)) *band = std::move(paragraphs);
}

}  // namespace kavrin_desktop::editor::rich
