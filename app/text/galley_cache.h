// Laid-out text kept between frames, keyed by a hash of the job, so that an
// unchanged paragraph is not laid out again. Entries not used during a frame
// are dropped at the start of the next one.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "app/text/galley.h"

namespace kavrin_desktop::text {

class GalleyCache {
public:
    // The job's galley, from the cache when an equal job was laid out; with
    // `lean`, the metrics, laid out keeping no glyphs (text::layout_lean), the
    // same to every query.
    std::shared_ptr<const Galley> layout(TextMetrics& metrics, LayoutJob job,
                                         std::shared_ptr<TextMetrics> lean = nullptr);
    // The job cut at its line feeds, each paragraph looked up on its own and the
    // rows stacked again: equal to laying the whole job out at once.
    Galley layout_paragraphs(TextMetrics& metrics, const LayoutJob& job);

    // Drops what the frame before did not use; starts the next frame's count.
    void end_frame();
    void clear() {
        entries_.clear();
        ++generation_;
    }
    std::size_t size() const { return entries_.size(); }
    // Moves on at every clear (fonts changed): layouts kept elsewhere are stale.
    std::uint64_t generation() const { return generation_; }

private:
    struct Entry {
        std::shared_ptr<const Galley> galley;
        std::uint64_t frame = 0;
    };
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::uint64_t frame_ = 1;
    std::uint64_t generation_ = 0;
};

// The part of `job` that holds bytes [begin, end), its sections clipped to it;
// `first_section` receives the index in `job` of the part's first section.
LayoutJob sub_job(const LayoutJob& job, std::size_t begin, std::size_t end, std::uint32_t* first_section = nullptr);

}  // namespace kavrin_desktop::text
