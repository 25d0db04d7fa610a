// Where each segment of the body began and ended on the pages in the last
// frame, so a frame can skip the segments on pages out of view and start the
// pager again at the first one it shows. The marks hold while the document,
// grid, footnote room, search hits and fonts are those they were made under.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/editor/layout.h"
#include "app/editor/page.h"
#include "app/editor/rich_records.h"
#include "app/editor/story_show.h"
#include "core/document/document.h"
#include "core/document/edit/flow.h"

namespace kavrin_desktop::editor::rich {

struct PagerMark {
    std::size_t page = 0;
    float used = 0.0f;
    float reserved = 0.0f;
    std::size_t notes = 0;
    bool broken = false;
    std::size_t section = 0;
    bool operator==(const PagerMark&) const = default;
};

PagerMark mark_of(const layout::Pager& pager);

// What the marks depend on besides the segments themselves.
struct BodyKey {
    std::uint64_t revision = 0;
    std::uint64_t stamp = 0;  // the block list's length and storage
    std::uint64_t fonts = 0;
    page::PageGrid grid;
    std::vector<float> note_heights;
    std::vector<Hit> hits;
    std::size_t current_hit = 0;
    std::optional<std::size_t> header_footer_page;
    bool editable = true;
    bool operator==(const BodyKey&) const = default;
};

// What a body flow's layout rests on besides edits made while it is shown.
struct FlowKey {
    std::uint64_t revision = 0;
    std::uint64_t stamp = 0;
    std::uint64_t fonts = 0;
    std::size_t end = 0;
    page::PageGrid grid;
    PagerMark from;
    std::shared_ptr<const std::vector<float>> note_heights;  // by identity: the note cache keeps it while valid
    std::vector<std::pair<layout::CharSpan, ImU32>> highlights;
    bool interactive = true;
    float then = 0.0f;  // the pager's
    bool operator==(const FlowKey&) const = default;
};

struct FlowMemoEntry {
    FlowKey key;
    std::shared_ptr<story::FlowMemo> memo = std::make_shared<story::FlowMemo>();
    // A command that changed some paragraphs where they stand, moving the revision from
    // `from` to `to`: the next layout of the flow vouches for the others.
    struct Changed {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        layout::Unchanged kept;
    };
    std::optional<Changed> changed;
};

// Edits through the editor move `revision` on; these catch the grosser writes
// that bypass it (a block list replaced, grown or cut) in time per block list.
std::uint64_t mix(std::uint64_t h, std::uint64_t v);
std::uint64_t block_stamp(const std::vector<kavrin_core::document::Block>& blocks);

// The segments [first, end) of `marks` that reach from `low` to `high`, places
// as (page, height used).
std::pair<std::size_t, std::size_t> meeting(const std::vector<std::pair<PagerMark, PagerMark>>& marks,
                                            std::pair<std::size_t, float> low, std::pair<std::size_t, float> high);

class BodyCache {
public:
    // The segments the marks were made for, when the cache holds for `key`.
    const std::vector<kavrin_core::document::edit::Segment>* segments(const BodyKey& key) const {
        return key_ && *key_ == key ? &segments_ : nullptr;
    }
    // Whether the cache was made at this revision of this block list.
    bool made_at(std::uint64_t revision, std::uint64_t stamp) const {
        return key_ && key_->revision == revision && key_->stamp == stamp;
    }
    // The segments and marks handed out to be stored again at the frame's end.
    std::vector<kavrin_core::document::edit::Segment> take_segments() { return std::move(segments_); }
    std::vector<std::pair<PagerMark, PagerMark>> take_marks() { return std::move(marks_); }
    // The pages in other sections' setups the frame that made the cache found.
    const std::vector<page::Span>& spans() const { return spans_; }
    // The pager as it stood at `mark` in the frame that made the cache.
    void restore(layout::Pager& pager, const PagerMark& mark) const;
    void store(BodyKey key, std::vector<kavrin_core::document::edit::Segment> segments,
               std::vector<std::pair<PagerMark, PagerMark>> marks,
               std::vector<std::pair<std::size_t, std::size_t>> notes, std::vector<page::Span> spans = {},
               std::vector<std::size_t> blanks = {}) {
        key_ = std::move(key);
        segments_ = std::move(segments);
        marks_ = std::move(marks);
        notes_ = std::move(notes);
        spans_ = std::move(spans);
        blanks_ = std::move(blanks);
    }
    // A measured height changed: the marks no longer describe the next frame.
    void invalidate() {
        key_.reset();
        ++invalidations_;
    }
    // Moves on at every invalidate: marks made in a frame that measured anew are not stored.
    std::uint64_t invalidations() const { return invalidations_; }

private:
    std::optional<BodyKey> key_;
    std::vector<kavrin_core::document::edit::Segment> segments_;
    std::vector<std::pair<PagerMark, PagerMark>> marks_;
    std::vector<std::pair<std::size_t, std::size_t>> notes_;  // the pager's (page, footnote) list at the end
    std::vector<page::Span> spans_;                           // and its grid's sections' pages
    std::vector<std::size_t> blanks_;                         // and blank pages
    std::uint64_t invalidations_ = 0;
};

}  // namespace kavrin_desktop::editor::rich
