/*
 * Lays out the notes and hands back their galleys, decorations and heights, redoing as little as
 * it can. A call first tries to return the whole last result; failing that, it takes over the
 * notes unchanged at the same index and sets the rest anew. The reference returned is to the
 * cache's own result, which the next call may replace.
 */
#include "app/editor/note_cache.h"

#include <algorithm>

#include "app/editor/body_cache.h"
#include "app/editor/layout.h"
#include "app/editor/view.h"

namespace kavrin_desktop::editor::rich {

const LaidNotes& NoteCache::layout(text::Context& ui, const std::vector<kavrin_core::document::Note>& notes,
                                   float wrap, float endnote_wrap, float zoom, std::uint64_t revision) {
    const std::uint64_t stamp = mix(notes.size(), reinterpret_cast<std::uintptr_t>(notes.data()));
    const Key key{ui.galleys().generation(), wrap, endnote_wrap, zoom};
    // Revision and stamp together spare comparing the notes; when they differ but the notes are
    // equal, they are brought up to date so the next call can skip it.
    if (key_ && *key_ == key && ((revision == revision_ && stamp == stamp_) || notes == notes_)) {
        revision_ = revision;
        stamp_ = stamp;
        laid_count_ = 0;
        return laid_;
    }
    layout::FlowStyle style;
    style.zoom = zoom;
    LaidNotes laid;
    auto heights = std::make_shared<std::vector<float>>();
    // A note as it was keeps its layout: typing in one note lays out that one.
    const bool same_key = key_ && *key_ == key && laid_.galleys.size() == notes_.size() &&
                          laid_.heights->size() == notes_.size();
    laid_count_ = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const auto& note = notes[i];
        // Matched by index, so a note put in at the front also has the differing notes after it
        // laid out again.
        if (same_key && i < notes_.size() && note == notes_[i]) {
            laid.shown.push_back(laid_.shown[i]);
            heights->push_back((*laid_.heights)[i]);
            // Moving out of `laid_` leaves it hollow until it is replaced whole at the end.
            laid.galleys.push_back(std::move(laid_.galleys[i]));
            laid.decorations.push_back(std::move(laid_.decorations[i]));
            continue;
        }
        ++laid_count_;
        // A number in the hang leaves the text the number's room beside it too.
        const float width = (note.endnote ? endnote_wrap : wrap) + (view::number_in_hang(note) ? view::kNoteIndent * zoom : 0.0f);
        auto flow = layout::layout_flow(ui, view::hung_note_paragraphs(note), width, style, std::nullopt);
        const float h = flow.galley ? flow.galley->rect.GetHeight() : 0.0f;
        // An empty note still gets room: 1 + 8 = 9 px at zoom 1.
        laid.shown.push_back(std::max(h, 1.0f) + 8.0f * zoom);
        heights->push_back(note.endnote ? 0.0f : laid.shown.back());
        laid.galleys.push_back(std::move(flow.galley));
        laid.decorations.push_back(std::move(flow.decorations));
    }
    laid.heights = std::move(heights);
    key_ = key;
    revision_ = revision;
    stamp_ = stamp;
    notes_ = notes;
    laid_ = std::move(laid);
    return laid_;
}

}  // namespace kavrin_desktop::editor::rich
