/*
 * Maps between one flat character offset and the paragraphs and runs that hold the text. Paragraph
 * lengths come from counting characters in the runs, and each gap between neighbouring paragraphs
 * adds one for the line feed. The text, length, start and lookup functions all have to agree on
 * that extra one, or offsets drift by a paragraph's index. Only the run splitter changes its
 * argument; the rest just read.
 */
#include "core/document/edit/flow.h"

#include "core/utf8.h"

namespace kavrin_core::document::edit {

bool has_image(const Paragraph& paragraph) {
    for (const Run& run : paragraph.runs)
        if (run.image) return true;
    return false;
}

std::string flow_text(std::span<const Paragraph> paragraphs) {
    std::size_t bytes = 0;
    for (const Paragraph& p : paragraphs)
        for (const Run& r : p.runs) bytes += r.text.size();
    std::string out;
    out.reserve(bytes + paragraphs.size());
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) out += '\n';
        for (const Run& r : paragraphs[i].runs) out += r.text;
    }
    return out;
}

std::size_t flow_len(std::span<const Paragraph> paragraphs) {
    // Without this return the separator count below would wrap around for an empty flow.
    if (paragraphs.empty()) return 0;
    std::size_t n = paragraphs.size() - 1;
    for (const Paragraph& p : paragraphs) n += paragraph_len(p);
    return n;
}

std::size_t paragraph_start(std::span<const Paragraph> paragraphs, std::size_t k) {
    std::size_t at = 0;
    std::size_t stop = std::min(k, paragraphs.size());
    for (std::size_t i = 0; i < stop; ++i) at += paragraph_len(paragraphs[i]) + 1;
    return at;
}

Location locate(std::span<const Paragraph> paragraphs, std::size_t at) {
    if (paragraphs.empty()) return {};
    std::size_t rest = at;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        std::size_t len = paragraph_len(paragraphs[i]);
        // The offset just after the last character still belongs to this paragraph, so the
        // subtraction below cannot wrap. With lengths 3 and 2, offset 3 gives (0, 3) and offset 4
        // gives (1, 0).
        if (rest <= len) return {i, rest};
        rest -= len + 1;
    }
    return {paragraphs.size() - 1, paragraph_len(paragraphs.back())};
}

IndexRange paragraphs_in(std::span<const Paragraph> paragraphs, std::size_t start, std::size_t end) {
    if (paragraphs.empty()) return {0, 1};
    std::size_t first = locate(paragraphs, start).paragraph;
    // A reversed range collapses to its start, so the last paragraph never precedes the first.
    std::size_t last = locate(paragraphs, std::max(start, end)).paragraph;
    return {first, last + 1};
}

std::size_t boundary(Paragraph& paragraph, std::size_t offset) {
    std::vector<Run>& runs = paragraph.runs;
    std::size_t start = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Stops at the first run starting here, so empty runs at the offset land after the
        // boundary.
        if (offset == start) return i;
        std::size_t len = run_len(runs[i]);
        if (offset < start + len) {
            std::string text = std::move(runs[i].text);
            std::size_t cut = byte_of(text, offset - start);
            Run tail = runs[i];  // every field but the text is kept; only the tail's text is copied
            tail.text = text.substr(cut);
            text.resize(cut);
            // The head gets its text back before the insert, which may reallocate the runs.
            // Splitting "ab", "cd" at 3 leaves "ab", "c", "d" and returns 2.
            runs[i].text = std::move(text);
            runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i + 1), std::move(tail));
            return i + 1;
        }
        start += len;
    }
    return runs.size();
}

std::vector<Segment> segments(std::span<const document::Block> blocks) {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<Segment> out;
    std::size_t open = kNone;  // start of the flow being collected
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto* p = std::get_if<Paragraph>(&blocks[i]);
        // Text, text, picture, text becomes flow [0, 2), block 2, flow [3, 4).
        if (p && !has_image(*p)) {
            if (open == kNone) open = i;
            continue;
        }
        if (open != kNone) out.emplace_back(Segment::Flow{open, i});
        open = kNone;
        out.emplace_back(Segment::Block{i});
    }
    if (open != kNone) out.emplace_back(Segment::Flow{open, blocks.size()});
    return out;
}

CharRange word_at(std::string_view text, std::size_t at) {
    std::vector<char32_t> chars;
    chars.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) chars.push_back(utf8::next(text, pos));
    std::size_t i = std::min(at, chars.size());
    // Both scans start at the caret, so in "ab cd" offset 2 still finds (0, 2); with no word
    // character on either side the range is empty.
    std::size_t start = i;
    while (start > 0 && is_word_char(chars[start - 1])) --start;
    std::size_t end = i;
    if (at < chars.size())
        while (end < chars.size() && is_word_char(chars[end])) ++end;
    return {start, end};
}

}  // namespace kavrin_core::document::edit
