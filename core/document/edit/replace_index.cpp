/*
 * Lays a flow out as byte spans of paragraphs and runs, with tables of nearby text runs, so that a
 * position is found by binary search. The spans point at the runs themselves, so the paragraphs
 * must stay unchanged while the index is in use.
 */
#include "core/document/edit/replace_index.h"

#include <algorithm>

#include "core/document/edit/flow.h"

namespace kavrin_core::document::edit {

FlowIndex::FlowIndex(const std::vector<Paragraph>& paragraphs) {
    spans_.reserve(paragraphs.size());
    std::size_t pos = 0;
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        // The line feed between paragraphs takes one byte and belongs to no run: "ab" and "cd"
        // span 0..2 and 3..5.
        if (p > 0) ++pos;
        ParagraphSpan span;
        span.first_run = runs_.size();
        span.begin = pos;
        for (const Run& run : paragraphs[p].runs) {
            runs_.push_back({&run, pos, pos + run.text.size(), is_text_run(run)});
            pos += run.text.size();
        }
        span.end_run = runs_.size();
        span.end = pos;
        spans_.push_back(span);
    }
    const std::size_t n = runs_.size();
    prev_text_.assign(n, kNoRun);
    prev_char_.assign(n, kNoRun);
    next_char_.assign(n, kNoRun);
    first_text_.assign(spans_.size(), kNoRun);
    for (std::size_t p = 0; p < spans_.size(); ++p) {
        const ParagraphSpan& s = spans_[p];
        for (std::size_t i = s.first_run; i < s.end_run; ++i) {
            bool first = i == s.first_run;
            prev_text_[i] = runs_[i].text ? i : first ? kNoRun : prev_text_[i - 1];
            prev_char_[i] = runs_[i].has_text() ? i : first ? kNoRun : prev_char_[i - 1];
            if (runs_[i].text && first_text_[p] == kNoRun) first_text_[p] = i;
        }
        // Runs backwards because each entry may copy its right neighbour's; kNoRun at the
        // paragraph's edge keeps lookups within it.
        for (std::size_t i = s.end_run; i-- > s.first_run;) {
            bool last = i + 1 == s.end_run;
            next_char_[i] = runs_[i].has_text() ? i : last ? kNoRun : next_char_[i + 1];
        }
    }
}

// A line feed's byte counts to the paragraph it ends: with spans 0..2 and 3..5, byte 2 gives 0 and
// byte 3 gives 1. Needs at least one paragraph.
std::size_t FlowIndex::paragraph_at(std::size_t byte) const {
    auto it = std::upper_bound(spans_.begin(), spans_.end(), byte,
                               [](std::size_t b, const ParagraphSpan& s) { return b < s.begin; });
    return static_cast<std::size_t>(it - spans_.begin()) - 1;
}

std::size_t FlowIndex::run_at(std::size_t p, std::size_t byte) const {
    const ParagraphSpan& s = spans_[p];
    auto first = runs_.begin() + static_cast<std::ptrdiff_t>(s.first_run);
    auto last = runs_.begin() + static_cast<std::ptrdiff_t>(s.end_run);
    // Of runs starting at the same byte the last wins, which passes over empty ones: for 0..3,
    // 3..3 and 3..5, byte 3 gives the third.
    auto it = std::upper_bound(first, last, byte, [](std::size_t b, const RunSpan& r) { return b < r.begin; });
    return it == first ? kNoRun : static_cast<std::size_t>(it - runs_.begin()) - 1;
}

}  // namespace kavrin_core::document::edit
