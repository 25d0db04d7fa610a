// Equal formatting read apart, held once: a reader hands every run of a format the
// same record, so a document of millions of runs in a few formats holds a few
// records, not one a run.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "core/document/run.h"

namespace kavrin_core::document {

// One per read: it keeps every format it hands out alive until it goes.
class StyleTable {
public:
    // The record of `style`, the one given before for an equal style; none for the default.
    SharedStyle share(const RunStyle& style);
    // The same for a style already held by a run.
    SharedStyle share(const SharedStyle& style) { return share(style.get()); }
    std::size_t size() const { return count_; }

private:
    std::unordered_map<std::size_t, std::vector<SharedStyle>> by_hash_;
    std::size_t count_ = 0;
};

// A hash of every member of the style, equal for equal styles.
std::size_t style_hash(const RunStyle& style);

}  // namespace kavrin_core::document
