/*
 * Rebuilds an earlier state of a story by undoing recorded edits from the newest to the oldest.
 * Each edit is bracketed by open, which copies the paragraphs about to be replaced, and close,
 * which works out how many took their place; count_ links the two. The smallest untouched head and
 * tail are tracked alongside, which lets a rebuild leave the ends alone.
 */
#include "app/editor/edit_journal.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace kavrin_desktop::editor::story {

namespace {
std::ptrdiff_t at_index(std::size_t i) { return static_cast<std::ptrdiff_t>(i); }
}  // namespace

void EditJournal::open(const layout::Paragraphs& paragraphs, std::size_t first, std::size_t last) {
    Step step;
    // A first past the end becomes an insertion point there, with nothing replaced.
    step.at = std::min(first, paragraphs.size());
    if (!paragraphs.empty()) {
        last = std::min(last, paragraphs.size() - 1);
        for (std::size_t i = step.at; i <= last; ++i) step.old.push_back(paragraphs[i]);
    }
    count_ = paragraphs.size();
    head_ = std::min(head_, step.at);
    // Replacing paragraphs 3 and 4 of 10 leaves a head of 3 and a tail of 10 - 3 - 2 = 5.
    tail_ = std::min(tail_, count_ - step.at - step.old.size());
    steps_.push_back(std::move(step));
}

// Needs a preceding open. If 2 of 10 paragraphs were replaced and 11 remain, now is 11 + 2 - 10 =
// 3.
void EditJournal::close(const layout::Paragraphs& paragraphs) {
    Step& step = steps_.back();
    // The edit grew or shrank the story only inside what it replaced.
    step.now = paragraphs.size() + step.old.size() - count_;
}

std::vector<Paragraph> EditJournal::before(std::vector<Paragraph> now) const {
    // Newest first, since each position refers to the story as the earlier edits had left it.
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
        const auto first = now.begin() + at_index(step->at);
        now.erase(first, first + at_index(step->now));
        now.insert(now.begin() + at_index(step->at), step->old.begin(), step->old.end());
    }
    return now;
}

EditJournal::Parts EditJournal::before_parts(const layout::Paragraphs& now) const {
    const layout::Unchanged kept = unchanged(now.size());
    if (kept.head + kept.tail > now.size()) {
        std::vector<Paragraph> all;
        all.reserve(now.size());
        for (std::size_t i = 0; i < now.size(); ++i) all.push_back(now[i]);
        return {0, 0, before(std::move(all))};
    }
    // Every step lies between the untouched ends, so they replay on the middle alone.
    Parts parts{kept.head, kept.tail, {}};
    for (std::size_t i = kept.head; i + kept.tail < now.size(); ++i) parts.middle.push_back(now[i]);
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
        // head_ is the minimum of all step positions, so this subtraction cannot wrap.
        const auto first = parts.middle.begin() + at_index(step->at - kept.head);
        parts.middle.erase(first, first + at_index(step->now));
        parts.middle.insert(parts.middle.begin() + at_index(step->at - kept.head), step->old.begin(), step->old.end());
    }
    return parts;
}

layout::Unchanged EditJournal::unchanged(std::size_t count) const {
    // With no step, head_ and tail_ still hold their maximum and would claim the whole story
    // twice.
    if (steps_.empty()) return {};
    return {std::min(head_, count), std::min(tail_, count)};
}

void EditJournal::settle(const std::vector<Paragraph>& now) {
    if (steps_.empty()) return;
    // The old story must be rebuilt before the steps it is replayed from are cleared.
    Step whole{0, now.size(), before(now)};
    steps_.clear();
    steps_.push_back(std::move(whole));
    head_ = tail_ = 0;
}

}  // namespace kavrin_desktop::editor::story
