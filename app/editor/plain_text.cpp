#include "app/editor/plain_text.h"

#include <algorithm>

#include "core/document/edit/chars.h"

namespace kavrin_desktop::editor::plain {

namespace edit = kavrin_core::document::edit;

namespace {

// Big enough that a 10 MiB text is a few thousand chunks, small enough that
// rewriting one costs microseconds.
constexpr std::size_t kChunk = 4096;

void add(edit::Stats& a, const edit::Stats& b) {
    a.words += b.words;
    a.characters += b.characters;
    a.characters_without_spaces += b.characters_without_spaces;
    a.lines += b.lines;
}

void sub(edit::Stats& a, const edit::Stats& b) {
    a.words -= b.words;
    a.characters -= b.characters;
    a.characters_without_spaces -= b.characters_without_spaces;
    a.lines -= b.lines;
}

}  // namespace

PlainText::PlainText(std::string text, bool whole) : whole_(whole) {
    if (whole) {
        Chunk c;
        c.text = std::move(text);
        chunks_.push_back(std::move(c));
        Chunk& only = chunks_.back();
        only.chars = edit::count_chars(only.text);
        only.feeds = static_cast<std::size_t>(std::count(only.text.begin(), only.text.end(), '\n'));
        only.stats = edit::stats(only.text);
    } else {
        chunks_ = split(text, false);
    }
    reindex();
}

PlainText& PlainText::operator=(std::string text) {
    *this = PlainText(std::move(text), whole_);
    return *this;
}

std::vector<PlainText::Chunk> PlainText::split(std::string_view text, bool whole) {
    std::vector<Chunk> out;
    std::size_t start = 0;
    do {
        std::size_t cut = text.size();
        if (!whole && text.size() - start > kChunk) {
            const std::size_t back = text.rfind('\n', start + kChunk - 1);
            if (back != std::string_view::npos && back >= start) {
                cut = back + 1;
            } else {
                const std::size_t fwd = text.find('\n', start + kChunk);
                cut = fwd == std::string_view::npos ? text.size() : fwd + 1;
            }
        }
        Chunk c;
        c.text.assign(text.substr(start, cut - start));
        c.chars = edit::count_chars(c.text);
        c.feeds = static_cast<std::size_t>(std::count(c.text.begin(), c.text.end(), '\n'));
        c.stats = edit::stats(c.text);
        out.push_back(std::move(c));
        start = cut;
    } while (start < text.size());
    return out;
}

void PlainText::reindex() {
    const std::size_t n = chunks_.size();
    bytes_.assign(n + 1, 0);
    chars_.assign(n + 1, 0);
    feeds_.assign(n + 1, 0);
    totals_ = {};
    for (std::size_t i = 0; i < n; ++i) {
        bytes_[i + 1] = bytes_[i] + chunks_[i].text.size();
        chars_[i + 1] = chars_[i] + chunks_[i].chars;
        feeds_[i + 1] = feeds_[i] + chunks_[i].feeds;
        add(totals_, chunks_[i].stats);
    }
}

std::string PlainText::str() const {
    std::string out;
    out.reserve(size());
    for (const Chunk& c : chunks_) out += c.text;
    return out;
}

std::string PlainText::substr(std::size_t pos, std::size_t n) const {
    pos = std::min(pos, size());
    const std::size_t end = n > size() - pos ? size() : pos + n;
    std::string out;
    const std::size_t first = static_cast<std::size_t>(
        std::upper_bound(bytes_.begin(), bytes_.end() - 1, pos) - bytes_.begin() - 1);
    for (std::size_t c = first; c < chunks_.size() && bytes_[c] < end; ++c) {
        const std::size_t from = std::max(pos, bytes_[c]) - bytes_[c];
        const std::size_t to = std::min(end, bytes_[c + 1]) - bytes_[c];
        out.append(chunks_[c].text, from, to - from);
    }
    return out;
}

std::string PlainText::text_between(std::size_t start, std::size_t end) const {
    end = std::min(end, chars());
    if (start >= end) return {};
    std::string out;
    for (std::size_t c = chunk_of_char(start); c < chunks_.size() && chars_[c] < end; ++c) {
        const std::string_view t = chunks_[c].text;
        const std::size_t from = edit::byte_of(t, std::max(start, chars_[c]) - chars_[c]);
        const std::size_t to = edit::byte_of(t, std::min(end, chars_[c + 1]) - chars_[c]);
        out.append(t.substr(from, to - from));
    }
    return out;
}

void PlainText::for_each_line(const std::function<void(std::string_view)>& each) const {
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        const std::string_view t = chunks_[c].text;
        std::size_t start = 0;
        for (std::size_t nl = t.find('\n'); nl != std::string_view::npos; nl = t.find('\n', start)) {
            each(t.substr(start, nl - start));
            start = nl + 1;
        }
        if (c + 1 == chunks_.size()) each(t.substr(start));
    }
}

