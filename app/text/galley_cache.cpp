#include "app/text/galley_cache.h"

#include <algorithm>
#include <string_view>

#include "app/text/lean_galley.h"

namespace kavrin_desktop::text {

LayoutJob sub_job(const LayoutJob& job, std::size_t begin, std::size_t end, std::uint32_t* first_section) {
    std::uint32_t first = 0;
    LayoutJob out;
    out.text = job.text.substr(begin, end - begin);
    out.wrap_width = job.wrap_width;
    out.break_on_newline = job.break_on_newline;
    out.justify = job.justify;
    out.first_row_room = begin == 0 ? job.first_row_room : 0.0f;
    out.first_row_above = begin == 0 ? job.first_row_above : 0.0f;
    out.first_row_below = begin == 0 ? job.first_row_below : 0.0f;
    if (job.tabs) {
        TabRule rule = *job.tabs;
        if (begin != 0) rule.first_row_shift = 0.0f;
        out.tabs = SharedTabs(std::move(rule));
    }
    // Sections follow each other: a row of a paragraph of millions of runs looks at its own only.
    const auto from = std::partition_point(job.sections.begin(), job.sections.end(),
                                           [&](const Section& s) { return s.end <= begin; });
    for (std::size_t i = static_cast<std::size_t>(from - job.sections.begin()); i < job.sections.size(); ++i) {
        const Section& s = job.sections[i];
        if (s.begin >= end) break;
        if (s.end <= begin) continue;
        if (out.sections.empty()) first = static_cast<std::uint32_t>(i);
        Section c = s;
        c.begin = std::max(s.begin, begin) - begin;
        c.end = std::min(s.end, end) - begin;
        if (s.begin < begin) c.leading_space = 0.0f;
        out.sections.push_back(std::move(c));
    }
    if (out.sections.empty() && !job.sections.empty()) {
        // An empty tail takes the format of the character before it, as in a whole layout.
        auto it = std::find_if(job.sections.begin(), job.sections.end(),
                               [&](const Section& s) { return begin > 0 && s.begin < begin && begin - 1 < s.end; });
        Section c = it != job.sections.end() ? *it : job.sections.front();
        first = it != job.sections.end() ? static_cast<std::uint32_t>(it - job.sections.begin()) : 0;
        c.begin = c.end = 0;
        c.leading_space = 0.0f;
        out.sections.push_back(std::move(c));
    }
    if (first_section) *first_section = first;
    return out;
}

// A long document's paragraphs are all looked up (its many equal empty ones share one layout,
// laid out early) but past this many entries no more are kept: their flows hold them anyway,
// and the cache would grow a node for every line of the document.
constexpr std::size_t kLeanEntries = std::size_t{1} << 16;

std::shared_ptr<const Galley> GalleyCache::layout(TextMetrics& metrics, LayoutJob job, std::shared_ptr<TextMetrics> lean) {
    const std::uint64_t key = job.hash();
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        it->second.frame = frame_;
        return it->second.galley;
    }
    const bool keep = !lean || entries_.size() < kLeanEntries;
    auto galley = lean ? shared_lean(std::move(lean), std::move(job))
                       : std::make_shared<const Galley>(text::layout(metrics, std::make_shared<const LayoutJob>(std::move(job))));
    if (keep) entries_[key] = Entry{galley, frame_};
    return galley;
}

Galley GalleyCache::layout_paragraphs(TextMetrics& metrics, const LayoutJob& job) {
    Galley out;
    out.job = std::make_shared<const LayoutJob>(job);
    float y = 0.0f;
    std::size_t begin = 0;
    const std::string_view text = job.text;
    while (true) {
        const std::size_t nl = job.break_on_newline ? text.find('\n', begin) : std::string_view::npos;
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        std::shared_ptr<const Galley> part = layout(metrics, sub_job(job, begin, end));
        // A paragraph cut with its line feed lays out one empty row after it, which belongs to the next one.
        const std::size_t rows = part->rows.size() - (nl != std::string_view::npos ? 1 : 0);
        for (std::size_t i = 0; i < rows; ++i) {
            Row r = part->rows[i];
            r.translate(ImVec2(0.0f, y));
            out.rows.push_back(r);
        }
        out.storage.push_back(part);
        out.chars += part->chars;
        y = out.rows.empty() ? 0.0f : out.rows.back().rect.Max.y;
        if (nl == std::string_view::npos) break;
        begin = end;
    }
    out.update_rect();
    return out;
}

void GalleyCache::end_frame() {
    std::erase_if(entries_, [&](const auto& kv) { return kv.second.frame < frame_; });
    ++frame_;
}

}  // namespace kavrin_desktop::text
