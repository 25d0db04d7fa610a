// Equal style-derived paragraph formats read apart, held once: every paragraph of
// one style gets the same record, so a file of 200,000 lines in a few styles holds
// a few records, not one a paragraph.
#pragma once

#include <array>
#include <cstddef>

#include "core/document/paragraph.h"

namespace kavrin_core::document {

// One per read. Paragraphs of one style mostly come in runs, with a few others
// between (headings, list items): the last few distinct records are looked at.
class FormatTable {
public:
    // The record of `value`, one held before for an equal value; none for the default.
    SharedResolved share(const ResolvedFormat& value) {
        static const ResolvedFormat plain;
        if (value == plain) return {};
        for (const SharedResolved& held : recent_) {
            if (held == value) return held;
        }
        recent_[next_] = SharedResolved(value);
        const SharedResolved& kept = recent_[next_];
        next_ = (next_ + 1) % recent_.size();
        return kept;
    }

private:
    std::array<SharedResolved, 8> recent_;
    std::size_t next_ = 0;
};

}  // namespace kavrin_core::document
