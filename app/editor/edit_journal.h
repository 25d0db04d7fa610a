// A frame's edits of one story, in order: each keeps only the paragraphs it
// replaced, so the story as it was before them is made again only when an
// undo step asks for it, and the layout learns which paragraphs none touched.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include "app/editor/layout.h"
#include "core/document/paragraph.h"

namespace kavrin_desktop::editor::story {

using kavrin_core::document::Paragraph;

class EditJournal {
public:
    bool empty() const { return steps_.empty(); }
    // Before an edit of paragraphs [first, last] of `paragraphs` (none when it is empty).
    void open(const layout::Paragraphs& paragraphs, std::size_t first, std::size_t last);
    // After it: `paragraphs` as the edit left them.
    void close(const layout::Paragraphs& paragraphs);
    // The story before every edit, given the story after them.
    std::vector<Paragraph> before(std::vector<Paragraph> now) const;
    // The same in three parts, only what the edits touched made again: the
    // first `head` and the last `tail` paragraphs of the story now, and between
    // them `middle`.
    struct Parts {
        std::size_t head = 0;
        std::size_t tail = 0;
        std::vector<Paragraph> middle;
    };
    Parts before_parts(const layout::Paragraphs& now) const;
    // The paragraphs of `count` that no edit touched, at the start and at the end.
    layout::Unchanged unchanged(std::size_t count) const;
    // One step from `before` to `now`: later changes made outside the editing
    // (the format painter) then never reach the story as it was.
    void settle(const std::vector<Paragraph>& now);

private:
    struct Step {
        std::size_t at = 0;   // where the replaced paragraphs stood
        std::size_t now = 0;  // how many stand there after the edit
        std::vector<Paragraph> old;
    };
    std::vector<Step> steps_;
    std::size_t count_ = 0;  // paragraphs when the open edit began
    std::size_t head_ = std::numeric_limits<std::size_t>::max();
    std::size_t tail_ = std::numeric_limits<std::size_t>::max();
};

}  // namespace kavrin_desktop::editor::story