std::string_view PlainText::flat() const { return chunks_.size() == 1 ? std::string_view(chunks_[0].text) : std::string_view(); }

std::size_t PlainText::chunk_of_char(std::size_t offset) const {
    const auto it = std::upper_bound(chars_.begin(), chars_.end() - 1, offset);
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - chars_.begin() - 1, 0));
}

std::size_t PlainText::chunk_of_line(std::size_t line) const {
    const auto it = std::upper_bound(feeds_.begin(), feeds_.end() - 1, line);
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - feeds_.begin() - 1, 0));
}

namespace {
// Byte range of the n-th line of a chunk's text.
std::pair<std::size_t, std::size_t> nth_line(std::string_view t, std::size_t n) {
    std::size_t start = 0;
    for (; n > 0; --n) start = t.find('\n', start) + 1;
    const std::size_t end = t.find('\n', start);
    return {start, end == std::string_view::npos ? t.size() : end};
}
}  // namespace

std::string_view PlainText::line(std::size_t i) const {
    i = std::min(i, line_count() - 1);
    const std::size_t c = chunk_of_line(i);
    const std::string_view t = chunks_[c].text;
    const auto [from, to] = nth_line(t, i - feeds_[c]);
    return t.substr(from, to - from);
}

std::size_t PlainText::line_start(std::size_t i) const {
    i = std::min(i, line_count() - 1);
    const std::size_t c = chunk_of_line(i);
    const std::string_view t = chunks_[c].text;
    const auto [from, to] = nth_line(t, i - feeds_[c]);
    return chars_[c] + edit::count_chars(t.substr(0, from));
}

std::size_t PlainText::line_of(std::size_t offset) const {
    offset = std::min(offset, chars());
    const std::size_t c = chunk_of_char(offset);
    const std::string_view t = chunks_[c].text;
    const std::size_t byte = edit::byte_of(t, offset - chars_[c]);
    return feeds_[c] + static_cast<std::size_t>(std::count(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(byte), '\n'));
}

void PlainText::rewrite(std::size_t first, std::size_t last, std::size_t from, std::size_t to, std::string_view with) {
    // A chunk that would lose its closing line feed takes in the next one.
    std::size_t joined = 0;
    for (std::size_t c = first; c <= last; ++c) joined += chunks_[c].text.size();
    if (to >= joined && last + 1 < chunks_.size()) ++last;
    std::string text;
    for (std::size_t c = first; c <= last; ++c) text += chunks_[c].text;
    text.replace(from, to - from, with);
    std::vector<Chunk> made = split(text, false);
    if (text.empty() && chunks_.size() > last - first + 1) made.clear();  // no empty chunk among whole lines
    chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(first), chunks_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(first), std::make_move_iterator(made.begin()),
                   std::make_move_iterator(made.end()));
    if (chunks_.empty()) chunks_ = split({}, false);
    reindex();
}

std::size_t PlainText::insert(std::size_t at, std::string_view text) {
    if (text.empty()) return 0;
    at = std::min(at, chars());
    const std::size_t c = chunk_of_char(at);
    const std::size_t byte = edit::byte_of(chunks_[c].text, at - chars_[c]);
    const std::size_t n = edit::count_chars(text);
    Chunk& k = chunks_[c];
    if (text.find('\n') == std::string_view::npos && k.text.size() + text.size() <= 2 * kChunk) {
        // Typing: the chunk grows in place and only its counts are made again.
        k.text.insert(byte, text);
        k.chars += n;
        sub(totals_, k.stats);
        k.stats = edit::stats(k.text);
        add(totals_, k.stats);
        for (std::size_t i = c + 1; i < bytes_.size(); ++i) {
            bytes_[i] += text.size();
            chars_[i] += n;
        }
        return n;
    }
    rewrite(c, c, byte, byte, text);
    return n;
}

void PlainText::erase(std::size_t start, std::size_t end) {
    end = std::min(end, chars());
    if (start >= end) return;
    const std::size_t first = chunk_of_char(start);
    const std::size_t last = chunk_of_char(end);
    const std::size_t from = edit::byte_of(chunks_[first].text, start - chars_[first]);
    std::size_t to = bytes_[last] - bytes_[first] + edit::byte_of(chunks_[last].text, end - chars_[last]);
    rewrite(first, last, from, to, {});
}

}  // namespace kavrin_desktop::editor::plain
